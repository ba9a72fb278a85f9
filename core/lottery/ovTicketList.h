#pragma once

#include "GladmereLottoGame.h"
#include "ovLottos.h"

#include <functional>
#include <memory>
#include <span>
#include <vector>

// The selection matrix: one row per match (row r is the match with ID r + 1), one byte per option column
// (column c is the game's option c): 1 chosen, 0 not.
using TovOptions = std::vector<std::vector<quint8>>;

// Selection logic of a game: holds the bet slip's selection matrix and turns it into bet lines.
class TovBaseDrawTicketLogic
{
public:
    // Called after every selection change; the bet slip sets it to its rebuild handler.
    using SelectionChangeHandler = std::function<void(TovBaseDrawTicketLogic& sender)>;

    explicit TovBaseDrawTicketLogic(TovBaseLotto* lotto = nullptr);
    virtual ~TovBaseDrawTicketLogic();
    TovBaseDrawTicketLogic(const TovBaseDrawTicketLogic&) = delete;
    TovBaseDrawTicketLogic& operator=(const TovBaseDrawTicketLogic&) = delete;

    // Sizes the matrix to the game (SelectCount rows x OptionCount columns) when still empty, then clears it.
    // Does not notify.
    virtual void Init();
    // Value of a cell; a cell outside the matrix raises "List index out of bounds".
    virtual int GetSelection(int row, int col) const;
    // Stores the cell (any non-zero value stores 1), then calls Changed.
    virtual void SetSelection(int row, int col, int value);
    // Calls OnSelectionChange when set.
    virtual void Changed();
    // Rebuilds the bet lines from the matrix: clears orders, then appends one line per row with a choice:
    // ID = row + 1, OrderMemo = the chosen titles in column order joined by ",", Fixed false (so every rebuild
    // drops the bankers); resets Chips, Memo, Multiple and OrderMoney.
    virtual void BuildOrders(TovOrderList& orders);
    // Same; creates the list first when orders is empty.
    void BuildOrders(std::unique_ptr<TovOrderList>& orders);

    // Sets every option of a row to 1 when value is non-zero, else to 0. Does not notify.
    void ClearRow(int row, int value);
    // True when any option of the row is chosen.
    bool RowHasSelection(int row) const;

    TovBaseLotto* Lotto() const { return FLotto; }
    const TovOptions& Selections() const { return FSelections; }
    int RowCount() const { return static_cast<int>(FSelections.size()); }

    SelectionChangeHandler OnSelectionChange;
    // The bet slip's match grid, kept for the slip's handler; never used here.
    void* FGrid = nullptr;

protected:
    void checkRow(int row) const;
    void checkCell(int row, int col) const;

    TovBaseLotto* FLotto = nullptr;
    TovOptions FSelections;
    std::vector<bool> FBankerFlags;
};

// Selection logic that owns its game's pass-mode set.
class TovCustomDcTicketLogic : public TovBaseDrawTicketLogic
{
public:
    TovCustomDcTicketLogic(TovBaseLotto* lotto, std::unique_ptr<TovCustomDcBetPass> betPass);
    ~TovCustomDcTicketLogic() override;

    // The pass-mode set; after BuildOrders its Orders() is the list last built (not owned: keep that list alive
    // while asking the set for modes).
    TovCustomDcBetPass* BetPass() const { return FBetPass.get(); }

protected:
    std::unique_ptr<TovCustomDcBetPass> FBetPass;
};

// Game 44 (LottoDcSpf, TovSpfDcBetPass); the base of the other four.
class TovDcSpcDrawTicketLogic : public TovCustomDcTicketLogic
{
public:
    TovDcSpcDrawTicketLogic();
    ~TovDcSpcDrawTicketLogic() override;

    void Init() override;
    void Changed() override;
    // Builds the lines, then points the pass-mode set at them.
    void BuildOrders(TovOrderList& orders) override;
    using TovBaseDrawTicketLogic::BuildOrders;

protected:
    TovDcSpcDrawTicketLogic(TovBaseLotto* lotto, std::unique_ptr<TovCustomDcBetPass> betPass);
};

// Game 45 (LottoDcjqs, TovSXPDcBetPass).
class TovDcJqsDrawTicketLogic final : public TovDcSpcDrawTicketLogic
{
public:
    TovDcJqsDrawTicketLogic();
};

// Game 46 (LottoDcSxp, TovSXPDcBetPass).
class TovDcSxpDrawTicketLogic final : public TovDcSpcDrawTicketLogic
{
public:
    TovDcSxpDrawTicketLogic();
};

// Game 47 (LottoDcbf, TovBfDcBetPass).
class TovDcBFDrawTicketLogic final : public TovDcSpcDrawTicketLogic
{
public:
    TovDcBFDrawTicketLogic();
};

// Game 48 (LottoDcbqcspf, TovSXPDcBetPass).
class TovDcBqcspfDrawTicketLogic final : public TovDcSpcDrawTicketLogic
{
public:
    TovDcBqcspfDrawTicketLogic();
};

// The selection logic of a game by its ID (44 to 48); any other ID raises "not support Lottoid".
std::unique_ptr<TovDcSpcDrawTicketLogic> CreateDrawTicketLogic(int lottoID);

// ---------------------------------------------------------------------------------------------------------

// Per-row marks of a ticket list: one byte per row, zeroed whenever the list is sized.
class TovTicketListState
{
public:
    void Resize(int count);
    bool Marked(int index) const;
    void SetMarked(int index, bool marked);
    int MarkedCount() const { return m_markedCount; }
    int Count() const { return static_cast<int>(FMarks.size()); }

private:
    std::vector<quint8> FMarks;
    int m_markedCount = 0;
};

// A buffer of byte rows of equal width.
class TovCustomTicketList
{
public:
    TovCustomTicketList();
    virtual ~TovCustomTicketList();
    TovCustomTicketList(const TovCustomTicketList&) = delete;
    TovCustomTicketList& operator=(const TovCustomTicketList&) = delete;

    // Bytes per row.
    int TicketSize() const { return m_ticketSize; }
    // Rows the buffer was sized for.
    int TicketCount() const { return m_ticketCount; }
    int BufferSize() const { return static_cast<int>(FData.size()); }
    // Rows and bytes appended since the last SetSize.
    int AddedCount() const { return m_addedCount; }
    int AddedBytes() const { return FPosition; }

    // Appends one row; row must hold at least TicketSize bytes. A full list raises "Ticket list is full".
    virtual void AddTicket(std::span<const quint8> row);
    // Copies row index into row, resized to TicketSize. An index outside TicketCount raises "List index out
    // of bounds"; a row not yet added reads as zero bytes.
    void GetTicket(int index, std::vector<quint8>& row) const;
    // The bytes of row index, without copying (valid until the list is sized again).
    std::span<const quint8> Ticket(int index) const;

    // Per-row marks, created on first use.
    TovTicketListState& State();
    bool Marked(int index) const;
    void SetMarked(int index, bool marked);
    int MarkedCount() const;

protected:
    void checkIndex(int index) const;

    std::vector<quint8> FData;
    int FPosition = 0;
    int m_ticketSize = 0;
    int m_ticketCount = 0;
    int m_addedCount = 0;
    std::unique_ptr<TovTicketListState> m_state;
};

// The in-memory ticket list.
class TovMemTicketList final : public TovCustomTicketList
{
public:
    // Sizes the buffer to count rows of width bytes (all zero), restarts appending and zeroes the marks. A
    // negative size or a buffer beyond 32-bit size raises "Ticket list too large".
    void SetSize(qint64 count, int width);
};
