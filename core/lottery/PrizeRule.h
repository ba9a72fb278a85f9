#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
// GCC reports cpp_int's inline limb storage as maybe-uninitialized once inlined (a known false positive of
// the library); the pragma is tied to the header's lines, so it silences nothing of ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/multiprecision/cpp_int.hpp>
#pragma GCC diagnostic pop
#include <optional>

// The payout rule shared by the bet slip, kivoctl and the service's settlement:
//     a winning bet pays 2 yuan x the product of its matches' SP values x the return rate x the multiple,
//     and the total of a slip is rounded down to the fen once.
// Everything is exact: SP values and the rate are decimals held as integers over a power of ten, so no binary
// fraction ever touches money.
namespace kivo {

using BigInt = boost::multiprecision::cpp_int;

// A non-negative decimal held exactly as units / 10^scale.
struct ExactDecimal
{
    BigInt units = 0;
    int scale = 0;

    // Plain decimal text: digits with an optional point and fraction ("1.85", "12", "0.650", ".5"), blanks
    // around allowed. Signs, exponents, grouping and anything else give nothing.
    static std::optional<ExactDecimal> parse(QStringView text);
    static ExactDecimal fromInteger(const BigInt& value) { return {value, 0}; }

    ExactDecimal operator+(const ExactDecimal& other) const;
    ExactDecimal operator*(const ExactDecimal& other) const;
    bool operator==(const ExactDecimal& other) const;
    bool operator<(const ExactDecimal& other) const;
    bool isZero() const { return units == 0; }
    // The same value at the given larger scale.
    ExactDecimal rescaled(int newScale) const;
    // Shortest exact decimal text ("1.85", "12").
    QString toString() const;
};

// The stake of one bet in fen.
inline constexpr int BetStakeFen = 200;
// The return rate when the client configuration's `ReturnRate` is absent.
inline constexpr char16_t DefaultReturnRateText[] = u"0.65";

// The return rate named by a `ReturnRate` value: DefaultReturnRateText for an empty value, nothing for a value
// that is not a plain decimal.
std::optional<ExactDecimal> returnRateFromConfig(const QString& value);

// The SP value of a schedule (kept as float) as the exact decimal of its three-decimal text, the text the
// schedule is written with ("%5.3f").
ExactDecimal spDecimal(float sp);

// Fen paid for bets whose SP products add up to spProductSum: floor(200 x sum x rate x multiple).
// A negative multiple counts as 0.
BigInt prizeFen(const ExactDecimal& spProductSum, const ExactDecimal& rate, qint64 multiple);

// The settlement's form: each winning bet is the SP texts of its matches. Throws KivoException naming the text
// when an SP or the rate is not a plain decimal.
BigInt winningBetsFen(const QList<QStringList>& winningBets, const QString& rate, qint64 multiple);

// "5,678.90": yuan grouped by thousands with two decimals, for people.
QString formatFen(const BigInt& fen);
// "5678.90": for machine-readable output.
QString fenToDecimalText(const BigInt& fen);
// The fen as a 64-bit integer; nothing when it does not fit.
std::optional<qint64> fenToInt64(const BigInt& fen);

} // namespace kivo
