// kivoctl as a client of a running devservice: version, schedule, login and bet.

#include "KivoctlRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The macro has to expand to a string literal, because it is joined to the path suffix at compile
// time.
const QString DevservicePath = QStringLiteral(KIVO_BINARY_DIR "/devservice/devservice");

using Result = KivoctlResult;

} // namespace

// The slots talk to one service process, so the demo account's balance carries over from slot to
// slot. Qt Test runs them in declared order and bet() relies on that: it expects the cost of
// exactly one bet since the start, so it must stay ahead of betComposedAsTheSlip(), whose accepted
// rows place more bets.
class TestKivoctlService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void version();
    void schedule();
    void login();
    void bet();
    void betComposedAsTheSlip_data();
    void betComposedAsTheSlip();

private:
    // Holds the service's database. It is declared before m_service and so destroyed after it: the
    // directory goes only once the process object is gone.
    QTemporaryDir m_dir;
    QProcess m_service;
    // The key=value pairs the service prints, such as main-url and demo-password; the tests take
    // addresses and credentials from here. operator[] yields an empty string for a key that was
    // not printed.
    QMap<QString, QString> m_values;
};

// Starts the service on a database in the temporary directory and reads its output until the main
// address and the demo password are known. The port is passed as 0, so no test may assume an
// address. A skip or failure here keeps the test slots from running.
void TestKivoctlService::initTestCase()
{
    if (!QFile::exists(DevservicePath))
        QSKIP("devservice is not built");
    m_service.start(DevservicePath,
                    {QStringLiteral("--db"), m_dir.filePath(QStringLiteral("k.db")), QStringLiteral("--port"),
                     QStringLiteral("0"), QStringLiteral("--seed"), QStringLiteral("demo"), QStringLiteral("--setting"),
                     QStringLiteral("PasswordIterations=1000")});
    QVERIFY(m_service.waitForStarted(10000));
    // A pass may bring only part of a line; nothing is taken then and the loop waits again. Thirty
    // seconds without new output, or the end of the process, breaks out, and the check after the
    // loop decides.
    while (!m_values.contains(QStringLiteral("main-url")) || !m_values.contains(QStringLiteral("demo-password"))) {
        // Buffered lines are taken first, since waiting for new output while one is pending could
        // block until the timeout.
        if (!m_service.canReadLine() && !m_service.waitForReadyRead(30000))
            break;
        while (m_service.canReadLine()) {
            const QString line = QString::fromUtf8(m_service.readLine()).trimmed();
            const qsizetype eq = line.indexOf(u'=');
            // Only the first '=' splits, so a value may hold more of them: a=b=c gives key a and
            // value b=c. Lines without '=' or with nothing before it are skipped.
            if (eq > 0)
                m_values.insert(line.left(eq), line.mid(eq + 1));
        }
    }
    QVERIFY(m_values.contains(QStringLiteral("demo-password")));
}

// Qt Test calls this even when initTestCase() skipped or failed, so the process may never have
// started; hence the state check. Waiting for the exit lets the service finish with its database
// before the directory is removed.
void TestKivoctlService::cleanupTestCase()
{
    if (m_service.state() != QProcess::NotRunning) {
        m_service.terminate();
        m_service.waitForFinished(30000);
    }
}

void TestKivoctlService::version()
{
    const Result r
        = kivoctl({QStringLiteral("version"), QStringLiteral("--url"), m_values[QStringLiteral("match-url")]});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out.trimmed(), QByteArray("1.90"));
    // Leaving out --url is a usage error with code 2, distinct from the 1 that login() expects
    // when the service refuses.
    const Result bad = kivoctl({QStringLiteral("version")});
    QCOMPARE(bad.code, 2);
}

void TestKivoctlService::schedule()
{
    const Result r = kivoctl({QStringLiteral("schedule"), QStringLiteral("--url"),
                              m_values[QStringLiteral("match-url")], QStringLiteral("--game"), QStringLiteral("47")});
    QCOMPARE(r.code, 0);
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(o.value(QStringLiteral("matches")).toArray().size(), 12);
    // The issue is the two-digit year, the month and a 1, so in December 2026 it is 26121. The bet
    // tests build theirs the same way.
    QCOMPARE(o.value(QStringLiteral("Issue")).toString(),
             QDateTime::currentDateTime().toString(QStringLiteral("yyMM")) + QLatin1Char('1'));
}

void TestKivoctlService::login()
{
    const Result r = kivoctl({QStringLiteral("login"), QStringLiteral("--url"), m_values[QStringLiteral("main-url")],
                              QStringLiteral("--user"), m_values[QStringLiteral("demo-user")],
                              QStringLiteral("--password"), m_values[QStringLiteral("demo-password")]});
    QCOMPARE(r.code, 0);
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    // A missing or non-numeric LoginId reads as 0, so this also proves that the field is there.
    QVERIFY(o.value(QStringLiteral("LoginId")).toDouble() > 0);
    QCOMPARE(o.value(QStringLiteral("UserName")).toString(), m_values[QStringLiteral("demo-user")]);
    // Presence is enough here; bet() compares the amount.
    QVERIFY(o.contains(QStringLiteral("AmountFund")));
    QCOMPARE(o.value(QStringLiteral("FrozenFund")).toDouble(), 0.0);

    const Result wrong
        = kivoctl({QStringLiteral("login"), QStringLiteral("--url"), m_values[QStringLiteral("main-url")],
                   QStringLiteral("--user"), m_values[QStringLiteral("demo-user")], QStringLiteral("--password"),
                   QStringLiteral("nope")});
    QCOMPARE(wrong.code, 1);
    QVERIFY(QString::fromUtf8(wrong.err).contains(QStringLiteral("User0011 密码错误")));
}

// Places one bet that is accepted and one that is refused, then logs in again, because the balance
// is read from the login answer.
void TestKivoctlService::bet()
{
    const QString issue = QDateTime::currentDateTime().toString(QStringLiteral("yyMM")) + QLatin1Char('1');
    const QStringList common {QStringLiteral("bet"),
                              QStringLiteral("--url"),
                              m_values[QStringLiteral("main-url")],
                              QStringLiteral("--user"),
                              m_values[QStringLiteral("demo-user")],
                              QStringLiteral("--password"),
                              m_values[QStringLiteral("demo-password")],
                              QStringLiteral("--game"),
                              QStringLiteral("44"),
                              QStringLiteral("--issue"),
                              issue};
    // 2串1 pairs the matches, and each pair counts the product of its options: matches 1 and 2 give
    // 2x1, 1 and 3 give 2x1, 2 and 3 give 1x1, so 5 bets.
    const Result ok = kivoctl(common
                              + QStringList {QStringLiteral("--multiple"), QStringLiteral("3"),
                                             QStringLiteral("1:[胜,平]/2:[负]/3:[胜]"), QStringLiteral("2串1")});
    // The error text is compared before the code, so a refusal shows its reason in the test log.
    QCOMPARE(QString::fromUtf8(ok.err), QString());
    QCOMPARE(ok.code, 0);
    QCOMPARE(ok.out.trimmed(), QByteArray("ok"));

    // Match 1 was accepted just above, so match 11 is the one whose sale has closed. This call
    // also leaves out --multiple, which is therefore optional.
    const Result closed = kivoctl(common + QStringList {QStringLiteral("1:[胜]/11:[负]"), QStringLiteral("2串1")});
    QCOMPARE(closed.code, 1);
    QVERIFY(QString::fromUtf8(closed.err).contains(QStringLiteral("Bet705 已过停售时刻。")));

    // One login after both calls also shows that the refused bet cost nothing.
    const Result login
        = kivoctl({QStringLiteral("login"), QStringLiteral("--url"), m_values[QStringLiteral("main-url")],
                   QStringLiteral("--user"), m_values[QStringLiteral("demo-user")], QStringLiteral("--password"),
                   m_values[QStringLiteral("demo-password")]});
    // 5 bets of 2 yuan at multiple 3.
    QCOMPARE(QJsonDocument::fromJson(login.out).object().value(QStringLiteral("AmountFund")).toDouble(), 10000.0 - 30);
}

// The slip column holds the trailing content and mode arguments, and message is a text that stderr
// must contain. Rows with code 0 place real bets on the shared account.
void TestKivoctlService::betComposedAsTheSlip_data()
{
    QTest::addColumn<QString>("multiple");
    QTest::addColumn<QStringList>("slip");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // Lines, options and modes in any order, a banker: the service takes the bet the slip would send.
    QTest::newRow("any order") << QStringLiteral("1")
                               << QStringList {QStringLiteral("4:[负]/@2:[负,胜]/1:[平,胜]"), QStringLiteral("2串1"),
                                               QStringLiteral("3串1")}
                               << 0 << QString();
    // The tag matters: betComposedAsTheSlip() picks game 47 when it starts with these words.
    // Inside the brackets a colon belongs to a score, so 2:[2:1,胜其他] is match 2 with two options.
    QTest::newRow("game 47, scores in any order")
        << QStringLiteral("2") << QStringList {QStringLiteral("2:[2:1,胜其他]/1:[0:0]"), QStringLiteral("2串1")} << 0
        << QString();
    // Refused before anything is sent.
    QTest::newRow("multiple 0") << QStringLiteral("0") << QStringList {QStringLiteral("1:[胜]"), QStringLiteral("单关")}
                                << 1 << QStringLiteral("the multiple must be a whole number from 1 to 99");
    // Together with 0 this tests the values just outside both ends of the range.
    QTest::newRow("multiple 100") << QStringLiteral("100")
                                  << QStringList {QStringLiteral("1:[胜]"), QStringLiteral("单关")} << 1
                                  << QStringLiteral("the multiple must be a whole number from 1 to 99");
    QTest::newRow("multiple x") << QStringLiteral("x") << QStringList {QStringLiteral("1:[胜]"), QStringLiteral("单关")}
                                << 1 << QStringLiteral("the multiple must be a whole number from 1 to 99");
    QTest::newRow("unknown title") << QStringLiteral("1")
                                   << QStringList {QStringLiteral("1:[赢]"), QStringLiteral("单关")} << 1
                                   << QStringLiteral("unknown option title '赢'");
    // Only two matches are picked, while 4串1 combines four.
    QTest::newRow("mode not offered") << QStringLiteral("1")
                                      << QStringList {QStringLiteral("1:[胜]/2:[负]"), QStringLiteral("4串1")} << 1
                                      << QStringLiteral("pass mode '4串1' is not offered");
    // A lone space still counts as an argument and is quoted unchanged in the message.
    QTest::newRow("no mode checked") << QStringLiteral("1")
                                     << QStringList {QStringLiteral("1:[胜]/2:[负]"), QStringLiteral(" ")} << 1
                                     << QStringLiteral("pass mode ' ' is not offered");
}

void TestKivoctlService::betComposedAsTheSlip()
{
    QFETCH(QString, multiple);
    QFETCH(QStringList, slip);
    QFETCH(int, code);
    QFETCH(QString, message);
    const QString issue = QDateTime::currentDateTime().toString(QStringLiteral("yyMM")) + QLatin1Char('1');
    const QString game = QString::fromLatin1(QTest::currentDataTag()).startsWith(QStringLiteral("game 47"))
        ? QStringLiteral("47")
        : QStringLiteral("44");
    const Result r = kivoctl(QStringList {QStringLiteral("bet"), QStringLiteral("--url"),
                                          m_values[QStringLiteral("main-url")], QStringLiteral("--user"),
                                          m_values[QStringLiteral("demo-user")], QStringLiteral("--password"),
                                          m_values[QStringLiteral("demo-password")], QStringLiteral("--game"), game,
                                          QStringLiteral("--issue"), issue, QStringLiteral("--multiple"), multiple}
                             + slip);
    // Checked ahead of the code, with the whole of stderr as the failure text, so an unexpected
    // refusal explains itself.
    QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
    QCOMPARE(r.code, code);
    if (code == 0) {
        QCOMPARE(r.out.trimmed(), QByteArray("ok"));
        QVERIFY(r.err.isEmpty());
    } else {
        QVERIFY(r.out.isEmpty());
        // Nothing reached the service: no code of its own in the answer.
        QVERIFY2(!QString::fromUtf8(r.err).contains(QStringLiteral("Bet")), r.err.constData());
    }
}

// This main creates a QCoreApplication, so the test needs no display. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestKivoctlService)
#include "tst_kivoctl_service.moc"
