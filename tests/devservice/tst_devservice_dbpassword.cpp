// devservice on a PostgreSQL server that asks for a password, reached by its TCP URL
// (postgresql://USER@127.0.0.1:PORT/DB): the password comes from PGPASSWORD or --db-password-file, a wrong or
// missing one is refused with the server's reason, and the password itself is never printed.

#include "PostgresCluster.h"
#include "RunningDevService.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

class TestDevServiceDbPassword : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void passwordReachesTheServer_data();
    void passwordReachesTheServer();

private:
    static constexpr const char* User = "kivo_app";
    static constexpr const char* Password = "Tr0ub4dor-3xq";
    static constexpr const char* WrongPassword = "Wr0ng-Guess-77";

    PostgresCluster m_cluster;
    QTemporaryDir m_dir;
    QString m_url;
};

void TestDevServiceDbPassword::initTestCase()
{
    if (PostgresCluster::binDir().isEmpty())
        QSKIP("PostgreSQL is not installed (scripts/install-deps.sh installs it)");
    m_cluster.requirePassword(QString::fromLatin1(User), QString::fromLatin1(Password));
    QVERIFY2(m_cluster.start(), qPrintable(m_cluster.error()));
    QVERIFY2(m_cluster.recreateDatabase(QStringLiteral("kivo_password"), QString::fromLatin1(User)),
             qPrintable(m_cluster.error()));
    m_url = QStringLiteral("postgresql://%1@127.0.0.1:%2/kivo_password")
                .arg(QString::fromLatin1(User))
                .arg(m_cluster.port());
}

void TestDevServiceDbPassword::passwordReachesTheServer_data()
{
    QTest::addColumn<QString>("environment"); // PGPASSWORD, unset when empty
    QTest::addColumn<QString>("file"); // the --db-password-file's line, no option when empty
    QTest::addColumn<bool>("serves");
    const QString right = QString::fromLatin1(Password);
    const QString wrong = QString::fromLatin1(WrongPassword);
    QTest::newRow("PGPASSWORD") << right << QString() << true;
    QTest::newRow("password file") << QString() << right << true;
    QTest::newRow("the file before PGPASSWORD") << wrong << right << true;
    QTest::newRow("wrong PGPASSWORD") << wrong << QString() << false;
    QTest::newRow("wrong password file") << QString() << wrong << false;
    QTest::newRow("no password") << QString() << QString() << false;
}

void TestDevServiceDbPassword::passwordReachesTheServer()
{
    QFETCH(QString, environment);
    QFETCH(QString, file);
    QFETCH(bool, serves);
    QStringList args {QStringLiteral("--db"),   m_url,
                      QStringLiteral("--port"), QStringLiteral("0"),
                      QStringLiteral("--seed"), QStringLiteral("demo")};
    if (!file.isEmpty()) {
        const QString path = m_dir.filePath(QStringLiteral("db-password"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(file.toUtf8() + '\n');
        f.close();
        args << QStringLiteral("--db-password-file") << path;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PGPASSWORD"));
    // No password file of libpq's own may answer instead.
    env.insert(QStringLiteral("PGPASSFILE"), m_dir.filePath(QStringLiteral("none")));
    if (!environment.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), environment);

    devtest::Running r = devtest::startProcess(QStringLiteral(DEVSERVICE_PATH), args, env);
    QVERIFY(r.process);
    QString output;
    for (auto it = r.values.constBegin(); it != r.values.constEnd(); ++it)
        output += it.key() + u'=' + it.value() + u'\n';
    if (serves) {
        QVERIFY2(QUrl(r.values.value(QStringLiteral("main-url"))).port() > 0, qPrintable(output));
        r.process->terminate();
        QVERIFY(r.process->waitForFinished(60000));
    } else {
        r.process->waitForFinished(30000); // it may have ended already
        QCOMPARE(r.process->state(), QProcess::NotRunning);
        QCOMPARE(r.process->exitCode(), 1);
    }
    output += QString::fromUtf8(r.process->readAllStandardOutput() + r.process->readAllStandardError());
    if (!serves) {
        // The server's own reason, with the store it names.
        QVERIFY2(output.contains(QStringLiteral("devservice: Cannot open ") + m_url), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("password authentication failed for user \"kivo_app\""))
                     || output.contains(QStringLiteral("no password supplied")),
                 qPrintable(output));
    }
    for (const char* secret : {Password, WrongPassword})
        QVERIFY2(!output.contains(QString::fromLatin1(secret)), qPrintable(output));
}

QTEST_GUILESS_MAIN(TestDevServiceDbPassword)
#include "tst_devservice_dbpassword.moc"
