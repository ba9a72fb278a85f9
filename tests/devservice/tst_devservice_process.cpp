// The devservice executable: prints its addresses once it listens, serves, and on SIGTERM stops cleanly
// with everything it accepted kept for the next start.

#include "DevServiceFixture.h"
#include "DevStore.h"
#include "RunningDevService.h"

#include <QProcess>

using namespace MainContract;

namespace {

// Runs the built devservice program as a child process and judges it from outside: by exit code,
// by standard output and standard error, and by what a later run finds in the same database file.
// Tests that need it serving start it through devtest::startProcess and read the addresses and
// demo credentials from the parsed values; composeFor then turns main-url into an endpoint for
// real calls. Tests that expect a refusal or the usage text use a plain QProcess and wait for it
// to end by itself. Port 0 lets the system pick a free port, so the printed address is the only
// way to find the service.
std::unique_ptr<rpc::Endpoint> composeFor(const QString& url)
{
    auto c = rpc::Endpoint::createEndpoint<rpc::HttpChannel, rpc::Message>();
    c->setTargetURL(url);
    c->apply();
    return c;
}

} // namespace

// Has no fields, so no state passes from one test to the next and each can be run alone. Whatever
// a test needs on disk lives in a temporary folder of its own.
class TestDevServiceProcess : public QObject
{
    Q_OBJECT

private slots:
    void printsAddressesAndKeepsDataOverSigterm();
    void badArguments();
    // Qt Test pairs a slot ending in _data with the slot of the same name without the suffix and
    // runs the latter once per row, so the two names must change together.
    void settingsOutOfRangeAreRefused_data();
    void settingsOutOfRangeAreRefused();
    void boundIPv6AddressIsPrintedInBrackets();
    void badMatchCount_data();
    void badMatchCount();
    void help_data();
    void help();
    void helpAsAValueIsAValue();
};

// Ties two runs together through one database path: the first seeds the account and takes a bet,
// the second must know both without seeding. The balance read before the bet is the yardstick for
// the second run.
void TestDevServiceProcess::printsAddressesAndKeepsDataOverSigterm()
{
    // Declared before both processes, so it is destroyed after them and the database folder
    // outlives its users.
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("kept.db"));
    // Only a run with --seed demo prints demo-user and demo-password, so both must be picked up
    // here for the second run as well.
    devtest::Running first = devtest::startProcess(
        QStringLiteral(DEVSERVICE_PATH),
        {QStringLiteral("--db"), db, QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--seed"),
         QStringLiteral("demo"), QStringLiteral("--setting"), QStringLiteral("PasswordIterations=1000")});
    QVERIFY(first.values.contains(QStringLiteral("main-url")));
    // No --bind is given, so this also pins the default: the service listens on the IPv4 loopback
    // address.
    QVERIFY(first.values.value(QStringLiteral("match-url")).startsWith(QStringLiteral("http://127.0.0.1:")));
    const QString user = first.values.value(QStringLiteral("demo-user"));
    const QString password = first.values.value(QStringLiteral("demo-password"));
    QVERIFY(!user.isEmpty() && !password.isEmpty());

    auto main = composeFor(first.values.value(QStringLiteral("main-url")));
    auto betting = createClientService(main->message(), main->channel());
    const qint64 loginId = devtest::login(*betting, user, password);
    QVERIFY(loginId > 0);
    const devtest::Session s = devtest::refresh(*betting, loginId);
    // One match with one outcome, taken five times at 2 a unit, costs 10. That is the difference
    // checked after the restart.
    const auto bet = devtest::compose(44, {{1, {QStringLiteral("胜")}}}, {QStringLiteral("单关")}, 5);
    devtest::BetRequest r;
    // The issue number is the two-digit year, the month and a 1: in March 2026 it is "26031". It
    // has to name an issue the seeded service has on sale.
    devtest::fillRequest(r, s, 44, QDateTime::currentDateTime().toString(QStringLiteral("yyMM")) + QLatin1Char('1'),
                         bet, 5);
    // An empty StrTag is how the service reports an accepted bet; a refusal would put its code
    // there.
    QCOMPARE(devtest::personalBet(*betting, r)->StrTag, QString());

    first.process->terminate(); // SIGTERM
    // The wait has to come before the second start: the exit state is only known once the process
    // has ended, and the next run opens the same file.
    QVERIFY(first.process->waitForFinished(30000));
    // Checked along with the code because a process that a signal kills reports CrashExit, and its
    // exit code then means nothing.
    QCOMPARE(first.process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.process->exitCode(), 0);

    // The same file without a seed: the account and its bet are there.
    devtest::Running second = devtest::startProcess(
        QStringLiteral(DEVSERVICE_PATH), {QStringLiteral("--db"), db, QStringLiteral("--port"), QStringLiteral("0")});
    QVERIFY(second.values.contains(QStringLiteral("main-url")));
    // Shows that this run made no demo account of its own, so the login below can only succeed
    // with the account kept from the first run.
    QVERIFY(!second.values.contains(QStringLiteral("demo-user")));
    auto main2 = composeFor(second.values.value(QStringLiteral("main-url")));
    auto betting2 = createClientService(main2->message(), main2->channel());
    const qint64 login2 = devtest::login(*betting2, user, password);
    QVERIFY(login2 > 0);
    // s was read before the bet was placed, so the kept balance must be exactly the stake of 10
    // lower.
    QCOMPARE(devtest::refresh(*betting2, login2).amount, s.amount - 10);
    // The clean stop was proven on the first process. Here it is enough that the process is gone
    // before the temporary folder is removed.
    second.process->kill();
    second.process->waitForFinished(60000);
}

// Pins two different failures: 2 for a command line that cannot be used, here one without --db,
// and 1 for a store that cannot be opened.
void TestDevServiceProcess::badArguments()
{
    QProcess p;
    p.start(QStringLiteral(DEVSERVICE_PATH), {QStringLiteral("--port"), QStringLiteral("0")});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 2);
    // The same QProcess can be started again only because the previous run has finished.
    p.start(QStringLiteral(DEVSERVICE_PATH),
            {QStringLiteral("--db"), QStringLiteral("/nonexistent/dir/x.db"), QStringLiteral("--port"),
             QStringLiteral("0")});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 1);
}

void TestDevServiceProcess::settingsOutOfRangeAreRefused_data()
{
    // The whole KEY=VALUE text, as --setting takes it; the test splits it again for the rows that
    // go into the file.
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("stored"); // in the file from an earlier run rather than on the command line
    QTest::newRow("idle minutes 0") << "SessionIdleMinutes=0" << false;
    QTest::newRow("idle minutes stored 0") << "SessionIdleMinutes=0" << true;
    QTest::newRow("lifetime 0") << "SessionMaxHours=0" << false;
    // One more than 30 days of 24 hours, which make 720.
    QTest::newRow("lifetime above a month") << "SessionMaxHours=721" << false;
    QTest::newRow("lock minutes negative") << "LockMinutes=-5" << false;
    QTest::newRow("failures not a number") << "MaxLoginFailures=five" << false;
    QTest::newRow("registrations 0") << "RegistrationsPerAddressPerHour=0" << false;
    QTest::newRow("keep-alive requests 0") << "KeepAliveRequests=0" << false;
    QTest::newRow("no worker threads") << "WorkerThreads=0" << false;
    // The key is there but the text after the equals sign is empty, which must not pass for a
    // number.
    QTest::newRow("upload bytes empty") << "MaxUploadBytes=" << false;
    QTest::newRow("iterations stored 0") << "PasswordIterations=0" << true;
    QTest::newRow("unknown key") << "Bogus=1" << false;
    QTest::newRow("return rate in per cent") << "config.ReturnRate=65%" << false;
    QTest::newRow("return rate stored in per cent") << "config.ReturnRate=65%" << true;
    // This is 2 to the power of 41, plus 1. Cut down to 32 bits it would become 1 and look like a
    // small ordinary value, so the check has to compare in 64 bits.
    QTest::newRow("beyond a range wider than int") << "UploadBytesPerDay=2199023255553" << false;
}

// Each row goes through up to three runs on one file: the refused start, the refused settle
// command for stored rows, and a start with a good value.
void TestDevServiceProcess::settingsOutOfRangeAreRefused()
{
    QFETCH(QString, setting);
    QFETCH(bool, stored);
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("settings.db"));
    // Takes the part before the first equals sign: "LockMinutes=-5" gives "LockMinutes". The
    // stored value below is everything after that sign.
    const QString key = setting.section(u'=', 0, 0);
    QStringList args {QStringLiteral("--db"), db, QStringLiteral("--port"), QStringLiteral("0")};
    if (stored) {
        // Writes straight into the file, so the program first meets the value when it reads the
        // store. The block ends before the process starts, which closes this store object first.
        DevStore store(db);
        store.open();
        store.setSetting(key, setting.section(u'=', 1));
    } else {
        args << QStringLiteral("--setting") << setting;
    }
    QProcess p;
    p.start(QStringLiteral(DEVSERVICE_PATH), args);
    // A program that took the setting would go on serving, so the wait would run out and fail the
    // test here.
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 2);
    const QString error = QString::fromUtf8(p.readAllStandardError());
    // Looks for the key with its equals sign, so the message has to name the setting at fault
    // while the rest of its wording stays free.
    QVERIFY2(error.contains(key + u'='), qPrintable(error));
    QVERIFY(p.readAllStandardOutput().isEmpty()); // never listened

    // The other commands refuse a store holding it just the same.
    if (stored) {
        p.start(QStringLiteral(DEVSERVICE_PATH),
                {QStringLiteral("settle"), QStringLiteral("--db"), db, QStringLiteral("--issue"),
                 QStringLiteral("26011"), QStringLiteral("--results"), QStringLiteral("1=1:0")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 2);
        // The first run's error text was already read above, so a match here comes from the settle
        // run.
        QVERIFY(p.readAllStandardError().contains((key + u'=').toUtf8()));
    }
    // An unknown key has no value that would be in range, so there is no good start to try.
    if (key == QStringLiteral("Bogus"))
        return;

    // In range, the same file serves.
    // (The password places must leave workers free: 2 + 8 of them.)
    const QString value = key == QStringLiteral("config.ReturnRate") ? QStringLiteral("0.65")
        : key == QStringLiteral("WorkerThreads")                     ? QStringLiteral("16")
                                                                     : QStringLiteral("5");
    // For the stored rows this also shows that the command line wins over the file: 65% is still
    // stored when 0.65 is given here, and the start succeeds.
    devtest::Running good
        = devtest::startProcess(QStringLiteral(DEVSERVICE_PATH),
                                {QStringLiteral("--db"), db, QStringLiteral("--port"), QStringLiteral("0"),
                                 QStringLiteral("--setting"), key + u'=' + value});
    QVERIFY(good.values.contains(QStringLiteral("main-url")));
    good.process->kill();
    good.process->waitForFinished(60000);
}

void TestDevServiceProcess::boundIPv6AddressIsPrintedInBrackets()
{
    QTemporaryDir dir;
    devtest::Running running = devtest::startProcess(QStringLiteral(DEVSERVICE_PATH),
                                                     {QStringLiteral("--db"), dir.filePath(QStringLiteral("v6.db")),
                                                      QStringLiteral("--port"), QStringLiteral("0"),
                                                      QStringLiteral("--bind"), QStringLiteral("::1")});
    const QString matchUrl = running.values.value(QStringLiteral("match-url"));
    // No address printed is taken to mean that the machine cannot bind ::1, so the test is skipped
    // rather than failed.
    if (matchUrl.isEmpty())
        QSKIP("no IPv6 loopback here");
    // Without brackets the colons of the address could not be told from the one before the port.
    QVERIFY2(matchUrl.startsWith(QStringLiteral("http://[::1]:")) && matchUrl.endsWith(QStringLiteral("/match")),
             qPrintable(matchUrl));
    // Strict parsing does not repair a malformed address, so a missing bracket shows up as an
    // invalid URL. host() returns the address without its brackets.
    const QUrl url(matchUrl, QUrl::StrictMode);
    QVERIFY(url.isValid());
    QCOMPARE(url.host(), QStringLiteral("::1"));
    // port() is -1 when the URL names none, and 0 would be the requested port echoed back instead
    // of the one really bound.
    QVERIFY(url.port() > 0);
    running.process->kill();
    running.process->waitForFinished(10000);
}

void TestDevServiceProcess::badMatchCount_data()
{
    QTest::addColumn<QString>("count");
    QTest::newRow("none") << QStringLiteral("0");
    // The first number above the limit of 60 that the message names.
    QTest::newRow("above 60") << QStringLiteral("61");
    QTest::newRow("the old most") << QStringLiteral("99");
    QTest::newRow("not a number") << QStringLiteral("many");
}

// Expects the refusal to state the permitted range. The --seed demo option is given too, since
// --matches goes with the demo data.
void TestDevServiceProcess::badMatchCount()
{
    QFETCH(QString, count);
    QTemporaryDir dir;
    QProcess p;
    p.start(QStringLiteral(DEVSERVICE_PATH),
            {QStringLiteral("--db"), dir.filePath(QStringLiteral("x.db")), QStringLiteral("--port"),
             QStringLiteral("0"), QStringLiteral("--seed"), QStringLiteral("demo"), QStringLiteral("--matches"),
             count});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(p.readAllStandardError().contains("--matches needs a number from 1 to 60"));
}

void TestDevServiceProcess::help_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--help") << QStringList {QStringLiteral("--help")};
    QTest::newRow("-h") << QStringList {QStringLiteral("-h")};
    // Help wins even though --db is missing; the same command without --help ends with code 2 in
    // badArguments.
    QTest::newRow("after other options") << QStringList {QStringLiteral("--port"), QStringLiteral("0"),
                                                         QStringLiteral("--help")};
    QTest::newRow("settle --help") << QStringList {QStringLiteral("settle"), QStringLiteral("--help")};
    QTest::newRow("issue-cert -h") << QStringList {QStringLiteral("issue-cert"), QStringLiteral("-h")};
    QTest::newRow("publish --help") << QStringList {QStringLiteral("publish"), QStringLiteral("--help")};
}

void TestDevServiceProcess::help()
{
    QFETCH(QStringList, arguments);
    QProcess p;
    p.start(QStringLiteral(DEVSERVICE_PATH), arguments);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // The usage text belongs on standard output and has to begin it, with nothing printed ahead.
    QVERIFY2(out.startsWith(QStringLiteral("usage: devservice ")), qPrintable(out));
    // This list is kept by hand: a new option is only covered once its name is added here.
    for (const char* word : {"settle",     "issue-cert", "publish",
                             "--db",       "--port",     "--seed demo",
                             "--bind",     "--drift",    "--setting KEY=VALUE",
                             "--issue",    "--matches",  "--db-password-file",
                             "--results",  "--user",     "--virtual",
                             "--password", "--out",      "--pkcs11-module",
                             "--token",    "--pin",      "--new-ver",
                             "--message",  "FILE=DEST",  "--help",
                             "-h"})
        QVERIFY2(out.contains(QLatin1String(word)), word);
    // Asking for help is no error, so even a single warning on this stream fails the test.
    QCOMPARE(p.readAllStandardError(), QByteArray());
}

void TestDevServiceProcess::helpAsAValueIsAValue()
{
    // "-h" after an option that takes a value is that value, not a request for help.
    QProcess p;
    p.start(QStringLiteral(DEVSERVICE_PATH),
            {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--bind"), QStringLiteral("-h")});
    QVERIFY(p.waitForFinished(60000));
    // Read as a request for help, "-h" would have given code 0 and the usage text on standard
    // output.
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(p.readAllStandardOutput().isEmpty());
}

QTEST_GUILESS_MAIN(TestDevServiceProcess)
#include "tst_devservice_process.moc"
