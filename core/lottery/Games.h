#pragma once

#include "Game.h"

#include <QStringList>

// The five single-match (单场) games. Each constructor loads the game's fixed configuration; one instance of
// each lives in gameRegistry for the whole run.
class HandicapResultGame : public Game
{
    Q_GADGET
    KIVO_RECORD(HandicapResultGame)
    Q_CLASSINFO("wireName", "TOVLottoDcSpf")
public:
    HandicapResultGame();
};

class TotalGoalsGame : public Game
{
    Q_GADGET
    KIVO_RECORD(TotalGoalsGame)
    Q_CLASSINFO("wireName", "TOVLottoDcjqs")
public:
    TotalGoalsGame();
};

class GoalsOverUnderOddEvenGame : public Game
{
    Q_GADGET
    KIVO_RECORD(GoalsOverUnderOddEvenGame)
    Q_CLASSINFO("wireName", "TOVLottoDcSxp")
public:
    GoalsOverUnderOddEvenGame();
};

class CorrectScoreGame : public Game
{
    Q_GADGET
    KIVO_RECORD(CorrectScoreGame)
    Q_CLASSINFO("wireName", "TOVLottoDcbf")
public:
    CorrectScoreGame();
};

class HalfFullTimeGame : public Game
{
    Q_GADGET
    KIVO_RECORD(HalfFullTimeGame)
    Q_CLASSINFO("wireName", "TOVLottoDcbqcspf")
public:
    HalfFullTimeGame();
};

// Game IDs of the five games.
enum GameId : int
{
    GameIdHandicapResult = 44,
    GameIdTotalGoals = 45,
    GameIdGoalsOverUnderOddEven = 46,
    GameIdCorrectScore = 47,
    GameIdHalfFullTime = 48,
};

// The registered instances (game 44, 45, 46, 47, 48). Each raises "not support Lottoid" when its game has been
// unregistered.
HandicapResultGame* handicapResultGame();
TotalGoalsGame* totalGoalsGame();
GoalsOverUnderOddEvenGame* goalsOverUnderOddEvenGame();
CorrectScoreGame* correctScoreGame();
HalfFullTimeGame* halfFullTimeGame();

// Creates the five games and registers them in the order 44, 46, 45, 48, 47. gameRegistry() does this once.
void registerGames(GameRegistry& list);

// Caption of the main window's command for a game ("让球胜平负" for 44 ...); empty for any other ID.
QString gameActionCaption(int lottoID);

// Number of matches M of a pass mode: 1 for "单关", 2 for "二关", 3 for "三关"; otherwise the first two
// characters when they are decimal digits ("10串1" gives 10), else the first one ("2串3" gives 2). A name with
// no leading digit raises KivoConvertError.
int modeMatchCount(const QString& mode);

// A pass-mode set: the pass modes (过关方式) a game allows and, for the bet lines it currently serves, which of
// them can be offered. The base holds the 30 modes of game 44.
class PassModeSet
{
public:
    PassModeSet();
    virtual ~PassModeSet();
    PassModeSet(const PassModeSet&) = delete;
    PassModeSet& operator=(const PassModeSet&) = delete;

    // Every mode of the set, in set order.
    const QStringList& modes() const { return m_modes; }
    // The bet lines the set serves (not owned); the draw-ticket logic points it at its order list on every
    // rebuild.
    SlipLines* orders() const { return m_orders; }
    void setOrders(SlipLines* orders) { m_orders = orders; }

    // Fills list (cleared first) with the modes that can be offered for the current lines, in set order: a
    // mode needs at least M lines; with bankers only "M串1" modes with M greater than the number of bankers.
    // Empty when no lines are set.
    virtual void getAvailableModes(QStringList& list) const;

protected:
    QStringList m_modes;
    SlipLines* m_orders = nullptr;
};

// Game 44: the base list.
class HandicapResultPassModes : public PassModeSet
{ };

// Games 45, 46, 48: up to 6 matches.
class SixMatchPassModes : public PassModeSet
{
public:
    SixMatchPassModes();
};

// Game 47: up to 3 matches.
class ThreeMatchPassModes : public PassModeSet
{
public:
    ThreeMatchPassModes();
};
