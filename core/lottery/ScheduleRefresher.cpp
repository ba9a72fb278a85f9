/*
 * Loads a match stream, makes it the current schedule and marks how its SP values moved against
 * the baseline. Both refresh() forms end in apply(), which seeds the baseline while that is empty,
 * copies the rows into the current list and then compares the two by match ID. Exceptions stop at
 * refresh(), which turns them into one message and a false result.
 */
#include "ScheduleRefresher.h"

#include "Prompter.h"

#include <memory>

const QString ScheduleRefresher::errorMessage = QStringLiteral("更新赛程发生错误!");

ScheduleRefresher::ScheduleRefresher(IPrompter& prompter)
    : m_prompter(prompter)
{ }

bool ScheduleRefresher::refresh(const QByteArray& stream)
{
    if (stream.isEmpty())
        return true;
    try {
        apply(stream);
    } catch (const std::exception&) {
        m_prompter.showInfo(errorMessage);
        return false;
    }
    return true;
}

bool ScheduleRefresher::refresh(const StreamProvider& provider)
{
    QByteArray stream;
    try {
        // Only the provider call is guarded here; the other overload handles its own loading
        // errors, so one failure shows one message.
        stream = provider();
    } catch (const std::exception&) {
        m_prompter.showInfo(errorMessage);
        return false;
    }
    return refresh(stream);
}

void ScheduleRefresher::apply(const QByteArray& stream)
{
    // Parsing goes into a local list, so a stream that fails to load leaves the baseline and the
    // current list as they were.
    MatchList fresh;
    loadMatchList(stream, &fresh, kivo::classRef<MatchRow>());
    // The baseline keeps the first schedule seen for the life of the bet slip.
    if (m_baseline.count() == 0)
        copyRecordList(fresh, m_baseline, true, true);
    copyRecordList(fresh, m_current, true, true);

    for (int row = 0; row < m_current.count(); ++row) {
        MatchTrendRow* item = m_current.stateItem(row);
        // Rows are paired by ID, not by position, because the baseline may hold matches in another
        // order or ones no longer in the schedule.
        int at = m_baseline.indexOfValues({QStringLiteral("ID")}, {item->FID}, 0);
        if (at < 0) {
            // A match added to the issue later joins the baseline as it first appears: its trends start at 0.
            auto added = std::make_unique<MatchRow>();
            added->assign(*item);
            at = m_baseline.add(std::move(added));
        }
        const QList<float>& base = m_baseline.items(at)->betSP();
        const QList<float>& now = item->betSP();
        for (qsizetype i = 0; i < now.size(); ++i) {
            // An option the baseline did not have counts as unchanged.
            if (i >= base.size())
                continue;
            // The comparison is with the first value seen, not the previous one: 1.85, then 1.95,
            // then 1.90 still counts as Rose.
            quint8 state = MatchTrendRow::Unchanged;
            if (now[i] > base[i])
                state = MatchTrendRow::Rose;
            else if (now[i] < base[i])
                state = MatchTrendRow::Fell;
            item->setSpState(static_cast<int>(i), state);
        }
    }
}

int ScheduleRefresher::trend(int row, int option) const
{
    if (row < 0 || row >= m_current.count())
        return MatchTrendRow::Unchanged;
    return m_current.stateItem(row)->spState(option);
}
