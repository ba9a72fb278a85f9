#include "BetScheme.h"
#include "Command.h"
#include "JsonText.h"
#include "KivoException.h"
#include "PrizeRange.h"
#include "Prompter.h"
#include "ovLottos.h"
#include "ovMatchList.h"
#include "ovTicketList.h"

#include <QFile>
#include <QRegularExpression>
#include <map>

namespace {

struct ContentLine
{
    bool banker = false;
    QList<int> columns;
};

// Bet lines in the bet-content line form ("1:[胜,平]/@5:[负]"), keyed by match number.
std::map<int, ContentLine> parseContent(const QString& content, const TovBaseLotto& lotto)
{
    static const QRegularExpression lineForm(QStringLiteral("^(@?)(\\d+):\\[(.*)\\]$"));
    std::map<int, ContentLine> lines;
    for (const QString& text : kivo::splitDelimitedText(content, u'/')) {
        const QRegularExpressionMatch m = lineForm.match(text);
        if (!m.hasMatch())
            throw KivoException(
                QStringLiteral("bad bet line '%1' (expected ID:[title,...], @ for a banker)").arg(text));
        bool ok = false;
        const int id = m.captured(2).toInt(&ok);
        if (!ok || id < 1 || id > lotto.SelectCount())
            throw KivoException(
                QStringLiteral("match number %1 outside 1..%2").arg(m.captured(2)).arg(lotto.SelectCount()));
        if (lines.count(id) != 0)
            throw KivoException(QStringLiteral("match %1 appears twice").arg(id));
        ContentLine line;
        line.banker = !m.captured(1).isEmpty();
        for (const QString& title : m.captured(3).split(u',', Qt::SkipEmptyParts)) {
            const qsizetype col = lotto.TitleList().indexOf(title);
            if (col < 0)
                throw KivoException(QStringLiteral("unknown option title '%1' for game %2 (titles: %3)")
                                        .arg(title)
                                        .arg(lotto.LottoID())
                                        .arg(lotto.TitleStr()));
            line.columns << static_cast<int>(col);
        }
        if (line.columns.isEmpty())
            throw KivoException(QStringLiteral("match %1 has no option").arg(id));
        lines.emplace(id, line);
    }
    return lines;
}

// "prize_min" and "prize_max" of the slip under the schedule's SP values; null without bets.
QStringList prizeFields(const kivoctl::Args& parsed, const TovOrderList& orders, const TovBetScheme& scheme)
{
    QFile file(parsed.option(QStringLiteral("schedule")));
    if (!file.open(QIODevice::ReadOnly))
        throw KivoException(QStringLiteral("cannot open %1: %2").arg(file.fileName(), file.errorString()));
    TovMatchList schedule;
    LoadMatchList(file.readAll(), &schedule, kivo::classRef<TovMatchItem>());
    const QString rateText = parsed.option(QStringLiteral("return-rate"));
    const auto rate = kivo::returnRateFromConfig(rateText);
    if (!rate)
        throw KivoException(
            QStringLiteral("the return rate must be a plain decimal such as 0.65, not '%1'").arg(rateText));
    const auto lines = kivo::prizeLines(orders, schedule, scheme.lotto());
    if (!lines)
        throw KivoException(QStringLiteral("the schedule lacks a match or an SP value of a chosen option"));
    const kivo::PrizeRange range
        = kivo::prizeRange(*lines, scheme.memo().split(u',', Qt::SkipEmptyParts), *rate, scheme.multiple());
    const auto figure = [&range](const kivo::BigInt& fen) {
        return range.hasBets ? kivo::jsonQuote(kivo::fenToDecimalText(fen)) : QStringLiteral("null");
    };
    return {QStringLiteral("\"prize_min\": ") + figure(range.minFen),
            QStringLiteral("\"prize_max\": ") + figure(range.maxFen)};
}

int runBets(const QStringList& args, kivoctl::Io& io)
{
    const kivoctl::Args parsed(args,
                               {QStringLiteral("game"), QStringLiteral("multiple"), QStringLiteral("schedule"),
                                QStringLiteral("return-rate")});
    if (parsed.has(QStringLiteral("return-rate")) && !parsed.has(QStringLiteral("schedule")))
        throw kivoctl::UsageError {QStringLiteral("--return-rate needs --schedule")};
    if (!parsed.has(QStringLiteral("game")))
        throw kivoctl::UsageError {QStringLiteral("--game is required")};
    if (parsed.positional().isEmpty())
        throw kivoctl::UsageError {QStringLiteral("CONTENT is required")};

    bool ok = false;
    const int game = parsed.option(QStringLiteral("game")).toInt(&ok);
    if (!ok)
        throw KivoException(QStringLiteral("not support Lottoid"));
    const int multiple = parsed.option(QStringLiteral("multiple"), QStringLiteral("1")).toInt(&ok);
    if (!ok || multiple < 1)
        throw KivoException(QStringLiteral("the multiple must be a whole number from 1"));

    // The bet slip's road: selection matrix, rebuilt lines, banker flags, offered modes.
    auto logic = CreateDrawTicketLogic(game);
    logic->Init();
    const TovBaseLotto& lotto = *logic->Lotto();
    const auto lines = parseContent(parsed.positional().first(), lotto);
    for (const auto& [id, line] : lines) {
        for (int col : line.columns)
            logic->SetSelection(id - 1, col, 1);
    }
    TovOrderList orders;
    logic->BuildOrders(orders);
    for (int i = 0; i < orders.Count(); ++i)
        orders.Items(i)->setFixed(lines.at(orders.Items(i)->ID()).banker);
    QStringList offered;
    logic->BetPass()->GetAvailableModes(offered);

    const QStringList modes = parsed.positional().mid(1);
    for (const QString& mode : modes) {
        if (!offered.contains(mode))
            throw KivoException(QStringLiteral("pass mode '%1' is not offered for this slip (offered: %2)")
                                    .arg(mode, offered.join(QStringLiteral(", "))));
    }

    ScriptedPrompter prompter;
    TovBetScheme scheme(lotto, prompter);
    scheme.setOrders(&orders);
    scheme.setCheckedModes(modes);
    scheme.setMultiple(multiple);
    scheme.RecalcBetSlip();

    prompter.clear();
    const bool passes = scheme.CheckBetSlip();
    const QString check = passes ? QStringLiteral("ok") : prompter.lastText();

    QStringList fields {
        QStringLiteral("\"lines\": %1").arg(orders.Count()),
        QStringLiteral("\"bankers\": %1").arg(orders.FixedCount()),
        QStringLiteral("\"options\": ") + kivo::toString(scheme.optionTotal()),
        QStringLiteral("\"offered\": ") + kivo::jsonStringArray(offered),
        QStringLiteral("\"modes\": ") + kivo::jsonStringArray(scheme.memo().split(u',', Qt::SkipEmptyParts)),
        QStringLiteral("\"chips\": ") + kivo::toString(scheme.chips()),
        QStringLiteral("\"money\": ") + kivo::toString(scheme.orderMoney()),
        QStringLiteral("\"tickets\": ") + kivo::toString(scheme.ticketCount()),
        QStringLiteral("\"pre_end_minutes\": %1").arg(scheme.preEndMinutes()),
        QStringLiteral("\"bet_text\": ") + kivo::jsonQuote(scheme.BuildBetText()),
        QStringLiteral("\"check\": ") + kivo::jsonQuote(check),
    };
    if (parsed.has(QStringLiteral("schedule")))
        fields += prizeFields(parsed, orders, scheme);
    io.out << "{\n  " << fields.join(QStringLiteral(",\n  ")) << "\n}\n";
    return 0;
}

} // namespace

KIVOCTL_COMMAND(
    {QStringLiteral("bets"),
     QStringLiteral("bets --game ID [--multiple N] CONTENT [MODE...]\n"
                    "    count a bet slip and print its bet as JSON; CONTENT is bet lines joined by \"/\",\n"
                    "    e.g. 1:[胜,平]/@5:[负]/7:[平] (\"@\" marks a banker), MODE... the checked pass modes in\n"
                    "    display order (each must be offered). pre_end_minutes is the bet's own rule: 15 when\n"
                    "    the amount per ticket is below 32 yuan, else 0, and 0 with no bets (no schedule needed)\n"
                    "bets ... --schedule FILE [--return-rate R]\n"
                    "    also \"prize_min\"/\"prize_max\": the theoretical prize range in yuan (two decimals, null\n"
                    "    without bets) under the SP values of the schedule stream FILE and return rate R (0.65)"),
     runBets});
