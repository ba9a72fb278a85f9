// The account screens against the reference back end run as a process: statement, order history,
// registration, user information and password change, opened from the main window and the login dialog, and
// a prize settled by the back end's settle command showing in the statement and the history.

#include "AccountQuery.h"
#include "AccountScreens.h"
#include "BaseDialog.h"
#include "BetScheme.h"
#include "ClientFacade.h"
#include "Clock.h"
#include "Game.h"
#include "Games.h"
#include "LoginDialog.h"
#include "MainContract.h"
#include "MainWindow.h"
#include "MatchList.h"
#include "OrderHistoryPage.h"
#include "PasswordChangeDialog.h"
#include "RegisterDialog.h"
#include "ScreenWorld.h"
#include "StatementPage.h"
#include "UserInfoDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs f on the modal dialog of type T once it is shown; the caller then opens it.
template<class T>
void whenShown(std::function<void(T&)> f)
{
    // The timer fires inside the event loop that the dialog runs, so this must be called before
    // the action that opens it. The function is copied, but anything it captures by reference must
    // live until the dialog has closed.
    QTimer::singleShot(0, [f] {
        // Tries 200 times with 10 ms between, about two seconds. A modal widget of another type
        // fails the cast and the search goes on.
        for (int i = 0; i < 200; ++i) {
            if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
                f(*dialog);
                return;
            }
            // Keeps events running, so the dialog can finish opening meanwhile.
            QTest::qWait(10);
        }
        // Records the failure and leaves only this lambda; the test function itself continues.
        QFAIL("the dialog did not open");
    });
}

// The environment variable chooses the folder; otherwise it is kivo-shots in the temporary folder.
// Created if it is missing.
QString shotsFolder()
{
    const QString folder = qEnvironmentVariable("KIVO_SHOTS_DIR", QDir::temp().filePath(QStringLiteral("kivo-shots")));
    QDir().mkpath(folder);
    return folder;
}

} // namespace

// One back end process and its database serve the whole class, while the client world is new for
// each test. What a test stores on the server is therefore seen by the later ones, and the order
// of the slots matters: the password change needs the user made by the registration test, and
// settling comes last.
class TestAccountScreens final : public QObject
{
    Q_OBJECT

private:
    DevServiceProcess m_service;
    QTemporaryDir m_dir;
    std::unique_ptr<ScreenWorld> m_world;

    // Logs in through the facade, without the dialog. The plain password is then stored in the
    // user information, because the password dialog compares the typed old password with it. A
    // failed check returns from this helper only, not from the calling test.
    void logIn(const QString& user, const QString& password)
    {
        ClientFacade& service = m_world->service();
        const QString enciphered = encryptValue(AppSecrets().cipherKey, password, 1);
        QVERIFY(service.login(user, enciphered, QString(), QString()));
        service.userInfo().setPassword(password);
        QVERIFY(service.refreshUserInfo());
    }
    void logInDemo() { logIn(m_service.demoUser(), m_service.demoPassword()); }

    // The frame factories must be filled before they are moved into the window. The window uses
    // the world's services, so it has to be gone before cleanup() drops the world; as a local of
    // the test it is.
    std::unique_ptr<MainWindow> makeWindow()
    {
        MainFrameFactories frames;
        plugAccountFrames(*m_world->services, frames);
        auto window
            = std::make_unique<MainWindow>(*m_world->services, QStringLiteral(KIVO_RESOURCE_RCC), std::move(frames));
        // A fixed size, so that the column checks and the pictures do not depend on a default of
        // the platform.
        window->resize(1280, 1024);
        window->show();
        return window;
    }

    // Expects the page to exist as soon as trigger() returns and finds it by its type. Null means
    // that the action did not open it.
    template<class Frame>
    Frame* openFrame(MainWindow& window, QAction* action)
    {
        action->trigger();
        return window.findChild<Frame*>();
    }

    // Every shown column is at least as wide as its header and its cells' texts, and all fit in the view.
    static void verifyColumnsWhole(GridView& grid)
    {
        // Header and cells can have different fonts, so each text is measured with its own.
        const QFontMetrics fm(grid.font());
        const QFontMetrics headerFm(grid.horizontalHeader()->font());
        int total = 0;
        for (int col = 0; col < grid.columnCount(); ++col) {
            // Hidden columns take no room and are left out of the total as well.
            if (grid.isColumnHidden(col))
                continue;
            // The margin is 8 pixels for the header and 6 for a cell. A caption 60 wide and a
            // longest cell text 70 wide give max(68, 76) = 76.
            int needed = headerFm.horizontalAdvance(grid.column(col).caption) + 8;
            for (int row = 0; row < grid.rowCount(); ++row)
                needed = std::max(needed, fm.horizontalAdvance(grid.model()->index(row, col).data().toString()) + 6);
            QVERIFY2(grid.columnWidth(col) >= needed,
                     qPrintable(QStringLiteral("%1: %2 < %3")
                                    .arg(grid.column(col).caption)
                                    .arg(grid.columnWidth(col))
                                    .arg(needed)));
            total += grid.columnWidth(col);
        }
        // If the sum were larger, the grid would have to be scrolled sideways to see the last
        // column.
        QVERIFY2(total <= grid.viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(total).arg(grid.viewport()->width())));
    }

    // Asks for the matches of game 45, the game that the settling test bets on, and takes the
    // issue from the decoded list. An empty string means that the request failed; the caller
    // checks for it.
    QString currentIssue()
    {
        QByteArray stream;
        if (!m_world->service().getCurrentMatch(45, stream))
            return {};
        MatchList list;
        loadMatchList(stream, &list, kivo::classRef<MatchRow>());
        return list.m_issue;
    }

private slots:
    void initTestCase()
    {
        // If this fails, Qt Test runs none of the test functions, so the tests can rely on a
        // running back end.
        QVERIFY2(m_service.start({QStringLiteral("--setting"), QStringLiteral("PasswordIterations=1000")}),
                 qPrintable(m_service.error()));
        QVERIFY(m_dir.isValid());
    }

    // Runs before each test and before each data row. A new settings file and a new world mean
    // that no login, message or setting is left from the test before.
    void init()
    {
        const QString ini = m_dir.filePath(QStringLiteral("KivoClient.ini"));
        QFile::remove(ini);
        QVERIFY(m_service.writeIni(ini));
        m_world = std::make_unique<ScreenWorld>(ini);
        // Fetches the client settings from the service; the history test reads OrderDetailUrl from
        // them.
        m_world->service().loadClientConfig();
        plugAccountScreens(*m_world->services);
    }

    // Also runs after a failed test, so the next one does not meet an old world.
    void cleanup() { m_world.reset(); }

    // Offsets are days relative to a fixed date. An empty message stands for an accepted range.
    // The limit lies between 90 and 91: from 2025-12-15 to 2026-03-15 is 90 days and passes, one
    // day earlier is refused.
    void dateChecks_data()
    {
        QTest::addColumn<int>("startOffset");
        QTest::addColumn<int>("endOffset");
        QTest::addColumn<QString>("message");
        QTest::newRow("start after end") << 1 << 0 << QStringLiteral("开始时间不能大于截至时间!");
        QTest::newRow("91 days") << -91 << 0 << QStringLiteral("一次最多只能查询90天的数据");
        QTest::newRow("90 days") << -90 << 0 << QString();
        QTest::newRow("one day") << 0 << 0 << QString();
    }

    void dateChecks()
    {
        QFETCH(int, startOffset);
        QFETCH(int, endOffset);
        QFETCH(QString, message);
        const QDate day(2026, 3, 15);
        QCOMPARE(kivo::account::checkDateRange(day.addDays(startOffset), day.addDays(endOffset)), message);
    }

    void sameDayQueriesTheWholeDay()
    {
        const QDate day(2026, 3, 15);
        // The end is the midnight after the last day, so equal dates still cover a full day: the
        // difference is 1.0 and the start is 00:00 of that day.
        const auto [start, end] = kivo::account::queryRange(day, day);
        QCOMPARE(end - start, 1.0);
        QCOMPARE(kivo::fromDayCount(start), day.startOfDay());
    }

    // The kind decides the sign and the amount itself is given as positive. Credits are padded to
    // five characters after the sign, so 1.00 becomes "+ 1.00" while 12.50 needs no blank; debits
    // are not padded, as "-3.00" shows.
    void amountTexts_data()
    {
        QTest::addColumn<qint64>("kind");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("deposit") << qint64(40) << 12.5 << QStringLiteral("+12.50");
        QTest::newRow("bet") << qint64(43) << 12.5 << QStringLiteral("-12.50");
        QTest::newRow("auto follow") << qint64(2000010048) << 3.0 << QStringLiteral("-3.00");
        QTest::newRow("other expense") << qint64(47) << 0.5 << QStringLiteral("-0.50");
        QTest::newRow("CA") << qint64(51) << 1.0 << QStringLiteral("-1.00");
        QTest::newRow("prize") << qint64(44) << 1234.56 << QStringLiteral("+1234.56");
        QTest::newRow("short number padded") << qint64(48) << 1.0 << QStringLiteral("+ 1.00");
    }

    void amountTexts()
    {
        QFETCH(qint64, kind);
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(StatementPage::amountText(kind, amount), text);
    }

    // Checks the state texts, including a code with no text of its own, and the filling of URL
    // templates. In the last case %d and %n stay, "%%" becomes a single '%' followed by a plain s,
    // the next %s takes "a", and the two left without an argument become empty.
    void historyTables()
    {
        QCOMPARE(OrderHistoryPage::stateText(7), QStringLiteral("未知"));
        QCOMPARE(OrderHistoryPage::stateText(-2), QStringLiteral("未出票撤单"));
        QCOMPARE(OrderHistoryPage::fillTemplate(QStringLiteral("http://x/d?o=%s&t=%s&l=%s"),
                                                {QStringLiteral("9876"), QStringLiteral("0"), QStringLiteral("44")}),
                 QStringLiteral("http://x/d?o=9876&t=0&l=44"));
        // A template is filled, never used as a format: other directives stay as they are.
        QCOMPARE(OrderHistoryPage::fillTemplate(QStringLiteral("%d%n%%s%s%s%s"), {QStringLiteral("a")}),
                 QStringLiteral("%d%n%sa"));
    }

    // init() logs nobody in, so this test sees the window as a guest does.
    void guestKeepsTheMainWindowRules()
    {
        auto window = makeWindow();
        // A guest may open the statement only; the service has no account to list.
        QVERIFY(window->m_statementAction->isEnabled());
        for (QAction* act : {window->m_orderHistoryAction, window->m_changePasswordAction, window->m_userInfoAction})
            QVERIFY2(!act->isEnabled(), qPrintable(act->objectName()));
        QVERIFY(window->m_registerAction->isEnabled());
        // Opening the page already sends a query. Its refusal is the one message expected below,
        // and the grid stays empty.
        auto* frame = openFrame<StatementPage>(*window, window->m_statementAction);
        QVERIFY(frame);
        QCOMPARE(frame->m_grid->rowCount(), 0);
        // The service refuses a statement without a login session.
        QCOMPARE(m_world->ui.texts(), QStringList {QStringLiteral("用户登录记录不存在。")});
    }

    // Relies on the bookings of the demo seed: some in the last 7 days and more in the last 31.
    void statementFromMainWindow()
    {
        logInDemo();
        auto window = makeWindow();
        auto* frame = openFrame<StatementPage>(*window, window->m_statementAction);
        QVERIFY(frame);
        // The 16 entries include 全部, the choice that does not filter.
        QCOMPARE(frame->m_kind->count(), 16);
        QCOMPARE(frame->m_kind->currentText(), QStringLiteral("全部"));
        QCOMPARE(frame->m_startDate->date(), QDate::currentDate().addDays(-7));
        // The opening query: the last 7 days, every kind.
        QVERIFY(frame->m_grid->rowCount() > 0);
        const int lastWeek = frame->m_grid->rowCount();

        // The end date is still today, so the range is 91 days. The query is refused and the rows
        // of the earlier one stay in the grid.
        frame->m_startDate->setDate(QDate::currentDate().addDays(-91));
        frame->m_queryButton->click();
        QCOMPARE(m_world->ui.texts(), QStringList {QStringLiteral("一次最多只能查询90天的数据")});
        QCOMPARE(frame->m_grid->rowCount(), lastWeek);

        // 31 days contain the first week, so there must be more rows than before.
        frame->m_startDate->setDate(QDate::currentDate().addDays(-31));
        frame->m_queryButton->click();
        GridView& grid = *frame->m_grid;
        QVERIFY(grid.rowCount() > lastWeek);
        QSet<QString> kinds;
        int debitRow = -1;
        for (int row = 0; row < grid.rowCount(); ++row) {
            // cellText() and cell() take the column first and then the row, the reverse of
            // model()->index(). Column 1 is the kind, 3 the amount and 5 the time.
            kinds.insert(grid.cellText(1, row));
            // The numbers in column 0 must fall from row to row. The comparison is strict, so a
            // repeated booking fails too.
            if (row > 0)
                QVERIFY(grid.cell(0, row - 1).toLongLong() > grid.cell(0, row).toLongLong());
            // Any bet row will do for the colour check below; the last one found is kept.
            if (grid.cellText(1, row) == QStringLiteral("投注")) {
                QVERIFY(grid.cellText(3, row).startsWith(u'-'));
                debitRow = row;
            }
            if (grid.cellText(1, row) == QStringLiteral("充值"))
                QVERIFY(grid.cellText(3, row).startsWith(u'+'));
            QCOMPARE(grid.cellText(5, row).size(), 17); // yy-mm-dd hh:mm:ss
        }
        // Each of these kinds must occur at least once, so a seed that lacks one fails here with
        // the kind's name.
        for (const QString& k :
             {QStringLiteral("充值"), QStringLiteral("取款"), QStringLiteral("投注"), QStringLiteral("返奖"),
              QStringLiteral("撤单返奖"), QStringLiteral("佣金转入"), QStringLiteral("其他支出")})
            QVERIFY2(kinds.contains(k), qPrintable(k));
        QVERIFY(debitRow >= 0);

        // A debit's amount is drawn in red.
        grid.scrollTo(grid.model()->index(debitRow, 3));
        // Lets the scrolling and painting happen before the picture is taken and the cell's place
        // is asked for.
        QApplication::processEvents();
        const QImage image = grid.viewport()->grab().toImage();
        const QRect cell = grid.cellRect(3, debitRow);
        // One red pixel is enough, and both loops stop at it.
        bool red = false;
        for (int x = cell.left(); x < cell.right() && !red; ++x)
            for (int y = cell.top(); y < cell.bottom() && !red; ++y) {
                // Limits instead of one exact colour, because the edges of letters are blended
                // with the background. (220, 30, 30) counts as red, a grey of (90, 90, 90) does
                // not.
                const QColor c = image.pixelColor(x, y);
                red = c.red() > 200 && c.green() < 60 && c.blue() < 60;
            }
        QVERIFY(red);

        // One kind only.
        frame->m_kind->setCurrentText(QStringLiteral("取款"));
        // Still the 31-day range, in which the seed has exactly one withdrawal.
        frame->m_queryButton->click();
        QCOMPARE(grid.rowCount(), 1);
        QCOMPARE(grid.cellText(1, 0), QStringLiteral("取款"));
        // The one message is that of the refused 91-day query; the later queries reported nothing.
        QVERIFY(m_world->ui.texts().size() == 1);
    }

    void historyFromMainWindow()
    {
        logInDemo();
        auto window = makeWindow();
        auto* frame = openFrame<OrderHistoryPage>(*window, window->m_orderHistoryAction);
        QVERIFY(frame);
        QCOMPARE(frame->m_startDate->minimumDate(), QDate(2005, 1, 1));
        // Hidden columns still hold their values. Column 0 is read further down to find a
        // group-buy order and to build its address.
        QVERIFY(frame->m_grid->isColumnHidden(0));
        QVERIFY(frame->m_grid->isColumnHidden(9));
        // The codes that apply while nothing has been chosen. Below, a chosen text must turn into
        // its code: 排列3 into 15, the full single or group order into 1 and the cancelled order
        // into -2.
        QCOMPARE(frame->lotteryCode(), -1);
        QCOMPARE(frame->stateCode(), -100);
        QCOMPARE(frame->typeCode(), 0);
        frame->m_lottery->setCurrentText(QStringLiteral("排列3"));
        QCOMPARE(frame->lotteryCode(), 15);
        // Back to the first entry, so that the query below is not narrowed to one lottery. The
        // state is put back in the same way.
        frame->m_lottery->setCurrentIndex(0);
        frame->m_state->setCurrentText(QStringLiteral("单买/合买已满员"));
        QCOMPARE(frame->stateCode(), 1);
        frame->m_state->setCurrentText(QStringLiteral("未出票撤单"));
        QCOMPARE(frame->stateCode(), -2);
        frame->m_state->setCurrentIndex(0);

        frame->m_startDate->setDate(QDate::currentDate().addDays(-31));
        frame->m_queryButton->click();
        GridView& grid = *frame->m_grid;
        QSet<QString> states;
        // Column 6 holds the state and column 8 the time without seconds, which is always 16
        // characters long. The states are collected to check that the seed shows all five.
        for (int row = 0; row < grid.rowCount(); ++row) {
            states.insert(grid.cellText(6, row));
            QVERIFY(!grid.cellText(2, row).isEmpty());
            QCOMPARE(grid.cellText(8, row).size(), 16); // yyyy-mm-dd hh:mm
        }
        for (const QString& s : {QStringLiteral("已返奖"), QStringLiteral("已出票"), QStringLiteral("未出票撤单"),
                                 QStringLiteral("合买未满员撤单"), QStringLiteral("单买/合买已满员")})
            QVERIFY2(states.contains(s), qPrintable(s));

        // Only won orders.
        frame->m_state->setCurrentText(QStringLiteral("已返奖"));
        // The dates are unchanged; only the state narrows the list. At least three won orders are
        // needed, then every row must be one.
        frame->m_queryButton->click();
        QVERIFY(grid.rowCount() >= 3);
        for (int row = 0; row < grid.rowCount(); ++row)
            QCOMPARE(grid.cellText(6, row), QStringLiteral("已返奖"));

        // A double click opens the detail page, filled with order, group buy and lottery.
        int together = -1;
        // Column 0 is "0" for an order that is not a group buy. The last other row is taken, so
        // the address below has a group number that is not zero.
        for (int row = 0; row < grid.rowCount(); ++row)
            if (grid.cellText(0, row) != QStringLiteral("0"))
                together = row;
        QVERIFY(together >= 0);
        // The mouse events go to a point in the viewport, so the row must be in view before its
        // rectangle is asked for.
        grid.scrollTo(grid.model()->index(together, 3));
        QApplication::processEvents();
        const QRect cell = grid.cellRect(3, together);
        // A double click as the user makes it: press, release, then the double click.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
        // Only the double click may open the page: the list of opened documents must have one
        // entry although a single click came first.
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
        // The hidden column 9 is not read here; the lottery code 48 is written out as the expected
        // value.
        const QString expected = OrderHistoryPage::fillTemplate(
            m_world->service().clientConfigValue(QStringLiteral("OrderDetailUrl")),
            {grid.cellText(1, together), grid.cellText(0, together), QStringLiteral("48")});
        // The expected address comes from the same fillTemplate() that the test relies on, so its
        // parts are also checked as plain text. A wrong order of the arguments would fail here.
        QVERIFY(expected.contains(QStringLiteral("order=") + grid.cellText(1, together) + QStringLiteral("&together=")
                                  + grid.cellText(0, together) + QStringLiteral("&lotto=48")));
        QCOMPARE(m_world->ui.openedDocuments(), QStringList {expected});
        QVERIFY(m_world->ui.texts().isEmpty());

        // With no browser to open it, the user is told so, by the page's name.
        m_world->ui.setOpenDocumentResult(false);
        // The scripted interaction now reports that nothing could be opened. The list of messages
        // was empty until here, so exactly one is expected.
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(m_world->ui.texts(),
                 QStringList {QStringLiteral("不能打开“订单详情”页面，没有找到可以打开它的程序!")});
        m_world->ui.setOpenDocumentResult(true);
    }

    // Uses the 31-day range for both pages, so that many different texts are measured and not only
    // those of the opening query.
    void screenshotsShowEveryColumnWhole()
    {
        logInDemo();
        auto window = makeWindow();
        auto* statement = openFrame<StatementPage>(*window, window->m_statementAction);
        statement->m_startDate->setDate(QDate::currentDate().addDays(-31));
        statement->m_queryButton->click();
        // Pending layout and paint events must be done before the widths are measured and the
        // window is grabbed.
        QApplication::processEvents();
        verifyColumnsWhole(*statement->m_grid);
        // The picture is for looking at; no check rests on it.
        window->grab().save(QDir(shotsFolder()).filePath(QStringLiteral("statement.png")));

        // Opened in the same window, so the second page replaces or joins the first one as it
        // would for a user.
        auto* history = openFrame<OrderHistoryPage>(*window, window->m_orderHistoryAction);
        history->m_startDate->setDate(QDate::currentDate().addDays(-31));
        history->m_queryButton->click();
        QApplication::processEvents();
        verifyColumnsWhole(*history->m_grid);
        window->grab().save(QDir(shotsFolder()).filePath(QStringLiteral("history.png")));
    }

    // Each row changes one thing in an otherwise valid entry, so the expected message can only
    // come from that change. An empty message means that the entry is accepted, and focus names
    // the box that must have the cursor after a refusal.
    void registerChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("pwd");
        QTest::addColumn<QString>("pwd2");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("agreed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // Valid as user name, nickname and password alike, so one text fills all the fields that a
        // row does not test.
        const QString ok = QStringLiteral("abc123");
        const QString mail = QStringLiteral("a@b.cn");
        QTest::newRow("blank name") << QStringLiteral("   ") << ok << ok << ok << mail << true
                                    << QStringLiteral("用户名不得为空！") << "edtname";
        // Two characters are one too few and the 129 of the next row one too many, for an allowed
        // length of 3 to 128.
        QTest::newRow("ab") << QStringLiteral("ab") << ok << ok << ok << mail << true
                            << QStringLiteral("用户名应为长度在3－128之间的字母或数字！") << "edtname";
        QTest::newRow("129") << QString(129, u'a') << ok << ok << ok << mail << true
                             << QStringLiteral("用户名应为长度在3－128之间的字母或数字！") << "edtname";
        QTest::newRow("space") << QStringLiteral("ab c") << ok << ok << ok << mail << true
                               << QStringLiteral("用户名中包含特殊字符,空格或汉字！") << "edtname";
        QTest::newRow("underscore") << QStringLiteral("ab_c") << ok << ok << ok << mail << true
                                    << QStringLiteral("用户名中包含特殊字符,空格或汉字！") << "edtname";
        // The reserved beginning is refused in every mix of upper and lower case. The row after
        // this loop shows that the same letters inside a name are allowed.
        for (const QString& zc :
             {QStringLiteral("zc"), QStringLiteral("Zc"), QStringLiteral("zC"), QStringLiteral("ZC")})
            QTest::newRow(qPrintable(zc)) << zc + QStringLiteral("user") << ok << ok << ok << mail << true
                                          << QStringLiteral("此用户名已被保留，不能注册！") << "edtname";
        QTest::newRow("zc inside") << QStringLiteral("abzc1") << ok << ok << ok << mail << true << QString()
                                   << QString();
        QTest::newRow("nick 2") << ok << QStringLiteral("ab") << ok << ok << mail << true
                                << QStringLiteral("昵称应为长度在3－128之间的字母、数字或汉字（一个汉字长度为2）！")
                                << "edtNickName";
        // By the counting in the length message these two characters are 4 long, which is enough,
        // so the answer must be the one about characters.
        QTest::newRow("nick chinese") << ok << QStringLiteral("张三") << ok << ok << mail << true
                                      << QStringLiteral("昵称中包含特殊字符或空格！") << "edtNickName";
        // Six blanks would satisfy the minimum length of 6, yet the answer must be that the
        // password is empty.
        QTest::newRow("blank pwd") << ok << ok << QStringLiteral("      ") << QStringLiteral("      ") << mail << true
                                   << QStringLiteral("密码不能为空！") << "edtpwd";
        QTest::newRow("pwd 5") << ok << ok << QStringLiteral("abcde") << QStringLiteral("abcde") << mail << true
                               << QStringLiteral("密码应为长度在6-128字符！") << "edtpwd";
        // The service's rule, checked before sending: a blank at either end is refused with its message.
        QTest::newRow("pwd blank at end") << ok << ok << QStringLiteral("secret1 ") << QStringLiteral("secret1 ")
                                          << mail << true << QStringLiteral("密码为空或null") << "edtpwd";
        QTest::newRow("pwd blank at start") << ok << ok << QStringLiteral(" secret1") << QStringLiteral(" secret1")
                                            << mail << true << QStringLiteral("密码为空或null") << "edtpwd";
        // Only the ends are tested for blanks; one in the middle is part of the password.
        QTest::newRow("pwd blank inside") << ok << ok << QStringLiteral("sec ret1") << QStringLiteral("sec ret1")
                                          << mail << true << QString() << QString();
        // The lower limit itself passes, as does 128 in the next row; 5 and 129 are the nearest
        // lengths refused.
        QTest::newRow("pwd 6") << ok << ok << QStringLiteral("abcdef") << QStringLiteral("abcdef") << mail << true
                               << QString() << QString();
        QTest::newRow("pwd 128") << ok << ok << QString(128, u'p') << QString(128, u'p') << mail << true << QString()
                                 << QString();
        QTest::newRow("pwd 129") << ok << ok << QString(129, u'p') << QString(129, u'p') << mail << true
                                 << QStringLiteral("密码应为长度在6-128字符！") << "edtpwd";
        // The passwords differ only in the case of the last letter, so the comparison must respect
        // case.
        QTest::newRow("pwd differ in case") << ok << ok << QStringLiteral("abcdef") << QStringLiteral("abcdeF") << mail
                                            << true << QStringLiteral("两次输入的密码不一致！") << "edtpwd";
        QTest::newRow("no mail") << ok << ok << ok << ok << QStringLiteral(" ") << true
                                 << QStringLiteral("邮件地址不得为空！") << "edtemail";
        // A dot directly after the '@' is refused, although the address has both characters.
        QTest::newRow("@.") << ok << ok << ok << ok << QStringLiteral("a@.cn") << true
                            << QStringLiteral("邮件地址输入错误！") << "edtemail";
        QTest::newRow("starts with @") << ok << ok << ok << ok << QStringLiteral("@a.cn") << true
                                       << QStringLiteral("邮件地址输入错误！") << "edtemail";
        // Accepted although no dot follows the '@'; the dot may stand before it.
        QTest::newRow("dot before @ only")
            << ok << ok << ok << ok << QStringLiteral("a.b@cn") << true << QString() << QString();
        // Everything else is valid here, so the missing consent alone stops the registration and
        // the check box gets the focus.
        QTest::newRow("not agreed") << ok << ok << ok << ok << mail << false
                                    << QStringLiteral("需要同意并遵守《用户协议》，方可继续注册！") << "chkLic";
    }

    void registerChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, nick);
        QFETCH(QString, pwd);
        QFETCH(QString, pwd2);
        QFETCH(QString, email);
        QFETCH(bool, agreed);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // The function passed in supplies the number from which the dialog works out its merchant
        // id.
        RegisterDialog dialog(*m_world->services, nullptr, [] { return qint64(-1); });
        dialog.m_userName->setText(name);
        dialog.m_nickName->setText(nick);
        // Typed, as a user would: the boxes take every key.
        QTest::keyClicks(dialog.m_password, pwd);
        QTest::keyClicks(dialog.m_confirmPassword, pwd2);
        dialog.m_email->setText(email);
        dialog.m_agreementCheck->setChecked(agreed);
        // The result and the message must agree: true exactly when no message is expected.
        QCOMPARE(dialog.checkInput(), message.isEmpty());
        // The world is new for each row, so lastText() is empty unless this check has shown
        // something.
        QCOMPARE(m_world->ui.lastText(), message);
        // The dialog is never shown, but focusWidget() still names the child that was last given
        // the focus. Accepted rows have no expected box.
        if (!focus.isEmpty())
            QCOMPARE(dialog.focusWidget()->objectName(), focus);
    }

    void registerRecord()
    {
        // 0x100000007 is 2^32 + 7. Of the negative number only 7 is left as the id, without the
        // sign and the part above 32 bits; in the same way -1 gives 1.
        RegisterDialog dialog(*m_world->services, nullptr, [] { return qint64(-0x100000007LL); });
        QCOMPARE(dialog.merchantId(), 7);
        QCOMPARE(dialog.m_idType->currentText(), QStringLiteral("身份证"));
        QCOMPARE(dialog.m_sex->currentText(), QStringLiteral("男"));
        QVERIFY(dialog.m_agreementCheck->isChecked());
        // Both boxes are moved away from the defaults checked above, so the record proves that it
        // takes the chosen values: 女 becomes 1 and the paper is stored by its name.
        dialog.m_sex->setCurrentText(QStringLiteral("女"));
        dialog.m_idType->setCurrentText(QStringLiteral("护照"));
        MainContract::RegisterVO vo;
        dialog.fillRegisterVO(vo);
        QCOMPARE(vo.SEX, 1);
        QCOMPARE(vo.PAPER_NAME, QStringLiteral("护照"));
        QCOMPARE(vo.CREATOR_ID, 7);
        QCOMPARE(kivo::creatorIdOf(-1), 1);
        QCOMPARE(RegisterDialog(*m_world->services, nullptr, [] { return qint64(-1); }).merchantId(), 1);
        // The agreement opens through the desktop.
        dialog.onAgreementLinkClicked();
        QCOMPARE(m_world->ui.openedDocuments().size(), 1);
        // Only the file name is compared, as the folder depends on where the program runs.
        QVERIFY(m_world->ui.openedDocuments().first().endsWith(QStringLiteral("用户协议.txt")));
    }

    // Calls the service directly, past the dialog's checks, to show that the server enforces the
    // rules itself.
    void serviceRefusesWhatTheDialogRefuses()
    {
        MainContract::RegisterVO vo;
        vo.USER_NAME = QStringLiteral("zcreserved");
        vo.NICKNAME = QStringLiteral("nick1");
        vo.PASSWORD = QStringLiteral("secret1");
        vo.EMAIL = QStringLiteral("zc@kivo.example");
        QVERIFY(!m_world->service().userRegister(vo));
        // The refusal must reach the user, once.
        QCOMPARE(m_world->ui.shown().size(), 1);
        // The name is now valid and the address is not, so the second refusal has another cause
        // than the first.
        vo.USER_NAME = QStringLiteral("plainname");
        vo.EMAIL = QStringLiteral("x@.cn");
        QVERIFY(!m_world->service().userRegister(vo));
    }

    void registerFromLoginDialogAndMainWindowThenLogIn()
    {
        // The login dialog's command opens the registration; cancelled here.
        {
            LoginDialog login(*m_world->services);
            QVERIFY(login.m_registerAction->isEnabled());
            bool seen = false;
            // The flag is written while trigger() is still busy with the dialog, so it can be read
            // as soon as that returns. It also proves that the function ran at all.
            whenShown<RegisterDialog>([&seen](RegisterDialog& d) {
                seen = d.windowTitle() == QStringLiteral("注册新用户");
                d.m_cancelButton->click();
            });
            login.m_registerAction->trigger();
            QVERIFY(seen);
        }

        auto window = makeWindow();
        QVERIFY(window->m_registerAction->isVisible());
        // Only passes if the OK button closes the dialog; with the entries accepted, nothing else
        // here would.
        whenShown<RegisterDialog>([](RegisterDialog& d) {
            d.m_userName->setText(QStringLiteral("newuser7"));
            d.m_nickName->setText(QStringLiteral("newbie"));
            d.m_password->setText(QStringLiteral("secret77"));
            d.m_confirmPassword->setText(QStringLiteral("secret77"));
            d.m_email->setText(QStringLiteral("newuser7@kivo.example"));
            d.m_okButton->click();
        });
        window->m_registerAction->trigger();
        QCOMPARE(m_world->ui.lastText(), QStringLiteral("注册成功,感谢您的注册!请以注册的用户名和密码登录."));
        // No dialog may be left open after the success message.
        QVERIFY(!QApplication::activeModalWidget());
        // Logging in proves that the server stored the account. The user remains in the database
        // and is needed again by passwordChangedTwiceInOneSession().
        logIn(QStringLiteral("newuser7"), QStringLiteral("secret77"));
        QCOMPARE(m_world->service().userInfo().username, QStringLiteral("newuser7"));
    }

    // The entries pass the dialog's own checks, so this refusal comes from the server. The name is
    // written in capitals and must still count as taken.
    void registeringATakenNameSaysTheNameIsTaken()
    {
        auto window = makeWindow();
        whenShown<RegisterDialog>([](RegisterDialog& d) {
            d.m_userName->setText(QStringLiteral("DEMO"));
            d.m_nickName->setText(QStringLiteral("another"));
            d.m_password->setText(QStringLiteral("secret77"));
            d.m_confirmPassword->setText(QStringLiteral("secret77"));
            d.m_email->setText(QStringLiteral("another.demo@kivo.example"));
            d.m_okButton->click();
            // Refused: the dialog stays open with its entries.
            QCOMPARE(QApplication::activeModalWidget(), &d);
            QCOMPARE(d.m_userName->text(), QStringLiteral("DEMO"));
            // The refused dialog is still open, and trigger() returns only once it is closed.
            d.m_cancelButton->click();
        });
        window->m_registerAction->trigger();
        QCOMPARE(m_world->ui.lastText(), QStringLiteral("用户名已经存在"));
    }

    // The session's password is kivo2026. A new one may have 4 to 12 characters, narrower than the
    // 6 to 128 of the registration. An empty message again means accepted.
    void passwordChecks_data()
    {
        QTest::addColumn<QString>("oldPwd");
        QTest::addColumn<QString>("newPwd");
        QTest::addColumn<QString>("repeated");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        const QString login = QStringLiteral("kivo2026");
        const QString both = QStringLiteral("必须输入两次完全一致的新密码,都不能为空");
        QTest::newRow("no old") << QString() << QStringLiteral("abcd") << QStringLiteral("abcd")
                                << QStringLiteral("旧密码必须输入!") << "edtOldPwd";
        // The same message serves both empty boxes; only the focus tells them apart.
        QTest::newRow("no new") << login << QString() << QStringLiteral("abcd") << both << "edtNewPwd";
        QTest::newRow("no repeat") << login << QStringLiteral("abcd") << QString() << both << "edt2ndNewPwd";
        // The old password is compared with respect to case.
        QTest::newRow("old in other case")
            << QStringLiteral("KIVO2026") << QStringLiteral("abcd") << QStringLiteral("abcd")
            << QStringLiteral("您输入的旧密码与登录时输入的密码不一致!") << "edtOldPwd";
        QTest::newRow("3") << login << QStringLiteral("abc") << QStringLiteral("abc")
                           << QStringLiteral("新密码应不少于4个字符!") << "edtNewPwd";
        // 4 and 12 are the limits that still pass; the rows with 3 and 13 are refused.
        QTest::newRow("4") << login << QStringLiteral("abcd") << QStringLiteral("abcd") << QString() << QString();
        QTest::newRow("12") << login << QString(12, u'x') << QString(12, u'x') << QString() << QString();
        QTest::newRow("13") << login << QString(13, u'x') << QString(13, u'x')
                            << QStringLiteral("新密码应不多于12个字符!") << "edtNewPwd";
        QTest::newRow("blank at end") << login << QStringLiteral("newpw1 ") << QStringLiteral("newpw1 ")
                                      << QStringLiteral("密码为空或null") << "edtNewPwd";
        QTest::newRow("blank at start") << login << QStringLiteral(" newpw1") << QStringLiteral(" newpw1")
                                        << QStringLiteral("密码为空或null") << "edtNewPwd";
        QTest::newRow("differ") << login << QStringLiteral("abcd") << QStringLiteral("abce")
                                << QStringLiteral("两次输入的密码不一致,重新输入!") << "edtNewPwd";
        // Old, new and repeated agree, so only the rule against keeping the old password is left
        // to refuse it.
        QTest::newRow("same") << login << login << login << QStringLiteral("新旧密码不能相同!") << "edtNewPwd";
    }

    void passwordChecks()
    {
        QFETCH(QString, oldPwd);
        QFETCH(QString, newPwd);
        QFETCH(QString, repeated);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // The dialog compares with the password remembered by the client, so setting it is enough
        // and no login is needed.
        m_world->service().userInfo().setPassword(QStringLiteral("kivo2026"));
        // The function takes the place of the on-screen keyboard and returns nothing, as these
        // rows fill the boxes directly.
        PasswordChangeDialog dialog(*m_world->services, nullptr, [](const QPoint&) { return QString(); });
        dialog.m_oldPassword->setText(oldPwd);
        dialog.m_newPassword->setText(newPwd);
        dialog.m_repeatedPassword->setText(repeated);
        QCOMPARE(dialog.checkPasswords(), message.isEmpty());
        QCOMPARE(m_world->ui.lastText(), message);
        if (!focus.isEmpty())
            QCOMPARE(dialog.focusWidget()->objectName(), focus);
    }

    void softKeyboardFillsTheBoxBesideIt()
    {
        QString next = QStringLiteral("typed1");
        QPoint where;
        // Takes the place of the keyboard: notes where it was asked to appear and returns the
        // current value of next. As next is captured by reference, clearing it later changes the
        // answer.
        PasswordChangeDialog dialog(*m_world->services, nullptr, [&](const QPoint& p) {
            where = p;
            return next;
        });
        // Shown so that the button has its final place before positions are compared.
        dialog.show();
        dialog.m_newKeyboardButton->click();
        QCOMPARE(dialog.m_newPassword->text(), QStringLiteral("typed1"));
        // The point (0, height) is the button's lower left corner, so the keyboard opens directly
        // below it.
        QCOMPARE(where, dialog.m_newKeyboardButton->mapToGlobal(QPoint(0, dialog.m_newKeyboardButton->height())));
        // An empty answer, as when nothing was typed, must leave the box as it was.
        next.clear();
        dialog.m_newKeyboardButton->click();
        QCOMPARE(dialog.m_newPassword->text(), QStringLiteral("typed1"));
        // The button fills only its own box, and the passwords stay masked.
        QVERIFY(dialog.m_oldPassword->text().isEmpty());
        QCOMPARE(dialog.m_oldPassword->echoMode(), QLineEdit::Password);
    }

    void passwordChangedTwiceInOneSession()
    {
        // Needs the account that the registration test created.
        logIn(QStringLiteral("newuser7"), QStringLiteral("secret77"));
        auto window = makeWindow();
        QVERIFY(window->m_changePasswordAction->isEnabled());
        // Runs one whole change through the dialog. The passwords are copied into the inner
        // function.
        const auto change = [&](const QString& from, const QString& to) {
            whenShown<PasswordChangeDialog>([from, to](PasswordChangeDialog& d) {
                d.m_oldPassword->setText(from);
                d.m_newPassword->setText(to);
                d.m_repeatedPassword->setText(to);
                d.m_okButton->click();
                // A refused change leaves the dialog open. It is cancelled so that trigger() can
                // return and the comparison of the message reports the failure.
                if (QApplication::activeModalWidget() == &d)
                    d.m_cancelButton->click();
            });
            window->m_changePasswordAction->trigger();
        };
        change(QStringLiteral("secret77"), QStringLiteral("second1"));
        QCOMPARE(m_world->ui.lastText(), QStringLiteral("修改成功,请牢记您的新密码!"));
        // Works only if the client remembered second1 after the first change, because the old
        // password is checked against what it remembers.
        change(QStringLiteral("second1"), QStringLiteral("third12"));
        QCOMPARE(m_world->ui.lastText(), QStringLiteral("修改成功,请牢记您的新密码!"));
        // A cursor left overridden would show that waiting was begun and not ended.
        QVERIFY(QApplication::overrideCursor() == nullptr);
        // The service now takes the last one.
        m_world->service().logout();
        // A new login proves that the change reached the server and not just the client.
        logIn(QStringLiteral("newuser7"), QStringLiteral("third12"));
    }

    void userInformationFromMainWindow()
    {
        logInDemo();
        auto window = makeWindow();
        QVERIFY(window->m_userInfoAction->isEnabled());
        int firstPage = -1;
        int secondPage = -1;
        int back = -1;
        QString nick;
        // Values are only collected here and compared after the dialog has closed.
        whenShown<UserInfoDialog>([&](UserInfoDialog& d) {
            firstPage = d.m_grid->rowCount();
            nick = d.m_grid->cellText(0, 0) + d.m_grid->cellText(1, 0);
            // Goes to the second page and back. The counts 3, 26 and 3 show that the grid is
            // refilled for each page and not added to.
            d.m_pages->setCurrentIndex(1);
            secondPage = d.m_grid->rowCount();
            d.m_pages->setCurrentIndex(0);
            back = d.m_grid->rowCount();
            d.m_cancelButton->click();
        });
        window->m_userInfoAction->trigger();
        QCOMPARE(firstPage, 3);
        QCOMPARE(secondPage, 26);
        QCOMPARE(back, 3);
        QCOMPARE(nick, QStringLiteral("昵称:") + m_world->service().userInfo().login.NickName);

        // A record made by hand, to pin the text of a true value: it is written as -1.
        UserInfo user;
        user.user.IsCAUsered = true;
        const QStringList lines = UserInfoDialog::userLines(user);
        QVERIFY(lines.contains(QStringLiteral("是否证书用户:=-1")));
    }

    // A date the service does not have travels as day 0; it shows as nothing, a real date as itself.
    void emptyDatesShowNothing()
    {
        // Only the registration time is set, so every other date in the record is still 0.
        UserInfo user;
        user.user.RegisterTime = 46006.5; // 2025-12-15 12:00
        QStringList lines = UserInfoDialog::userLines(user);
        for (const QString& empty : {QStringLiteral("出生日期:="), QStringLiteral("证书过期时间:=")})
            QVERIFY2(lines.contains(empty), qPrintable(lines.join(u'|')));
        QVERIFY(lines.contains(QStringLiteral("注册时间:=2025-12-15 12:00:00")));
        lines = UserInfoDialog::loginLines(user);
        // The first line is not a date and is skipped; both dates after it must be blank.
        QCOMPARE(lines.mid(1), (QStringList {QStringLiteral("最后登录时间:="), QStringLiteral("最后投注时间:=")}));
        // Day 0 is 1899-12-30, so this year in a text would mean that an empty date had been
        // printed as a real one.
        QVERIFY(!lines.join(u'|').contains(QStringLiteral("1899")));

        // And so on the dialog itself, for the user as the service describes him.
        logInDemo();
        // Set after the login, which refreshes the user information and could otherwise overwrite
        // it.
        m_world->service().userInfo().user.Birthday = 0;
        auto window = makeWindow();
        QStringList shown;
        // Joins caption and value with '=' to get the same form as userLines(), so both parts of
        // the test look for the same text.
        whenShown<UserInfoDialog>([&](UserInfoDialog& d) {
            d.m_pages->setCurrentIndex(1);
            for (int row = 0; row < d.m_grid->rowCount(); ++row)
                shown << d.m_grid->cellText(0, row) + u'=' + d.m_grid->cellText(1, row);
            d.m_cancelButton->click();
        });
        window->m_userInfoAction->trigger();
        QVERIFY2(shown.contains(QStringLiteral("出生日期:=")), qPrintable(shown.join(u'|')));
        QVERIFY2(!shown.join(u'|').contains(QStringLiteral("1899")), qPrintable(shown.join(u'|')));
    }

    // Last: settling closes the demo issue.
    void settledPrizeShowsInStatementAndHistory()
    {
        // Bets, settles the issue with a second process and then looks for the prize in both
        // pages.
        logInDemo();
        const Game& lotto = *gameById(45);
        SlipLines orders;
        auto* item = new SlipLine;
        // The slip is on match 1, for which the results below say 0:0. The test counts on the
        // first title of the game winning with that score.
        item->setID(1);
        item->setOrderMemo(lotto.titles(0));
        orders.add(item);
        BetScheme scheme(lotto, m_world->ui);
        scheme.setOrders(&orders);
        scheme.setCheckedModes({QStringLiteral("单关")});
        scheme.setMultiple(5);
        // Recounts after orders, modes and multiple are all set, because the bet text and the
        // money are read from the scheme next.
        scheme.recount();
        // The bet and the settle command must name the same issue, so it is read once and kept.
        const QString issue = currentIssue();
        QVERIFY(!issue.isEmpty());
        QVERIFY(m_world->service().personalBet(lotto, issue, scheme.buildBetText(), 5,
                                               static_cast<int>(scheme.orderMoney()), 9));

        QProcess settle;
        // Runs beside the server on the same database file. The results are given as match=score,
        // separated by commas.
        settle.start(QStringLiteral(KIVO_DEVSERVICE),
                     {QStringLiteral("settle"), QStringLiteral("--db"), m_service.dbPath(), QStringLiteral("--issue"),
                      issue, QStringLiteral("--results"), QStringLiteral("1=0:0,2=1:1")});
        QVERIFY(settle.waitForFinished(60000));
        const QString out = QString::fromUtf8(settle.readAllStandardOutput());
        QCOMPARE(settle.exitCode(), 0);
        // One winning order is expected, the one placed above. On failure both outputs of the
        // command are shown.
        QVERIFY2(out.contains(QStringLiteral("won=1")),
                 qPrintable(out + QString::fromUtf8(settle.readAllStandardError())));

        // Opened only after settling, so the opening query of each page already finds the prize.
        auto window = makeWindow();
        auto* statement = openFrame<StatementPage>(*window, window->m_statementAction);
        QVERIFY(statement->m_grid->rowCount() > 0);
        // The newest booking is in the first row, so the prize must be there, as a credit.
        QCOMPARE(statement->m_grid->cellText(1, 0), QStringLiteral("返奖"));
        QVERIFY(statement->m_grid->cellText(3, 0).startsWith(u'+'));

        auto* history = openFrame<OrderHistoryPage>(*window, window->m_orderHistoryAction);
        // The order placed last is the first row: won, for the issue that was settled, and with a
        // prize that is not zero.
        QCOMPARE(history->m_grid->cellText(6, 0), QStringLiteral("已返奖"));
        QCOMPARE(history->m_grid->cellText(3, 0), issue);
        QVERIFY(history->m_grid->cellText(5, 0) != QStringLiteral("0.00"));

        // Settling again pays nothing twice.
        settle.start(QStringLiteral(KIVO_DEVSERVICE),
                     {QStringLiteral("settle"), QStringLiteral("--db"), m_service.dbPath(), QStringLiteral("--issue"),
                      issue, QStringLiteral("--results"), QStringLiteral("1=0:0,2=1:1")});
        // The first run's output has already been read, so the text checked next comes from the
        // second run alone.
        QVERIFY(settle.waitForFinished(60000));
        QVERIFY(QString::fromUtf8(settle.readAllStandardOutput()).contains(QStringLiteral("paid=0.00")));
    }
};

// Creates the QApplication that the widgets need and runs the private slots in the order of their
// declaration, on which the tests that share the database depend.
QTEST_MAIN(TestAccountScreens)
#include "tst_accountscreens.moc"
