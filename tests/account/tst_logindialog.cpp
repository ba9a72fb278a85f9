/*
 * Drives the login dialog through real button clicks and tab changes, with the back end as a
 * separate process that is started once. Before each test the ini file is written afresh and a new
 * ScreenWorld is built on it; the dialog works on that world's services. Results are read from
 * three places: the dialog itself, the world's recorded messages, and the events of its wait
 * panel. A later run of the client is played by dropping the world and building another on the
 * same ini file. A dialog must be gone before its world is reset.
 */
#include "ClientFacade.h"
#include "LoginDialog.h"
#include "ScreenWorld.h"
#include "ui_LoginDialog.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Certificates that appear once a USB key was read.
class KeyCertificates final : public ILoginCertificates
{
public:
    // Saying yes here turns the import button on and lets the dialog turn to the certificate page
    // without its download question.
    bool installed() const override { return true; }
    QStringList getCertNames() const override { return m_names; }
    QColor certColor(const QString&) const override { return QColor(Qt::yellow); }
    // No test signs in with a certificate, so a plain refusal is enough.
    bool certLogin(const QString&, const QString&) override { return false; }
    QString certIdent(const QString&) const override { return {}; }
    // The list is empty until this runs, so a name in the dialog's box proves that the refresh
    // took place. It assigns rather than appends, so a second call still leaves one name.
    void refreshFromKey() override { m_names = {QStringLiteral("张三的证书")}; }

private:
    QStringList m_names;
};

// The path is made from the product number in decimal, so devices with different products get
// different paths: product 0x0801 gives /dev/hidraw2049.
HidDeviceInfo device(quint16 vendor, quint16 product)
{
    HidDeviceInfo info;
    info.vendorId = vendor;
    info.productId = product;
    info.path = QStringLiteral("/dev/hidraw%1").arg(product);
    return info;
}

} // namespace

class TestLoginDialog final : public QObject
{
    Q_OBJECT

private:
    // Declared before m_world, so it is destroyed after it and the back end outlives its client.
    DevServiceProcess m_service;
    QTemporaryDir m_dir;
    QString m_ini;
    // Holds the services that the dialog refers to. Tests that need another ini file or other
    // certificates replace it before they make a dialog.
    std::unique_ptr<ScreenWorld> m_world;

    // Uses show() and not exec(), so no nested event loop holds the test up: it clicks, then reads
    // result() on the next line. The returned pointer is a local of the test and so goes before
    // cleanup() drops the world.
    std::unique_ptr<LoginDialog> makeDialog()
    {
        auto dialog = std::make_unique<LoginDialog>(*m_world->services);
        dialog->show();
        return dialog;
    }

    // setEditText() changes only the text in the box's edit field and adds no entry to its list,
    // just as typing would.
    static void type(LoginDialog& dialog, const QString& name, const QString& password)
    {
        dialog.ui().userNameBox->setEditText(name);
        dialog.ui().passwordEdit->setText(password);
    }

private slots:
    // Starting the process once keeps the tests short. If a check fails here, Qt Test runs none of
    // the test functions.
    void initTestCase()
    {
        QVERIFY2(m_service.start(), qPrintable(m_service.error()));
        QVERIFY(m_dir.isValid());
    }

    // The path is the same for every test, so writing the file again wipes remembered names and
    // dead addresses left by the test before. The file must be complete before the ScreenWorld
    // that reads it is built.
    void init()
    {
        m_ini = m_dir.filePath(QStringLiteral("KivoClient.ini"));
        QVERIFY(m_service.writeIni(m_ini));
        m_world = std::make_unique<ScreenWorld>(m_ini);
    }

    // Runs after a failed test too, so a test that stops halfway leaves no world to the next one.
    void cleanup() { m_world.reset(); }

    void layoutAndCaptions()
    {
        auto dialog = makeDialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("用户登录"));
        QCOMPARE(dialog->m_titleLabel->text(),
                 QStringLiteral("    欢迎使用Kivo网单场投注客户端,给您不一样的投注体验!"));
        QCOMPARE(dialog->ui().loginTabs->currentIndex(), 0);
        QCOMPARE(dialog->ui().loginTabs->tabText(0), QStringLiteral("普通用户登录"));
        QCOMPARE(dialog->ui().loginTabs->tabText(1), QStringLiteral("证书用户登录"));
        QCOMPARE(dialog->ui().saveUserCheck->text(), QStringLiteral("保存用户登录名"));
        QCOMPARE(dialog->m_guestAction->text(), QStringLiteral("游客登录"));
        QCOMPARE(dialog->m_registerAction->text(), QStringLiteral("注册新用户(&R)"));
        QCOMPARE(dialog->ui().passwordEdit->echoMode(), QLineEdit::Password);
        // No registration screen in this build: its command is not offered.
        QVERIFY(!dialog->m_registerAction->isEnabled());
        QVERIFY(!dialog->m_registerButton->isVisible());
        // Without the certificate components the import is off.
        QVERIFY(!dialog->ui().importCertButton->isEnabled());
    }

    // The dialog keeps the size of its form, 367 x 299, with the four buttons of its bottom row and the welcome
    // text whole in it.
    void fitsItsFormSize()
    {
        // Must be set before the dialog is made. With this hook the register button shows, and the
        // row has to be checked with all four buttons in it.
        m_world->services->showRegister = [](QWidget*) { return 0; };
        auto dialog = makeDialog();
        // The geometry below is only settled once the window is on screen and its layout has run.
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QVERIFY(dialog->m_registerButton->isVisible());
        QCOMPARE(dialog->size(), QSize(367, 299));
        QVERIFY(dialog->minimumSizeHint().width() <= 367);
        int left = 0;
        // The list is in the order of the row from left to right. Each button must lie inside the
        // dialog and start no earlier than the end of the one before, which rules out overlaps as
        // well as a changed order.
        for (QPushButton* button :
             {dialog->m_registerButton, dialog->m_guestButton, dialog->m_okButton, dialog->m_cancelButton}) {
            const QRect frame(button->mapTo(dialog.get(), QPoint(0, 0)), button->size());
            QVERIFY2(dialog->rect().contains(frame), qPrintable(button->text()));
            QVERIFY2(frame.left() >= left, qPrintable(button->text()));
            // QRect::right() is the last column inside the rectangle, hence the + 1. A button at
            // 10 with width 80 has right() 89, so the next may start at 90.
            left = frame.right() + 1;
            // The ampersand marks the shortcut letter and is not drawn itself, so it must not
            // count towards the width. The 8 pixels added below leave some room around the text.
            const QString text = QString(button->text()).remove(u'&');
            QVERIFY2(button->width() >= button->fontMetrics().horizontalAdvance(text) + 8, qPrintable(text));
        }
        QLabel* title = dialog->m_titleLabel;
        // Measures how high the text gets when wrapped at the label's present width. The 1000 is
        // only a generous height, so the result is what the text needs and not what the label
        // offers.
        const QRect needed
            = title->fontMetrics().boundingRect(QRect(0, 0, title->width(), 1000), Qt::TextWordWrap, title->text());
        QVERIFY(needed.height() <= title->height());
        QVERIFY(QRect(title->mapTo(dialog.get(), QPoint(0, 0)), title->size()).right() < dialog->width());
        // A picture for a look at the layout: only when KIVO_SCREENSHOT_DIR names a folder.
        if (const QString dir = qEnvironmentVariable("KIVO_SCREENSHOT_DIR"); !dir.isEmpty())
            QVERIFY(dialog->grab().save(QDir(dir).filePath(QStringLiteral("login.png"))));
        m_world->services->showRegister = {};
    }

    void passwordLogin()
    {
        auto dialog = makeDialog();
        type(*dialog, m_service.demoUser(), m_service.demoPassword());
        QTest::mouseClick(dialog->m_okButton, Qt::LeftButton);
        // The click has run the whole login by the time it returns, so the result can be read at
        // once.
        QCOMPARE(dialog->result(), int(mrYes));
        QVERIFY2(m_world->ui.shown().isEmpty(), qPrintable(m_world->ui.texts().join(u'|')));
        const UserInfo& user = m_world->service().userInfo();
        QCOMPARE(user.username, m_service.demoUser());
        QVERIFY(user.login.LoginId > 0);
        QCOMPARE(user.privilege, Privilege::upNormal);
        QVERIFY(!m_world->service().isCALogin());
        // Only a digest of the typed password is kept, for the password change.
        QVERIFY(user.checkPassword(m_service.demoPassword()));
        QVERIFY(!user.checkPassword(m_service.demoPassword() + u'x'));
        // The wait dialog came up with the transfer text and is down again.
        QVERIFY(m_world->wait.events().contains(QStringLiteral("show:") + ClientFacade::waitingText()));
        QCOMPARE(m_world->wait.waitingDepth(), 0);
    }

    void emptyFields_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("no name") << QString() << QStringLiteral("x") << QStringLiteral("请输入用户名,用户名不能为空!");
        QTest::newRow("no password") << QStringLiteral("demo") << QString()
                                     << QStringLiteral("请输入登录密码,用户名不能为空!");
        // With both fields empty the name is asked for first, and only that one message appears.
        QTest::newRow("neither") << QString() << QString() << QStringLiteral("请输入用户名,用户名不能为空!");
    }

    void emptyFields()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, message);
        auto dialog = makeDialog();
        type(*dialog, name, password);
        QTest::mouseClick(dialog->m_okButton, Qt::LeftButton);
        // Comparing the whole list also proves that no second message followed.
        QCOMPARE(m_world->ui.texts(), QStringList {message});
        QCOMPARE(m_world->ui.shown().constFirst().kind, QStringLiteral("info"));
        QCOMPARE(m_world->ui.shown().constFirst().caption, QStringLiteral("Kivo网-单场投注"));
        QVERIFY(dialog->isVisible());
        // An empty field is caught before the call and does not count towards the three failures.
        QCOMPARE(dialog->failCount(), 0);
        // Nothing was sent.
        QVERIFY(m_world->wait.events().isEmpty());
    }

    void threeFailuresEndTheProgram()
    {
        auto dialog = makeDialog();
        // Typed once for all three clicks. The dialog must keep both fields after a refusal: if it
        // cleared the password, the second click would stop at the empty field check and
        // failCount() would stay at 1.
        type(*dialog, m_service.demoUser(), QStringLiteral("wrong-password"));
        for (int i = 1; i <= 3; ++i) {
            QTest::mouseClick(dialog->m_okButton, Qt::LeftButton);
            QCOMPARE(dialog->failCount(), i);
            QVERIFY(dialog->isVisible());
        }
        // Each refusal came with the service's message, never the exit message.
        QCOMPARE(m_world->ui.shown().size(), 3);
        QVERIFY(!m_world->ui.texts().contains(QStringLiteral("连续3次登录失败,系统退出!")));
        m_world->ui.clear();

        // An empty field on the fourth try only says so.
        dialog->ui().passwordEdit->clear();
        // Three failures are already counted here, so this shows that the empty field check comes
        // before the check of the count.
        QTest::mouseClick(dialog->m_okButton, Qt::LeftButton);
        QCOMPARE(m_world->ui.texts(), QStringList {QStringLiteral("请输入登录密码,用户名不能为空!")});
        QVERIFY(!dialog->exitRequested());

        // Both filled: the exit message, nothing sent, the program is to end.
        m_world->ui.clear();
        // The three refused logins left their events in the wait panel's record. Without this the
        // check for an empty record below could not show that the fourth click sent nothing.
        m_world->wait.clear();
        // The right password on purpose: the count alone decides, and even a correct login no
        // longer gets through.
        dialog->ui().passwordEdit->setText(m_service.demoPassword());
        QTest::mouseClick(dialog->m_okButton, Qt::LeftButton);
        QCOMPARE(m_world->ui.texts(), QStringList {QStringLiteral("连续3次登录失败,系统退出!")});
        QVERIFY(dialog->exitRequested());
        QVERIFY(dialog->result() != int(mrYes));
        QVERIFY(m_world->wait.events().isEmpty());
        QCOMPARE(m_world->service().userInfo().privilege, Privilege::upVisitor);
    }

    void messageNeverUnderTheWaitPanel_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::newRow("refused") << true;
        QTest::newRow("no connection") << false;
    }

    // A message of a call hides the wait panel first, so the two never lie over each other.
    void messageNeverUnderTheWaitPanel()
    {
        QFETCH(bool, reachable);
        if (!reachable) {
            // The world from init() was built on the live addresses, so it has to go and a new one
            // be made once the file has been replaced.
            m_world.reset();
            // The ini file holds its addresses enciphered, so the dead one must be enciphered with
            // the same key.
            const QString dead = encryptValue(AppSecrets().cipherKey, QStringLiteral("http://127.0.0.1:9/bin"), 0);
            QFile file(m_ini);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // A single arg() fills both places, since it replaces every occurrence of %1.
            file.write(QStringLiteral("[Common]\nMatchServiceAddress=%1\nMainServiceAddress=%1\n").arg(dead).toUtf8());
            // Closing writes out the buffered text. The new world reads the file by its path and
            // would otherwise find it empty.
            file.close();
            m_world = std::make_unique<ScreenWorld>(m_ini);
        }
        QStringList panelAtMessage;
        // The callback runs while the message is being shown, the only moment at which the panel's
        // state answers the question; after the click the panel is down in any case. The list is
        // declared before the dialog and so outlives it.
        m_world->ui.setOnShown([this, &panelAtMessage](const ScriptedUserInteraction::Shown& shown) {
            // A message shown over a raised panel is recorded with ": panel up" at its end,
            // otherwise as its bare text. The check below looks for that ending.
            panelAtMessage << shown.text + (m_world->wait.isShown() ? QStringLiteral(": panel up") : QString());
        });
        auto dialog = makeDialog();
        type(*dialog, m_service.demoUser(), QStringLiteral("wrong-password"));
        QTest::mouseClick(dialog->m_okButton, Qt::LeftButton);
        // One message per refused or failed call. This also guards constFirst() below, which needs
        // a list that is not empty.
        QCOMPARE(panelAtMessage.size(), 1);
        QVERIFY2(!panelAtMessage.constFirst().endsWith(QStringLiteral(": panel up")),
                 qPrintable(panelAtMessage.constFirst()));
        QVERIFY(!m_world->wait.isShown());
        QCOMPARE(m_world->wait.waitingDepth(), 0);
    }

    void guestNeedsNoService()
    {
        // A back end that is not there: the guest goes on all the same.
        m_world.reset();
        QFile file(m_ini);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QString key = AppSecrets().cipherKey;
        const QString dead = QStringLiteral("http://127.0.0.1:9/bin");
        file.write(QStringLiteral("[Common]\nMatchServiceAddress=%1\nMainServiceAddress=%1\n")
                       .arg(encryptValue(key, dead, 0))
                       .toUtf8());
        file.close();
        m_world = std::make_unique<ScreenWorld>(m_ini);

        auto dialog = makeDialog();
        QTest::mouseClick(dialog->m_guestButton, Qt::LeftButton);
        QCOMPARE(dialog->result(), int(mrYes));
        QVERIFY(m_world->ui.shown().isEmpty());
        // No wait event means that no call was tried, which is stronger than a call that failed
        // quietly.
        QVERIFY(m_world->wait.events().isEmpty());
        QCOMPARE(m_world->service().userInfo().username, QStringLiteral("游客"));
        QCOMPARE(m_world->service().userInfo().privilege, Privilege::upVisitor);
    }

    // Three worlds on one ini file stand for three runs: the first stores the name, the second
    // finds it and closes with the box unchecked, the third starts empty.
    void rememberedUserAcrossRuns()
    {
        {
            auto dialog = makeDialog();
            QVERIFY(!dialog->ui().saveUserCheck->isChecked());
            QCOMPARE(dialog->ui().userNameBox->currentText(), QString());
            dialog->ui().saveUserCheck->setChecked(true);
            type(*dialog, m_service.demoUser(), m_service.demoPassword());
            QTest::mouseClick(dialog->m_okButton, Qt::LeftButton);
            QCOMPARE(dialog->result(), int(mrYes));
        }
        // The next run reads the file anew.
        m_world.reset();
        m_world = std::make_unique<ScreenWorld>(m_ini);
        {
            auto dialog = makeDialog();
            QVERIFY(dialog->ui().saveUserCheck->isChecked());
            QCOMPARE(dialog->ui().userNameBox->currentText(), m_service.demoUser());
            // Unchecked and closed: the run after that starts empty.
            dialog->ui().saveUserCheck->setChecked(false);
            // Cancel has to store the unchecked box as well, or the third run would still offer
            // the name.
            QTest::mouseClick(dialog->m_cancelButton, Qt::LeftButton);
            QCOMPARE(dialog->result(), int(mrCancel));
        }
        m_world.reset();
        m_world = std::make_unique<ScreenWorld>(m_ini);
        QCOMPARE(m_world->config().readValue(QStringLiteral("Common"), QStringLiteral("SaveUser")).toString(),
                 QStringLiteral("False"));
        auto dialog = makeDialog();
        QVERIFY(!dialog->ui().saveUserCheck->isChecked());
        QCOMPARE(dialog->ui().userNameBox->currentText(), QString());
    }

    void rememberedListKeepsItsNames()
    {
        // The dialog fills its name box while it is being made, so all three values must be in the
        // configuration before that.
        m_world->config().writeValue(QStringLiteral("Common"), QStringLiteral("SaveUser"), true);
        // The name with a comma tests the list's text form. Joined by bare commas, the two names
        // would come back as three entries, and the count of 2 below would fail.
        m_world->config().writeValue(QStringLiteral("Common"), QStringLiteral("UserNameList"),
                                     kivo::userNameListToText({QStringLiteral("王五"), QStringLiteral("a,b")}));
        // UserIndex holds the chosen name itself and not its position in the list.
        m_world->config().writeValue(QStringLiteral("Common"), QStringLiteral("UserIndex"), QStringLiteral("a,b"));
        {
            // No button is pressed in this block. The dialog's end at the closing brace is what
            // stores the typed name, so the values are read only after it.
            auto dialog = makeDialog();
            QCOMPARE(dialog->ui().userNameBox->count(), 2);
            QCOMPARE(dialog->ui().userNameBox->itemText(1), QStringLiteral("a,b"));
            QCOMPARE(dialog->ui().userNameBox->currentText(), QStringLiteral("a,b"));
            // A typed name is not added to the list.
            dialog->ui().userNameBox->setEditText(QStringLiteral("新名字"));
        }
        QCOMPARE(kivo::userNameListFromText(
                     m_world->config().readValue(QStringLiteral("Common"), QStringLiteral("UserNameList")).toString()),
                 (QStringList {QStringLiteral("王五"), QStringLiteral("a,b")}));
        QCOMPARE(m_world->config().readValue(QStringLiteral("Common"), QStringLiteral("UserIndex")).toString(),
                 QStringLiteral("新名字"));
    }

    void certificatePageWithoutComponents()
    {
        // The download page's address comes with the service's client configuration.
        m_world->service().loadClientConfig();
        QVERIFY(!m_world->urls->configValue(QStringLiteral("CertComponentUrl")).isEmpty());
        auto dialog = makeDialog();
        // The question comes up inside setCurrentIndex(), so its answer must be queued beforehand.
        m_world->ui.queueAnswer(true);
        dialog->ui().loginTabs->setCurrentIndex(1);
        QCOMPARE(m_world->ui.texts(), QStringList {QStringLiteral("本机没有安装证书环境,无法使用证书,是否马上下载?")});
        QCOMPARE(m_world->ui.shown().constFirst().kind, QStringLiteral("question"));
        // The page change stands whatever the answer.
        QCOMPARE(dialog->ui().loginTabs->currentIndex(), 1);
        QCOMPARE(m_world->ui.openedDocuments().size(), 1);
        QCOMPARE(m_world->ui.openedDocuments().constFirst(),
                 m_world->urls->configValue(QStringLiteral("CertComponentUrl")));

        // "No": nothing opens.
        dialog->ui().loginTabs->setCurrentIndex(0);
        m_world->ui.queueAnswer(false);
        dialog->ui().loginTabs->setCurrentIndex(1);
        QCOMPARE(m_world->ui.openedDocuments().size(), 1);
        // One question for each turn to the certificate page; going back to the first page asked
        // nothing.
        QCOMPARE(m_world->ui.shown().size(), 2);
    }

    void usbKeySwitchesToCertificates()
    {
        KeyCertificates certificates;
        // The certificates are handed over when the world is built, so the one from init() cannot
        // be used here.
        m_world.reset();
        m_world = std::make_unique<ScreenWorld>(m_ini, &certificates);
        auto dialog = makeDialog();
        QCOMPARE(dialog->ui().loginTabs->currentIndex(), 0);
        QVERIFY(dialog->ui().importCertButton->isEnabled());

        // Another HID device changes nothing.
        m_world->devices.plug(device(0x046d, 0xc52b));
        QCOMPARE(dialog->ui().loginTabs->currentIndex(), 0);
        // The box is still empty, so the other device did not trigger a read of the key either.
        QCOMPARE(dialog->ui().certNameBox->count(), 0);

        // This vendor and product pair makes the dialog act: it refreshes the certificates, fills
        // the box with the one name and turns to page 1.
        m_world->devices.plug(device(0x096e, 0x0801));
        QCOMPARE(dialog->ui().loginTabs->currentIndex(), 1);
        QCOMPARE(dialog->ui().certNameBox->currentText(), QStringLiteral("张三的证书"));
        // Base is the background of the entry field. Yellow comes from certColor(), so the box is
        // painted in the colour of the selected certificate.
        QCOMPARE(dialog->ui().certNameBox->palette().color(QPalette::Base), QColor(Qt::yellow));
        QVERIFY(m_world->ui.shown().isEmpty());
    }
};

// Q_OBJECT stands in a .cpp file here, so the .moc file has to be included after the class for its
// meta object code to be compiled.
QTEST_MAIN(TestLoginDialog)
#include "tst_logindialog.moc"
