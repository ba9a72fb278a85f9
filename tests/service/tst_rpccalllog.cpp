// Debug logging of records and exceptions: silent unless debug is on, secrets masked.

#include "CallLog.h"
#include "MainContract.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace MainContract;

// Checks the debug log from the outside: settings go in through rpc::setLogSettings, records and
// exceptions are logged, and the file is read back as text. The masking and nesting tests skip the
// file and call rpc::isSecretName and rpc::formatRecord directly. The tests share one path,
// m_file, inside a temporary directory that lives as long as the test object, so init and cleanup
// bring the file and the settings back to a known state around every test.
class TestRpcCallLog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void silentWhenDebugOff();
    void writesRecordsAndExceptions();
    void secretsAreMasked_data();
    void secretsAreMasked();
    void nestedObjectsAndArrays();

private:
    QString readLog() const;
    QTemporaryDir m_dir;
    QString m_file;
};

void TestRpcCallLog::init()
{
    m_file = m_dir.filePath(QStringLiteral("kivo.log"));
    // The directory outlasts a single test, so a log left by an earlier one would break
    // silentWhenDebugOff, which checks that no file exists.
    QFile::remove(m_file);
}

void TestRpcCallLog::cleanup()
{
    // The settings are set through a free function and not held by this object, so they would
    // otherwise stay in force for the next test.
    rpc::setLogSettings({});
}

QString TestRpcCallLog::readLog() const
{
    QFile f(m_file);
    // A missing log reads as an empty string, so the caller fails on its contains check.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

void TestRpcCallLog::silentWhenDebugOff()
{
    // A usable path is passed with debug off, so the missing file can be put down to the flag
    // alone.
    rpc::setLogSettings({false, m_file});
    CommandResult r;
    rpc::logRecord(QString(), &r);
    rpc::logRecord(QStringLiteral("plain"), nullptr);
    rpc::logException(KivoException(QStringLiteral("x")));
    QVERIFY(!QFile::exists(m_file));
}

void TestRpcCallLog::writesRecordsAndExceptions()
{
    rpc::setLogSettings({true, m_file});
    CommandResult r;
    r.StrTag = QStringLiteral("Bet304");
    rpc::logRecord(QStringLiteral("12345"), &r);
    rpc::logRecord(QStringLiteral("只有文字"), nullptr);
    rpc::logException(rpc::Exception(QStringLiteral("连接失败")));
    rpc::logException(std::runtime_error("plain"));
    const QString log = readLog();
    QVERIFY2(log.contains(QLatin1String("12345.CommandResult\n")), qPrintable(log));
    QVERIFY(log.contains(QLatin1String("  StrTag = \"Bet304\"")));
    QVERIFY(log.contains(QLatin1String("  Result = False")));
    QVERIFY(log.contains(QStringLiteral("只有文字")));
    QVERIFY(log.contains(QStringLiteral("EROException: 连接失败")));
    QVERIFY(log.contains(QLatin1String("Exception: plain")));
}

void TestRpcCallLog::secretsAreMasked_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("secret");
    QTest::newRow("aPassword") << "aPassword" << true;
    QTest::newRow("PASSWORD") << "PASSWORD" << true;
    QTest::newRow("JoinPassword") << "JoinPassword" << true;
    QTest::newRow("aOriPwd") << "aOriPwd" << true;
    QTest::newRow("CertPin") << "CertPin" << true;
    QTest::newRow("CertPassword") << "CertPassword" << true;
    QTest::newRow("UserName") << "UserName" << false;
    QTest::newRow("CertData") << "CertData" << false;
    // Holds "Pin" just as CertPin does but must stay readable: a plain search for "pin" would mask
    // too much.
    QTest::newRow("Pinyin") << "Pinyin" << false;
}

void TestRpcCallLog::secretsAreMasked()
{
    QFETCH(QString, name);
    QFETCH(bool, secret);
    QCOMPARE(rpc::isSecretName(name), secret);
}

void TestRpcCallLog::nestedObjectsAndArrays()
{
    LoginInfo info;
    info.aUserName = QStringLiteral("张三");
    info.aPassword = QStringLiteral("s3cret");
    QString text = rpc::formatRecord(QString(), &info);
    QVERIFY(!text.contains(QLatin1String("s3cret")));
    QVERIFY(text.contains(QLatin1String("aPassword = ******")));
    QVERIFY(text.contains(QStringLiteral("aUserName = \"张三\"")));

    RegisterVO vo;
    vo.PASSWORD = QStringLiteral("s3cret");
    QVERIFY(!rpc::formatRecord(QString(), &vo).contains(QLatin1String("s3cret")));

    BetTogetherInitiateSettings t;
    t.JoinPassword = QStringLiteral("s3cret");
    // The names sit in a list inside the record; its items are expected under their index, here
    // [0].
    t.allowJoinUserLoginNickName()->add(QStringLiteral("甲"));
    text = rpc::formatRecord(QString(), &t);
    QVERIFY(!text.contains(QLatin1String("s3cret")));
    QVERIFY(text.contains(QStringLiteral("[0] = \"甲\"")));

    OrderHistoryArray orders;
    orders.addNew()->WareIssue = QStringLiteral("26001");
    text = rpc::formatRecord(QStringLiteral("p"), &orders);
    QVERIFY(text.startsWith(QLatin1String("p.OrderHistoryArray")));
    QVERIFY(text.contains(QLatin1String("Count = 1")));
    QVERIFY(text.contains(QLatin1String("WareIssue = \"26001\"")));
}

QTEST_APPLESS_MAIN(TestRpcCallLog)
#include "tst_rpccalllog.moc"
