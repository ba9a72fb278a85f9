// Debug logging of records and exceptions: silent unless debug is on, secrets masked.

#include "GmClientServerLibrary_Intf.h"
#include "RoLog.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace GmClientServerLibrary;

// The tests point the process-wide log settings at a file in a temporary directory, log something
// and read the file back. The masking tests skip the file and call the name check and the
// formatter directly.
class TestRoLog : public QObject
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

void TestRoLog::init()
{
    m_file = m_dir.filePath(QStringLiteral("kivo.log"));
    // The log must not exist when a test starts: silentWhenDebugOff() takes the mere presence of
    // the file as a failure.
    QFile::remove(m_file);
}

void TestRoLog::cleanup()
{
    // The settings outlive the test that made them, so they go back to their defaults here.
    setRoLogSettings({});
}

QString TestRoLog::readLog() const
{
    QFile f(m_file);
    // A log that was never written reads as empty text, which then fails the caller's contains()
    // checks.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

void TestRoLog::silentWhenDebugOff()
{
    // A valid path is given, so the debug flag alone is what keeps the file from appearing.
    setRoLogSettings({false, m_file});
    CommandResult r;
    LogComplex(QString(), &r);
    LogComplex(QStringLiteral("plain"), nullptr);
    LogException(KivoException(QStringLiteral("x")));
    QVERIFY(!QFile::exists(m_file));
}

void TestRoLog::writesRecordsAndExceptions()
{
    setRoLogSettings({true, m_file});
    CommandResult r;
    r.StrTag = QStringLiteral("Bet304");
    LogComplex(QStringLiteral("12345"), &r);
    LogComplex(QStringLiteral("只有文字"), nullptr);
    LogException(RoException(QStringLiteral("连接失败")));
    // An exception from outside the library is logged under the general name "Exception", whereas
    // RoException appears as "EROException".
    LogException(std::runtime_error("plain"));
    const QString log = readLog();
    // The caller's text and the record's class name are joined with a dot to form the heading
    // line.
    QVERIFY2(log.contains(QLatin1String("12345.CommandResult\n")), qPrintable(log));
    QVERIFY(log.contains(QLatin1String("  StrTag = \"Bet304\"")));
    QVERIFY(log.contains(QLatin1String("  Result = False")));
    QVERIFY(log.contains(QStringLiteral("只有文字")));
    QVERIFY(log.contains(QStringLiteral("EROException: 连接失败")));
    QVERIFY(log.contains(QLatin1String("Exception: plain")));
}

void TestRoLog::secretsAreMasked_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("secret");
    QTest::newRow("aPassword") << "aPassword" << true;
    // Upper case throughout, so the match has to ignore case.
    QTest::newRow("PASSWORD") << "PASSWORD" << true;
    QTest::newRow("JoinPassword") << "JoinPassword" << true;
    QTest::newRow("aOriPwd") << "aOriPwd" << true;
    QTest::newRow("CertPin") << "CertPin" << true;
    QTest::newRow("CertPassword") << "CertPassword" << true;
    QTest::newRow("UserName") << "UserName" << false;
    QTest::newRow("CertData") << "CertData" << false;
    // "Pinyin" begins with "Pin" yet is no secret, while "CertPin" is one; a plain search for
    // "pin" would mask both.
    QTest::newRow("Pinyin") << "Pinyin" << false;
}

void TestRoLog::secretsAreMasked()
{
    QFETCH(QString, name);
    QFETCH(bool, secret);
    QCOMPARE(roIsSecretName(name), secret);
}

void TestRoLog::nestedObjectsAndArrays()
{
    LoginInfo info;
    info.aUserName = QStringLiteral("张三");
    info.aPassword = QStringLiteral("s3cret");
    QString text = roFormatComplex(QString(), &info);
    QVERIFY(!text.contains(QLatin1String("s3cret")));
    // The field stays visible with its value replaced, so a reader can tell that it was there.
    QVERIFY(text.contains(QLatin1String("aPassword = ******")));
    QVERIFY(text.contains(QStringLiteral("aUserName = \"张三\"")));

    RegisterVO vo;
    vo.PASSWORD = QStringLiteral("s3cret");
    QVERIFY(!roFormatComplex(QString(), &vo).contains(QLatin1String("s3cret")));

    BetTogetherInitiateSettings t;
    t.JoinPassword = QStringLiteral("s3cret");
    t.AllowJoinUserLoginNickName()->add(QStringLiteral("甲"));
    text = roFormatComplex(QString(), &t);
    QVERIFY(!text.contains(QLatin1String("s3cret")));
    // List entries are printed by index, starting at 0, inside the record that holds them.
    QVERIFY(text.contains(QStringLiteral("[0] = \"甲\"")));

    OrderHistoryArray orders;
    orders.AddNew()->WareIssue = QStringLiteral("26001");
    text = roFormatComplex(QStringLiteral("p"), &orders);
    // An array gets the same heading as a record, prefix and class name, followed by its count and
    // the fields of its elements.
    QVERIFY(text.startsWith(QLatin1String("p.OrderHistoryArray")));
    QVERIFY(text.contains(QLatin1String("Count = 1")));
    QVERIFY(text.contains(QLatin1String("WareIssue = \"26001\"")));
}

QTEST_APPLESS_MAIN(TestRoLog)
#include "tst_rolog.moc"
