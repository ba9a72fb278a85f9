/*
 * Keeps the option grid of a bet slip, turns it into slip lines, and stores generated tickets as
 * fixed-width byte rows with optional marks. A matrix has no cells until init() sizes it from its
 * game; after that setSelection() edits cells and reports changes, and buildOrders() writes a line
 * for each row with a selection. The per-game matrices differ in the game and the pass modes they
 * hand to a shared base. Ticket storage likewise needs setSize() before addTicket() can fill it.
 */
#include "SelectionMatrix.h"

#include <algorithm>
#include <cstring>

namespace {

[[noreturn]] void indexError(int index)
{
    throw KivoException(QStringLiteral("List index out of bounds (%1)").arg(index), QStringLiteral("EListError"));
}

} // namespace

SelectionMatrix::SelectionMatrix(Game* lotto)
    : m_lotto(lotto)
{ }

SelectionMatrix::~SelectionMatrix() = default;

void SelectionMatrix::init()
{
    // The grid is sized once; later calls only clear the cells. Without a game it stays empty.
    // Clearing goes through clearRow(), which does not fire the change callback.
    if (m_selections.empty() && m_lotto != nullptr) {
        const auto rows = static_cast<size_t>(std::max(0, m_lotto->selectCount()));
        const auto cols = static_cast<size_t>(std::max(0, m_lotto->optionCount()));
        m_selections.assign(rows, std::vector<quint8>(cols, 0));
        m_bankerFlags.assign(rows, false);
    }
    for (int row = 0; row < rowCount(); ++row)
        clearRow(row, 0);
}

void SelectionMatrix::checkRow(int row) const
{
    if (row < 0 || row >= rowCount())
        indexError(row);
}

void SelectionMatrix::checkCell(int row, int col) const
{
    // The row has to be checked first, because the column limit is read from that row.
    checkRow(row);
    if (col < 0 || static_cast<size_t>(col) >= m_selections[static_cast<size_t>(row)].size())
        indexError(col);
}

int SelectionMatrix::getSelection(int row, int col) const
{
    checkCell(row, col);
    return m_selections[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

void SelectionMatrix::setSelection(int row, int col, int value)
{
    checkCell(row, col);
    // Any non-zero value is stored as 1, which rowHasSelection() and buildOrders() rely on when
    // they test for exactly 1. The notification follows the store, so a callback reads the new
    // value, and it fires even if the cell did not change.
    m_selections[static_cast<size_t>(row)][static_cast<size_t>(col)] = value != 0 ? 1 : 0;
    changed();
}

void SelectionMatrix::changed()
{
    if (onSelectionChanged)
        onSelectionChanged(*this);
}

void SelectionMatrix::clearRow(int row, int value)
{
    checkRow(row);
    auto& cells = m_selections[static_cast<size_t>(row)];
    std::fill(cells.begin(), cells.end(), value != 0 ? 1 : 0);
}

bool SelectionMatrix::rowHasSelection(int row) const
{
    checkRow(row);
    const auto& cells = m_selections[static_cast<size_t>(row)];
    return std::any_of(cells.begin(), cells.end(), [](quint8 c) { return c == 1; });
}

void SelectionMatrix::buildOrders(SlipLines& orders)
{
    // Rebuilds the lines from scratch, so whatever the caller had in them is dropped, and the
    // slip's totals are reset to zero at the end.
    orders.clear();
    for (int row = 0; row < rowCount(); ++row) {
        if (!rowHasSelection(row))
            continue;
        QStringList titles;
        const auto& cells = m_selections[static_cast<size_t>(row)];
        for (size_t col = 0; col < cells.size(); ++col) {
            if (cells[col] == 1)
                titles << m_lotto->titles(static_cast<int>(col));
        }
        auto item = std::make_unique<SlipLine>();
        // IDs are row numbers counted from 1, and skipped rows leave gaps: selections in rows 0
        // and 2 give IDs 1 and 3.
        item->setID(row + 1);
        item->setOrderMemo(titles.join(u','));
        orders.add(std::move(item));
    }
    orders.setChips(0);
    orders.setMemo(QString());
    orders.setMultiple(0);
    orders.setOrderMoney(0);
}

void SelectionMatrix::buildOrders(std::unique_ptr<SlipLines>& orders)
{
    // Allocates only when the caller has no list yet; an existing one is reused and refilled.
    if (!orders)
        orders = std::make_unique<SlipLines>();
    buildOrders(*orders);
}

// ---------------------------------------------------------------------------------------------------------

PassModeSelectionMatrix::PassModeSelectionMatrix(Game* lotto, std::unique_ptr<PassModeSet> betPass)
    : SelectionMatrix(lotto)
    , m_betPass(std::move(betPass))
{ }

PassModeSelectionMatrix::~PassModeSelectionMatrix() = default;

HandicapResultMatrix::HandicapResultMatrix()
    : HandicapResultMatrix(handicapResultGame(), std::make_unique<HandicapResultPassModes>())
{ }

// The other games' matrices come through this constructor with their own game and pass modes. The
// set must not be null, since buildOrders() uses it unchecked.
HandicapResultMatrix::HandicapResultMatrix(Game* lotto, std::unique_ptr<PassModeSet> betPass)
    : PassModeSelectionMatrix(lotto, std::move(betPass))
{ }

HandicapResultMatrix::~HandicapResultMatrix() = default;

void HandicapResultMatrix::init()
{
    SelectionMatrix::init();
}

void HandicapResultMatrix::changed()
{
    SelectionMatrix::changed();
}

void HandicapResultMatrix::buildOrders(SlipLines& orders)
{
    SelectionMatrix::buildOrders(orders);
    // The pass modes receive the address of the caller's list, not a copy, and only once its lines
    // are complete.
    m_betPass->setOrders(&orders);
}

TotalGoalsMatrix::TotalGoalsMatrix()
    : HandicapResultMatrix(totalGoalsGame(), std::make_unique<SixMatchPassModes>())
{ }

GoalsOverUnderOddEvenMatrix::GoalsOverUnderOddEvenMatrix()
    : HandicapResultMatrix(goalsOverUnderOddEvenGame(), std::make_unique<SixMatchPassModes>())
{ }

CorrectScoreMatrix::CorrectScoreMatrix()
    : HandicapResultMatrix(correctScoreGame(), std::make_unique<ThreeMatchPassModes>())
{ }

HalfFullTimeMatrix::HalfFullTimeMatrix()
    : HandicapResultMatrix(halfFullTimeGame(), std::make_unique<SixMatchPassModes>())
{ }

// Picks the matrix for a game ID and throws for an ID outside these five. The result still has no
// cells, as no constructor calls init(), so the caller must do that before selecting anything.
std::unique_ptr<HandicapResultMatrix> createSelectionMatrix(int lottoID)
{
    switch (lottoID) {
    case GameIdHandicapResult:
        return std::make_unique<HandicapResultMatrix>();
    case GameIdTotalGoals:
        return std::make_unique<TotalGoalsMatrix>();
    case GameIdGoalsOverUnderOddEven:
        return std::make_unique<GoalsOverUnderOddEvenMatrix>();
    case GameIdCorrectScore:
        return std::make_unique<CorrectScoreMatrix>();
    case GameIdHalfFullTime:
        return std::make_unique<HalfFullTimeMatrix>();
    default:
        throw KivoException(QStringLiteral("not support Lottoid"));
    }
}

// ---------------------------------------------------------------------------------------------------------

void TicketRowMarks::resize(int count)
{
    // Resizing discards all earlier marks, so the running count restarts at 0 with them. A
    // negative count is taken as 0.
    m_marks.assign(static_cast<size_t>(std::max(0, count)), 0);
    m_markedCount = 0;
}

bool TicketRowMarks::marked(int index) const
{
    if (index < 0 || index >= count())
        indexError(index);
    return m_marks[static_cast<size_t>(index)] != 0;
}

void TicketRowMarks::setMarked(int index, bool marked)
{
    if (index < 0 || index >= count())
        indexError(index);
    quint8& mark = m_marks[static_cast<size_t>(index)];
    // The count moves only when the mark really flips, so marking the same row twice counts it
    // once and markedCount() never needs a scan.
    if ((mark != 0) != marked)
        m_markedCount += marked ? 1 : -1;
    mark = marked ? 1 : 0;
}

TicketRows::TicketRows() = default;

TicketRows::~TicketRows() = default;

void TicketRows::checkIndex(int index) const
{
    if (index < 0 || index >= m_ticketCount)
        indexError(index);
}

void TicketRows::addTicket(std::span<const quint8> row)
{
    // Tickets are appended in call order into space reserved beforehand; the buffer does not grow
    // here. A row longer than the ticket size is accepted, but only its first m_ticketSize bytes
    // are kept.
    if (m_addedCount >= m_ticketCount)
        throw KivoException(QStringLiteral("Ticket list is full"), QStringLiteral("EListError"));
    if (row.size() < static_cast<size_t>(m_ticketSize))
        throw KivoException(QStringLiteral("Ticket row too short"), QStringLiteral("EListError"));
    // With zero width there is nothing to copy, and data() of an empty vector may be null, which
    // memcpy must not be given.
    if (m_ticketSize > 0)
        std::memcpy(m_data.data() + m_position, row.data(), static_cast<size_t>(m_ticketSize));
    // The write position counts bytes, not tickets: at width 3 the third ticket starts at byte 6.
    m_position += m_ticketSize;
    ++m_addedCount;
}

void TicketRows::getTicket(int index, std::vector<quint8>& row) const
{
    const auto bytes = ticket(index);
    row.assign(bytes.begin(), bytes.end());
}

std::span<const quint8> TicketRows::ticket(int index) const
{
    // The index is checked against the reserved count, not the number added, so after setSize() a
    // row not yet filled reads as zeros. The span points into m_data and must not be used after
    // the storage is resized; getTicket() makes a copy instead.
    checkIndex(index);
    const auto offset = static_cast<size_t>(index) * static_cast<size_t>(m_ticketSize);
    return std::span<const quint8>(m_data.data() + offset, static_cast<size_t>(m_ticketSize));
}

TicketRowMarks& TicketRows::State()
{
    // Marks are created on first use, sized to the ticket count at that moment.
    if (!m_state) {
        m_state = std::make_unique<TicketRowMarks>();
        m_state->resize(m_ticketCount);
    }
    return *m_state;
}

bool TicketRows::marked(int index) const
{
    checkIndex(index);
    // Reading does not create the marks: without them each valid index is simply unmarked.
    return m_state && m_state->marked(index);
}

void TicketRows::setMarked(int index, bool marked)
{
    checkIndex(index);
    State().setMarked(index, marked);
}

int TicketRows::markedCount() const
{
    return m_state ? m_state->markedCount() : 0;
}

void MemoryTicketRows::setSize(qint64 count, int width)
{
    // Dividing the limit avoids overflowing the product being tested: at width 9 up to 238609294
    // tickets pass.
    if (count < 0 || width < 0 || (width > 0 && count > INT32_MAX / width))
        throw KivoException(QStringLiteral("Ticket list too large"), QStringLiteral("EListError"));
    m_data.assign(static_cast<size_t>(count) * static_cast<size_t>(width), 0);
    m_ticketSize = width;
    m_ticketCount = static_cast<int>(count);
    m_position = 0;
    m_addedCount = 0;
    // This must follow the new ticket count, and it clears marks that belonged to the previous
    // tickets.
    State().resize(m_ticketCount);
}
