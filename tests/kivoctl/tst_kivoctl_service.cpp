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

const QString DevservicePath = QStringLiteral(KIVO_BINARY_DIR "/devservice/devservice");

using Result = KivoctlResult;

} // namespace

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

private:
    QTemporaryDir m_dir;
    QProcess m_service;
    QMap<QString, QString> m_values;
};

void TestKivoctlService::initTestCase()
{
    if (!QFile::exists(DevservicePath))
        QSKIP("devservice is not built");
    m_service.start(DevservicePath,
                    {QStringLiteral("--db"), m_dir.filePath(QStringLiteral("k.db")), QStringLiteral("--port"),
                     QStringLiteral("0"), QStringLiteral("--seed"), QStringLiteral("demo"), QStringLiteral("--setting"),
                     QStringLiteral("PasswordIterations=1000")});
    QVERIFY(m_service.waitForStarted(10000));
    while (!m_values.contains(QStringLiteral("main-url"))) {
        if (!m_service.canReadLine() && !m_service.waitForReadyRead(30000))
            break;
        while (m_service.canReadLine()) {
            const QString line = QString::fromUtf8(m_service.readLine()).trimmed();
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0)
                m_values.insert(line.left(eq), line.mid(eq + 1));
        }
    }
    QVERIFY(m_values.contains(QStringLiteral("demo-password")));
}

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
    QVERIFY(o.value(QStringLiteral("LoginId")).toDouble() > 0);
    QCOMPARE(o.value(QStringLiteral("UserName")).toString(), m_values[QStringLiteral("demo-user")]);
    QVERIFY(o.contains(QStringLiteral("AmountFund")));
    QCOMPARE(o.value(QStringLiteral("FrozenFund")).toDouble(), 0.0);

    const Result wrong
        = kivoctl({QStringLiteral("login"), QStringLiteral("--url"), m_values[QStringLiteral("main-url")],
                   QStringLiteral("--user"), m_values[QStringLiteral("demo-user")], QStringLiteral("--password"),
                   QStringLiteral("nope")});
    QCOMPARE(wrong.code, 1);
    QVERIFY(QString::fromUtf8(wrong.err).contains(QStringLiteral("User0011 密码错误")));
}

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
    const Result ok = kivoctl(common
                              + QStringList {QStringLiteral("--multiple"), QStringLiteral("3"),
                                             QStringLiteral("1:[胜,平]/2:[负]/3:[胜]"), QStringLiteral("2串1")});
    QCOMPARE(QString::fromUtf8(ok.err), QString());
    QCOMPARE(ok.code, 0);
    QCOMPARE(ok.out.trimmed(), QByteArray("ok"));

    const Result closed = kivoctl(common + QStringList {QStringLiteral("1:[胜]/11:[负]"), QStringLiteral("2串1")});
    QCOMPARE(closed.code, 1);
    QVERIFY(QString::fromUtf8(closed.err).contains(QStringLiteral("Bet705 已过停售时刻。")));

    const Result login
        = kivoctl({QStringLiteral("login"), QStringLiteral("--url"), m_values[QStringLiteral("main-url")],
                   QStringLiteral("--user"), m_values[QStringLiteral("demo-user")], QStringLiteral("--password"),
                   m_values[QStringLiteral("demo-password")]});
    // 5 bets of 2 yuan at multiple 3.
    QCOMPARE(QJsonDocument::fromJson(login.out).object().value(QStringLiteral("AmountFund")).toDouble(), 10000.0 - 30);
}

QTEST_GUILESS_MAIN(TestKivoctlService)
#include "tst_kivoctl_service.moc"
