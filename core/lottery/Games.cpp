/*
 * Defines the five single-match games, builds the global registry that owns them and works out
 * which pass modes a slip may choose. Each game's constructor composes a configuration line and
 * loads it, so a game is ready for use once created. The first request for the registry creates
 * and registers all five, and the typed getters then look a game up by ID and cast it. The
 * pass-mode classes differ only in their mode tables and share one filter, which depends on the
 * slip's line and banker counts.
 */
#include "Games.h"

#include <memory>

namespace {

// Every single-match game: pass-mode kind, 60 match rows, one export, at least one selection, no maximum.
QString singleMatchConfig(int id, const QString& name, const QString& titles, const QString& options)
{
    return Game::formatConfig(id, name, Game::ovBetPass, 60, 1, 1, -1, titles, options);
}

template<class T>
T* registeredGame(int id)
{
    // The lookup returns the base type, so the cast confirms the class behind the ID. A mismatch
    // raises the same error as an unknown ID. The registry keeps ownership, so callers must not
    // delete the result.
    auto* game = dynamic_cast<T*>(gameById(id));
    if (game == nullptr)
        throw KivoException(QStringLiteral("not support Lottoid"));
    return game;
}

bool isDigit(QChar c)
{
    // Accepts ASCII digits only, unlike QChar::isDigit, because modeMatchCount subtracts the
    // character 0 to get the value.
    return c >= u'0' && c <= u'9';
}

} // namespace

HandicapResultGame::HandicapResultGame()
{
    // Titles and codes pair up by position, and here a code is not its column index: 胜 in column 0
    // has code 3, 负 in column 2 has code 0. The virtual call made from this constructor does not
    // reach an override in a further derived class.
    loadConfig(singleMatchConfig(GameIdHandicapResult, QStringLiteral("单场胜平负"), QStringLiteral("胜,平,负"),
                                 QStringLiteral("3,1,0")));
}

TotalGoalsGame::TotalGoalsGame()
{
    // The last column is titled 7+ but its code is plain 7.
    loadConfig(singleMatchConfig(GameIdTotalGoals, QStringLiteral("总进球数"), QStringLiteral("0,1,2,3,4,5,6,7+"),
                                 QStringLiteral("0,1,2,3,4,5,6,7")));
}

GoalsOverUnderOddEvenGame::GoalsOverUnderOddEvenGame()
{
    loadConfig(singleMatchConfig(GameIdGoalsOverUnderOddEven, QStringLiteral("上下单双"),
                                 QStringLiteral("上+单,上+双,下+单,下+双"), QStringLiteral("0,1,2,3")));
}

CorrectScoreGame::CorrectScoreGame()
{
    // Both lists have 25 entries and must stay aligned. Codes continue with letters after 9, so
    // 平其他 in column 10 is A and 负其他 in column 15 is F.
    loadConfig(singleMatchConfig(
        GameIdCorrectScore, QStringLiteral("单场比分"),
        QStringLiteral("胜其他,1:0,2:0,2:1,3:0,3:1,3:2,4:0,4:1,4:2,平其他,0:0,1:1,2:2,3:3,负其他,0:1,0:2,1:2,0:3,1:3,2:"
                       "3,0:4,1:4,2:4"),
        QStringLiteral("0,1,2,3,4,5,6,7,8,9,A,B,C,D,E,F,G,H,I,J,K,L,M,N,O")));
}

HalfFullTimeGame::HalfFullTimeGame()
{
    // Codes run in rows of three by the first result: 平-负 is row 1, column 2, so 1 * 3 + 2 = 5.
    loadConfig(singleMatchConfig(GameIdHalfFullTime, QStringLiteral("半全场胜平负"),
                                 QStringLiteral("胜-胜,胜-平,胜-负,平-胜,平-平,平-负,负-胜,负-平,负-负"),
                                 QStringLiteral("0,1,2,3,4,5,6,7,8")));
}

HandicapResultGame* handicapResultGame()
{
    return registeredGame<HandicapResultGame>(GameIdHandicapResult);
}

TotalGoalsGame* totalGoalsGame()
{
    return registeredGame<TotalGoalsGame>(GameIdTotalGoals);
}

GoalsOverUnderOddEvenGame* goalsOverUnderOddEvenGame()
{
    return registeredGame<GoalsOverUnderOddEvenGame>(GameIdGoalsOverUnderOddEven);
}

CorrectScoreGame* correctScoreGame()
{
    return registeredGame<CorrectScoreGame>(GameIdCorrectScore);
}

HalfFullTimeGame* halfFullTimeGame()
{
    return registeredGame<HalfFullTimeGame>(GameIdHalfFullTime);
}

void registerGames(GameRegistry& list)
{
    // The array order becomes the registry order. The smart pointers free the games already made
    // if a later constructor throws.
    std::unique_ptr<Game> games[] = {
        std::make_unique<HandicapResultGame>(), std::make_unique<GoalsOverUnderOddEvenGame>(),
        std::make_unique<TotalGoalsGame>(),     std::make_unique<HalfFullTimeGame>(),
        std::make_unique<CorrectScoreGame>(),
    };
    for (auto& game : games)
        game.release()->addToRegistry(list);
}

// The program's registry is made here, by the games, so the generic registry knows none of them.
GameRegistry& gameRegistry()
{
    struct Registry
    {
        GameRegistry list;
        Registry() { registerGames(list); }
    };
    // A local static is initialised once, even with several threads calling, and the constructor
    // fills the list before a caller can see it. If that throws, the next call tries again.
    static Registry registry;
    return registry.list;
}

// These captions are separate from the names in the configuration: HandicapResultGame is named
// 单场胜平负 but captioned 让球胜平负. An unknown ID gives empty text rather than an error.
QString gameActionCaption(int lottoID)
{
    switch (lottoID) {
    case GameIdHandicapResult:
        return QStringLiteral("让球胜平负");
    case GameIdTotalGoals:
        return QStringLiteral("进球数");
    case GameIdGoalsOverUnderOddEven:
        return QStringLiteral("上下单双");
    case GameIdCorrectScore:
        return QStringLiteral("单场比分");
    case GameIdHalfFullTime:
        return QStringLiteral("半全场胜平负");
    default:
        return QString();
    }
}

int modeMatchCount(const QString& mode)
{
    if (mode == QStringLiteral("单关"))
        return 1;
    if (mode == QStringLiteral("二关"))
        return 2;
    if (mode == QStringLiteral("三关"))
        return 3;
    // Two digits are tried before one, otherwise 10串1 would count as 1 match. In 4串11 the second
    // character is not a digit, so the next test reads 4.
    if (mode.size() >= 2 && isDigit(mode[0]) && isDigit(mode[1]))
        return mode.left(2).toInt();
    if (!mode.isEmpty() && isDigit(mode[0]))
        return mode[0].unicode() - u'0';
    throw KivoConvertError(QStringLiteral("'%1' is not a valid pass mode").arg(mode));
}

// ---------------------------------------------------------------------------------------------------------

PassModeSet::PassModeSet()
    : m_modes {QStringLiteral("单关"),  QStringLiteral("2串3"),  QStringLiteral("3串4"),  QStringLiteral("3串7"),
               QStringLiteral("4串5"),  QStringLiteral("4串11"), QStringLiteral("4串15"), QStringLiteral("5串6"),
               QStringLiteral("5串16"), QStringLiteral("5串26"), QStringLiteral("5串31"), QStringLiteral("6串7"),
               QStringLiteral("6串22"), QStringLiteral("6串42"), QStringLiteral("6串57"), QStringLiteral("6串63"),
               QStringLiteral("2串1"),  QStringLiteral("3串1"),  QStringLiteral("4串1"),  QStringLiteral("5串1"),
               QStringLiteral("6串1"),  QStringLiteral("7串1"),  QStringLiteral("8串1"),  QStringLiteral("9串1"),
               QStringLiteral("10串1"), QStringLiteral("11串1"), QStringLiteral("12串1"), QStringLiteral("13串1"),
               QStringLiteral("14串1"), QStringLiteral("15串1")}
{ }

PassModeSet::~PassModeSet() = default;

void PassModeSet::getAvailableModes(QStringList& list) const
{
    // Cleared before the null test, so without an order list the caller gets an empty result and
    // not its old contents.
    list.clear();
    if (m_orders == nullptr)
        return;
    const int fixed = m_orders->fixedCount();
    const int total = m_orders->count();
    for (const QString& mode : m_modes) {
        const int m = modeMatchCount(mode);
        if (total < m)
            continue;
        // Without bankers, size is the only condition. With bankers, a mode must end in 串1 and
        // span more matches than there are bankers: four lines with two bankers leave 3串1 and 4串1.
        // 4串11 does not count as ending in 串1.
        if (fixed == 0 || (m > fixed && mode.endsWith(QStringLiteral("串1"))))
            list << mode;
    }
}

SixMatchPassModes::SixMatchPassModes()
{
    // Replaces the table set by the base constructor, keeping its order but dropping 7串1 to 15串1.
    m_modes = QStringList {QStringLiteral("单关"),  QStringLiteral("2串3"),  QStringLiteral("3串4"),
                           QStringLiteral("3串7"),  QStringLiteral("4串5"),  QStringLiteral("4串11"),
                           QStringLiteral("4串15"), QStringLiteral("5串6"),  QStringLiteral("5串16"),
                           QStringLiteral("5串26"), QStringLiteral("5串31"), QStringLiteral("6串7"),
                           QStringLiteral("6串22"), QStringLiteral("6串42"), QStringLiteral("6串57"),
                           QStringLiteral("6串63"), QStringLiteral("2串1"),  QStringLiteral("3串1"),
                           QStringLiteral("4串1"),  QStringLiteral("5串1"),  QStringLiteral("6串1")};
}

ThreeMatchPassModes::ThreeMatchPassModes()
{
    // The filter compares modes only with the slip, not with the game, so this shorter table is
    // what keeps 4串1 from being offered on a slip of five lines.
    m_modes = QStringList {QStringLiteral("单关"), QStringLiteral("2串3"), QStringLiteral("3串4"),
                           QStringLiteral("3串7"), QStringLiteral("2串1"), QStringLiteral("3串1")};
}
