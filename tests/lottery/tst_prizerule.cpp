/*
 * Checks the exact prize arithmetic: decimal texts are parsed, SP values are multiplied within a
 * bet and summed over bets, and the total comes back as a big integer in fen. The expected numbers
 * pin where the fraction is dropped, which texts are refused, and how fen amounts turn into
 * display text, machine text and 64-bit integers. The last two tests cover the inputs to that sum,
 * the configured return rate and the SP floats of a schedule. The tests share no state, so their
 * order does not matter.
 */
#include "KivoException.h"
#include "PrizeRule.h"

#include <QTest>

using kivo::BigInt;
using kivo::ExactDecimal;

class TestPrizeRule : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus _data: the _data slot fills the
    // table, then the test runs once per row. Renaming one of a pair breaks the link.
    void parse_data();
    void parse();
    void winningBets_data();
    void winningBets();
    void exactBeyond64Bits();
    void rejectsBadText();
    void format_data();
    void format();
    void returnRate();
    void spFromSchedule();
};

// The expected value is the normalised text: trailing zeros go and a bare point gains a leading
// zero. Rows with ok set to false leave the value empty, because it is not compared for them.
void TestPrizeRule::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << QStringLiteral("1.85") << true << QStringLiteral("1.85");
    QTest::newRow("integer") << QStringLiteral("12") << true << QStringLiteral("12");
    QTest::newRow("trailing zeros") << QStringLiteral("0.650") << true << QStringLiteral("0.65");
    QTest::newRow("leading point") << QStringLiteral(".5") << true << QStringLiteral("0.5");
    QTest::newRow("blanks") << QStringLiteral(" 2.350 ") << true << QStringLiteral("2.35");
    QTest::newRow("empty") << QString() << false << QString();
    QTest::newRow("point only") << QStringLiteral(".") << false << QString();
    // A sign, an exponent and a grouping comma are refused rather than read in part, so 1,000 can
    // become neither 1 nor 1000.
    QTest::newRow("negative") << QStringLiteral("-1.5") << false << QString();
    QTest::newRow("exponent") << QStringLiteral("1e3") << false << QString();
    QTest::newRow("two points") << QStringLiteral("1.2.3") << false << QString();
    QTest::newRow("grouping") << QStringLiteral("1,000") << false << QString();
}

void TestPrizeRule::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, value);
    const auto d = ExactDecimal::parse(text);
    QCOMPARE(d.has_value(), ok);
    // A mismatch above has already ended this run, so d holds a value whenever ok is true.
    if (ok)
        QCOMPARE(d->toString(), value);
}

// The outer list holds the bets and the inner list the SP texts of one bet. Texts within a bet are
// multiplied, and the bets are added.
void TestPrizeRule::winningBets_data()
{
    QTest::addColumn<QList<QStringList>>("bets");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<qint64>("multiple");
    QTest::addColumn<QString>("fen");
    // 200 x 1.85 x 0.65 = 240.5 fen: the half fen is dropped.
    QTest::newRow("one single") << QList<QStringList> {{QStringLiteral("1.85")}} << QStringLiteral("0.65") << qint64(1)
                                << QStringLiteral("240");
    // 200 x 1.85 x 0.65 x 2 = 481: the floor comes once per total, not per bet (2 x 240 would be 480).
    QTest::newRow("floor once per total") << QList<QStringList> {{QStringLiteral("1.85")}, {QStringLiteral("1.85")}}
                                          << QStringLiteral("0.65") << qint64(1) << QStringLiteral("481");
    // The multiple goes in before the fraction is dropped: 240.5 x 2 = 481, while dropping it
    // first would give 240 x 2 = 480.
    QTest::newRow("multiple before floor") << QList<QStringList> {{QStringLiteral("1.85")}} << QStringLiteral("0.65")
                                           << qint64(2) << QStringLiteral("481");
    // 200 x (2.35 x 3.1 + 1.5 x 4.25) x 0.65 x 3 = 200 x 13.66 x 1.95 = 5327.4
    QTest::newRow("two bets of two") << QList<QStringList> {{QStringLiteral("2.350"), QStringLiteral("3.1")},
                                                            {QStringLiteral("1.5"), QStringLiteral("4.25")}}
                                     << QStringLiteral("0.65") << qint64(3) << QStringLiteral("5327");
    // An empty sum is zero whatever the multiple, and it is a normal result, not an error.
    QTest::newRow("no bets") << QList<QStringList> {} << QStringLiteral("0.65") << qint64(5) << QStringLiteral("0");
    // The same bet at multiple 1 would pay 200 x 9.9 x 0.65 = 1287 fen, so the zero comes from the
    // multiple alone.
    QTest::newRow("zero multiple") << QList<QStringList> {{QStringLiteral("9.9")}} << QStringLiteral("0.65")
                                   << qint64(0) << QStringLiteral("0");
}

void TestPrizeRule::winningBets()
{
    QFETCH(QList<QStringList>, bets);
    QFETCH(QString, rate);
    QFETCH(qint64, multiple);
    QFETCH(QString, fen);
    const BigInt got = kivo::winningBetsFen(bets, rate, multiple);
    // Comparing texts lets a failure print both numbers in full, whatever their size.
    QCOMPARE(QString::fromStdString(got.str()), fen);
}

// The expected number is built from integers only, as one numerator and one denominator, so it
// shares no decimal code with the function under test.
void TestPrizeRule::exactBeyond64Bits()
{
    // 15 matches at 999.999 under multiple 99: 200 x 99 x 999999^15 / 1000^15, far beyond 64 bits.
    QStringList bet;
    BigInt n = 200 * 99;
    for (int i = 0; i < 15; ++i) {
        bet << QStringLiteral("999.999");
        n *= 999999;
    }
    // Each 999.999 is 999999 / 1000, so fifteen factors need 1000^15 = 10^45, which is why the
    // loop runs 45 times. The integer division n / d then drops the remainder, just as the prize
    // does.
    BigInt d = 1;
    for (int i = 0; i < 45; ++i)
        d *= 10;
    const BigInt got = kivo::winningBetsFen({bet}, QStringLiteral("1"), 99);
    QCOMPARE(QString::fromStdString(got.str()), QString::fromStdString(BigInt(n / d).str()));
    // The total is near 2 x 10^49, while a qint64 ends near 9.2 x 10^18. The conversion must
    // report this with an empty result instead of a wrapped number.
    QVERIFY(!kivo::fenToInt64(got).has_value());
}

// Each call has one bad argument and one good one, so the message shows which check refused it.
// The message must quote the bad text. QFAIL is reached only when no exception was thrown.
void TestPrizeRule::rejectsBadText()
{
    try {
        kivo::winningBetsFen({{QStringLiteral("1.8x")}}, QStringLiteral("0.65"), 1);
        QFAIL("a bad SP text was accepted");
    } catch (const KivoException& e) {
        QCOMPARE(e.message(), QStringLiteral("Invalid SP value: 1.8x"));
    }
    try {
        kivo::winningBetsFen({{QStringLiteral("1.8")}}, QStringLiteral("65%"), 1);
        QFAIL("a bad rate was accepted");
    } catch (const KivoException& e) {
        QCOMPARE(e.message(), QStringLiteral("Invalid return rate: 65%"));
    }
}

// One yuan is 100 fen, so both texts end in two digits after the point. They differ only in the
// grouping commas, which the people column has and the machine column must not have.
void TestPrizeRule::format_data()
{
    QTest::addColumn<qint64>("fen");
    QTest::addColumn<QString>("people");
    QTest::addColumn<QString>("machine");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("0.00") << QStringLiteral("0.00");
    QTest::newRow("fen only") << qint64(7) << QStringLiteral("0.07") << QStringLiteral("0.07");
    QTest::newRow("below thousand") << qint64(1234) << QStringLiteral("12.34") << QStringLiteral("12.34");
    QTest::newRow("thousands") << qint64(567890) << QStringLiteral("5,678.90") << QStringLiteral("5678.90");
    // The smallest amount that needs a comma: 100000 fen is 1000 yuan.
    QTest::newRow("exact thousand") << qint64(100000) << QStringLiteral("1,000.00") << QStringLiteral("1000.00");
    QTest::newRow("millions") << qint64(123456789012) << QStringLiteral("1,234,567,890.12")
                              << QStringLiteral("1234567890.12");
}

void TestPrizeRule::format()
{
    QFETCH(qint64, fen);
    QFETCH(QString, people);
    QFETCH(QString, machine);
    QCOMPARE(kivo::formatFen(BigInt(fen)), people);
    QCOMPARE(kivo::fenToDecimalText(BigInt(fen)), machine);
    // Comparing against a filled optional makes an empty result fail the test instead of being
    // dereferenced.
    QCOMPARE(kivo::fenToInt64(BigInt(fen)), std::optional<qint64>(fen));
}

// Without a configured text the rate is 0.65, and a readable text replaces it. An unreadable text
// gives no value, so a typing error does not silently turn into the default.
void TestPrizeRule::returnRate()
{
    QCOMPARE(kivo::returnRateFromConfig(QString())->toString(), QStringLiteral("0.65"));
    QCOMPARE(kivo::returnRateFromConfig(QStringLiteral("0.69"))->toString(), QStringLiteral("0.69"));
    QVERIFY(!kivo::returnRateFromConfig(QStringLiteral("abc")).has_value());
}

void TestPrizeRule::spFromSchedule()
{
    // The schedule keeps SP values as floats written with three decimals; 2.35f is 2.3499999...
    QCOMPARE(kivo::spDecimal(2.35f).toString(), QStringLiteral("2.35"));
    QCOMPARE(kivo::spDecimal(12.5f).toString(), QStringLiteral("12.5"));
    QCOMPARE(kivo::spDecimal(1.0f).toString(), QStringLiteral("1"));
    QVERIFY(kivo::spDecimal(0.0f).isZero());
    // Exact halves round to even, as the schedule's "%.3f" text does.
    QCOMPARE(kivo::spDecimal(1.0625f).toString(), QStringLiteral("1.062"));
    // 1.1875 is exactly halfway between 1.187 and 1.188 and goes up to the even 8, while 1.0625
    // goes down to the even 2. Testing both tells this rule apart from plain half-up rounding.
    QCOMPARE(kivo::spDecimal(1.1875f).toString(), QStringLiteral("1.188"));
    // Compares the conversion with the printed text over several magnitudes. The float nearest
    // 12345.678 is about 12345.67773, so only rounding to three decimals brings the written value
    // back.
    for (const float sp : {0.001f, 1.85f, 2.35f, 3.333f, 12.5f, 999.999f, 12345.678f}) {
        const kivo::ExactDecimal d = kivo::spDecimal(sp);
        QCOMPARE(d, *kivo::ExactDecimal::parse(QString::asprintf("%.3f", static_cast<double>(sp))));
    }
}

// Generates a main function without an application object. The moc include below is needed because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_APPLESS_MAIN(TestPrizeRule)
#include "tst_prizerule.moc"
