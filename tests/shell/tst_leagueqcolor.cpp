/*
 * Checks that leagueQColor puts red, green and blue in the right places and uses the same default
 * as the text lookup.
 */
#include "LeagueQColor.h"

#include <QTest>

class TestLeagueQColor : public QObject
{
    Q_OBJECT

private slots:
    void colours();
};

void TestLeagueQColor::colours()
{
    QCOMPARE(leagueQColor(QStringLiteral("英超")), QColor(0x00, 0x00, 0x99));
    QCOMPARE(leagueQColor(QStringLiteral("西甲")), QColor(0xE8, 0x8B, 0x00));
    QCOMPARE(leagueQColor(QStringLiteral("无此联赛")), QColor(0x33, 0x66, 0x99));
    // QColor::name writes lower-case hex digits, hence toUpper.
    QCOMPARE(leagueQColor(QStringLiteral("西甲")).name(QColor::HexRgb).toUpper(),
             kivo::leagueColorName(QStringLiteral("西甲")));
}

QTEST_APPLESS_MAIN(TestLeagueQColor)
#include "tst_leagueqcolor.moc"
