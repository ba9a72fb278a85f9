#pragma once

#include "BetCount.h"
#include "ovClasses.h"

#include <QIODevice>
#include <QStringList>
#include <functional>
#include <vector>

class TovLottoList;

// A game ("lotto"): ID, display name, kind, size of its selection matrix, option titles and codes. Every field
// is set by LoadConfig from the one-line configuration text and never changes afterwards.
class TovBaseLotto : public TovComplexType
{
    Q_GADGET
    KIVO_COMPLEX(TovBaseLotto)
    Q_PROPERTY(int LottoID READ LottoID)
    Q_PROPERTY(QString LottoName READ LottoName)
    Q_PROPERTY(TovLottoType LottoType READ LottoType)
    Q_PROPERTY(int SelectCount READ SelectCount)
    Q_PROPERTY(int ExportCount READ ExportCount)
    Q_PROPERTY(int OptionCount READ OptionCount)
    Q_PROPERTY(int MinSelect READ MinSelect)
    Q_PROPERTY(int MaxSelect READ MaxSelect)
    Q_PROPERTY(QString TitleStr READ TitleStr)
    Q_PROPERTY(QString OptionStr READ OptionStr)
public:
    // Game kind, configured by its ordinal number.
    enum TovLottoType
    {
        ovNumber = 0,
        ovLotto = 1,
        ovFootBall = 2,
        ovBetPass = 3,
        ovDouble = 4,
    };
    Q_ENUM(TovLottoType)

    TovBaseLotto() = default;
    ~TovBaseLotto() override;

    int LottoID() const { return m_lottoID; }
    QString LottoName() const { return m_lottoName; }
    TovLottoType LottoType() const { return m_lottoType; }
    int SelectCount() const { return m_selectCount; }
    int ExportCount() const { return m_exportCount; }
    int OptionCount() const { return m_optionCount; }
    int MinSelect() const { return m_minSelect; }
    int MaxSelect() const { return m_maxSelect; }
    QString TitleStr() const { return m_titleStr; }
    QString OptionStr() const { return m_optionStr; }

    // Option title / option code of column index; an index outside the list raises "List index out of bounds".
    QString Titles(int index) const;
    QString Options(int index) const;
    const QStringList& TitleList() const { return FTitles; }
    const QStringList& OptionList() const { return FOptions; }
    // The configuration text last loaded.
    const QString& Config() const { return FConfig; }

    // Reads "key=value" items separated by "/" (Titles and Options are comma lists). A missing key reads as
    // empty text; a bad integer raises KivoConvertError, leaving the fields read before it set.
    virtual void LoadConfig(const QString& config);
    // Writes the configuration block: 100 bytes with the class name in front (other bytes k hold k + 1), the
    // 32-bit little-endian length of the configuration text (GBK) and the text.
    virtual void SaveConfig(QIODevice& stream) const;
    // Reads a block written by SaveConfig and raises "Error Lotto Config! Lotto Class is <class> Config Class
    // is" when its class name or configuration text differs from this game's.
    virtual void CheckConfig(QIODevice& stream) const;

    // Adds this game (allocated with new) to the list, which then owns it. Raises "lotto class already
    // registered!" when it is there already.
    void Register(TovLottoList& list);
    void Register();
    // Removes this game from the list and frees it; nothing happens when it is not there.
    void Unregister(TovLottoList& list);
    void Unregister();

    // Builds the configuration text of the one-line format from its values.
    static QString FormatConfig(int lottoID, const QString& lottoName, int lottoType, int selectCount, int exportCount,
                                int minSelect, int maxSelect, const QString& titles, const QString& options);

protected:
    QString FConfig;
    QStringList FTitles;
    QStringList FOptions;

private:
    int m_lottoID = 0;
    QString m_lottoName;
    TovLottoType m_lottoType = ovNumber;
    int m_selectCount = 0;
    int m_exportCount = 0;
    int m_optionCount = 0;
    int m_minSelect = 0;
    int m_maxSelect = 0;
    QString m_titleStr;
    QString m_optionStr;
};

using TovLottoType = TovBaseLotto::TovLottoType;

// The registry of games; owns them.
class TovLottoList : public TovComplexTypeList
{
    Q_GADGET
    KIVO_COMPLEX(TovLottoList)
public:
    TovLottoList();
    TovBaseLotto* Items(int index) const { return itemAs<TovBaseLotto>(index); }
    // Index of this very game object, -1 when absent.
    int IndexOf(const TovBaseLotto* lotto) const;
};

// The global registry with the five single-match games. Created, and the games registered in the order 44, 46,
// 45, 48, 47, on first use; freed at program exit. Defined by the games' own unit (GladmereLottoGame.cpp).
TovLottoList& LottoList();

// The registered game with this ID (44 to 48: the five single-match games); any other ID raises "not support
// Lottoid".
TovBaseLotto* GetLottoByID(int id);

// One bet line: one match of a bet slip.
class TovOrderItem : public TovComplexType
{
    Q_GADGET
    KIVO_COMPLEX(TovOrderItem)
    Q_PROPERTY(int ID READ ID WRITE setID)
    Q_PROPERTY(QString OrderMemo READ OrderMemo WRITE setOrderMemo)
    Q_PROPERTY(bool Fixed READ Fixed WRITE setFixed)
    Q_PROPERTY(QString Memo READ Memo WRITE setMemo)
public:
    // Match number: the match's row in the selection matrix plus 1.
    int ID() const { return m_id; }
    void setID(int id) { m_id = id; }
    // Titles of the chosen options, comma-separated, in option order.
    QString OrderMemo() const { return m_orderMemo; }
    void setOrderMemo(const QString& memo) { m_orderMemo = memo; }
    // Banker ("设胆"): part of every bet.
    bool Fixed() const { return m_fixed; }
    void setFixed(bool fixed) { m_fixed = fixed; }
    // Host team, " VS ", visiting team.
    QString Memo() const { return m_memo; }
    void setMemo(const QString& memo) { m_memo = memo; }

private:
    int m_id = 0;
    QString m_orderMemo;
    bool m_fixed = false;
    QString m_memo;
};

// The bet lines of one bet slip with the multiple, the chosen pass modes, the bet count and the amount.
class TovOrderList : public TovComplexTypeList
{
    Q_GADGET
    KIVO_COMPLEX(TovOrderList)
    Q_PROPERTY(int Multiple READ Multiple WRITE setMultiple)
    Q_PROPERTY(QString Memo READ Memo WRITE setMemo)
    Q_PROPERTY(int Chips READ Chips WRITE setChips)
    Q_PROPERTY(int OrderMoney READ OrderMoney WRITE setOrderMoney)
public:
    TovOrderList();
    TovOrderItem* Items(int index) const { return itemAs<TovOrderItem>(index); }
    // Number of banker lines.
    int FixedCount() const;

    int Multiple() const { return m_multiple; }
    void setMultiple(int multiple) { m_multiple = multiple; }
    // Chosen pass modes, comma-separated.
    QString Memo() const { return m_memo; }
    void setMemo(const QString& memo) { m_memo = memo; }
    // Number of bets.
    int Chips() const { return m_chips; }
    void setChips(int chips) { m_chips = chips; }
    // Amount in yuan.
    int OrderMoney() const { return m_orderMoney; }
    void setOrderMoney(int money) { m_orderMoney = money; }

private:
    int m_multiple = 0;
    QString m_memo;
    int m_chips = 0;
    int m_orderMoney = 0;
};

// A k-combination: k distinct element indices in increasing order, each below N (so N is at most 256).
using TovCombination = std::vector<quint8>;
using TCombinCallback = std::function<void(const TovCombination& combination)>;

class TovBaseCombin
{
public:
    virtual ~TovBaseCombin() = default;
};

// Counting and enumeration of k-combinations.
class TovLottoCombin : public TovBaseCombin
{
public:
    // Number of n-element subsets of M elements that contain nfixed given elements, i.e. C(M - nfixed,
    // n - nfixed); with nfixed = 0 this is C(M, n). Exact: raises "Bet count overflow" when the result exceeds
    // 128 bits. n = M gives 1; n < nfixed, n > M or a negative nfixed raise "nfixed must less than N,n Must Less
    // than M".
    static BetCount CombinCount(int M, int n, int nfixed);
    // Calls back once per k-combination of N elements in lexicographic order, starting with 0, 1, .., k-1.
    // k = 0 gives one empty combination. k > N, k < 0 or N > 256 raise like CombinCount.
    static void EnumCombin(int N, int k, const TCombinCallback& callback);
    // Advances the combination to its lexicographic successor; false (and the combination unchanged) at the end.
    static bool NextCombin(int N, TovCombination& combination);
};
