/*
 * Checks errorMessage, which turns a service code into its Chinese text, against chosen rows and
 * then against the whole table. The lookup ignores case but does not trim, and a code without a
 * row comes back unchanged. The table test walks the raw "code=message" lines, so it also notices
 * lost, added or doubled rows.
 */
#include "ErrorMessages.h"

#include <QSet>
#include <QTest>

class TestErrorMessages : public QObject
{
    Q_OBJECT

private slots:
    void lookup_data();
    void lookup();
    void table();
};

void TestErrorMessages::lookup_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("Bet304") << QStringLiteral("Bet304") << QStringLiteral("倍数无效。");
    QTest::newRow("lower case") << QStringLiteral("bet304") << QStringLiteral("倍数无效。");
    QTest::newRow("upper case") << QStringLiteral("USER0011") << QStringLiteral("密码错误");
    // Account numbers have a hole here, so the code itself is the expected answer.
    QTest::newRow("gap Account0003") << QStringLiteral("Account0003") << QStringLiteral("Account0003");
    QTest::newRow("blank is not trimmed") << QStringLiteral(" Bet304") << QStringLiteral(" Bet304");
    QTest::newRow("first") << QStringLiteral("Account0001") << QStringLiteral("取款密码错误");
    QTest::newRow("no final stop") << QStringLiteral("Bet308") << QStringLiteral("投注提前停售分钟数与计算值不符");
    QTest::newRow("full-width brackets") << QStringLiteral("Bet309") << QStringLiteral("投注单数量无效（不能为负数）");
    QTest::newRow("half-width brackets") << QStringLiteral("Bet905")
                                         << QStringLiteral("合买参与份数太多(剩余份数不够)。");
    QTest::newRow("BetA03") << QStringLiteral("beta03") << QStringLiteral("订单已出票,无法撤单");
    QTest::newRow("success row") << QStringLiteral("User0024") << QStringLiteral("用户登录信息修改成功");
    QTest::newRow("last of the original table") << QStringLiteral("User0025") << QStringLiteral("非证书用户");
    QTest::newRow("taken login name") << QStringLiteral("User0026") << QStringLiteral("用户名已经存在");
    QTest::newRow("password checks busy") << QStringLiteral("user0027") << QStringLiteral("服务器繁忙，请稍后再试");
}

void TestErrorMessages::lookup()
{
    QFETCH(QString, code);
    QFETCH(QString, message);
    QCOMPARE(errorMessage(code), message);
}

void TestErrorMessages::table()
{
    const QStringList lines = kivo::errorMessageLines();
    // The original table's 112 lines in their order, then the service's own two.
    QCOMPARE(lines.size(), 114);
    QCOMPARE(lines.first(), QStringLiteral("Account0001=取款密码错误"));
    QCOMPARE(lines.at(111), QStringLiteral("User0025=非证书用户"));
    QCOMPARE(lines.last(), QStringLiteral("User0027=服务器繁忙，请稍后再试"));
    int account = 0, bet = 0, user = 0;
    QSet<QString> codes;
    for (const QString& line : lines) {
        // Only the first "=" separates code from message. The check below takes the text from
        // field 1 to the end, so a further "=" would stay in the message.
        const QString code = line.section(u'=', 0, 0);
        // Lower-cased because the lookup ignores case: two codes that differ only in case would
        // hide one another, and the set would end up smaller than 114.
        codes.insert(code.toLower());
        account += code.startsWith(QStringLiteral("Account"));
        bet += code.startsWith(QStringLiteral("Bet"));
        user += code.startsWith(QStringLiteral("User"));
        QCOMPARE(errorMessage(code), line.section(u'=', 1));
    }
    QCOMPARE(account, 11);
    // "Bet" also matches codes with a letter after the prefix, such as BetA03. The three sums
    // together cover the table: 11 + 76 + 27 = 114.
    QCOMPARE(bet, 21 + 25 + 22 + 8);
    QCOMPARE(user, 27);
    QCOMPARE(codes.size(), 114);
}

QTEST_APPLESS_MAIN(TestErrorMessages)
#include "tst_errormessages.moc"
