// The bet slip of game 44 against the reference back end, run as a process on a loopback port of its own:
// marking outcomes, bankers, pass modes, the multiple, personal bets, refusals, group buys, the option pop-up
// and the spreadsheet export.

#include "BetScheme.h"
#include "BetSlipBackend.h"
#include "ChangeOptionDialog.h"
#include "GroupBuyDialog.h"
#include "MatchList.h"
#include "SelectionMatrix.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// The tests share one back end and one world, except refusedBet, which starts its own. Money spent
// and messages recorded by one test are therefore still there in the next, so a test clears
// world.ui before it compares messages and measures money as a difference, not as a fixed balance.
class TestBetSlip final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void personalBet();
    void wholeBetByClicksShowsOnlyTheBetMessages();
    void refusedBet();
    void groupBuyWithBailAndPassword();
    void optionPopup();
    void spCellsCanBeRead();
    void excelExport();
    void excelExportFailure();
    void factoryForTheMainWindow();
    void screenshotOfGame47();

private:
    void markThreeMatches(BetSlipPage& slip);
    void checkMode(BetSlipPage& slip, const QString& mode);
    double available(BetSlipWorld& world);

    // Takes the exported spreadsheets; QTemporaryDir removes the folder when the test object goes.
    QTemporaryDir m_dir;
    BetSlipBackend m_main;
};

// When this skips or fails, Qt Test runs none of the test functions, which is why they dereference
// m_main.world without checking it.
void TestBetSlip::initTestCase()
{
#ifndef KIVO_DEVSERVICE
    QSKIP("the reference back end is not built");
#else
    QVERIFY(m_dir.isValid());
    QVERIFY(m_main.start());
    QCOMPARE(m_main.world->service().userInfo().privilege, Privilege::upNormal);
#endif
}

void TestBetSlip::cleanupTestCase()
{
    // The world's facade is a client of the process, so it goes before the process is stopped.
    m_main.world.reset();
    m_main.process.stop();
}

// 1:[胜], 2:[平,负], 3:[胜]
void TestBetSlip::markThreeMatches(BetSlipPage& slip)
{
    // Columns 5, 6 and 7 hold 胜, 平 and 负. The two clicks on match 2 join into one bet line, so
    // four clicks give three lines.
    clickCell(slip.m_grid, 5, slip.rowOfMatch(1));
    clickCell(slip.m_grid, 6, slip.rowOfMatch(2));
    clickCell(slip.m_grid, 7, slip.rowOfMatch(2));
    clickCell(slip.m_grid, 5, slip.rowOfMatch(3));
}

// QFAIL needs a function returning void and leaves only this helper: the failure is recorded, but
// the calling test goes on with its next line.
void TestBetSlip::checkMode(BetSlipPage& slip, const QString& mode)
{
    if (!checkPassMode(slip, mode))
        QFAIL(qPrintable(QStringLiteral("mode not offered: ") + mode));
}

// What the user can still spend, from the account as the facade holds it at the moment of the
// call. Callers read it before and after a bet and compare the two.
double TestBetSlip::available(BetSlipWorld& world)
{
    const SessionUser& user = world.service().userInfo().user;
    return user.AmountFund - user.FrozenFund;
}

void TestBetSlip::personalBet()
{
    BetSlipWorld& world = *m_main.world;
    auto slip = openBetSlip(world, 44);
    QVERIFY(slip);
    QVERIFY(slip->hasMatches());
    QCOMPARE(slip->m_grid->rowCount(), 12);
    // Match 12 of the demo issue is not on sale: its row is there but hidden.
    QVERIFY(!slip->m_grid->rowVisible(slip->rowOfMatch(12)));
    QVERIFY(slip->m_buyAction->isEnabled());

    markThreeMatches(*slip);
    QCOMPARE(slip->orders().count(), 3);
    QCOMPARE(slip->m_betLines->cellText(2, 1), QStringLiteral("平,负"));
    QVERIFY(slip->m_passModes->count() > 2);

    // A banker on match 1 leaves only M串1 modes with M above one.
    clickCell(slip->m_betLines, 3, 0);
    QStringList offered;
    for (int i = 0; i < slip->m_passModes->count(); ++i)
        offered << slip->m_passModes->item(i)->text();
    QCOMPARE(offered, (QStringList {QStringLiteral("3串1"), QStringLiteral("2串1")}));

    // Checked in the opposite order to the list's; the bet text below still names 3串1 first.
    checkMode(*slip, QStringLiteral("2串1"));
    checkMode(*slip, QStringLiteral("3串1"));
    slip->m_multiple->setValue(3);
    // 2串1: 1×2 + 1×1, 3串1: 1×2×1; five bets, three times two yuan each.
    const QString summary = QStringLiteral("投注场数: 3 场\r\n注    数: 5 注\r\n选 项 数: 4 项\r\n投注金额: 30 元\r\n"
                                           "停售时间:赛前10分钟");
    QCOMPARE(slip->scheme().summaryText(), summary);
    // The label shows the same summary with bare line feeds, so only the carriage returns are
    // taken out before comparing.
    QCOMPARE(slip->m_figuresLabel->text(), QString(summary).remove(u'\r'));
    // One quoted entry per checked mode, the banker marked with @. The closing 3 and 15 agree with
    // the multiple and with five bets taken three times.
    QCOMPARE(slip->scheme().buildBetText(),
             QStringLiteral("\"@1:[胜]/2:[平,负]/3:[胜]；3串1\",\"@1:[胜]/2:[平,负]/3:[胜]；2串1\",3,15"));

    const double before = available(world);
    world.ui.clear();
    world.wait.clear();
    // The yes for the confirmation has to be queued first, because trigger() runs through the
    // question and the bet before it returns.
    world.ui.queueAnswer(true);
    slip->m_buyAction->trigger();
    QCOMPARE(world.ui.texts(),
             (QStringList {QStringLiteral("投注金额:30元\r\n确认投注?"), QStringLiteral("投注成功,预祝您中奖!")}));
    QVERIFY(world.wait.events().contains(QStringLiteral("show:请等待，正在进行数据传输......")));
    QVERIFY(!world.wait.isShown());
    QCOMPARE(available(world), before - 30);

    // Answering no sends nothing.
    world.ui.clear();
    // The one queued answer is used up, and the scripted user then declines.
    slip->m_buyAction->trigger();
    QCOMPARE(world.ui.texts(), QStringList {QStringLiteral("投注金额:30元\r\n确认投注?")});
    QCOMPARE(available(world), before - 30);

    // "仅对跟单者公开(合买)" is for group buys only.
    world.ui.clear();
    slip->m_followersOnlyButton->setChecked(true);
    // The refusal is the only message: the option is checked before the confirmation is asked.
    slip->m_buyAction->trigger();
    QCOMPARE(world.ui.texts(), QStringList {QStringLiteral("\"仅对跟单者公开(合买)\"只在发起合买时有效!")});
}

// A user's whole bet, every step a click or a key: three options, a pass mode, the multiple, the buy button. The
// user meets the confirmation and the success message, nothing else.
void TestBetSlip::wholeBetByClicksShowsOnlyTheBetMessages()
{
    BetSlipWorld& world = *m_main.world;
    auto slip = openBetSlip(world, 44);
    QVERIFY(slip);
    world.ui.clear();
    clickCell(slip->m_grid, 5, slip->rowOfMatch(1));
    clickCell(slip->m_grid, 6, slip->rowOfMatch(2));
    clickCell(slip->m_grid, 5, slip->rowOfMatch(3));
    QCOMPARE(slip->orders().count(), 3);
    QCOMPARE(world.ui.texts(), QStringList());

    // The item itself is needed here, to find where to click; checkPassMode would set the check
    // state without any mouse event.
    QListWidgetItem* mode = nullptr;
    for (int i = 0; i < slip->m_passModes->count(); ++i) {
        if (slip->m_passModes->item(i)->text() == QStringLiteral("3串1"))
            mode = slip->m_passModes->item(i);
    }
    QVERIFY(mode);
    // visualItemRect is relative to the viewport, so an item scrolled out of sight would have its
    // centre outside and the click would miss it.
    slip->m_passModes->scrollToItem(mode);
    QTest::mouseClick(slip->m_passModes->viewport(), Qt::LeftButton, {},
                      slip->m_passModes->visualItemRect(mode).center());
    QCOMPARE(mode->checkState(), Qt::Checked);

    QTest::mouseClick(slip->m_multiple, Qt::LeftButton);
    // Selects the number already there, so that the 4 replaces it instead of being typed next to
    // it.
    QTest::keyClick(slip->m_multiple, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(slip->m_multiple, QStringLiteral("4"));
    QCOMPARE(slip->m_multiple->value(), 4);
    QCOMPARE(world.ui.texts(), QStringList());

    const double before = available(world);
    world.ui.queueAnswer(true);
    QTest::mouseClick(slip->m_buyButton, Qt::LeftButton);
    // One option on each of three matches makes 1×1×1 = 1 bet; times multiple 4 and two yuan, that
    // is 8 yuan.
    QCOMPARE(world.ui.texts(),
             (QStringList {QStringLiteral("投注金额:8元\r\n确认投注?"), QStringLiteral("投注成功,预祝您中奖!")}));
    QCOMPARE(available(world), before - 8);
}

// Needs a back end with a lower limit on the multiple, so it starts a second process instead of
// changing the shared one. The confirmation still appears, for 1×2×1 = 2 bets × 10 × 2 yuan = 40
// yuan; the refusal follows the user's yes and leaves the money as it was.
void TestBetSlip::refusedBet()
{
    BetSlipBackend strict;
    QVERIFY(strict.start({QStringLiteral("MaxMultiple=5")}));
    BetSlipWorld& world = *strict.world;
    auto slip = openBetSlip(world, 44);
    QVERIFY(slip);
    markThreeMatches(*slip);
    checkMode(*slip, QStringLiteral("3串1"));
    slip->m_multiple->setValue(10);
    const double before = available(world);
    world.ui.clear();
    world.ui.queueAnswer(true);
    slip->m_buyAction->trigger();
    QCOMPARE(world.ui.texts(),
             (QStringList {QStringLiteral("投注金额:40元\r\n确认投注?"), QStringLiteral("倍数无效。")}));
    QCOMPARE(available(world), before);
    // The slip works with the world's facade, user interaction and wait indicator, so it has to be
    // gone before the world is.
    slip.reset();
    strict.world.reset();
}

void TestBetSlip::groupBuyWithBailAndPassword()
{
    BetSlipWorld& world = *m_main.world;
    auto slip = openBetSlip(world, 44);
    QVERIFY(slip);
    markThreeMatches(*slip);
    checkMode(*slip, QStringLiteral("3串1"));
    // 2 bets × 25 × 2 yuan = 100 yuan, a sum that divides evenly into the 50 shares entered below.
    slip->m_multiple->setValue(25);
    QCOMPARE(slip->orders().orderMoney(), 100);
    slip->m_followersOnlyButton->setChecked(true);
    const double before = available(world);
    world.ui.clear();
    bool seen = false;
    // The group buy dialog is modal, so trigger() does not return while it is open. The timer is
    // set beforehand and fires inside the dialog's own event loop, where the lambda plays the
    // user. A failed check in the lambda leaves only the lambda, hence the flag seen, which the
    // test checks afterwards.
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<GroupBuyDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        seen = true;
        QCOMPARE(dialog->m_schemeMoneyEdit->text(), QStringLiteral("100元"));
        QCOMPARE(dialog->m_creator->text(), world.service().userInfo().login.NickName);
        dialog->m_shares->setText(QStringLiteral("50"));
        dialog->m_bailButton->click();
        // Ticking the bail starts it at one share.
        QCOMPARE(dialog->m_bailShares->value(), 1);
        dialog->m_passwordButton->click();
        dialog->m_password->setText(QStringLiteral("join2026"));
        dialog->m_passwordAgain->setText(QStringLiteral("join2026"));
        dialog->m_okButton->click();
    });
    slip->m_groupBuyAction->trigger();
    QVERIFY(seen);
    QCOMPARE(world.ui.texts(), QStringList {QStringLiteral("发起合买成功,预祝您中奖!")});
    const GroupBuySettings& s = slip->togetherSetting();
    QVERIFY(s.IsBail);
    QCOMPARE(s.Shares, qint64(50));
    // These amounts are in hundredths of a yuan: the 100 yuan are 10000, and split into 50 shares
    // they give 200, or two yuan a share.
    QCOMPARE(s.shareMoney, qint64(200));
    QCOMPARE(s.BailShares, 1);
    QCOMPARE(s.InitiatorShares, 1);
    QCOMPARE(s.JoinPassword, QStringLiteral("join2026"));
    QCOMPARE(s.Money, qint64(10000));
    // The initiator's share and the bail (two yuan each) leave the available money.
    QVERIFY(available(world) < before);

    // Cancelling the dialog sends nothing.
    world.ui.clear();
    QTimer::singleShot(0, this, [] {
        if (auto* dialog = qobject_cast<GroupBuyDialog*>(QApplication::activeModalWidget()))
            dialog->m_cancelButton->click();
    });
    slip->m_groupBuyAction->trigger();
    QVERIFY(world.ui.shown().isEmpty());
}

void TestBetSlip::optionPopup()
{
    BetSlipWorld& world = *m_main.world;
    auto slip = openBetSlip(world, 44);
    QVERIFY(slip);
    clickCell(slip->m_grid, 5, slip->rowOfMatch(4));
    clickCell(slip->m_grid, 7, slip->rowOfMatch(4));
    QCOMPARE(slip->m_betLines->cellText(2, 0), QStringLiteral("胜,负"));
    // Taken before the click, as the pop-up is placed relative to this point.
    const QPoint gridCorner = slip->m_betLines->mapToGlobal(QPoint(0, 0));
    bool seen = false;
    // Set before the click for the same reason as in the group buy test: the click opens a modal
    // pop-up and returns only once that is closed.
    QTimer::singleShot(0, this, [&] {
        auto* popup = qobject_cast<ChangeOptionDialog*>(QApplication::activeModalWidget());
        QVERIFY(popup);
        seen = true;
        // At the bet lines' corner, moved only as far as keeps it whole on the screen.
        const QRect area = popup->screen()->availableGeometry();
        // QRect::right() is the last pixel inside, hence the + 1. On an area 1280 wide starting at
        // 0, right() is 1279, so a pop-up 400 wide may start at 880 at most; a corner at 1000 is
        // pulled back to 880, one at 700 stays.
        const QPoint expected(std::min(gridCorner.x(), area.right() + 1 - popup->frameGeometry().width()),
                              std::min(gridCorner.y(), area.bottom() + 1 - popup->frameGeometry().height()));
        const bool placed = popup->pos() == expected && area.contains(popup->frameGeometry());
        // Closes the pop-up before the check below can fail; a failing QVERIFY leaves the lambda,
        // and the modal pop-up would otherwise stay open and hold up the test.
        if (!placed)
            popup->m_cancelButton->click();
        QVERIFY(placed);
        QVERIFY(popup->width() >= slip->m_betLines->width());
        QVERIFY(popup->optionBoxes().at(0)->isChecked());
        QVERIFY(!popup->optionBoxes().at(1)->isChecked());
        popup->optionBoxes().at(1)->setChecked(true);
        popup->m_okButton->click();
    });
    clickCell(slip->m_betLines, 2, 0);
    QVERIFY(seen);
    // The options read in the order 胜, 平, 负, although 平 was added last.
    QCOMPARE(slip->editText(), QStringLiteral("胜,平,负"));
    QCOMPARE(slip->m_betLines->cellText(2, 0), QStringLiteral("胜,平,负"));
    // The change made in the pop-up has to reach the schedule grid and the selection behind it as
    // well as the bet line.
    QVERIFY(slip->m_grid->cellChecked(6, slip->rowOfMatch(4)));
    // Both indexes count from zero: 3 is match 4, and 1 is 平.
    QCOMPARE(slip->logic().getSelection(3, 1), 1);

    // Cancel changes nothing.
    QTimer::singleShot(0, this, [] {
        if (auto* popup = qobject_cast<ChangeOptionDialog*>(QApplication::activeModalWidget())) {
            popup->optionBoxes().at(0)->setChecked(false);
            popup->m_cancelButton->click();
        }
    });
    clickCell(slip->m_betLines, 2, 0);
    QCOMPARE(slip->m_betLines->cellText(2, 0), QStringLiteral("胜,平,负"));

    // Unticking everything removes the line.
    QTimer::singleShot(0, this, [] {
        if (auto* popup = qobject_cast<ChangeOptionDialog*>(QApplication::activeModalWidget())) {
            for (QCheckBox* box : popup->optionBoxes())
                box->setChecked(false);
            popup->m_okButton->click();
        }
    });
    clickCell(slip->m_betLines, 2, 0);
    QCOMPARE(slip->orders().count(), 0);
    // Removing the line also has to clear the match's ticks in the schedule grid.
    QVERIFY(!slip->m_grid->cellChecked(5, slip->rowOfMatch(4)));
}

// The option cells are drawn; a screen reader reads each one's option and SP value, and the other cells their text.
void TestBetSlip::spCellsCanBeRead()
{
    BetSlipWorld& world = *m_main.world;
    auto slip = openBetSlip(world, 44);
    QVERIFY(slip);
    const int row = slip->rowOfMatch(1);
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(slip->m_grid);
    QVERIFY(grid && grid->tableInterface());
    const QStringList titles {QStringLiteral("胜"), QStringLiteral("平"), QStringLiteral("负")};
    for (int i = 0; i < titles.size(); ++i) {
        const QString text = slip->m_grid->model()->index(row, 5 + i).data(Qt::AccessibleTextRole).toString();
        // The option's title, a space and the value with two decimals, such as "胜 1.85".
        QVERIFY2(QRegularExpression(QStringLiteral("^%1 \\d+\\.\\d\\d$").arg(titles.at(i))).match(text).hasMatch(),
                 qPrintable(text));
        // The same cell once more through the accessibility interface, the way a screen reader
        // gets to it.
        QAccessibleInterface* cell = grid->tableInterface()->cellAt(row, 5 + i);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), text);
    }
    QCOMPARE(slip->m_grid->model()->index(row, 2).data(Qt::AccessibleTextRole).toString(),
             slip->m_grid->cellText(2, row));
}

void TestBetSlip::excelExport()
{
    BetSlipWorld& world = *m_main.world;
    auto slip = openBetSlip(world, 44);
    QVERIFY(slip);
    // The name ends in .xls on purpose: the export writes the .xlsx format and adds the missing x
    // to the name.
    const QString chosen = m_dir.filePath(QStringLiteral("赛程.xls"));
    const QString written = chosen + QStringLiteral("x");
    world.ui.clear();
    world.ui.queueFileName(chosen);
    // Answers the question whether to view the saved file; the yes is what makes the export open
    // the document.
    world.ui.queueAnswer(true);
    slip->m_exportAction->trigger();
    QCOMPARE(world.ui.shown().first().kind, QStringLiteral("save-file"));
    QVERIFY(world.ui.shown().first().text.contains(QStringLiteral("*.xls")));
    QVERIFY(world.ui.shown().first().text.contains(QStringLiteral("*.xlsx")));
    // The question names the file written, which is not the name typed.
    QCOMPARE(world.ui.lastText(), QStringLiteral("保存成功,是否查看?\r\n") + QDir::toNativeSeparators(written));
    QCOMPARE(world.ui.openedDocuments(), QStringList {written});
    QVERIFY(QFile::exists(written));
    // The dialog starts in the user's documents folder.
    QCOMPARE(world.ui.lastInitialDirectory(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));

    // Nothing to show the spreadsheet with: a message names the file.
    world.ui.clear();
    world.ui.queueFileName(chosen);
    world.ui.queueAnswer(true);
    world.ui.setOpenDocumentResult(false);
    slip->m_exportAction->trigger();
    // Put back because the later tests use the same scripted user.
    world.ui.setOpenDocumentResult(true);
    QCOMPARE(world.ui.lastText(), QStringLiteral("不能打开“%1”，没有找到可以打开它的程序!").arg(written));

    // Reading the file back is an extra that depends on the machine. Without python3 or a working
    // openpyxl the test ends as skipped, but the checks above have run by then.
    if (!QFile::exists(QStringLiteral(KIVO_PYTHON3)))
        QSKIP("no python3 to read the spreadsheet back");
    QProcess python;
    // The script prints the font of cell (2, 6), then each row joined with |. openpyxl counts from
    // one, so that cell is the 胜 value of the first match, below the captions.
    python.start(QStringLiteral(KIVO_PYTHON3),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, openpyxl\n"
                                 "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                 "c = ws.cell(2, 6)\n"
                                 "print(c.font.name, c.font.sz)\n"
                                 "for row in ws.iter_rows(values_only=True):\n"
                                 "    print('|'.join('' if v is None else str(v) for v in row))\n"),
                  written});
    QVERIFY(python.waitForFinished(60000));
    if (python.exitCode() != 0)
        QSKIP(qPrintable(QStringLiteral("openpyxl cannot read it here: ")
                         + QString::fromUtf8(python.readAllStandardError())));
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1 + 1 + 12); // font, captions, every match (the hidden one too)
    QCOMPARE(lines.at(0), QStringLiteral("宋体 9.0"));
    QCOMPARE(lines.at(1), QStringLiteral("场次|赛事|主队|客队|截至时间|胜|平|负"));
    const MatchRow* first = slip->schedule().items(0);
    QStringList expected {QString::number(first->FID), first->m_leagueName, first->m_hostTeam, first->m_visitTeam,
                          slip->m_grid->cellText(4, 0)};
    // The values are exported as text padded to five characters: 1.85 becomes " 1.85" with a
    // leading space, while 12.50 fills the width.
    for (float sp : first->betSP())
        expected << QString::asprintf("%5.2f", static_cast<double>(sp));
    QCOMPARE(lines.at(2), expected.join(u'|'));
}

void TestBetSlip::excelExportFailure()
{
    BetSlipWorld& world = *m_main.world;
    auto slip = openBetSlip(world, 44);
    QVERIFY(slip);
    world.ui.clear();
    // The folder does not exist, so the file cannot be created.
    world.ui.queueFileName(m_dir.filePath(QStringLiteral("missing/folder/赛程")));
    slip->m_exportAction->trigger();
    QCOMPARE(world.ui.lastText(), QStringLiteral("保存文件失败!"));
    // A document opened by an earlier export may still be on record, so an empty list is not
    // required, only that the last entry is not this file.
    QVERIFY(world.ui.openedDocuments().isEmpty() || !world.ui.openedDocuments().last().contains(u"missing"));
    // Cancelling the file dialog writes nothing and says nothing.
    world.ui.clear();
    slip->m_exportAction->trigger();
    // The one entry is the file dialog itself; with no file name queued it counts as cancelled.
    QCOMPARE(world.ui.shown().size(), 1);
}

void TestBetSlip::factoryForTheMainWindow()
{
    BetSlipWorld& world = *m_main.world;
    const auto factory = makeBetSlipFactory(world.services());
    QWidget parent;
    // The factory returns a plain pointer, which the test owns. Declared after parent, the slip is
    // destroyed first, so a parent that has it as a child does not delete it a second time.
    std::unique_ptr<QWidget> slip(factory(47, &parent));
    QVERIFY(slip);
    QCOMPARE(slip->objectName(), QStringLiteral("fmeGmLottoBetSlip_47"));
    // Nothing here calls updateBetActions, as openBetSlip does, so the slip has to leave the
    // factory with its commands ready.
    QVERIFY(qobject_cast<BetSlipPage*>(slip.get())->m_buyAction->isEnabled());
    // A game without a schedule gives no slip.
    BetSlipServices empty = world.services([](int, QByteArray& stream) {
        stream.clear();
        return true;
    });
    // The source above reports success with an empty stream, so it is the lack of matches, not a
    // failed fetch, that gives null.
    QVERIFY(!makeBetSlipFactory(empty)(45, &parent));
}

// For a look on a real display: KIVO_SCREENSHOT_DIR=<folder> under Xvfb saves the bet slip of game 47.
void TestBetSlip::screenshotOfGame47()
{
    const QString folder = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        QSKIP("KIVO_SCREENSHOT_DIR not set");
    BetSlipWorld& world = *m_main.world;
    auto slip = openBetSlip(world, 47);
    QVERIFY(slip);
    slip->resize(1260, 900);
    // Two options on the first match and one on each of the next two; the click on the bet line
    // then makes the first match a banker.
    clickCell(slip->m_grid, 7, 0);
    clickCell(slip->m_grid, 12, 0);
    clickCell(slip->m_grid, 20, 1);
    clickCell(slip->m_grid, 5, 2);
    clickCell(slip->m_betLines, 3, 0);
    checkMode(*slip, QStringLiteral("3串1"));
    slip->m_multiple->setValue(2);
    // Gives the window time to lay out and paint before it is grabbed.
    QTest::qWait(300);
    QVERIFY(slip->grab().save(folder + QStringLiteral("/betslip47.png")));
    // The value is in milliseconds and keeps the slip on the display that long after the picture
    // is saved.
    if (qEnvironmentVariableIsSet("KIVO_SCREENSHOT_WAIT"))
        QTest::qWait(qEnvironmentVariableIntValue("KIVO_SCREENSHOT_WAIT"));
}

QTEST_MAIN(TestBetSlip)
#include "tst_betslip.moc"
