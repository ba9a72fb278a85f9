// The ticket upload dialog and its code mapping panel against the reference back end, run as a process on a
// loopback port of its own: codes and their key rules, loading files (sizes, line numbers, usable columns,
// unreadable files, closing during a load), the match-number boxes, the checks before a bet, and personal and
// group-buy bets opened from a bet slip's upload command.

#include "BetSlipBackend.h"
#include "CodeMappingPanel.h"
#include "Games.h"
#include "GroupBuyDialog.h"
#include "MatchList.h"
#include "TextCodec.h"
#include "TicketUploadDialog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

// Drives the upload dialog through its real widgets, while the ui and wait objects of the shared
// world record what was shown and hand out queued file names and answers. A typical test writes a
// ticket file, opens a dialog, loads the file through the open button, fills the match boxes and
// presses a command, then compares texts and balance. The account outlives the single test, so
// money is compared with a balance read just before. Steps on a modal dialog have to be scheduled
// before the command that opens it, because that command blocks until the dialog closes.
class TestTicketUploadDialog final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    // QtTest pairs a slot with the one of the same name plus _data and runs it once for each row
    // added there, so renaming one of the two breaks the link.
    void codePanelLayout_data();
    void codePanelLayout();
    void codePanelKeys();
    void codePanelChecks();
    void loadFile();
    void sizeLimit_data();
    void sizeLimit();
    void unreadableFile();
    void closeDuringLoad();
    void matchNumberBoxes();
    void checksBeforeBet_data();
    void checksBeforeBet();
    void personalBetFromBetSlip();
    void noToTheQuestionBetsNothing();
    void lostAnswerIsNotAFailure();
    void groupBuyBalanceInWholeFen();
    void groupBuyFromBetSlip();
    void millionTickets();
    void largestUploadIsTaken();
    void millionThreeMatchTicketsAreBet();
    void screenshotOfGame47();

private:
    std::unique_ptr<TicketUploadDialog> openDialog(int game);
    QString writeFile(const QString& name, const QByteArray& content);
    // Shares its name with the test slot above. QtTest runs only private slots without parameters,
    // so this helper must stay out of the slots section.
    bool loadFile(TicketUploadDialog& dialog, const QString& fileName);
    double available();
    QStringList press(QAbstractButton* command, std::optional<bool> answer = {});
    bool uploadFromSlip(BetSlipPage& slip, const QString& file, const std::function<void(TicketUploadDialog&)>& steps);
    void verifyBetOrShortOfMoney(TicketUploadDialog& dialog, double cost);

    // Removed together with the test object; tests may reuse a file name because writeFile
    // replaces the old content.
    QTemporaryDir m_dir;
    // One back end for nearly the whole run; lostAnswerIsNotAFailure starts its own, since it
    // needs a different start option.
    BetSlipBackend m_main;
};

namespace {

// Runs the steps on the modal dialog of the given kind once it is up: the command that opens it comes next.
template<class Dialog, class Steps>
void whenModal(QObject* context, Steps steps)
{
    // A zero timer fires on the next pass of an event loop, here the one the modal dialog runs
    // inside the blocking command. The steps run once at most, and not at all when another kind of
    // window is modal, so callers set a flag inside them and check it afterwards. Callers capture
    // locals by reference, which holds only as long as the command is issued in the same scope.
    QTimer::singleShot(0, context, [steps = std::move(steps)]() mutable {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget()))
            steps(*dialog);
    });
}

} // namespace

void TestTicketUploadDialog::initTestCase()
{
#ifndef KIVO_DEVSERVICE
    // A skip in initTestCase skips every test function, so no test meets a world that was not
    // started.
    QSKIP("the reference back end is not built");
#else
    QVERIFY(m_dir.isValid());
    QVERIFY(m_main.start());
#endif
}

void TestTicketUploadDialog::cleanupTestCase()
{
    // The world holds the client side of the connection, so it goes first, while the process it
    // talks to still runs.
    m_main.world.reset();
    m_main.process.stop();
}

// Gives null when the window does not come up, so each caller checks the pointer before use. The
// issue "none" is enough for tests that stop before a bet; those that bet through this dialog set
// the issue of a real slip afterwards.
std::unique_ptr<TicketUploadDialog> TestTicketUploadDialog::openDialog(int game)
{
    auto dialog = std::make_unique<TicketUploadDialog>(
        UploadServices {m_main.world->service(), m_main.world->ui, m_main.world->wait});
    dialog->setLotto(gameById(game));
    dialog->setIssue(QStringLiteral("none"));
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog.get()))
        return nullptr;
    // Forget what opening the dialog recorded, so that a test can count messages from zero: after
    // a clean load exactly one entry, the file dialog, is expected.
    m_main.world->ui.clear();
    m_main.world->wait.clear();
    return dialog;
}

// Gives an empty path when the file can't be opened or is written short. WriteOnly truncates, and
// the file is closed when f goes out of scope, so the caller gets a path whose content is
// complete.
QString TestTicketUploadDialog::writeFile(const QString& name, const QByteArray& content)
{
    const QString path = m_dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return {};
    return path;
}

bool TestTicketUploadDialog::loadFile(TicketUploadDialog& dialog, const QString& fileName)
{
    // The name has to be queued before the click, because the open command asks for it at once.
    m_main.world->ui.queueFileName(fileName);
    dialog.m_openButton->click();
    // The load runs on a worker thread; its end is delivered through the event loop.
    for (int i = 0; i < 600 && dialog.isLoading(); ++i)
        QTest::qWait(50);
    // True means only that the load ended within about 30 seconds (600 waits of 50 ms). A file
    // that was refused or could not be read ends its load too, so callers check the rows and
    // messages for success.
    return !dialog.isLoading();
}

double TestTicketUploadDialog::available()
{
    // Both amounts are yuan held as doubles in the client's session data; reading them sends no
    // request. Tests that need an exact comparison round the result to fen.
    const SessionUser& user = m_main.world->service().userInfo().user;
    return user.AmountFund - user.FrozenFund;
}

// Clicks a command with the messages shown so far forgotten, the question answered with answer when there is one;
// the texts shown.
QStringList TestTicketUploadDialog::press(QAbstractButton* command, std::optional<bool> answer)
{
    m_main.world->ui.clear();
    if (answer)
        m_main.world->ui.queueAnswer(*answer);
    // click() returns after the whole command has run, including any modal dialog it opened, so
    // the texts are complete here. A question counts as a text and comes before the outcome. A
    // disabled button does nothing and gives an empty list.
    command->click();
    return m_main.world->ui.texts();
}

// Opens the upload dialog through the slip's upload command; once it is up, loads the file, runs the steps when the
// load finished, and closes the dialog. False when no upload dialog came up.
bool TestTicketUploadDialog::uploadFromSlip(BetSlipPage& slip, const QString& file,
                                            const std::function<void(TicketUploadDialog&)>& steps)
{
    bool seen = false;
    // The reference captures hold because trigger() returns only after the dialog has closed. A
    // failed QVERIFY inside such a lambda would leave just the lambda, so the steps store results
    // in the caller's variables and the caller checks them.
    whenModal<TicketUploadDialog>(this, [&](TicketUploadDialog& dialog) {
        seen = true;
        if (loadFile(dialog, file))
            steps(dialog);
        // Clicked even when the load did not finish; otherwise the dialog would stay open and
        // trigger() would not return.
        dialog.m_cancelButton->click();
    });
    slip.m_uploadAction->trigger();
    return seen;
}

// ---------------------------------------------------------------------------------------------------------

void TestTicketUploadDialog::codePanelLayout_data()
{
    // Each row holds the expected panel size, the default mapping as code=option pairs in panel
    // order, and the distinct characters of those codes in ascending order. Game 48's nine codes
    // are built from 3, 1 and 0 only, so its set is "013".
    QTest::addColumn<int>("game");
    QTest::addColumn<QSize>("panel");
    QTest::addColumn<QString>("mapping");
    QTest::addColumn<QString>("chars");
    QTest::newRow("44") << 44 << QSize(3 * 45 + 93, 50) << "3=胜,1=平,0=负"
                        << "013";
    QTest::newRow("46") << 46 << QSize(4 * 45 + 93, 50) << "3=上+单,4=上+双,1=下+单,2=下+双"
                        << "1234";
    // The widest of the three rows has ten pairs: 10 * 45 + 93 = 543 wide, and 3 * 50 = 150 high.
    // The other games fit one row, such as 3 * 45 + 93 = 228 for game 44.
    QTest::newRow("47")
        << 47 << QSize(543, 150)
        << "50=胜其他,10=1:0,20=2:0,21=2:1,30=3:0,31=3:1,32=3:2,40=4:0,41=4:1,42=4:2,55=平其他,00=0:0,"
           "11=1:1,22=2:2,33=3:3,05=负其他,01=0:1,02=0:2,12=1:2,03=0:3,13=1:3,23=2:3,04=0:4,14=1:4,24=2:4"
        << "012345";
    QTest::newRow("48") << 48 << QSize(9 * 45 + 93, 50)
                        << "33=胜-胜,31=胜-平,30=胜-负,13=平-胜,11=平-平,10=平-负,03=负-胜,01=负-平,00=负-负"
                        << "013";
}

void TestTicketUploadDialog::codePanelLayout()
{
    QFETCH(int, game);
    QFETCH(QSize, panel);
    QFETCH(QString, mapping);
    QFETCH(QString, chars);
    auto dialog = openDialog(game);
    QVERIFY(dialog);
    CodeMappingPanel* ci = dialog->m_codePanel;
    QCOMPARE(ci->m_gridPanel->size(), panel);
    QCOMPARE(ci->getCodeMapping(), mapping);
    QString got;
    // The set has one bit for each byte value; walking it upwards gives the characters in
    // ascending order, as the data rows list them.
    const std::bitset<256> set = ci->getCodeChars();
    for (int c = 0; c < 256; ++c)
        if (set.test(static_cast<std::size_t>(c)))
            got += QChar(c);
    QCOMPARE(got, chars);
    QCOMPARE(ci->m_optionHeader->text(), QStringLiteral("选项"));
    QCOMPARE(ci->m_codeHeader->text(), QStringLiteral("上传字符"));
    // Labels and edits share one index, so 0 to 9 are the first row, 10 to 14 the second and 15 to
    // 24 the third. Rows are 50 apart and a code box sits 25 below its option.
    if (game == GameIdCorrectScore) {
        // Three rows of pairs: ten, five and ten.
        QCOMPARE(ci->m_titleLabels[9]->geometry().top(), ci->m_titleLabels[0]->geometry().top());
        QCOMPARE(ci->m_titleLabels[10]->geometry().top(), ci->m_titleLabels[0]->geometry().top() + 50);
        QCOMPARE(ci->m_titleLabels[14]->geometry().top(), ci->m_titleLabels[10]->geometry().top());
        QCOMPARE(ci->m_titleLabels[15]->geometry().top(), ci->m_titleLabels[0]->geometry().top() + 100);
        QCOMPARE(ci->m_codeEdits[15]->geometry().top(), ci->m_titleLabels[15]->geometry().top() + 25);
        QCOMPARE(ci->m_titleLabels[15]->text(), QStringLiteral("负其他"));
    }
    // The dialog is wide enough for the panel and the ticket grid.
    QVERIFY(dialog->width() >= std::max(panel.width() + 34, dialog->m_ticketView->width() + 26));
    // Changing the game restores the defaults.
    ci->m_codeEdits[0]->setText(QStringLiteral("9"));
    // The same game is set again on purpose: setLotto has to reset the codes even when the game
    // does not change, so the 9 just typed must be gone.
    dialog->setLotto(gameById(game));
    QCOMPARE(ci->getCodeMapping(), mapping);
}

// Game 44's codes are one digit long, so a single key already fills a box. That makes "12" too
// long and lets one digit move the focus.
void TestTicketUploadDialog::codePanelKeys()
{
    auto dialog = openDialog(44);
    QVERIFY(dialog);
    QLineEdit* first = dialog->m_codePanel->m_codeEdits[0];
    QLineEdit* second = dialog->m_codePanel->m_codeEdits[1];
    first->setFocus();
    first->clear();
    // Focus can arrive through the event loop, so it is waited for; keys are sent only once the
    // box has it.
    QTRY_VERIFY(first->hasFocus());
    QTest::keyClick(first, Qt::Key_5);
    QCOMPARE(first->text(), QStringLiteral("5"));
    // A digit to full length moves on.
    QTRY_VERIFY(second->hasFocus());
    QTest::keyClick(second, Qt::Key_A);
    // The box started with its default code 1. After a letter key it is empty, not back at the old
    // code.
    QCOMPARE(second->text(), QString());
    second->setText(QStringLiteral("1"));
    QTest::keyClick(second, Qt::Key_Backspace);
    QCOMPARE(second->text(), QString());
    // Pasted letters never stay: codes are digits.
    second->setText(QStringLiteral("x"));
    QCOMPARE(second->text(), QString());
    // Longer than the code length empties the box.
    second->setText(QStringLiteral("12"));
    QCOMPARE(second->text(), QString());
}

// Starts from the valid codes 3, 1, 0 and breaks one rule at a time, so each message has a single
// cause: 1, 1, 0 is a duplicate, and 3, 1 with an empty third box is a missing code. checkCodes
// both returns false and shows the message.
void TestTicketUploadDialog::codePanelChecks()
{
    auto dialog = openDialog(44);
    QVERIFY(dialog);
    CodeMappingPanel* ci = dialog->m_codePanel;
    QVERIFY(ci->checkCodes());
    ci->m_codeEdits[0]->setText(QStringLiteral("1"));
    QVERIFY(!ci->checkCodes());
    QCOMPARE(m_main.world->ui.lastText(), QStringLiteral("上传字符格式有错误,有重复的字符格式!"));
    ci->m_codeEdits[0]->setText(QStringLiteral("3"));
    ci->m_codeEdits[2]->clear();
    QVERIFY(!ci->checkCodes());
    QCOMPARE(m_main.world->ui.lastText(), QStringLiteral("上传字符格式有错误,字符格式不能为空!"));
    QCOMPARE(m_main.world->ui.shown().constLast().caption, IUserInteraction::defaultTitle());
}

void TestTicketUploadDialog::loadFile()
{
    auto dialog = openDialog(44);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("单式上传"));
    QCOMPARE(dialog->m_titleLabel->text(),
             TicketUploadDialog::guideText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QCOMPARE(dialog->betInfoText(), TicketUploadDialog::startSummary());
    const QString file = writeFile(QStringLiteral("load.txt"), "3 1 0\n\n31x0 3\n3,7,0\nabc\n1-1-1-1\n");
    QVERIFY(loadFile(*dialog, file));
    // The file dialog itself is recorded as an entry, so one entry means that no message was
    // shown.
    QCOMPARE(m_main.world->ui.shown().size(), 1);
    QCOMPARE(m_main.world->ui.shown().constFirst().kind, QStringLiteral("open-file"));
    QCOMPARE(m_main.world->ui.shown().constFirst().text, QStringLiteral("*.txt|*.txt"));
    QVERIFY(m_main.world->wait.events().contains(QStringLiteral("show:正在处理文件...")));
    QVERIFY(!m_main.world->wait.isShown());

    QAbstractItemModel* model = dialog->m_ticketView->model();
    QCOMPARE(model->rowCount(), 4);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("序号"));
    QCOMPARE(model->headerData(15, Qt::Horizontal).toString(), QStringLiteral("15"));
    const auto text = [model](int row, int col) { return model->index(row, col).data().toString(); };
    // The line numbers keep the gaps of blank and dropped lines.
    QCOMPARE(text(0, 0), QStringLiteral("1"));
    QCOMPARE(text(1, 0), QStringLiteral("3"));
    QCOMPARE(text(2, 0), QStringLiteral("4"));
    QCOMPARE(text(3, 0), QStringLiteral("6"));
    QCOMPARE(text(1, 4), QStringLiteral("3"));
    QCOMPARE(text(2, 2), QStringLiteral("0"));
    QCOMPARE(text(2, 3), QString());
    // The fewest codes of a ticket: two.
    for (int i = 0; i < 15; ++i)
        QCOMPARE(dialog->m_gameNoEdits[i]->isEnabled(), i < 2);

    // One match number makes the bet a single, a second one turns it into 2串1. At two yuan a
    // ticket the totals are 4 * 2 * 10 = 80 and, below, 4 * 2 * 7 = 56.
    dialog->m_gameNoEdits[0]->setText(QStringLiteral("5"));
    dialog->m_multipleButtons[5]->click(); // 10
    QCOMPARE(dialog->betInfoText(),
             QStringLiteral("投注信息\r\n选择场次: 5\r\n过关方式: 单关\r\n投注:共4注\r\n倍数:10倍\r\n总金额:80元"));
    QCOMPARE(dialog->m_betInfoLabel->text(), QString(dialog->betInfoText()).remove(u'\r'));
    dialog->m_gameNoEdits[1]->setText(QStringLiteral("12"));
    // The spin box stands for a multiple not on the fixed buttons, so its own button is chosen
    // before the value is set.
    dialog->m_otherMultipleButton->click();
    dialog->m_multiple->setValue(7);
    QCOMPARE(dialog->betInfoText(),
             QStringLiteral("投注信息\r\n选择场次: 5,12\r\n过关方式: 2串1\r\n投注:共4注\r\n倍数:7倍\r\n总金额:56元"));
    QCOMPARE(dialog->getColumnGameNos(), QStringLiteral("1=5,2=12"));
    QCOMPARE(dialog->getOrderOpenDepth(), 9);
    dialog->m_afterPrizeButton->click();
    QCOMPARE(dialog->getOrderOpenDepth(), 2);
    dialog->m_secretButton->click();
    QCOMPARE(dialog->getOrderOpenDepth(), 0);

    // Loading again clears and disables the boxes first; a file without codes leaves none usable.
    QVERIFY(loadFile(*dialog, writeFile(QStringLiteral("nocodes.txt"), "abc\n  \n")));
    QCOMPARE(model->rowCount(), 0);
    for (QLineEdit* edit : dialog->m_gameNoEdits) {
        QVERIFY(!edit->isEnabled());
        QVERIFY(edit->text().isEmpty());
    }
    QCOMPARE(press(dialog->m_betButton), QStringList {QStringLiteral("场次设置不能为空!")});

    // Cancelling the file dialog loads nothing.
    m_main.world->ui.clear();
    // No file name is queued, which the scripted file dialog reports as cancelled. A chosen file
    // would make isLoading() true right after the click, as closeDuringLoad checks, so false shows
    // that no load began.
    dialog->m_openButton->click();
    QVERIFY(!dialog->isLoading());
}

void TestTicketUploadDialog::sizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("accepted");
    // The limit is inclusive: a file of exactly MaxTicketFileBytes is read, one byte more is
    // refused.
    QTest::newRow("10,485,760 bytes") << MaxTicketFileBytes << true;
    QTest::newRow("10,485,761 bytes") << MaxTicketFileBytes + 1 << false;
}

void TestTicketUploadDialog::sizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, accepted);
    auto dialog = openDialog(47);
    QVERIFY(dialog);
    // Loaded first so that a refusal can be told from an emptied grid: after the oversized file
    // this one row must still be there.
    QVERIFY(loadFile(*dialog, writeFile(QStringLiteral("small.txt"), "10 21\n")));
    QCOMPARE(dialog->tickets().rowCount(), 1);
    QByteArray content;
    content.reserve(size);
    // Ten bytes a line, so the limit holds exactly 1,048,576 lines with no padding. The file one
    // byte larger has the same lines and a single space at the end.
    const QByteArray line("10 21 00\r\n");
    while (content.size() + line.size() <= size)
        content += line;
    content += QByteArray(size - content.size(), ' ');
    const QString file = writeFile(QStringLiteral("big.txt"), content);
    m_main.world->ui.clear();
    QVERIFY(loadFile(*dialog, file));
    QCOMPARE(m_main.world->ui.shown().constFirst().kind, QStringLiteral("open-file"));
    // Entry 0 is the file dialog; only a second entry is a message about the file.
    const QString last = m_main.world->ui.shown().size() > 1 ? m_main.world->ui.lastText() : QString();
    if (accepted) {
        QCOMPARE(last, QString());
        QCOMPARE(dialog->tickets().rowCount(), static_cast<int>(size / line.size()));
        // Three codes on every line make the first three boxes usable and leave the fourth
        // disabled.
        QVERIFY(dialog->m_gameNoEdits[2]->isEnabled());
        QVERIFY(!dialog->m_gameNoEdits[3]->isEnabled());
    } else {
        QCOMPARE(last, QStringLiteral("打开文件不能大于10M!"));
        QCOMPARE(dialog->tickets().rowCount(), 1);
    }
}

void TestTicketUploadDialog::unreadableFile()
{
    auto dialog = openDialog(44);
    QVERIFY(dialog);
    QVERIFY(loadFile(*dialog, writeFile(QStringLiteral("ok.txt"), "3 1\n1 0\n")));
    QCOMPARE(dialog->tickets().rowCount(), 2);
    dialog->m_gameNoEdits[0]->setText(QStringLiteral("3"));
    // Two ways to fail: a name that does not exist and a directory, which can't be read as a file.
    // Only the start of the message is compared, up to the quoted path.
    for (const QString& bad : {m_dir.filePath(QStringLiteral("gone.txt")), m_dir.path()}) {
        m_main.world->ui.clear();
        QVERIFY(loadFile(*dialog, bad));
        // The file dialog and the error, nothing more.
        QCOMPARE(m_main.world->ui.shown().size(), 2);
        const QString message = m_main.world->ui.lastText();
        QVERIFY2(message.startsWith(QStringLiteral("不能读取文件\"") + QDir::toNativeSeparators(bad) + u'"'),
                 qPrintable(message));
        // The grid and the boxes stay as they were.
        QCOMPARE(dialog->tickets().rowCount(), 2);
        QCOMPARE(dialog->m_gameNoEdits[0]->text(), QStringLiteral("3"));
        QVERIFY(dialog->m_gameNoEdits[1]->isEnabled());
        QVERIFY(!m_main.world->wait.isShown());
    }
}

void TestTicketUploadDialog::closeDuringLoad()
{
    QByteArray content;
    // Lines of 15 bytes are added until fewer than 17 bytes are left, so the file is as long as
    // possible for the load but still below the size limit, where it would be refused instead of
    // read.
    while (content.size() < MaxTicketFileBytes - 16)
        content += "3 1 0 1 3 1 0\r\n";
    const QString file = writeFile(QStringLiteral("close.txt"), content);
    for (int round = 0; round < 2; ++round) {
        auto dialog = openDialog(44);
        QVERIFY(dialog);
        m_main.world->ui.queueFileName(file);
        dialog->m_openButton->click();
        QVERIFY(dialog->isLoading());
        QVERIFY(m_main.world->wait.isShown());
        if (round == 0) {
            // Closing the dialog stops the load and takes the wait dialog down.
            dialog->reject();
            QVERIFY(!dialog->isLoading());
            QVERIFY(!dialog->isVisible());
        } else {
            // So does freeing it.
            dialog.reset();
        }
        QVERIFY(!m_main.world->wait.isShown());
        // Each show of the wait dialog must be matched by a hide; a depth left above zero would
        // mean the aborted load still counts as waiting.
        QCOMPARE(m_main.world->wait.waitingDepth(), 0);
        // Gives a late result of the worker the chance to be delivered, in the first round to a
        // closed dialog and in the second after the dialog was freed.
        QTest::qWait(50);
    }
}

void TestTicketUploadDialog::matchNumberBoxes()
{
    auto dialog = openDialog(44);
    QVERIFY(dialog);
    // Three codes on the only line make the first three boxes usable, the third being needed for
    // the pasted text below.
    QVERIFY(loadFile(*dialog, writeFile(QStringLiteral("boxes.txt"), "3 1 0\n")));
    QLineEdit* edit1 = dialog->m_gameNoEdits[0];
    QLineEdit* edit2 = dialog->m_gameNoEdits[1];
    edit1->setFocus();
    QTRY_VERIFY(edit1->hasFocus());
    QTest::keyClick(edit1, Qt::Key_1);
    // One digit may still become a two-digit match number, so the focus stays until the second.
    QVERIFY(edit1->hasFocus());
    QTest::keyClick(edit1, Qt::Key_2);
    // Two digits move on to the next box.
    QTRY_VERIFY(edit2->hasFocus());
    QCOMPARE(edit1->text(), QStringLiteral("12"));
    QTest::keyClick(edit2, Qt::Key_X);
    QCOMPARE(edit2->text(), QString());
    edit2->setText(QStringLiteral("7"));
    QTest::keyClick(edit2, Qt::Key_Backspace);
    QCOMPARE(edit2->text(), QString());
    edit2->setText(QStringLiteral("123"));
    QCOMPARE(edit2->text(), QString());

    // Pasted text that is not a number: refused, naming the box, and the box stays usable.
    m_main.world->ui.clear();
    dialog->m_gameNoEdits[2]->setText(QStringLiteral("第5场"));
    QCOMPARE(m_main.world->ui.texts(), QStringList {QStringLiteral("第3列的场次号只能输入数字,请重新输入!")});
    QCOMPARE(dialog->m_gameNoEdits[2]->text(), QString());
    QVERIFY(dialog->m_gameNoEdits[2]->isEnabled());
    // The number is read by value: "05" is listed as 5. The emptied second box is left out, so two
    // numbers remain and the pass mode is 2串1.
    dialog->m_gameNoEdits[2]->setText(QStringLiteral("05"));
    QCOMPARE(dialog->getGameNoList(), QStringLiteral("12,5"));
    QCOMPARE(dialog->passMode(), QStringLiteral("2串1"));

    dialog->m_clearButton->click();
    for (QLineEdit* edit : dialog->m_gameNoEdits)
        QVERIFY(edit->text().isEmpty());
    QCOMPARE(dialog->getGameNoList(), QString());
    QCOMPARE(dialog->passMode(), QStringLiteral("无"));
}

void TestTicketUploadDialog::checksBeforeBet_data()
{
    QTest::addColumn<int>("game");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QString>("message");
    QTest::newRow("no number") << 44 << QByteArray("3 1") << QStringList {} << "场次设置不能为空!";
    // Compared as numbers, not as text, so 05 repeats 5.
    QTest::newRow("5 and 05") << 44 << QByteArray("3 1") << QStringList {QStringLiteral("5"), QStringLiteral("05")}
                              << "输入的场次有重复!";
    QTest::newRow("game 47 with four matches")
        << 47 << QByteArray("10 21 00 11")
        << QStringList {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}
        << "单场比分最多只能选择3场比赛!";
    QTest::newRow("game 45 with seven matches")
        << 45 << QByteArray("0123456")
        << QStringList {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                        QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")}
        << gameById(45)->lottoName() + QStringLiteral("最多只能选择6场比赛!");
}

void TestTicketUploadDialog::checksBeforeBet()
{
    QFETCH(int, game);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, numbers);
    QFETCH(QString, message);
    auto dialog = openDialog(game);
    QVERIFY(dialog);
    QVERIFY(loadFile(*dialog, writeFile(QStringLiteral("checks.txt"), content)));
    for (int i = 0; i < numbers.size(); ++i)
        dialog->m_gameNoEdits[i]->setText(numbers[i]);
    const double before = available();
    // Both commands have to stop at the same check. The message is the only text, so neither the
    // bet question nor a success message appeared, and no answer is queued.
    for (QPushButton* command : {dialog->m_betButton, dialog->m_groupBuyButton})
        QCOMPARE(press(command), QStringList {message});
    QCOMPARE(available(), before);
}

void TestTicketUploadDialog::personalBetFromBetSlip()
{
    auto slip = openBetSlip(*m_main.world, 44);
    QVERIFY(slip);
    QVERIFY(slip->m_uploadAction->isEnabled());
    // The blank line is no ticket: three tickets at two yuan and multiple 3 make the 18 yuan
    // expected below.
    const QString file = writeFile(QStringLiteral("bet.txt"), "3 1\n1 0\n\n0 3\n");
    const double before = available();
    m_main.world->ui.clear();
    QStringList texts;
    QString summary;
    QVERIFY(uploadFromSlip(*slip, file, [&](TicketUploadDialog& dialog) {
        // Leaving early keeps summary and texts empty, so the comparisons after the dialog fail
        // when the slip passed on a different game.
        if (dialog.lotto() != slip->lotto())
            return;
        dialog.m_gameNoEdits[0]->setText(QStringLiteral("1"));
        dialog.m_gameNoEdits[1]->setText(QStringLiteral("2"));
        dialog.m_multipleButtons[2]->click(); // 3
        summary = dialog.betInfoText();
        texts = press(dialog.m_betButton, true);
    }));
    QCOMPARE(summary,
             QStringLiteral("投注信息\r\n选择场次: 1,2\r\n过关方式: 2串1\r\n投注:共3注\r\n倍数:3倍\r\n总金额:18元"));
    // Asked first, as the bet slip asks, with the matches by number and teams.
    const auto teams = [&slip](int row) {
        return slip->schedule().items(row)->m_hostTeam + QStringLiteral(" VS ")
            + slip->schedule().items(row)->m_visitTeam;
    };
    // The expected question names rows 0 and 1 as matches 1 and 2, which is true only while the
    // schedule starts with them.
    QCOMPARE(slip->schedule().items(0)->FID, 1);
    QCOMPARE(slip->schedule().items(1)->FID, 2);
    QCOMPARE(texts,
             (QStringList {QStringLiteral("投注场次:\r\n第1场 ") + teams(0) + QStringLiteral("\r\n第2场 ") + teams(1)
                               + QStringLiteral("\r\n过关方式:2串1\r\n投注金额:18元\r\n确认投注?"),
                           QStringLiteral("投注成功,预祝您中奖!")}));
    QCOMPARE(m_main.world->ui.shown().constFirst().kind, QStringLiteral("question"));
    // Three tickets, two yuan each, three times.
    QCOMPARE(available(), before - 3 * 2 * 3);
}

// A typo in a match box ("1a3" leaves "3") shows in the question before any money is spent; no sends nothing.
void TestTicketUploadDialog::noToTheQuestionBetsNothing()
{
    auto slip = openBetSlip(*m_main.world, 44);
    QVERIFY(slip);
    // Ten tickets of one code on a single match, multiple left alone: 10 * 2 = 20 yuan in the
    // question.
    const QString file = writeFile(QStringLiteral("typo.txt"), "3\n1\n0\n3\n1\n0\n3\n1\n0\n3\n");
    const double before = available();
    QStringList texts;
    QString edited;
    QVERIFY(uploadFromSlip(*slip, file, [&](TicketUploadDialog& dialog) {
        QLineEdit* edit = dialog.m_gameNoEdits[0];
        edit->setFocus();
        // Typed key by key: the letter empties the box as in matchNumberBoxes, so the 1 is lost
        // and the 3 starts afresh.
        QTest::keyClicks(edit, QStringLiteral("1a3"));
        edited = edit->text();
        texts = press(dialog.m_betButton, false);
    }));
    QCOMPARE(edited, QStringLiteral("3"));
    const int row = slip->rowOfMatch(3);
    QVERIFY(row >= 0);
    const MatchRow* match = slip->schedule().items(row);
    // The question is the only text; a bet that had gone out would add its outcome.
    QCOMPARE(texts,
             QStringList {QStringLiteral("投注场次:\r\n第3场 ") + match->m_hostTeam + QStringLiteral(" VS ")
                          + match->m_visitTeam + QStringLiteral("\r\n过关方式:单关\r\n投注金额:20元\r\n确认投注?")});
    QCOMPARE(available(), before);
}

// Both answers of a bet lost after it may have arrived: the facade sends the user to the order history, and the
// dialog does not call the bet failed.
void TestTicketUploadDialog::lostAnswerIsNotAFailure()
{
    // A back end of its own keeps the dropped replies away from the other tests. The slip and
    // dialog are declared after it, so they are destroyed before it, and openDialog can't be used
    // because it is tied to the shared world.
    BetSlipBackend lossy;
    QVERIFY(lossy.start({QStringLiteral("DropBetReplies=2")}));
    BetSlipWorld& world = *lossy.world;
    ClientFacade& facade = world.service();
    BetSlipPage slip(gameById(44), world.services());
    TicketUploadDialog dialog(UploadServices {facade, world.ui, world.wait});
    dialog.setLotto(gameById(44));
    dialog.setIssue(slip.schedule().m_issue);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    world.ui.queueFileName(writeFile(QStringLiteral("lost.txt"), "3\n"));
    dialog.m_openButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isLoading(), 30000);
    dialog.m_gameNoEdits[0]->setText(QStringLiteral("1"));
    world.ui.clear();
    world.ui.queueAnswer(true);
    dialog.m_betButton->click();
    const QStringList texts = world.ui.texts();
    QCOMPARE(texts.size(), 2);
    QVERIFY(texts.constFirst().endsWith(QStringLiteral("投注金额:2元\r\n确认投注?")));
    QCOMPARE(texts.constLast(), ClientFacade::betOutcomeUnknownText());
    QCOMPARE(facade.lastBetOutcome(), BetOutcome::Unknown);
}

// The initiator's shares are checked against the balance in whole fen: a balance of 1.14 yuan covers a share of
// 1.14 yuan, though 1.14 x 100 is 113.99999999999999 in a double.
void TestTicketUploadDialog::groupBuyBalanceInWholeFen()
{
    auto slip = openBetSlip(*m_main.world, 44);
    QVERIFY(slip);
    // 57 tickets on one match: 114 yuan, in 100 shares of 1.14 yuan.
    QByteArray content;
    for (int i = 0; i < 57; ++i)
        content += "3\n";
    const QString file = writeFile(QStringLiteral("fen.txt"), content);
    bool formSeen = false;
    qint64 wanted = -1;
    QStringList texts;
    QVERIFY(uploadFromSlip(*slip, file, [&](TicketUploadDialog& dialog) {
        dialog.m_gameNoEdits[0]->setText(QStringLiteral("1"));
        // Scheduled from inside the steps of another modal dialog: the form opens on top of the
        // upload dialog, and its own event loop runs these steps.
        whenModal<GroupBuyDialog>(this, [&](GroupBuyDialog& form) {
            formSeen = true;
            form.m_shares->setText(QStringLiteral("100"));
            // The fewest shares the initiator may take whose price a double misses.
            for (int k = form.m_initiatorShares->value(); k <= 100; ++k) {
                const qint64 fen = qint64(k) * 114;
                // Converts the amount to yuan and back. Where the double comes out below the whole
                // number of fen, a comparison or truncation in doubles would find the balance
                // short; the first such share count is taken.
                if (static_cast<double>(fen) / 100.0 * 100 < static_cast<double>(fen)) {
                    form.m_initiatorShares->setText(QString::number(k));
                    break;
                }
            }
            const GroupBuySettings& s = form.getSetting();
            // What the initiator must have available: the price of the shares plus the bail when
            // one is offered, both in fen.
            wanted = s.InitiatorMoney + (s.IsBail ? s.BailMoney : 0);
            // Exactly what is wanted, as the service would report it.
            m_main.world->service().userInfo().user.AmountFund = static_cast<double>(wanted) / 100.0;
            form.m_okButton->click();
        });
        texts = press(dialog.m_groupBuyButton);
    }));
    QVERIFY(formSeen);
    // The amount is one a double misses by a little.
    QVERIFY2(wanted % 100 != 0, qPrintable(QString::number(wanted)));
    // Guards the test itself: if no share count gave an inexact amount, the balance check would
    // pass without having met the hard case.
    QVERIFY(static_cast<double>(wanted) / 100.0 * 100 < static_cast<double>(wanted));
    QVERIFY(!texts.contains(QStringLiteral("对不起,您的可用余额不足,请及时充值!")));
    QCOMPARE(texts, QStringList {QStringLiteral("投注成功,预祝您中奖!")});
}

void TestTicketUploadDialog::groupBuyFromBetSlip()
{
    auto slip = openBetSlip(*m_main.world, 47);
    QVERIFY(slip);
    // Four tickets at two yuan and multiple 10 make 80 yuan, the sum the form has to show; in 8
    // shares that is 10 yuan each.
    const QString file = writeFile(QStringLiteral("together.txt"), "10\n21\n00\n50\n");
    const double before = available();
    double fundBefore = m_main.world->service().userInfo().user.AmountFund;
    bool together = false;
    bool cancelled = false;
    QStringList texts;
    QStringList cancelTexts;
    qint64 paidFen = -1;
    QVERIFY(uploadFromSlip(*slip, file, [&](TicketUploadDialog& dialog) {
        dialog.m_gameNoEdits[0]->setText(QStringLiteral("4"));
        dialog.m_multipleButtons[5]->click(); // 10
        dialog.m_followersOnlyButton->click();
        whenModal<GroupBuyDialog>(this, [&](GroupBuyDialog& form) {
            together = form.m_schemeMoneyEdit->text() == QStringLiteral("80元");
            form.m_shares->setText(QStringLiteral("8"));
            form.m_bailButton->click();
            form.m_okButton->click();
        });
        texts = press(dialog.m_groupBuyButton);
        // Read before the second form opens, so that it describes the bet that was sent and not
        // the cancelled one.
        paidFen = dialog.togetherSetting().InitiatorMoney
            + (dialog.togetherSetting().IsBail ? dialog.togetherSetting().BailMoney : 0);
        // Cancelling the group-buy dialog sends nothing.
        whenModal<GroupBuyDialog>(this, [&](GroupBuyDialog& form) {
            cancelled = true;
            form.m_cancelButton->click();
        });
        cancelTexts = press(dialog.m_groupBuyButton);
    }));
    QVERIFY(together);
    QCOMPARE(texts, QStringList {QStringLiteral("投注成功,预祝您中奖!")});
    QVERIFY(paidFen > 0);
    // The initiator's shares are debited and the bail frozen, like any group buy.
    QCOMPARE(qRound64(available() * 100), qRound64(before * 100) - paidFen);
    QVERIFY(m_main.world->service().userInfo().user.AmountFund < fundBefore);
    QVERIFY(cancelled);
    QCOMPARE(cancelTexts, QStringList {});
    QCOMPARE(qRound64(available() * 100), qRound64(before * 100) - paidFen);
}

// Bets from the dialog, answering yes: the upload goes through (never split, never refused) and the bet stands, or
// falls only for the money, every line read and checked.
void TestTicketUploadDialog::verifyBetOrShortOfMoney(TicketUploadDialog& dialog, double cost)
{
    // The shared account may or may not hold enough after earlier tests, so the balance read here
    // decides which outcome is expected. A QVERIFY that fails in this helper returns only to the
    // calling test.
    const double before = available();
    QStringList texts = press(dialog.m_betButton, true);
    // The question came first and was answered yes.
    QVERIFY(!texts.isEmpty());
    QVERIFY2(texts.constFirst().endsWith(QStringLiteral("元\r\n确认投注?")), qPrintable(texts.constFirst()));
    // The cast matters: a double passed to arg() would be written in short form, 2000000 as 2e+06,
    // and would not match the question.
    QVERIFY(texts.constFirst().contains(QStringLiteral("投注金额:%1元").arg(qint64(cost))));
    texts.removeFirst();
    QVERIFY(!texts.isEmpty());
    for (const QString& text : texts) {
        QVERIFY2(!text.startsWith(QStringLiteral("投注内容超过")), qPrintable(text));
        QVERIFY2(text != QStringLiteral("文件上传失败,不能投注.请重试!"), qPrintable(text));
    }
    // With enough money there is one text and exactly the cost is gone. Otherwise there are two,
    // the reason and then the failure, and the balance is untouched.
    if (before >= cost) {
        QCOMPARE(texts, QStringList {QStringLiteral("投注成功,预祝您中奖!")});
        QCOMPARE(available(), before - cost);
    } else {
        QCOMPARE(texts.size(), 2);
        QVERIFY2(texts.constFirst().contains(QStringLiteral("金额不足")), qPrintable(texts.constFirst()));
        QCOMPARE(texts.constLast(), QStringLiteral("投注失败!"));
        QCOMPARE(available(), before);
    }
}

void TestTicketUploadDialog::millionTickets()
{
    // A million two-match tickets: 15 bytes a line in the upload, the largest kind of upload the service takes.
    QByteArray content;
    content.reserve(4 * 1000000);
    for (int i = 0; i < 1000000; ++i)
        content += (i % 3 == 0) ? "3 1\n" : (i % 3 == 1 ? "1 0\n" : "0 3\n");
    auto dialog = openDialog(44);
    QVERIFY(dialog);
    QVERIFY(loadFile(*dialog, writeFile(QStringLiteral("million.txt"), content)));
    QCOMPARE(dialog->tickets().rowCount(), 1000000);
    auto slip = openBetSlip(*m_main.world, 44);
    QVERIFY(slip);
    // openDialog left the issue at "none"; a bet needs the issue now on sale, which the slip has
    // loaded.
    dialog->setIssue(slip->schedule().m_issue);
    dialog->m_gameNoEdits[0]->setText(QStringLiteral("1"));
    dialog->m_gameNoEdits[1]->setText(QStringLiteral("2"));
    verifyBetOrShortOfMoney(*dialog, 2000000);
}

// The most a file the dialog opens can make: game 46, six two-digit match numbers, tickets of six codes and a line
// break filling the 10 MiB. The stream fits the upload limit and the service takes it.
void TestTicketUploadDialog::largestUploadIsTaken()
{
    const QByteArray codes("1234");
    QByteArray content;
    content.reserve(MaxTicketFileBytes);
    for (quint32 i = 0; content.size() + 7 <= MaxTicketFileBytes; ++i) {
        // The codes are the base-4 digits of i, lowest first: i = 0 gives 111111, i = 1 gives
        // 211111, i = 4 gives 121111. After 4^6 = 4096 tickets the pattern repeats, which is fine
        // because only size counts here.
        for (int k = 0; k < 6; ++k)
            content += codes.at(static_cast<int>((i >> (2 * k)) % 4));
        content += '\n';
    }
    // Seven bytes a line: 1,497,965 lines make 10,485,755 bytes, and the 5 bytes left over don't
    // hold another line.
    QCOMPARE(content.size(), qsizetype(10485755));
    auto dialog = openDialog(46);
    QVERIFY(dialog);
    QVERIFY(loadFile(*dialog, writeFile(QStringLiteral("largest.txt"), content)));
    QCOMPARE(m_main.world->ui.shown().size(), 1); // the file dialog only
    QCOMPARE(dialog->tickets().rowCount(), 1497965);
    for (int k = 0; k < 6; ++k)
        dialog->m_gameNoEdits[k]->setText(QString::number(10 + k));

    // Formats with the dialog's own numbers, mapping and grid, then uploads without betting, so
    // neither the issue nor the balance plays a part. Grid points into the dialog, which must live
    // until the formatting is done.
    TicketFormatter formater;
    formater.ColumnGameNos = dialog->getColumnGameNos();
    formater.CodeMapping = dialog->m_codePanel->getCodeMapping();
    formater.Grid = &dialog->tickets();
    formater.formatTickets();
    QCOMPARE(formater.lineCount(), 1497965);
    // 1,497,965 lines of 67 bytes each. Two-digit match numbers are what makes the lines this
    // long.
    QCOMPARE(formater.stream().size(), qsizetype(100363655));
    QVERIFY(formater.stream().startsWith(QByteArrayLiteral("10:[")));
    QVERIFY(formater.stream().size() <= MaxUploadStreamBytes);

    m_main.world->ui.clear();
    QString fileName;
    QVERIFY(m_main.world->service().uploadTicketStream(formater.stream(), fileName));
    QVERIFY(!fileName.isEmpty());
    QCOMPARE(m_main.world->ui.texts(), QStringList());
}

// A million tickets on three matches formats to 23 MB: it goes up and is bet, standing or falling only with the
// balance.
void TestTicketUploadDialog::millionThreeMatchTicketsAreBet()
{
    QByteArray content;
    content.reserve(10 * 1048576);
    // Each line is 7 bytes, so 1,048,576 of them take 7,340,032 bytes, well below the file limit.
    // At two yuan a ticket the bet costs 2,097,152 yuan.
    const char* const lines[] = {"3 1 0\r\n", "1 0 3\r\n", "0 3 1\r\n", "3 3 3\r\n"};
    for (int i = 0; i < 1048576; ++i)
        content += lines[i % 4];
    QVERIFY(content.size() <= MaxTicketFileBytes);
    auto dialog = openDialog(44);
    QVERIFY(dialog);
    QVERIFY(loadFile(*dialog, writeFile(QStringLiteral("million3.txt"), content)));
    QCOMPARE(dialog->tickets().rowCount(), 1048576);
    auto slip = openBetSlip(*m_main.world, 44);
    QVERIFY(slip);
    dialog->setIssue(slip->schedule().m_issue);
    for (int k = 0; k < 3; ++k)
        dialog->m_gameNoEdits[k]->setText(QString::number(k + 1));
    verifyBetOrShortOfMoney(*dialog, 2097152);
}

void TestTicketUploadDialog::screenshotOfGame47()
{
    const QString folder = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        QSKIP("KIVO_SCREENSHOT_DIR not set");
    auto dialog = openDialog(47);
    QVERIFY(dialog);
    // A title line, a blank line and both spaces and commas as separators, so the picture shows a
    // grid with gaps in its line numbers.
    QVERIFY(loadFile(*dialog,
                     writeFile(QStringLiteral("shot.txt"),
                               kivo::toGbk(QStringLiteral("比分方案\r\n10 21 00\r\n50 55 05\r\n\r\n33 01 "
                                                          "24\r\n11,22,40\r\n")))));
    dialog->m_gameNoEdits[0]->setText(QStringLiteral("3"));
    dialog->m_gameNoEdits[1]->setText(QStringLiteral("8"));
    dialog->m_gameNoEdits[2]->setText(QStringLiteral("11"));
    dialog->m_multipleButtons[5]->click();
    QTest::qWait(200);
    QVERIFY(dialog->grab().save(folder + QStringLiteral("/upload47.png")));
    // Keeps the window on screen for the given number of milliseconds; a value that is not a
    // number counts as 0.
    if (qEnvironmentVariableIsSet("KIVO_SCREENSHOT_WAIT"))
        QTest::qWait(qEnvironmentVariableIntValue("KIVO_SCREENSHOT_WAIT"));
}

// Provides main() with the application object the widgets need. The class with Q_OBJECT is
// declared in this .cpp, so the moc output has to be included after it.
QTEST_MAIN(TestTicketUploadDialog)
#include "tst_ticketuploaddialog.moc"
