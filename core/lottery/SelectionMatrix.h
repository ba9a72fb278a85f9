#pragma once

#include "Game.h"
#include "Games.h"

#include <functional>
#include <memory>
#include <span>
#include <vector>

// The selection matrix: one row per match (row r is the match with ID r + 1), one byte per option column
// (column c is the game's option c): 1 chosen, 0 not.
using OptionMatrix = std::vector<std::vector<quint8>>;

// Selection logic of a game: holds the bet slip's selection matrix and turns it into bet lines.
class SelectionMatrix
{
public:
    // Called after every selection change; the bet slip sets it to its rebuild handler.
    using SelectionChangeHandler = std::function<void(SelectionMatrix& sender)>;

    explicit SelectionMatrix(Game* lotto = nullptr);
    virtual ~SelectionMatrix();
    SelectionMatrix(const SelectionMatrix&) = delete;
    SelectionMatrix& operator=(const SelectionMatrix&) = delete;

    // Sizes the matrix to the game (selectCount rows x optionCount columns) when still empty, then clears it.
    // Does not notify.
    virtual void init();
    // Value of a cell; a cell outside the matrix raises "List index out of bounds".
    virtual int getSelection(int row, int col) const;
    // Stores the cell (any non-zero value stores 1), then calls Changed.
    virtual void setSelection(int row, int col, int value);
    // Calls onSelectionChanged when set.
    virtual void changed();
    // Rebuilds the bet lines from the matrix: clears orders, then appends one line per row with a choice:
    // ID = row + 1, orderMemo = the chosen titles in column order joined by ",", Fixed false (so every rebuild
    // drops the bankers); resets Chips, Memo, Multiple and orderMoney.
    virtual void buildOrders(SlipLines& orders);
    // Same; creates the list first when orders is empty.
    void buildOrders(std::unique_ptr<SlipLines>& orders);

    // Sets every option of a row to 1 when value is non-zero, else to 0. Does not notify.
    void clearRow(int row, int value);
    // True when any option of the row is chosen.
    bool rowHasSelection(int row) const;

    Game* lotto() const { return m_lotto; }
    const OptionMatrix& selections() const { return m_selections; }
    int rowCount() const { return static_cast<int>(m_selections.size()); }

    SelectionChangeHandler onSelectionChanged;
    // The bet slip's match grid, kept for the slip's handler; never used here.
    void* m_grid = nullptr;

protected:
    void checkRow(int row) const;
    void checkCell(int row, int col) const;

    Game* m_lotto = nullptr;
    OptionMatrix m_selections;
    std::vector<bool> m_bankerFlags;
};

// Selection logic that owns its game's pass-mode set.
class PassModeSelectionMatrix : public SelectionMatrix
{
public:
    PassModeSelectionMatrix(Game* lotto, std::unique_ptr<PassModeSet> betPass);
    ~PassModeSelectionMatrix() override;

    // The pass-mode set; after buildOrders its Orders() is the list last built (not owned: keep that list alive
    // while asking the set for modes).
    PassModeSet* betPass() const { return m_betPass.get(); }

protected:
    std::unique_ptr<PassModeSet> m_betPass;
};

// Game 44 (handicapResultGame, HandicapResultPassModes); the base of the other four.
class HandicapResultMatrix : public PassModeSelectionMatrix
{
public:
    HandicapResultMatrix();
    ~HandicapResultMatrix() override;

    void init() override;
    void changed() override;
    // Builds the lines, then points the pass-mode set at them.
    void buildOrders(SlipLines& orders) override;
    using SelectionMatrix::buildOrders;

protected:
    HandicapResultMatrix(Game* lotto, std::unique_ptr<PassModeSet> betPass);
};

// Game 45 (totalGoalsGame, SixMatchPassModes).
class TotalGoalsMatrix final : public HandicapResultMatrix
{
public:
    TotalGoalsMatrix();
};

// Game 46 (goalsOverUnderOddEvenGame, SixMatchPassModes).
class GoalsOverUnderOddEvenMatrix final : public HandicapResultMatrix
{
public:
    GoalsOverUnderOddEvenMatrix();
};

// Game 47 (correctScoreGame, ThreeMatchPassModes).
class CorrectScoreMatrix final : public HandicapResultMatrix
{
public:
    CorrectScoreMatrix();
};

// Game 48 (halfFullTimeGame, SixMatchPassModes).
class HalfFullTimeMatrix final : public HandicapResultMatrix
{
public:
    HalfFullTimeMatrix();
};

// The selection logic of a game by its ID (44 to 48); any other ID raises "not support Lottoid".
std::unique_ptr<HandicapResultMatrix> createSelectionMatrix(int lottoID);

// ---------------------------------------------------------------------------------------------------------

// Per-row marks of a ticket list: one byte per row, zeroed whenever the list is sized.
class TicketRowMarks
{
public:
    void resize(int count);
    bool marked(int index) const;
    void setMarked(int index, bool marked);
    int markedCount() const { return m_markedCount; }
    int count() const { return static_cast<int>(m_marks.size()); }

private:
    std::vector<quint8> m_marks;
    int m_markedCount = 0;
};

// A buffer of byte rows of equal width.
class TicketRows
{
public:
    TicketRows();
    virtual ~TicketRows();
    TicketRows(const TicketRows&) = delete;
    TicketRows& operator=(const TicketRows&) = delete;

    // Bytes per row.
    int ticketSize() const { return m_ticketSize; }
    // Rows the buffer was sized for.
    int ticketCount() const { return m_ticketCount; }
    int bufferSize() const { return static_cast<int>(m_data.size()); }
    // Rows and bytes appended since the last setSize.
    int addedCount() const { return m_addedCount; }
    int addedBytes() const { return m_position; }

    // Appends one row; row must hold at least ticketSize bytes. A full list raises "Ticket list is full".
    virtual void addTicket(std::span<const quint8> row);
    // Copies row index into row, resized to ticketSize. An index outside ticketCount raises "List index out
    // of bounds"; a row not yet added reads as zero bytes.
    void getTicket(int index, std::vector<quint8>& row) const;
    // The bytes of row index, without copying (valid until the list is sized again).
    std::span<const quint8> ticket(int index) const;

    // Per-row marks, created on first use.
    TicketRowMarks& State();
    bool marked(int index) const;
    void setMarked(int index, bool marked);
    int markedCount() const;

protected:
    void checkIndex(int index) const;

    std::vector<quint8> m_data;
    int m_position = 0;
    int m_ticketSize = 0;
    int m_ticketCount = 0;
    int m_addedCount = 0;
    std::unique_ptr<TicketRowMarks> m_state;
};

// The in-memory ticket list.
class MemoryTicketRows final : public TicketRows
{
public:
    // Sizes the buffer to count rows of width bytes (all zero), restarts appending and zeroes the marks. A
    // negative size or a buffer beyond 32-bit size raises "Ticket list too large".
    void setSize(qint64 count, int width);
};
