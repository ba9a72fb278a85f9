/*
 * Drives the certificate dialogs by setting their widgets and clicking their buttons, then
 * compares the recorded messages, the dialog result and the widget state. Two backup files are
 * made once before the tests, and most tests build a World, which is a manager over an empty
 * OpenSSL store that can be seeded with those files. Messages, questions and file names go through
 * a scripted user interaction, so an answer or file name must be queued before the click that asks
 * for it. One test puts a fake environment and a recording wait indicator in their place to hold
 * the file opening on its worker thread.
 */
#include "CertTestKit.h"
#include "CertificateDialogs.h"
#include "CertificateManager.h"
#include "Clock.h"
#include "FakeCertEnvironment.h"
#include "OpenSslCertEnvironment.h"
#include "RecordingWaitIndicator.h"
#include "ScriptedUserInteraction.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <future>

using namespace kivo::cert;

class TestCertificateDialogs : public QObject
{
    Q_OBJECT

private:
    // Holds both authorities and the backup files for the whole run. It is a member because the
    // World of a later test still reads the files, and the folder is removed with the test object.
    QTemporaryDir m_material;
    // Issued under VirtualIssuer, so the dialogs paint it red (255, 0, 0).
    QString m_veraCbi;
    // Issued under an ordinary authority name, so the dialogs paint it orange (255, 128, 64).
    QString m_rexCbi;

    // Members are destroyed in reverse order, so the manager goes first, and the clock, the user
    // interaction and the store folder it was created over go after it.
    struct World
    {
        QTemporaryDir store;
        ScriptedUserInteraction ui;
        SystemClock clock;
        std::unique_ptr<CertificateManager> manager;
        // Seeds the store through the environment rather than through importCert, so no question
        // is asked and ui starts with no recorded texts.
        explicit World(const QStringList& cbis = {})
        {
            const QString folder = store.path();
            // The manager builds its environment through this factory. The folder is captured by
            // value, so the lambda does not depend on a local of the constructor.
            manager = CertificateManager::create(
                [folder] {
                    return std::make_unique<OpenSslCertEnvironment>(OpenSslCertEnvironment::Options {folder, {}});
                },
                ui, clock);
            for (const QString& cbi : cbis) {
                ICertEnvironment& env = *manager->environment();
                // loadCertFromFile takes no password, so the file has to be opened with its
                // password here first. The password must equal the one used in initTestCase.
                env.testFilePassword(cbi, QStringLiteral("pass-123"));
                env.loadCertFromFile(cbi);
            }
            // The manager read the store when it was created, before the files went in, so its
            // list has to be read again.
            manager->loadCerts(false);
        }
    };

    // The dialogs show the kind of a certificate as the background of the combo box, which is the
    // palette's Base role.
    static QColor comboColour(QComboBox* combo) { return combo->palette().color(QPalette::Base); }

private slots:
    // Qt Test runs this once before the tests and skips them all if a check in here fails, so no
    // World is ever built on empty paths.
    void initTestCase()
    {
        const QString virt = m_material.filePath(QStringLiteral("virtual"));
        const QString real = m_material.filePath(QStringLiteral("real"));
        QDir().mkpath(virt);
        QDir().mkpath(real);
        // The issuer's name is what separates the two kinds: VirtualIssuer gives the virtual kind,
        // and the other name below gives the real one.
        QVERIFY(certkit::makeCa(virt, VirtualIssuer));
        QVERIFY(certkit::makeCa(real, QStringLiteral("Kivo Test CA")));
        QVERIFY(certkit::makeUserCert(virt, QStringLiteral("vera"), QStringLiteral("0x11")));
        QVERIFY(certkit::makeUserCert(real, QStringLiteral("rex"), QStringLiteral("0x22")));
        // The PKCS#12 file and the backup file share one password, pass-123, which World and the
        // tests type later.
        m_veraCbi = certkit::makeCbi(virt, certkit::exportP12(virt, QStringLiteral("vera"), QStringLiteral("pass-123")),
                                     QStringLiteral("pass-123"), QStringLiteral("vera"), randomContainerId());
        m_rexCbi = certkit::makeCbi(real, certkit::exportP12(real, QStringLiteral("rex"), QStringLiteral("pass-123")),
                                    QStringLiteral("pass-123"), QStringLiteral("rex"), randomContainerId());
        QVERIFY(!m_veraCbi.isEmpty() && !m_rexCbi.isEmpty());
    }

    void captionsAndControls()
    {
        World w;
        ImportCertificateDialog import(*w.manager, w.ui);
        QCOMPARE(import.windowTitle(), QStringLiteral("导入数字证书"));
        QCOMPARE(import.m_titleLabel->text(), QStringLiteral("导入证书操作"));
        // The dialogs share a width of 406 and differ in height: 231 for import, 207 for delete
        // and 239 for the password change.
        QCOMPARE(import.size(), QSize(406, 231));
        QCOMPARE(import.m_certLabel->text(), QStringLiteral("本机安装的证书:"));
        QCOMPARE(import.m_passwordKeyboardButton->text(), QStringLiteral("软键盘"));
        QCOMPARE(import.m_browseButton->text(), QStringLiteral("选择文件"));
        QCOMPARE(import.m_password->echoMode(), QLineEdit::Password);
        QCOMPARE(import.m_okButton->text(), QStringLiteral("确定(&O)"));
        ExportCertificateDialog backup(*w.manager, w.ui);
        QCOMPARE(backup.windowTitle(), QStringLiteral("导出数字证书"));
        QCOMPARE(backup.m_titleLabel->text(), QStringLiteral("请妥善保存好备份的证书"));
        DeleteCertificateDialog del(*w.manager, w.ui);
        QCOMPARE(del.windowTitle(), QStringLiteral("删除数字证书"));
        QCOMPARE(del.size(), QSize(406, 207));
        QVERIFY(del.m_filePath->isHidden() && del.m_browseButton->isHidden() && del.m_fileLabel->isHidden());
        CertificatePasswordDialog change(*w.manager, w.ui);
        QCOMPARE(change.windowTitle(), QStringLiteral("修改数字证书密码"));
        QCOMPARE(change.m_titleLabel->text(), QStringLiteral("修改证书密码,请您牢记修改后的密码"));
        QCOMPARE(change.size(), QSize(406, 239));
        QCOMPARE(change.m_repeatLabel->text(), QStringLiteral("请再次输入新密码:"));
        QCOMPARE(change.m_repeatPassword->echoMode(), QLineEdit::Password);
        QVERIFY(change.m_filePath->isHidden());
    }

    // With an empty store, three dialogs must stop with the same request to pick a user. The other
    // fields are filled where a dialog checks them, so that only the selection can fail.
    void nothingInstalledStopsAtTheSelection()
    {
        World w;
        const QString pick = QStringLiteral("请选择一个证书用户!");
        DeleteCertificateDialog del(*w.manager, w.ui);
        QCOMPARE(del.m_certBox->count(), 0);
        del.m_okButton->click();
        ExportCertificateDialog backup(*w.manager, w.ui);
        // Backup checks the file name before the selection, so a blank name here would bring the
        // other message.
        backup.m_filePath->setText(w.store.filePath(QStringLiteral("x.cbi")));
        backup.m_okButton->click();
        CertificatePasswordDialog change(*w.manager, w.ui);
        change.m_password->setText(QStringLiteral("old"));
        // Six characters typed the same twice satisfy the dialog's own password rules.
        change.m_newPassword->setText(QStringLiteral("123456"));
        change.m_repeatPassword->setText(QStringLiteral("123456"));
        change.m_okButton->click();
        // One text for each of the three clicks; a second message from any dialog would make the
        // list longer and fail.
        QCOMPARE(w.ui.texts(), QStringList(3, pick));
        QCOMPARE(del.result(), int(mrNone));
    }

    // Three spaces count as an empty name. Nothing is installed either, so the single message also
    // proves that the file name is checked before the selection.
    void backupChecksTheFileFirst()
    {
        World w;
        ExportCertificateDialog backup(*w.manager, w.ui);
        backup.m_filePath->setText(QStringLiteral("   "));
        backup.m_okButton->click();
        QCOMPARE(w.ui.texts(), QStringList {QStringLiteral("文件名不能为空!")});
    }

    // The folder row matters because /tmp exists: a bare existence test on the path would let it
    // through.
    void importNeedsAnExistingFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty") << QString();
        QTest::newRow("missing") << QStringLiteral("/no/such/file.cbi");
        QTest::newRow("a folder") << QStringLiteral("/tmp");
    }

    // No password is typed and no answer is queued, so the dialog has to stop at the path alone.
    void importNeedsAnExistingFile()
    {
        QFETCH(QString, path);
        World w;
        ImportCertificateDialog import(*w.manager, w.ui);
        import.m_filePath->setText(path);
        import.m_okButton->click();
        QCOMPARE(w.ui.texts(), QStringList {QStringLiteral("证书文件不存在!")});
        QCOMPARE(import.result(), int(mrNone));
    }

    // Opening the backup file runs on another thread under the wait panel, while the window keeps being served;
    // a password that does not open it is said to be wrong and the dialog stays open.
    void importWithAWrongPasswordSaysSo()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alice.cbi"));
        // An empty file is enough. The dialog only needs it to exist, and the fake environment
        // decides whether the password opens it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The objects from here on are declared before the manager and so outlive it, which the
        // references captured by its factory and by onFileTest rely on.
        ScriptedUserInteraction ui;
        SystemClock clock;
        RecordingWaitIndicator wait;
        QThread* opener = nullptr;
        // Carries the wait depth from the window's thread to the opening thread, which holds on to
        // the file until the value arrives.
        std::promise<int> served;
        std::future<int> servedDepth = served.get_future();
        auto manager = CertificateManager::create(
            [&] {
                auto env = std::make_unique<FakeCertEnvironment>();
                // Runs while the fake tests the file's password, which makes it the place to see
                // the thread used and to keep the opening pending.
                env->onFileTest = [&] {
                    opener = QThread::currentThread();
                    // Until this thread's caller has served an event (bounded, should it never do so).
                    servedDepth.wait_for(std::chrono::seconds(60));
                };
                return env;
            },
            ui, clock, &wait);
        QVERIFY(manager->installed());
        ImportCertificateDialog import(*manager, ui);
        import.show();
        QVERIFY(QTest::qWaitForWindowExposed(&import));
        import.m_filePath->setText(path);
        import.m_password->setText(QStringLiteral("wrong"));
        // Queued before the click, so it can only run if events are served while the click is
        // still in progress. If the dialog blocked its thread, the opening would wait out its 60
        // seconds and the future would still not be ready below.
        QTimer::singleShot(0, &import, [&] { served.set_value(wait.waitingDepth()); });
        import.m_okButton->click();
        QVERIFY(opener != nullptr);
        QVERIFY(opener != QThread::currentThread());
        // A wait of zero only polls. It must come before get(), which would block for ever if the
        // timer had not fired.
        QCOMPARE(servedDepth.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        QCOMPARE(servedDepth.get(), 1);
        // One show matched by one hide, so the panel is down again even though the opening failed.
        QCOMPARE(wait.events(),
                 (QStringList {QStringLiteral("show:正在打开证书文件,请稍候......"), QStringLiteral("hide")}));
        QCOMPARE(ui.texts(), QStringList {QStringLiteral("证书密码错误请重新输入")});
        QCOMPARE(import.result(), int(mrNone));
    }

    // The dialog's own checks show a plain box (no icon); the manager's outcomes its information box.
    void newPasswordRules_data()
    {
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("kind");
        // The first three rows break one rule of the dialog each and keep the other fields valid.
        // The last two get past the dialog and are decided by the manager.
        QTest::newRow("no old password") << ""
                                         << "123456"
                                         << "123456"
                                         << "原密码不能为空"
                                         << "plain";
        // Five characters lie just below the limit of six; the last row passes with exactly six.
        QTest::newRow("five characters") << "pass-123"
                                         << "12345"
                                         << "12345"
                                         << "密码设置不能少于6位!"
                                         << "plain";
        // Both entries are long enough and differ only in the last character, so the comparison
        // alone can refuse them.
        QTest::newRow("different") << "pass-123"
                                   << "123456"
                                   << "123457"
                                   << "2次输入密码不一致!"
                                   << "plain";
        QTest::newRow("wrong old password") << "nope"
                                            << "123456"
                                            << "123456"
                                            << "修改失败,请检查原密码是否正确!"
                                            << "info";
        QTest::newRow("six characters") << "pass-123"
                                        << "123456"
                                        << "123456"
                                        << "修改密码成功!"
                                        << "info";
    }

    void newPasswordRules()
    {
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(QString, again);
        QFETCH(QString, message);
        QFETCH(QString, kind);
        // Each row gets its own store, so the row that really changes the password leaves the
        // others with pass-123.
        World w({m_rexCbi});
        CertificatePasswordDialog change(*w.manager, w.ui);
        QCOMPARE(change.m_certBox->currentText(), QStringLiteral("rex"));
        change.m_password->setText(oldPassword);
        change.m_newPassword->setText(newPassword);
        change.m_repeatPassword->setText(again);
        change.m_okButton->click();
        QCOMPARE(w.ui.texts(), QStringList {message});
        // constFirst() needs an entry, which the comparison above has just made sure of.
        QCOMPARE(w.ui.shown().constFirst().kind, kind);
        // Success is derived from the expected text, so a new successful row must use exactly this
        // message.
        const bool changed = message == QStringLiteral("修改密码成功!");
        QCOMPARE(change.result(), changed ? int(mrOk) : int(mrNone));
        // The dialog keeps what was typed after a failure.
        if (!changed)
            QCOMPARE(change.m_newPassword->text(), newPassword);
    }

    void colourFollowsTheKind()
    {
        // vera goes in first and rex second, so the list shows rex at index 0 and vera at index 1.
        World w({m_veraCbi, m_rexCbi});
        DeleteCertificateDialog del(*w.manager, w.ui);
        // The latest import comes first and is selected.
        QCOMPARE(del.m_certBox->itemText(0), QStringLiteral("rex"));
        QCOMPARE(comboColour(del.m_certBox), QColor(255, 128, 64));
        // Changing the index must repaint the box at once, from rex's orange to vera's red.
        del.m_certBox->setCurrentIndex(1);
        QCOMPARE(comboColour(del.m_certBox), QColor(255, 0, 0));
    }

    // One World runs through all three dialogs and each step needs the one before: backup and
    // delete work on the certificate that the import put in the store.
    void importBackupDelete()
    {
        World w;
        ImportCertificateDialog import(*w.manager, w.ui);
        // Stands for the user's choice in the file picker that the browse button opens.
        w.ui.queueFileName(m_rexCbi);
        import.m_browseButton->click();
        QCOMPARE(import.m_filePath->text(), m_rexCbi);
        // The file filter is recorded among the texts as well, so it is cleared before the
        // messages are compared.
        QCOMPARE(w.ui.lastText(), QStringLiteral("*.cbi|*.cbi"));
        w.ui.clear();
        import.m_password->setText(QStringLiteral("pass-123"));
        // Yes to the confirmation question, which comes before the success message.
        w.ui.queueAnswer(true);
        import.m_okButton->click();
        QCOMPARE(
            w.ui.texts(),
            (QStringList {
                QStringLiteral(
                    "请您确认要导入的证书信息:\r\n用户名:rex\r\n\r\n继续导入请点击‘是’按钮,退出操作请点击‘否’按钮!"),
                QStringLiteral("指定证书已成功导入!")}));
        QCOMPARE(import.result(), int(mrOk));
        QCOMPARE(import.m_certBox->currentText(), QStringLiteral("rex"));
        w.ui.clear();

        ExportCertificateDialog backup(*w.manager, w.ui);
        // The "../" places the backup beside the store folder instead of inside it. It is
        // therefore not removed together with the store, and the test deletes it at the end.
        const QString file = w.store.filePath(QStringLiteral("../rex-backup.cbi"));
        w.ui.queueFileName(file);
        backup.m_browseButton->click();
        QCOMPARE(backup.m_filePath->text(), file);
        QCOMPARE(w.ui.lastDefaultSuffix(), QStringLiteral("cbi"));
        w.ui.clear();
        backup.m_password->setText(QStringLiteral("wrong"));
        backup.m_okButton->click();
        QCOMPARE(w.ui.texts(), QStringList()); // wrong password: no message, the dialog stays
        QCOMPARE(backup.result(), int(mrNone));
        // The same dialog is used again after the failure, with the file name still in place.
        backup.m_password->setText(QStringLiteral("pass-123"));
        backup.m_okButton->click();
        QCOMPARE(w.ui.texts(), QStringList {QStringLiteral("指定证书已成功备份!")});
        QVERIFY(QFileInfo::exists(file));
        w.ui.clear();

        // Built after the import, so its list already holds rex and only the password has to be
        // typed.
        DeleteCertificateDialog del(*w.manager, w.ui);
        del.m_password->setText(QStringLiteral("pass-123"));
        del.m_okButton->click();
        QCOMPARE(w.ui.texts(), QStringList {QStringLiteral("指定证书已成功删除!")});
        QCOMPARE(del.m_certBox->count(), 0);
        QCOMPARE(del.result(), int(mrOk));
        QFile::remove(file);
    }

    void shots()
    {
        World w({m_veraCbi, m_rexCbi});
        // For a look: KIVO_SCREENSHOT_DIR=<folder> saves the four dialogs there.
        const QString dir = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
        // Skips both when the variable is unset and when the folder cannot be created.
        if (dir.isEmpty() || !QDir().mkpath(dir))
            QSKIP("KIVO_SCREENSHOT_DIR not set");
        for (int tag = 1; tag <= 4; ++tag) {
            auto dialog = createCertDialog(tag, *w.manager, w.ui, nullptr);
            dialog->show();
            // The picture is taken only after the window is really on screen.
            QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
            dialog->grab().save(dir + QStringLiteral("/cert-dialog-%1.png").arg(tag));
        }
        // A tag past the last dialog gives a null pointer, not some default dialog.
        QVERIFY(!createCertDialog(5, *w.manager, w.ui, nullptr));
    }
};

// Widgets need a QApplication, which this main creates. The moc file is included below because the
// Q_OBJECT class lives in a source file.
QTEST_MAIN(TestCertificateDialogs)
#include "tst_certificatedialogs.moc"
