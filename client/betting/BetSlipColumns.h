#pragma once

#include "GridPage.h"

// The betting screens' grid factories; they register themselves in the registry of GridPage.h.

// Registers / unregisters the bet slip's eight factories and the group-buy list factory.
void registerBettingFactories(GridFactoryRegistry& list);
void unregisterBettingFactories(GridFactoryRegistry& list);

// The match grids' common head (ID, league, teams, end of sale) and tail (analysis, popularity).
class MatchGridFactory : public GridFactory
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MatchGridFactory)

public:
    Q_INVOKABLE explicit MatchGridFactory(QObject* parent = nullptr);
    ~MatchGridFactory() override;
    void build() override;

protected:
    // Option column names and captions.
    virtual QStringList optionNames() const;
    virtual QStringList optionCaptions() const;
};

#define KIVO_MATCH_FACTORY(Class)                                                                                      \
    class Class final : public MatchGridFactory                                                                        \
    {                                                                                                                  \
        Q_OBJECT                                                                                                       \
        Q_DISABLE_COPY_MOVE(Class)                                                                                     \
    public:                                                                                                            \
        Q_INVOKABLE explicit Class(QObject* parent = nullptr);                                                         \
        ~Class() override;                                                                                             \
                                                                                                                       \
    protected:                                                                                                         \
        QStringList optionNames() const override;                                                                      \
        QStringList optionCaptions() const override;                                                                   \
    };

KIVO_MATCH_FACTORY(HandicapResultGridFactory)
KIVO_MATCH_FACTORY(TotalGoalsGridFactory)
KIVO_MATCH_FACTORY(GoalsOverUnderOddEvenGridFactory)
KIVO_MATCH_FACTORY(CorrectScoreGridFactory)
KIVO_MATCH_FACTORY(HalfFullTimeGridFactory)

#undef KIVO_MATCH_FACTORY

#define KIVO_PLAIN_FACTORY(Class)                                                                                      \
    class Class final : public GridFactory                                                                             \
    {                                                                                                                  \
        Q_OBJECT                                                                                                       \
        Q_DISABLE_COPY_MOVE(Class)                                                                                     \
    public:                                                                                                            \
        Q_INVOKABLE explicit Class(QObject* parent = nullptr);                                                         \
        ~Class() override;                                                                                             \
        void build() override;                                                                                         \
    };

// The bet slip's order grid: match number, home team, chosen options, banker box.
KIVO_PLAIN_FACTORY(BetLinesGridFactory)
KIVO_PLAIN_FACTORY(PassModeGridFactory)
KIVO_PLAIN_FACTORY(BetFiguresGridFactory)
// The group-buy list.
KIVO_PLAIN_FACTORY(GroupBuyListGridFactory)

#undef KIVO_PLAIN_FACTORY

// The grid factory of a game (44 to 48); raises "not support Lottoid" for any other.
GridFactoryClass matchFactoryOfGame(int lottoID);
