/*
 * Checks the league colour table in its three forms: the RRGGBB text of a row, the number with
 * blue in the high byte, and the "#RRGGBB" name. Chosen leagues go through lookup, the full table
 * is walked row by row, and the text-to-number conversion is tested alone.
 */
#include "LeagueColors.h"

#include <QSet>
#include <QTest>

class TestLeagueColors : public QObject
{
    Q_OBJECT

private slots:
    void lookup_data();
    void lookup();
    void table();
    void conversion_data();
    void conversion();
};

void TestLeagueColors::lookup_data()
{
    QTest::addColumn<QString>("league");
    QTest::addColumn<quint32>("bgr");
    QTest::addColumn<QString>("name");
    QTest::newRow("英超") << QStringLiteral("英超") << quint32(0x990000) << QStringLiteral("#000099");
    // A league without a row gets the default 336699, which reads 0x996633 as a number because red
    // and blue change places.
    QTest::newRow("unknown") << QStringLiteral("火星联赛") << quint32(0x996633) << QStringLiteral("#336699");
    QTest::newRow("其它") << QStringLiteral("其它") << quint32(0x996633) << QStringLiteral("#336699");
    QTest::newRow("empty name") << QString() << quint32(0x996633) << QStringLiteral("#336699");
    QTest::newRow("first row") << QStringLiteral("A3冠军") << quint32(0x0066CC) << QStringLiteral("#CC6600");
    QTest::newRow("case ignored") << QStringLiteral("a3冠军") << quint32(0x0066CC) << QStringLiteral("#CC6600");
    // Matching ignores the case of Latin letters inside a Chinese name. This colour reads the same
    // in both byte orders, so the row proves the match and not the swap.
    QTest::newRow("韩K lower case") << QStringLiteral("韩k") << quint32(0x339933) << QStringLiteral("#339933");
    QTest::newRow("last row") << QStringLiteral("韩K") << quint32(0x339933) << QStringLiteral("#339933");
    QTest::newRow("西甲") << QStringLiteral("西甲") << quint32(0x008BE8) << QStringLiteral("#E88B00");
    QTest::newRow("意丙B") << QStringLiteral("意丙B") << quint32(0xFFBB57) << QStringLiteral("#57BBFF");
    QTest::newRow("blank is no match") << QStringLiteral("英超 ") << quint32(0x996633) << QStringLiteral("#336699");
}

void TestLeagueColors::lookup()
{
    QFETCH(QString, league);
    QFETCH(quint32, bgr);
    QFETCH(QString, name);
    QCOMPARE(leagueColor(league), bgr);
    QCOMPARE(kivo::leagueColorName(league), name);
}

void TestLeagueColors::table()
{
    const QStringList lines = kivo::leagueColorLines();
    QCOMPARE(lines.size(), 96);
    QCOMPARE(lines.first(), QStringLiteral("A3冠军=CC6600"));
    QCOMPARE(lines[3], QStringLiteral("中甲=990000"));
    QCOMPARE(lines[4], QStringLiteral("中联杯=C94F1B"));
    QCOMPARE(lines.last(), QStringLiteral("韩K=339933"));
    QSet<QString> names;
    for (const QString& line : lines) {
        const QString name = line.section(u'=', 0, 0);
        const QString colour = line.section(u'=', 1);
        names.insert(name);
        // A shorter or longer colour text would still be a legal string, so the length is checked
        // apart from the lookup.
        QCOMPARE(colour.size(), 6);
        // every row is reachable and none converts to black by accident
        QCOMPARE(kivo::leagueColorText(name), colour);
        // Zero is what the conversion returns for unreadable text, so a mistyped colour in the
        // table would show up here.
        QVERIFY(leagueColor(name) != 0);
    }
    QCOMPARE(names.size(), 96);
}

void TestLeagueColors::conversion_data()
{
    QTest::addColumn<QString>("rgb");
    QTest::addColumn<quint32>("bgr");
    // A2, BC, 25 are red, green, blue; red lands in the low byte, giving 0x25BCA2.
    QTest::newRow("upper") << QStringLiteral("A2BC25") << quint32(0x25BCA2);
    QTest::newRow("lower") << QStringLiteral("a2bc25") << quint32(0x25BCA2);
    QTest::newRow("not hexadecimal") << QStringLiteral("33669G") << quint32(0);
    QTest::newRow("empty") << QString() << quint32(0);
}

void TestLeagueColors::conversion()
{
    QFETCH(QString, rgb);
    QFETCH(quint32, bgr);
    QCOMPARE(kivo::rgbTextToBgr(rgb), bgr);
}

QTEST_APPLESS_MAIN(TestLeagueColors)
#include "tst_leaguecolors.moc"
