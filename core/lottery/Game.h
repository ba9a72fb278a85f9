#pragma once

#include "BetCount.h"
#include "Record.h"

#include <QIODevice>
#include <QStringList>
#include <functional>
#include <vector>

class GameRegistry;

// A game ("lotto"): ID, display name, kind, size of its selection matrix, option titles and codes. Every field
// is set by loadConfig from the one-line configuration text and never changes afterwards.
class Game : public Record
{
    Q_GADGET
    KIVO_RECORD(Game)
    Q_PROPERTY(int LottoID READ lottoID)
    Q_PROPERTY(QString LottoName READ lottoName)
    Q_PROPERTY(GameKind LottoType READ lottoType)
    Q_PROPERTY(int SelectCount READ selectCount)
    Q_PROPERTY(int ExportCount READ exportCount)
    Q_PROPERTY(int OptionCount READ optionCount)
    Q_PROPERTY(int MinSelect READ minSelect)
    Q_PROPERTY(int MaxSelect READ maxSelect)
    Q_PROPERTY(QString TitleStr READ titleStr)
    Q_PROPERTY(QString OptionStr READ optionStr)
public:
    // Game kind, configured by its ordinal number.
    enum GameKind
    {
        ovNumber = 0,
        ovLotto = 1,
        ovFootBall = 2,
        ovBetPass = 3,
        ovDouble = 4,
    };
    Q_ENUM(GameKind)

    Game() = default;
    ~Game() override;

    int lottoID() const { return m_lottoID; }
    QString lottoName() const { return m_lottoName; }
    GameKind lottoType() const { return m_lottoType; }
    int selectCount() const { return m_selectCount; }
    int exportCount() const { return m_exportCount; }
    int optionCount() const { return m_optionCount; }
    int minSelect() const { return m_minSelect; }
    int maxSelect() const { return m_maxSelect; }
    QString titleStr() const { return m_titleStr; }
    QString optionStr() const { return m_optionStr; }

    // Option title / option code of column index; an index outside the list raises "List index out of bounds".
    QString titles(int index) const;
    QString Options(int index) const;
    const QStringList& titleList() const { return m_titles; }
    const QStringList& optionList() const { return m_options; }
    // The configuration text last loaded.
    const QString& config() const { return m_config; }

    // Reads "key=value" items separated by "/" (Titles and Options are comma lists). A missing key reads as
    // empty text; a bad integer raises KivoConvertError, leaving the fields read before it set.
    virtual void loadConfig(const QString& config);
    // Writes the configuration block: 100 bytes with the class name in front (other bytes k hold k + 1), the
    // 32-bit little-endian length of the configuration text (GBK) and the text.
    virtual void saveConfig(QIODevice& stream) const;
    // Reads a block written by saveConfig and raises "Error Lotto Config! Lotto Class is <class> Config Class
    // is" when its class name or configuration text differs from this game's.
    virtual void checkConfig(QIODevice& stream) const;

    // Adds this game (allocated with new) to the list, which then owns it. Raises "lotto class already
    // registered!" when it is there already.
    void addToRegistry(GameRegistry& list);
    void addToRegistry();
    // Removes this game from the list and frees it; nothing happens when it is not there.
    void removeFromRegistry(GameRegistry& list);
    void removeFromRegistry();

    // Builds the configuration text of the one-line format from its values.
    static QString formatConfig(int lottoID, const QString& lottoName, int lottoType, int selectCount, int exportCount,
                                int minSelect, int maxSelect, const QString& titles, const QString& options);

protected:
    QString m_config;
    QStringList m_titles;
    QStringList m_options;

private:
    int m_lottoID = 0;
    QString m_lottoName;
    GameKind m_lottoType = ovNumber;
    int m_selectCount = 0;
    int m_exportCount = 0;
    int m_optionCount = 0;
    int m_minSelect = 0;
    int m_maxSelect = 0;
    QString m_titleStr;
    QString m_optionStr;
};

using GameKind = Game::GameKind;

// The registry of games; owns them.
class GameRegistry : public RecordList
{
    Q_GADGET
    KIVO_RECORD(GameRegistry)
public:
    GameRegistry();
    Game* items(int index) const { return itemAs<Game>(index); }
    // Index of this very game object, -1 when absent.
    int indexOf(const Game* lotto) const;
};

// The global registry with the five single-match games. Created, and the games registered in the order 44, 46,
// 45, 48, 47, on first use; freed at program exit. Defined by the games' own file (Games.cpp).
GameRegistry& gameRegistry();

// The registered game with this ID (44 to 48: the five single-match games); any other ID raises "not support
// Lottoid".
Game* gameById(int id);

// One bet line: one match of a bet slip.
class SlipLine : public Record
{
    Q_GADGET
    KIVO_RECORD(SlipLine)
    Q_PROPERTY(int ID READ ID WRITE setID)
    Q_PROPERTY(QString OrderMemo READ orderMemo WRITE setOrderMemo)
    Q_PROPERTY(bool Fixed READ fixed WRITE setFixed)
    Q_PROPERTY(QString Memo READ memo WRITE setMemo)
public:
    // Match number: the match's row in the selection matrix plus 1.
    int ID() const { return m_id; }
    void setID(int id) { m_id = id; }
    // Titles of the chosen options, comma-separated, in option order.
    QString orderMemo() const { return m_orderMemo; }
    void setOrderMemo(const QString& memo) { m_orderMemo = memo; }
    // Banker ("设胆"): part of every bet.
    bool fixed() const { return m_fixed; }
    void setFixed(bool fixed) { m_fixed = fixed; }
    // Host team, " VS ", visiting team.
    QString memo() const { return m_memo; }
    void setMemo(const QString& memo) { m_memo = memo; }

private:
    int m_id = 0;
    QString m_orderMemo;
    bool m_fixed = false;
    QString m_memo;
};

// The bet lines of one bet slip with the multiple, the chosen pass modes, the bet count and the amount.
class SlipLines : public RecordList
{
    Q_GADGET
    KIVO_RECORD(SlipLines)
    Q_PROPERTY(int Multiple READ multiple WRITE setMultiple)
    Q_PROPERTY(QString Memo READ memo WRITE setMemo)
    Q_PROPERTY(int Chips READ chips WRITE setChips)
    Q_PROPERTY(int OrderMoney READ orderMoney WRITE setOrderMoney)
public:
    SlipLines();
    SlipLine* items(int index) const { return itemAs<SlipLine>(index); }
    // Number of banker lines.
    int fixedCount() const;

    int multiple() const { return m_multiple; }
    void setMultiple(int multiple) { m_multiple = multiple; }
    // Chosen pass modes, comma-separated.
    QString memo() const { return m_memo; }
    void setMemo(const QString& memo) { m_memo = memo; }
    // Number of bets.
    int chips() const { return m_chips; }
    void setChips(int chips) { m_chips = chips; }
    // Amount in yuan.
    int orderMoney() const { return m_orderMoney; }
    void setOrderMoney(int money) { m_orderMoney = money; }

private:
    int m_multiple = 0;
    QString m_memo;
    int m_chips = 0;
    int m_orderMoney = 0;
};

// A k-combination: k distinct element indices in increasing order, each below N (so N is at most 256).
using Combination = std::vector<quint8>;
using CombinationCallback = std::function<void(const Combination& combination)>;

class CombinationBase
{
public:
    virtual ~CombinationBase() = default;
};

// Counting and enumeration of k-combinations.
class Combinations : public CombinationBase
{
public:
    // Number of n-element subsets of M elements that contain nfixed given elements, i.e. C(M - nfixed,
    // n - nfixed); with nfixed = 0 this is C(M, n). Exact: raises "Bet count overflow" when the result exceeds
    // 128 bits. n = M gives 1; n < nfixed, n > M or a negative nfixed raise "nfixed must less than N,n Must Less
    // than M".
    static BetCount combinCount(int M, int n, int nfixed);
    // Calls back once per k-combination of N elements in lexicographic order, starting with 0, 1, .., k-1.
    // k = 0 gives one empty combination. k > N, k < 0 or N > 256 raise like combinCount.
    static void enumCombin(int N, int k, const CombinationCallback& callback);
    // Advances the combination to its lexicographic successor; false (and the combination unchanged) at the end.
    static bool nextCombin(int N, Combination& combination);
};
