#include "BetSlipColumns.h"

#include "KivoException.h"

namespace {

const QString kText = QStringLiteral("TNxTextColumn");
const QString kNumber = QStringLiteral("TNxNumberColumn");
const QString kCheckBox = QStringLiteral("TNxCheckBoxColumn");
const QString kProgress = QStringLiteral("TNxProgressColumn");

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

void registerBettingFactories(GridFactoryRegistry& list)
{
    list.registerFactory(gridFactoryClass<TovGmLotto44Factory>());
    list.registerFactory(gridFactoryClass<TovGmLotto45Factory>());
    list.registerFactory(gridFactoryClass<TovGmLotto46Factory>());
    list.registerFactory(gridFactoryClass<TovGmLotto47Factory>());
    list.registerFactory(gridFactoryClass<TovGmLotto48Factory>());
    list.registerFactory(gridFactoryClass<TovGmLottoOrderFactory>());
    list.registerFactory(gridFactoryClass<TovGmLottoPassFactory>());
    list.registerFactory(gridFactoryClass<TovGmLottoChipInfoFactory>());
    list.registerFactory(gridFactoryClass<TovJoinTogetherFactory>());
}

void unregisterBettingFactories(GridFactoryRegistry& list)
{
    list.unregisterFactory(gridFactoryClass<TovGmLotto44Factory>());
    list.unregisterFactory(gridFactoryClass<TovGmLotto45Factory>());
    list.unregisterFactory(gridFactoryClass<TovGmLotto46Factory>());
    list.unregisterFactory(gridFactoryClass<TovGmLotto47Factory>());
    list.unregisterFactory(gridFactoryClass<TovGmLotto48Factory>());
    list.unregisterFactory(gridFactoryClass<TovGmLottoOrderFactory>());
    list.unregisterFactory(gridFactoryClass<TovGmLottoPassFactory>());
    list.unregisterFactory(gridFactoryClass<TovGmLottoChipInfoFactory>());
    list.unregisterFactory(gridFactoryClass<TovJoinTogetherFactory>());
}

// ---------------------------------------------------------------------------------------------------------

MatchGridFactory::MatchGridFactory(QObject* parent)
    : GridFactory(parent)
{ }

MatchGridFactory::~MatchGridFactory() = default;

QStringList MatchGridFactory::optionNames() const
{
    return {};
}

QStringList MatchGridFactory::optionCaptions() const
{
    return {};
}

void MatchGridFactory::build()
{
    m_columns->clear();
    addItem(QStringLiteral("ID"), QStringLiteral("场次"), kNumber, false, ColumnDataType::Integer);
    addItem(QStringLiteral("RobinName"), QStringLiteral("赛事"), kText, false, ColumnDataType::String);
    addItem(QStringLiteral("HostTeam"), QStringLiteral("主队"), kText, false, ColumnDataType::String);
    addItem(QStringLiteral("VisitTeam"), QStringLiteral("客队"), kText, false, ColumnDataType::String);
    addItem(QStringLiteral("StopTime"), QStringLiteral("截至时间"), kText, false, ColumnDataType::String);
    const QStringList names = optionNames();
    const QStringList captions = optionCaptions();
    for (qsizetype i = 0; i < names.size(); ++i)
        addItem(names.at(i), captions.value(i), kCheckBox, true, ColumnDataType::Boolean);
    addItem(QStringLiteral("Analyse"), QStringLiteral("分析"), kText, false, ColumnDataType::String);
    addItem(QStringLiteral("rq"), QStringLiteral("人气"), kText, false, ColumnDataType::String);
    GridFactory::build();
}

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

KIVO_MATCH_FACTORY_BODY(TovGmLotto44Factory,
                        (QStringList {QStringLiteral("Win"), QStringLiteral("ping"), QStringLiteral("Lost")}),
                        (QStringList {QStringLiteral("胜"), QStringLiteral("平"), QStringLiteral("负")}))
KIVO_MATCH_FACTORY_BODY(TovGmLotto45Factory, numberedNames(8),
                        (QStringList {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                      QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                                      QStringLiteral("6"), QStringLiteral("7+")}))
KIVO_MATCH_FACTORY_BODY(TovGmLotto46Factory, numberedNames(4),
                        (QStringList {QStringLiteral("上单"), QStringLiteral("上双"), QStringLiteral("下单"),
                                      QStringLiteral("下双")}))
KIVO_MATCH_FACTORY_BODY(
    TovGmLotto47Factory, numberedNames(25),
    (QStringList {QStringLiteral("胜其他"), QStringLiteral("1:0"), QStringLiteral("2:0"),    QStringLiteral("2:1"),
                  QStringLiteral("3:0"),    QStringLiteral("3:1"), QStringLiteral("3:2"),    QStringLiteral("4:0"),
                  QStringLiteral("4:1"),    QStringLiteral("4:2"), QStringLiteral("平其他"), QStringLiteral("0:0"),
                  QStringLiteral("1:1"),    QStringLiteral("2:2"), QStringLiteral("3:3"),    QStringLiteral("负其他"),
                  QStringLiteral("0:1"),    QStringLiteral("0:2"), QStringLiteral("1:2"),    QStringLiteral("0:3"),
                  QStringLiteral("1:3"),    QStringLiteral("2:3"), QStringLiteral("0:4"),    QStringLiteral("1:4"),
                  QStringLiteral("2:4")}))
KIVO_MATCH_FACTORY_BODY(TovGmLotto48Factory, numberedNames(9),
                        (QStringList {QStringLiteral("胜-胜"), QStringLiteral("胜-平"), QStringLiteral("胜-负"),
                                      QStringLiteral("平-胜"), QStringLiteral("平-平"), QStringLiteral("平-负"),
                                      QStringLiteral("负-胜"), QStringLiteral("负-平"), QStringLiteral("负-负")}))

#undef KIVO_MATCH_FACTORY_BODY

#define KIVO_PLAIN_FACTORY_CTOR(Class)                                                                                 \
    Class::Class(QObject* parent)                                                                                      \
        : GridFactory(parent)                                                                                          \
    { }                                                                                                                \
    Class::~Class() = default;

KIVO_PLAIN_FACTORY_CTOR(TovGmLottoOrderFactory)
KIVO_PLAIN_FACTORY_CTOR(TovGmLottoPassFactory)
KIVO_PLAIN_FACTORY_CTOR(TovGmLottoChipInfoFactory)
KIVO_PLAIN_FACTORY_CTOR(TovJoinTogetherFactory)

#undef KIVO_PLAIN_FACTORY_CTOR

void TovGmLottoOrderFactory::build()
{
    m_columns->clear();
    addItem(QStringLiteral("ID"), QStringLiteral("场次"), kNumber, false, ColumnDataType::Integer);
    addItem(QStringLiteral("RobinName"), QStringLiteral("主队"), kText, false, ColumnDataType::String);
    addItem(QStringLiteral("HostTeam"), QStringLiteral("投注内容"), kText, false, ColumnDataType::String);
    addItem(QStringLiteral("VisitTeam"), QStringLiteral("设胆"), kCheckBox, true, ColumnDataType::Boolean);
    GridFactory::build();
}

void TovGmLottoPassFactory::build()
{
    m_columns->clear();
    addItem(QStringLiteral("PassType"), QStringLiteral("过关方式"), kText, false, ColumnDataType::String);
    addItem(QStringLiteral("Mulitple"), QStringLiteral("倍数"), kNumber, true, ColumnDataType::Integer);
    addItem(QStringLiteral("UseMoney"), QStringLiteral("金额"), kText, false, ColumnDataType::String);
    GridFactory::build();
}

void TovGmLottoChipInfoFactory::build()
{
    m_columns->clear();
    addItem(QStringLiteral("PassType"), QStringLiteral("投注场数"), kText, false, ColumnDataType::String);
    addItem(QStringLiteral("PassType"), QStringLiteral("注数"), kText, false, ColumnDataType::String);
    addItem(QStringLiteral("Mulitple"), QStringLiteral("选项数"), kText, false, ColumnDataType::String);
    addItem(QStringLiteral("UseMoney"), QStringLiteral("投注金额"), kText, false, ColumnDataType::String);
    GridFactory::build();
}

void TovJoinTogetherFactory::build()
{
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

GridFactoryClass matchFactoryOfGame(int lottoID)
{
    switch (lottoID) {
    case 44:
        return gridFactoryClass<TovGmLotto44Factory>();
    case 45:
        return gridFactoryClass<TovGmLotto45Factory>();
    case 46:
        return gridFactoryClass<TovGmLotto46Factory>();
    case 47:
        return gridFactoryClass<TovGmLotto47Factory>();
    case 48:
        return gridFactoryClass<TovGmLotto48Factory>();
    default:
        throw KivoException(QStringLiteral("not support Lottoid"), QStringLiteral("Exception"));
    }
}
