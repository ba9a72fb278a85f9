/*
 * Keeps a bet slip's selection matrix, turns it into bet lines, and stores ticket rows in one flat
 * byte buffer. Init sizes the matrix from the game, SetSelection changes a cell and notifies the
 * handler, and BuildOrders reads the matrix into an order list. The derived logics differ in the
 * game and pass-mode set they are constructed with, and the factory picks one by game ID. The
 * ticket list must be sized before rows are appended; its marks live in a separate state object
 * created on demand.
 */
#include "ovTicketList.h"

#include <algorithm>
#include <cstring>

namespace {

[[noreturn]] void indexError(int index)
{
    throw KivoException(QStringLiteral("List index out of bounds (%1)").arg(index), QStringLiteral("EListError"));
}

} // namespace

TovBaseDrawTicketLogic::TovBaseDrawTicketLogic(TovBaseLotto* lotto)
    : FLotto(lotto)
{ }

TovBaseDrawTicketLogic::~TovBaseDrawTicketLogic() = default;

void TovBaseDrawTicketLogic::Init()
{
    // The matrix is allocated only while empty, so later calls keep its dimensions and just clear
    // it. Without a game there are no rows, and the loop below does nothing.
    if (FSelections.empty() && FLotto != nullptr) {
        const auto rows = static_cast<size_t>(std::max(0, FLotto->SelectCount()));
        const auto cols = static_cast<size_t>(std::max(0, FLotto->OptionCount()));
        FSelections.assign(rows, std::vector<quint8>(cols, 0));
        FBankerFlags.assign(rows, false);
    }
    for (int row = 0; row < RowCount(); ++row)
        ClearRow(row, 0);
}

void TovBaseDrawTicketLogic::checkRow(int row) const
{
    if (row < 0 || row >= RowCount())
        indexError(row);
}

void TovBaseDrawTicketLogic::checkCell(int row, int col) const
{
    checkRow(row);
    // The row must be validated first, since the column limit is read from that row's own vector.
    if (col < 0 || static_cast<size_t>(col) >= FSelections[static_cast<size_t>(row)].size())
        indexError(col);
}

int TovBaseDrawTicketLogic::GetSelection(int row, int col) const
{
    checkCell(row, col);
    return FSelections[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

void TovBaseDrawTicketLogic::SetSelection(int row, int col, int value)
{
    checkCell(row, col);
    // Storing strictly 0 or 1 matters: RowHasSelection and BuildOrders test for exactly 1.
    FSelections[static_cast<size_t>(row)][static_cast<size_t>(col)] = value != 0 ? 1 : 0;
    Changed();
}

void TovBaseDrawTicketLogic::Changed()
{
    // Calling an empty std::function would throw, so an unset handler is skipped.
    if (OnSelectionChange)
        OnSelectionChange(*this);
}

void TovBaseDrawTicketLogic::ClearRow(int row, int value)
{
    checkRow(row);
    auto& cells = FSelections[static_cast<size_t>(row)];
    std::fill(cells.begin(), cells.end(), value != 0 ? 1 : 0);
}

bool TovBaseDrawTicketLogic::RowHasSelection(int row) const
{
    checkRow(row);
    const auto& cells = FSelections[static_cast<size_t>(row)];
    return std::any_of(cells.begin(), cells.end(), [](quint8 c) { return c == 1; });
}

// Rows without a choice produce no line, so a line's position in the list can differ from its
// matrix row; the ID keeps the link. For example, choices only in rows 0 and 4 give two lines with
// IDs 1 and 5.
void TovBaseDrawTicketLogic::BuildOrders(TovOrderList& orders)
{
    orders.Clear();
    for (int row = 0; row < RowCount(); ++row) {
        if (!RowHasSelection(row))
            continue;
        QStringList titles;
        const auto& cells = FSelections[static_cast<size_t>(row)];
        for (size_t col = 0; col < cells.size(); ++col) {
            // The column number doubles as the title index, so titles come out in column order
            // whatever order they were chosen in.
            if (cells[col] == 1)
                titles << FLotto->Titles(static_cast<int>(col));
        }
        auto item = std::make_unique<TovOrderItem>();
        item->setID(row + 1);
        item->setOrderMemo(titles.join(u','));
        orders.Add(std::move(item));
    }
    // These totals belonged to the previous lines and would be stale after the rebuild.
    orders.setChips(0);
    orders.setMemo(QString());
    orders.setMultiple(0);
    orders.setOrderMoney(0);
}

void TovBaseDrawTicketLogic::BuildOrders(std::unique_ptr<TovOrderList>& orders)
{
    if (!orders)
        orders = std::make_unique<TovOrderList>();
    // This is a virtual call, so a derived logic's override runs here too and links its pass-mode
    // set to the list.
    BuildOrders(*orders);
}

// ---------------------------------------------------------------------------------------------------------

TovCustomDcTicketLogic::TovCustomDcTicketLogic(TovBaseLotto* lotto, std::unique_ptr<TovCustomDcBetPass> betPass)
    : TovBaseDrawTicketLogic(lotto)
    , FBetPass(std::move(betPass))
{ }

TovCustomDcTicketLogic::~TovCustomDcTicketLogic() = default;

TovDcSpcDrawTicketLogic::TovDcSpcDrawTicketLogic()
    : TovDcSpcDrawTicketLogic(LottoDcSpf(), std::make_unique<TovSpfDcBetPass>())
{ }

TovDcSpcDrawTicketLogic::TovDcSpcDrawTicketLogic(TovBaseLotto* lotto, std::unique_ptr<TovCustomDcBetPass> betPass)
    : TovCustomDcTicketLogic(lotto, std::move(betPass))
{ }

TovDcSpcDrawTicketLogic::~TovDcSpcDrawTicketLogic() = default;

void TovDcSpcDrawTicketLogic::Init()
{
    TovBaseDrawTicketLogic::Init();
}

void TovDcSpcDrawTicketLogic::Changed()
{
    TovBaseDrawTicketLogic::Changed();
}

void TovDcSpcDrawTicketLogic::BuildOrders(TovOrderList& orders)
{
    TovBaseDrawTicketLogic::BuildOrders(orders);
    // Linked after the base call, so the set receives the list with its new lines already filled
    // in. It gets a plain pointer, and the caller keeps ownership.
    FBetPass->SetOrders(&orders);
}

TovDcJqsDrawTicketLogic::TovDcJqsDrawTicketLogic()
    : TovDcSpcDrawTicketLogic(LottoDcjqs(), std::make_unique<TovSXPDcBetPass>())
{ }

TovDcSxpDrawTicketLogic::TovDcSxpDrawTicketLogic()
    : TovDcSpcDrawTicketLogic(LottoDcSxp(), std::make_unique<TovSXPDcBetPass>())
{ }

TovDcBFDrawTicketLogic::TovDcBFDrawTicketLogic()
    : TovDcSpcDrawTicketLogic(LottoDcbf(), std::make_unique<TovBfDcBetPass>())
{ }

TovDcBqcspfDrawTicketLogic::TovDcBqcspfDrawTicketLogic()
    : TovDcSpcDrawTicketLogic(LottoDcbqcspf(), std::make_unique<TovSXPDcBetPass>())
{ }

// Each case creates a new logic object with its own pass-mode set; the caller owns the result. The
// matrix is still empty at this point, so Init must run before cells are accessed.
std::unique_ptr<TovDcSpcDrawTicketLogic> CreateDrawTicketLogic(int lottoID)
{
    switch (lottoID) {
    case LottoIdDcSpf:
        return std::make_unique<TovDcSpcDrawTicketLogic>();
    case LottoIdDcjqs:
        return std::make_unique<TovDcJqsDrawTicketLogic>();
    case LottoIdDcSxp:
        return std::make_unique<TovDcSxpDrawTicketLogic>();
    case LottoIdDcbf:
        return std::make_unique<TovDcBFDrawTicketLogic>();
    case LottoIdDcbqcspf:
        return std::make_unique<TovDcBqcspfDrawTicketLogic>();
    default:
        throw KivoException(QStringLiteral("not support Lottoid"));
    }
}

// ---------------------------------------------------------------------------------------------------------

void TovTicketListState::Resize(int count)
{
    // A negative count is treated as zero, and assign overwrites old marks, which is why the
    // counter restarts too.
    FMarks.assign(static_cast<size_t>(std::max(0, count)), 0);
    m_markedCount = 0;
}

bool TovTicketListState::Marked(int index) const
{
    if (index < 0 || index >= Count())
        indexError(index);
    return FMarks[static_cast<size_t>(index)] != 0;
}

void TovTicketListState::SetMarked(int index, bool marked)
{
    if (index < 0 || index >= Count())
        indexError(index);
    quint8& mark = FMarks[static_cast<size_t>(index)];
    // The counter moves only when the mark really changes, so marking the same row twice counts it
    // once.
    if ((mark != 0) != marked)
        m_markedCount += marked ? 1 : -1;
    mark = marked ? 1 : 0;
}

TovCustomTicketList::TovCustomTicketList() = default;

TovCustomTicketList::~TovCustomTicketList() = default;

void TovCustomTicketList::checkIndex(int index) const
{
    if (index < 0 || index >= m_ticketCount)
        indexError(index);
}

// Rows are packed back to back at FPosition. After SetSize(3, 6), the third row lands at byte 12
// and a fourth call raises. Both checks precede the copy, so a rejected row changes nothing.
void TovCustomTicketList::AddTicket(std::span<const quint8> row)
{
    if (m_addedCount >= m_ticketCount)
        throw KivoException(QStringLiteral("Ticket list is full"), QStringLiteral("EListError"));
    // A longer row is accepted, but only its first m_ticketSize bytes are copied.
    if (row.size() < static_cast<size_t>(m_ticketSize))
        throw KivoException(QStringLiteral("Ticket row too short"), QStringLiteral("EListError"));
    if (m_ticketSize > 0)
        std::memcpy(FData.data() + FPosition, row.data(), static_cast<size_t>(m_ticketSize));
    FPosition += m_ticketSize;
    ++m_addedCount;
}

void TovCustomTicketList::GetTicket(int index, std::vector<quint8>& row) const
{
    const auto ticket = Ticket(index);
    row.assign(ticket.begin(), ticket.end());
}

std::span<const quint8> TovCustomTicketList::Ticket(int index) const
{
    checkIndex(index);
    // The limit is the sized row count, not the added count, so this offset stays inside the
    // buffer even for rows not yet appended.
    const auto offset = static_cast<size_t>(index) * static_cast<size_t>(m_ticketSize);
    return std::span<const quint8>(FData.data() + offset, static_cast<size_t>(m_ticketSize));
}

TovTicketListState& TovCustomTicketList::State()
{
    if (!m_state) {
        m_state = std::make_unique<TovTicketListState>();
        m_state->Resize(m_ticketCount);
    }
    return *m_state;
}

bool TovCustomTicketList::Marked(int index) const
{
    checkIndex(index);
    // Without a state object nothing was ever marked, so this answers false instead of creating
    // one.
    return m_state && m_state->Marked(index);
}

void TovCustomTicketList::SetMarked(int index, bool marked)
{
    checkIndex(index);
    State().SetMarked(index, marked);
}

int TovCustomTicketList::MarkedCount() const
{
    return m_state ? m_state->MarkedCount() : 0;
}

void TovMemTicketList::SetSize(qint64 count, int width)
{
    // Dividing avoids overflow in the check itself. For width 7 the largest accepted count is
    // 306783378, which keeps the byte total within the int used for FPosition and BufferSize.
    if (count < 0 || width < 0 || (width > 0 && count > INT32_MAX / width))
        throw KivoException(QStringLiteral("Ticket list too large"), QStringLiteral("EListError"));
    // Replaces the contents with zero bytes and may reallocate, so spans obtained from Ticket
    // earlier must not be used afterwards.
    FData.assign(static_cast<size_t>(count) * static_cast<size_t>(width), 0);
    m_ticketSize = width;
    m_ticketCount = static_cast<int>(count);
    FPosition = 0;
    m_addedCount = 0;
    // Needs m_ticketCount already updated. Resize also clears marks when the state object exists
    // from an earlier sizing.
    State().Resize(m_ticketCount);
}
