/*
 * Column sets for the betting grids, the registration of their factory classes and the lookup from
 * a game's number to its class. Each build() here empties m_columns, adds its items in order and
 * calls GridFactory::build() last. The match grids share MatchGridFactory::build(), which sets a
 * game's option columns between fixed ones; their subclasses supply only the option names and
 * captions through two virtual methods. Registration happens during static initialisation, as a
 * side effect of setting g_registered.
 */
#include "BetSlipColumns.h"

#include "KivoException.h"

namespace {

// Statics of one file are initialised from top to bottom, so these strings exist before
// g_registered runs the registration; keep them above it.
const QString kText = QStringLiteral("TNxTextColumn");
const QString kNumber = QStringLiteral("TNxNumberColumn");
const QString kCheckBox = QStringLiteral("TNxCheckBoxColumn");
const QString kProgress = QStringLiteral("TNxProgressColumn");

// Numbering starts at 1 without padding: numberedNames(4) gives r1, r2, r3, r4. List index i
// therefore holds r(i+1), so in the total goals grid caption "0" belongs to r1 and "7+" to r8.
QStringList numberedNames(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << QStringLiteral("r%1").arg(i);
    return names;
}

// The betting factories are in the registry from the start of the program.
const bool g_registered = (registerBettingFactories(gridFactoryRegistry()), true);

} // namespace

// Keep this list equal to the one in unregisterBettingFactories(): a class added only here would
// stay behind after unregistering. MatchGridFactory is the shared base and is not entered itself.
void registerBettingFactories(GridFactoryRegistry& list)
{
    list.registerFactory(gridFactoryClass<HandicapResultGridFactory>());
    list.registerFactory(gridFactoryClass<TotalGoalsGridFactory>());
    list.registerFactory(gridFactoryClass<GoalsOverUnderOddEvenGridFactory>());
    list.registerFactory(gridFactoryClass<CorrectScoreGridFactory>());
    list.registerFactory(gridFactoryClass<HalfFullTimeGridFactory>());
    list.registerFactory(gridFactoryClass<BetLinesGridFactory>());
    list.registerFactory(gridFactoryClass<PassModeGridFactory>());
    list.registerFactory(gridFactoryClass<BetFiguresGridFactory>());
    list.registerFactory(gridFactoryClass<GroupBuyListGridFactory>());
}

void unregisterBettingFactories(GridFactoryRegistry& list)
{
    list.unregisterFactory(gridFactoryClass<HandicapResultGridFactory>());
    list.unregisterFactory(gridFactoryClass<TotalGoalsGridFactory>());
    list.unregisterFactory(gridFactoryClass<GoalsOverUnderOddEvenGridFactory>());
    list.unregisterFactory(gridFactoryClass<CorrectScoreGridFactory>());
    list.unregisterFactory(gridFactoryClass<HalfFullTimeGridFactory>());
    list.unregisterFactory(gridFactoryClass<BetLinesGridFactory>());
    list.unregisterFactory(gridFactoryClass<PassModeGridFactory>());
    list.unregisterFactory(gridFactoryClass<BetFiguresGridFactory>());
    list.unregisterFactory(gridFactoryClass<GroupBuyListGridFactory>());
}

// ---------------------------------------------------------------------------------------------------------

MatchGridFactory::MatchGridFactory(QObject* parent)
    : GridFactory(parent)
{ }

MatchGridFactory::~MatchGridFactory() = default;

// Without an override there are no options, and build() adds just the seven fixed columns.
QStringList MatchGridFactory::optionNames() const
{
    return {};
}

// Paired with optionNames() by index, so both overrides must keep the same order and length.
QStringList MatchGridFactory::optionCaptions() const
{
    return {};
}

void MatchGridFactory::build()
{
    // Emptied first, so building again does not add the same columns twice.
    m_columns->clear();
    addItem(QStringLiteral("ID"), QStringLiteral("场次"), kNumber, false, ColumnDataType::Integer);
    addItem(QStringLiteral("RobinName"), QStringLiteral("赛事"), kText, false, ColumnDataType::String);
    addItem(QStringLiteral("HostTeam"), QStringLiteral("主队"), kText, false, ColumnDataType::String);
    addItem(QStringLiteral("VisitTeam"), QStringLiteral("客队"), kText, false, ColumnDataType::String);
    addItem(QStringLiteral("StopTime"), QStringLiteral("截至时间"), kText, false, ColumnDataType::String);
    // The options follow five fixed columns and precede two more. The handicap grid thus adds 5 +
    // 3 + 2 = 10 columns, the correct score grid 5 + 25 + 2 = 32.
    const QStringList names = optionNames();
    const QStringList captions = optionCaptions();
    // The name list sets the number of columns. value() yields an empty caption when the caption
    // list is shorter, where at() would be out of range; surplus captions are ignored.
    for (qsizetype i = 0; i < names.size(); ++i)
        addItem(names.at(i), captions.value(i), kCheckBox, true, ColumnDataType::Boolean);
    addItem(QStringLiteral("Analyse"), QStringLiteral("分析"), kText, false, ColumnDataType::String);
    addItem(QStringLiteral("rq"), QStringLiteral("人气"), kText, false, ColumnDataType::String);
    GridFactory::build();
}

// Defines the constructor, destructor and both option methods of one game's factory. A braced list
// must be passed in parentheses: braces do not protect commas from the preprocessor, which would
// otherwise split the list into several macro arguments.
#define KIVO_MATCH_FACTORY_BODY(Class, names, captions)                                                                \
    Class::Class(QObject* parent)                                                                                      \
        : MatchGridFactory(parent)                                                                                     \
    { }                                                                                                                \
    Class::~Class() = default;                                                                                         \
    QStringList Class::optionNames() const                                                                             \
    {                                                                                                                  \
        return names;                                                                                                  \
    }                                                                                                                  \
    QStringList Class::optionCaptions() const                                                                          \
    {                                                                                                                  \
        return captions;                                                                                               \
    }

// The handicap options have names of their own; the other four games use r names, where position
// alone decides which caption a name gets. Correct score runs in three groups, each opening with
// its "其他" entry: wins r1 to r10, draws r11 to r15, losses r16 to r25, so 2:1 is r4 and 0:1 is
// r17. For half and full time, counting 胜, 平, 负 as 0, 1, 2, the number is 3 * first + second + 1:
// 平-负 is 3 + 2 + 1, r6. Inserting a caption shifts all later ones to other names.
KIVO_MATCH_FACTORY_BODY(HandicapResultGridFactory,
                        (QStringList {QStringLiteral("Win"), QStringLiteral("ping"), QStringLiteral("Lost")}),
                        (QStringList {QStringLiteral("胜"), QStringLiteral("平"), QStringLiteral("负")}))
KIVO_MATCH_FACTORY_BODY(TotalGoalsGridFactory, numberedNames(8),
                        (QStringList {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                      QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                                      QStringLiteral("6"), QStringLiteral("7+")}))
KIVO_MATCH_FACTORY_BODY(GoalsOverUnderOddEvenGridFactory, numberedNames(4),
                        (QStringList {QStringLiteral("上单"), QStringLiteral("上双"), QStringLiteral("下单"),
                                      QStringLiteral("下双")}))
KIVO_MATCH_FACTORY_BODY(
    CorrectScoreGridFactory, numberedNames(25),
    (QStringList {QStringLiteral("胜其他"), QStringLiteral("1:0"), QStringLiteral("2:0"),    QStringLiteral("2:1"),
                  QStringLiteral("3:0"),    QStringLiteral("3:1"), QStringLiteral("3:2"),    QStringLiteral("4:0"),
                  QStringLiteral("4:1"),    QStringLiteral("4:2"), QStringLiteral("平其他"), QStringLiteral("0:0"),
                  QStringLiteral("1:1"),    QStringLiteral("2:2"), QStringLiteral("3:3"),    QStringLiteral("负其他"),
                  QStringLiteral("0:1"),    QStringLiteral("0:2"), QStringLiteral("1:2"),    QStringLiteral("0:3"),
                  QStringLiteral("1:3"),    QStringLiteral("2:3"), QStringLiteral("0:4"),    QStringLiteral("1:4"),
                  QStringLiteral("2:4")}))
KIVO_MATCH_FACTORY_BODY(HalfFullTimeGridFactory, numberedNames(9),
                        (QStringList {QStringLiteral("胜-胜"), QStringLiteral("胜-平"), QStringLiteral("胜-负"),
                                      QStringLiteral("平-胜"), QStringLiteral("平-平"), QStringLiteral("平-负"),
                                      QStringLiteral("负-胜"), QStringLiteral("负-平"), QStringLiteral("负-负")}))

#undef KIVO_MATCH_FACTORY_BODY

#define KIVO_PLAIN_FACTORY_CTOR(Class)                                                                                 \
    Class::Class(QObject* parent)                                                                                      \
        : GridFactory(parent)                                                                                          \
    { }                                                                                                                \
    Class::~Class() = default;

KIVO_PLAIN_FACTORY_CTOR(BetLinesGridFactory)
KIVO_PLAIN_FACTORY_CTOR(PassModeGridFactory)
KIVO_PLAIN_FACTORY_CTOR(BetFiguresGridFactory)
KIVO_PLAIN_FACTORY_CTOR(GroupBuyListGridFactory)

#undef KIVO_PLAIN_FACTORY_CTOR

void BetLinesGridFactory::build()
{
    // The item names are those of the match grid, but their content differs: here "RobinName" is
    // captioned as the home team, "HostTeam" as the bet's content, and "VisitTeam" is a check box.
    // Go by the caption, not the name, when filling or reading this grid.
    m_columns->clear();
    addItem(QStringLiteral("ID"), QStringLiteral("场次"), kNumber, false, ColumnDataType::Integer);
    addItem(QStringLiteral("RobinName"), QStringLiteral("主队"), kText, false, ColumnDataType::String);
    addItem(QStringLiteral("HostTeam"), QStringLiteral("投注内容"), kText, false, ColumnDataType::String);
    addItem(QStringLiteral("VisitTeam"), QStringLiteral("设胆"), kCheckBox, true, ColumnDataType::Boolean);
    GridFactory::build();
}

void PassModeGridFactory::build()
{
    // The multiple is the one column here with true as its fourth argument and an integer type;
    // the amount is a text column. "Mulitple" returns in BetFiguresGridFactory under another
    // caption, 选项数, so the name alone does not tell what the column shows.
    m_columns->clear();
    addItem(QStringLiteral("PassType"), QStringLiteral("过关方式"), kText, false, ColumnDataType::String);
    addItem(QStringLiteral("Mulitple"), QStringLiteral("倍数"), kNumber, true, ColumnDataType::Integer);
    addItem(QStringLiteral("UseMoney"), QStringLiteral("金额"), kText, false, ColumnDataType::String);
    GridFactory::build();
}

void BetFiguresGridFactory::build()
{
    // Counts and amount alike are text columns here, so their values have to be supplied as
    // strings.
    m_columns->clear();
    addItem(QStringLiteral("PassType"), QStringLiteral("投注场数"), kText, false, ColumnDataType::String);
    addItem(QStringLiteral("PassType"), QStringLiteral("注数"), kText, false, ColumnDataType::String);
    addItem(QStringLiteral("Mulitple"), QStringLiteral("选项数"), kText, false, ColumnDataType::String);
    addItem(QStringLiteral("UseMoney"), QStringLiteral("投注金额"), kText, false, ColumnDataType::String);
    GridFactory::build();
}

void GroupBuyListGridFactory::build()
{
    // Unlike the other grids, the last argument is a plain number instead of a named
    // ColumnDataType value. The progress column is the only one in these grids made as kProgress.
    m_columns->clear();
    addItem(QStringLiteral("ID"), QStringLiteral("方案编号"), kText, false, 3);
    addItem(QStringLiteral("InitiateBuyer"), QStringLiteral("发起人"), kText, false, 256);
    addItem(QStringLiteral("explanation"), QStringLiteral("战绩"), kText, false, 256);
    addItem(QStringLiteral("together_multiple"), QStringLiteral("倍数"), kText, false, 4);
    addItem(QStringLiteral("Pass"), QStringLiteral("类型"), kText, false, 11);
    addItem(QStringLiteral("Money"), QStringLiteral("方案金额"), kText, false, 11);
    addItem(QStringLiteral("ShareMoney"), QStringLiteral("每份"), kText, false, 11);
    addItem(QStringLiteral("LeftShares"), QStringLiteral("剩余份数"), kText, false, 11);
    addItem(QStringLiteral("Shares"), QStringLiteral("总份数"), kText, false, 11);
    addItem(QStringLiteral("Progress"), QStringLiteral("进度"), kProgress, false, 3);
    GridFactory::build();
}

// Gives the factory's class, not a factory object. The five numbers map one to one to the match
// grids: 47, for example, leads to the correct score grid with its options r1 to r25.
GridFactoryClass matchFactoryOfGame(int lottoID)
{
    switch (lottoID) {
    case 44:
        return gridFactoryClass<HandicapResultGridFactory>();
    case 45:
        return gridFactoryClass<TotalGoalsGridFactory>();
    case 46:
        return gridFactoryClass<GoalsOverUnderOddEvenGridFactory>();
    case 47:
        return gridFactoryClass<CorrectScoreGridFactory>();
    case 48:
        return gridFactoryClass<HalfFullTimeGridFactory>();
    // An unknown number raises instead of falling back to some other game's columns. A new game
    // therefore needs a case here as well as its class in both registration lists.
    default:
        throw KivoException(QStringLiteral("not support Lottoid"), QStringLiteral("Exception"));
    }
}
