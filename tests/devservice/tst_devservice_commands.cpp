// devservice's commands beside a running instance on the same store: settle pays what the instance took,
// publish gives the instance a release to serve, and the store's password never stands on the command line.

#include "DevServiceFixture.h"
#include "RunningDevService.h"

#include <QFile>
#include <QProcess>
#include <QUrl>
#include <httplib.h>

using namespace MainContract;

namespace {

// Runs a devservice command; its exit code, with what it wrote to either stream in output.
int runCommand(const QStringList& args, QString* output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(DEVSERVICE_PATH), args);
    if (!p.waitForFinished(60000))
        return -1;
    if (output != nullptr)
        *output = QString::fromUtf8(p.readAll()).trimmed();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

class TestDevServiceCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void settleAndPublishWorkBesideTheInstance();
    void passwordStaysOffTheCommandLine_data();
    void passwordStaysOffTheCommandLine();
    void settleTellsUsageFromRefusal_data();
    void settleTellsUsageFromRefusal();

private:
    QTemporaryDir m_dir;
};

void TestDevServiceCommands::initTestCase()
{
    DEVTEST_REQUIRE_STORE();
}

void TestDevServiceCommands::settleAndPublishWorkBesideTheInstance()
{
    const QString store = devtest::storeLocation(m_dir);
    devtest::Running service = devtest::startProcess(
        QStringLiteral(DEVSERVICE_PATH),
        {QStringLiteral("--db"), store, QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--seed"),
         QStringLiteral("demo"), QStringLiteral("--setting"), QStringLiteral("PasswordIterations=1000")});
    const QString mainUrl = service.values.value(QStringLiteral("main-url"));
    QVERIFY(!mainUrl.isEmpty());
    auto compose = rpc::Endpoint::createEndpoint<rpc::HttpChannel, rpc::Message>();
    compose->setTargetURL(mainUrl);
    compose->apply();
    auto betting = createClientService(compose->message(), compose->channel());
    const qint64 loginId = devtest::login(*betting, QStringLiteral("demo"), QStringLiteral("kivo2026"));
    QVERIFY(loginId > 0);
    const devtest::Session before = devtest::refresh(*betting, loginId);
    const QString issue = QDateTime::currentDateTime().toString(QStringLiteral("yyMM")) + QLatin1Char('1');
    const auto bet
        = devtest::compose(44, {{1, {QStringLiteral("胜"), QStringLiteral("平")}}, {2, {QStringLiteral("负")}}},
                           {QStringLiteral("2串1")}, 1);
    devtest::BetRequest r;
    devtest::fillRequest(r, before, 44, issue, bet, 1);
    QCOMPARE(devtest::personalBet(*betting, r)->StrTag, QString());

    QString output;
    QCOMPARE(runCommand({QStringLiteral("settle"), QStringLiteral("--db"), store, QStringLiteral("--issue"), issue,
                         QStringLiteral("--results"), QStringLiteral("1=2:1,2=0:1")},
                        &output),
             0);
    QVERIFY2(output.contains(QStringLiteral("settled=1\nwon=1\n")), qPrintable(output));
    const double paid = output.section(QStringLiteral("paid="), 1).toDouble();
    QVERIFY(paid > 0);
    QCOMPARE(qRound64(devtest::refresh(*betting, loginId).amount * 100),
             qRound64(before.amount * 100) - bet.money * 100 + qRound64(paid * 100));

    const QString file = m_dir.filePath(QStringLiteral("notes.txt"));
    QByteArray content(300000, 'k');
    content.append("end");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    QCOMPARE(runCommand({QStringLiteral("publish"), QStringLiteral("--db"), store, QStringLiteral("--new-ver"),
                         QStringLiteral("1.95"), file + QStringLiteral("=notes.txt")},
                        &output),
             0);
    httplib::Client http("127.0.0.1", QUrl(mainUrl).port());
    const auto manifest = http.Get("/update/manifest.xml");
    QVERIFY(manifest);
    QVERIFY(manifest->body.find("<NewVer>1.95</NewVer>") != std::string::npos);
    // Sent in pieces, whole.
    const auto download = http.Get("/update/files/notes.txt");
    QVERIFY(download);
    QCOMPARE(download->status, 200);
    QVERIFY(QByteArray::fromStdString(download->body) == content);

    service.process->terminate();
    QVERIFY(service.process->waitForFinished(30000));
    QCOMPARE(service.process->exitCode(), 0);
}

void TestDevServiceCommands::passwordStaysOffTheCommandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    const QStringList port {QStringLiteral("--port"), QStringLiteral("0")};
    QTest::newRow("password in the URL")
        << (QStringList {QStringLiteral("--db"), QStringLiteral("postgresql://kivo:secret@localhost:5432/kivo")} + port)
        << 1
        << QStringLiteral("devservice: The PostgreSQL URL must not carry the password: use PGPASSWORD or "
                          "--db-password-file");
    QTest::newRow("no database") << (QStringList {QStringLiteral("--db"), QStringLiteral("postgresql://kivo@h:5432/")}
                                     + port)
                                 << 1
                                 << QStringLiteral("devservice: The PostgreSQL URL needs "
                                                   "postgresql://USER@HOST:PORT/DATABASE");
    QTest::newRow("other query item") << (QStringList {QStringLiteral("--db"),
                                                       QStringLiteral("postgresql://kivo@h:5432/kivo?sslmode=disable")}
                                          + port)
                                      << 1
                                      << QStringLiteral("devservice: The PostgreSQL URL takes no query item but host=");
    QTest::newRow("password file missing")
        << (QStringList {QStringLiteral("--db-password-file"), QStringLiteral("/nonexistent/secret"),
                         QStringLiteral("--db"), QStringLiteral("postgresql://kivo@h:5432/kivo")}
            + port)
        << 2 << QStringLiteral("devservice: /nonexistent/secret: No such file or directory");
    QTest::newRow("password file not named")
        << (port + QStringList {QStringLiteral("--db"), QStringLiteral("x.db"), QStringLiteral("--db-password-file")})
        << 2 << QStringLiteral("devservice: --db-password-file needs a file");
}

void TestDevServiceCommands::passwordStaysOffTheCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QString output;
    QCOMPARE(runCommand(args, &output), exitCode);
    QCOMPARE(output, message);
    QVERIFY(!output.contains(QStringLiteral("secret@")));
}

void TestDevServiceCommands::settleTellsUsageFromRefusal_data()
{
    QTest::addColumn<QString>("results");
    QTest::addColumn<int>("exitCode");
    // Results that do not read are usage errors, told apart from a settlement the store refuses.
    QTest::newRow("a score of no form") << "1=2-1" << 2;
    QTest::newRow("letters") << "1=two:one" << 2;
    QTest::newRow("no match number") << "=2:1" << 2;
    QTest::newRow("match 61") << "61=2:1" << 2;
    QTest::newRow("a match twice") << "1=2:1,1=2:1" << 2;
    QTest::newRow("half time above full time") << "1=1:0(2:0)" << 2;
    QTest::newRow("well formed, unknown issue") << "1=2:1" << 1;
}

void TestDevServiceCommands::settleTellsUsageFromRefusal()
{
    QFETCH(QString, results);
    QFETCH(int, exitCode);
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("settle.db"));
    QString output;
    QCOMPARE(runCommand({QStringLiteral("settle"), QStringLiteral("--db"), store, QStringLiteral("--issue"),
                         QStringLiteral("99991"), QStringLiteral("--results"), results},
                        &output),
             exitCode);
    QVERIFY2(output.contains(QStringLiteral("usage: devservice settle")) == (exitCode == 2), qPrintable(output));
    QVERIFY(!output.contains(QStringLiteral("settled=")));
}

QTEST_MAIN(TestDevServiceCommands)
#include "tst_devservice_commands.moc"
