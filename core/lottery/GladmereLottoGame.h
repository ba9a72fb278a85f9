#pragma once

#include "ovLottos.h"

#include <QStringList>

// The five single-match (单场) games. Each constructor loads the game's fixed configuration; one instance of
// each lives in LottoList for the whole run.
class TOVLottoDcSpf : public TovBaseLotto
{
    Q_GADGET
    KIVO_COMPLEX(TOVLottoDcSpf)
public:
    TOVLottoDcSpf();
};

class TOVLottoDcjqs : public TovBaseLotto
{
    Q_GADGET
    KIVO_COMPLEX(TOVLottoDcjqs)
public:
    TOVLottoDcjqs();
};

class TOVLottoDcSxp : public TovBaseLotto
{
    Q_GADGET
    KIVO_COMPLEX(TOVLottoDcSxp)
public:
    TOVLottoDcSxp();
};

class TOVLottoDcbf : public TovBaseLotto
{
    Q_GADGET
    KIVO_COMPLEX(TOVLottoDcbf)
public:
    TOVLottoDcbf();
};

class TOVLottoDcbqcspf : public TovBaseLotto
{
    Q_GADGET
    KIVO_COMPLEX(TOVLottoDcbqcspf)
public:
    TOVLottoDcbqcspf();
};

// Game IDs of the five games.
enum GladmereLottoID : int
{
    LottoIdDcSpf = 44,
    LottoIdDcjqs = 45,
    LottoIdDcSxp = 46,
    LottoIdDcbf = 47,
    LottoIdDcbqcspf = 48,
};

// The registered instances (game 44, 45, 46, 47, 48). Each raises "not support Lottoid" when its game has been
// unregistered.
TOVLottoDcSpf* LottoDcSpf();
TOVLottoDcjqs* LottoDcjqs();
TOVLottoDcSxp* LottoDcSxp();
TOVLottoDcbf* LottoDcbf();
TOVLottoDcbqcspf* LottoDcbqcspf();

// Creates the five games and registers them in the order 44, 46, 45, 48, 47. LottoList() does this once.
void RegisterGladmereGames(TovLottoList& list);

// Caption of the main window's command for a game ("让球胜平负" for 44 ...); empty for any other ID.
QString GameActionCaption(int lottoID);

// Number of matches M of a pass mode: 1 for "单关", 2 for "二关", 3 for "三关"; otherwise the first two
// characters when they are decimal digits ("10串1" gives 10), else the first one ("2串3" gives 2). A name with
// no leading digit raises KivoConvertError.
int ModeMatchCount(const QString& mode);

// A pass-mode set: the pass modes (过关方式) a game allows and, for the bet lines it currently serves, which of
// them can be offered. The base holds the 30 modes of game 44.
class TovCustomDcBetPass
{
public:
    TovCustomDcBetPass();
    virtual ~TovCustomDcBetPass();
    TovCustomDcBetPass(const TovCustomDcBetPass&) = delete;
    TovCustomDcBetPass& operator=(const TovCustomDcBetPass&) = delete;

    // Every mode of the set, in set order.
    const QStringList& Modes() const { return FModes; }
    // The bet lines the set serves (not owned); the draw-ticket logic points it at its order list on every
    // rebuild.
    TovOrderList* Orders() const { return FOrders; }
    void SetOrders(TovOrderList* orders) { FOrders = orders; }

    // Fills list (cleared first) with the modes that can be offered for the current lines, in set order: a
    // mode needs at least M lines; with bankers only "M串1" modes with M greater than the number of bankers.
    // Empty when no lines are set.
    virtual void GetAvailableModes(QStringList& list) const;

protected:
    QStringList FModes;
    TovOrderList* FOrders = nullptr;
};

// Game 44: the base list.
class TovSpfDcBetPass : public TovCustomDcBetPass
{ };

// Games 45, 46, 48: up to 6 matches.
class TovSXPDcBetPass : public TovCustomDcBetPass
{
public:
    TovSXPDcBetPass();
};

// Game 47: up to 3 matches.
class TovBfDcBetPass : public TovCustomDcBetPass
{
public:
    TovBfDcBetPass();
};
