/*
 * Loads each schedule into a temporary list, copies it to the current list and compares its SP
 * values with the baseline. The baseline is filled while it is empty and afterwards only gains
 * matches it lacks. Both refresh overloads turn standard exceptions into one message and a false
 * result; the provider overload hands its bytes to the other.
 */
#include "ovScheduleRefresh.h"

#include "Prompter.h"

#include <memory>

const QString TovScheduleRefresher::ErrorMessage = QStringLiteral("更新赛程发生错误!");

TovScheduleRefresher::TovScheduleRefresher(IPrompter& prompter)
    : m_prompter(prompter)
{ }

bool TovScheduleRefresher::refresh(const QByteArray& stream)
{
    if (stream.isEmpty())
        return true;
    try {
        apply(stream);
    } catch (const std::exception&) {
        m_prompter.showInfo(ErrorMessage);
        return false;
    }
    return true;
}

bool TovScheduleRefresher::refresh(const StreamProvider& provider)
{
    QByteArray stream;
    try {
        stream = provider();
    } catch (const std::exception&) {
        m_prompter.showInfo(ErrorMessage);
        return false;
    }
    return refresh(stream);
}

void TovScheduleRefresher::apply(const QByteArray& stream)
{
    // Parsing into a local list keeps a stream that fails to load from touching the baseline or
    // the current list.
    TovMatchList fresh;
    LoadMatchList(stream, &fresh, kivo::classRef<TovMatchItem>());
    // The baseline keeps the first schedule seen for the life of the bet slip.
    if (m_baseline.Count() == 0)
        CopyComplexList(fresh, m_baseline, true, true);
    CopyComplexList(fresh, m_current, true, true);

    for (int row = 0; row < m_current.Count(); ++row) {
        TovMatchSpStateItem* item = m_current.stateItem(row);
        // Rows are paired by match ID, not by position, so reordered matches still compare with
        // their own baseline values.
        int at = m_baseline.IndexOfValues({QStringLiteral("ID")}, {item->FID}, 0);
        if (at < 0) {
            // A match added to the issue later joins the baseline as it first appears: its trends start at 0.
            auto added = std::make_unique<TovMatchItem>();
            added->Assign(*item);
            at = m_baseline.Add(std::move(added));
        }
        const QList<float>& base = m_baseline.Items(at)->BetSP();
        const QList<float>& now = item->BetSP();
        for (qsizetype i = 0; i < now.size(); ++i) {
            // An option the baseline did not have counts as unchanged.
            if (i >= base.size())
                continue;
            quint8 state = TovMatchSpStateItem::Unchanged;
            if (now[i] > base[i])
                state = TovMatchSpStateItem::Rose;
            else if (now[i] < base[i])
                state = TovMatchSpStateItem::Fell;
            // With a baseline of 2.350, a new 2.400 stores Rose and 2.300 stores Fell; an equal
            // value stores Unchanged.
            item->setSpState(static_cast<int>(i), state);
        }
    }
}

int TovScheduleRefresher::trend(int row, int option) const
{
    if (row < 0 || row >= m_current.Count())
        return TovMatchSpStateItem::Unchanged;
    // The row is checked above; an option out of range falls back to Unchanged inside spState.
    return m_current.stateItem(row)->spState(option);
}
