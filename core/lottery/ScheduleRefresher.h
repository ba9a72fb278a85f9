#pragma once

#include "MatchList.h"

#include <QByteArray>
#include <functional>

class IPrompter;

// The bet slip's schedule refresh: keeps the first schedule seen (the baseline) and the latest one with the
// trend of every SP value against the baseline. A screen drives it; every failure shows one message.
class ScheduleRefresher
{
public:
    using StreamProvider = std::function<QByteArray()>;

    static const QString errorMessage; // "更新赛程发生错误!"

    explicit ScheduleRefresher(IPrompter& prompter);
    ScheduleRefresher(const ScheduleRefresher&) = delete;
    ScheduleRefresher& operator=(const ScheduleRefresher&) = delete;

    // Applies a match stream; an empty stream changes nothing. Returns false after showing the message.
    bool refresh(const QByteArray& stream);
    // Asks the provider (the facade's getCurrentMatch) for the stream first.
    bool refresh(const StreamProvider& provider);

    const MatchList& baseline() const { return m_baseline; }
    const MatchTrendList& current() const { return m_current; }
    MatchList& baseline() { return m_baseline; }
    MatchTrendList& current() { return m_current; }

    // Trend of SP option of the current list's row: 0 unchanged, 1 rose, 2 fell (0 outside the list).
    int trend(int row, int option) const;

private:
    void apply(const QByteArray& stream);

    IPrompter& m_prompter;
    MatchList m_baseline;
    MatchTrendList m_current;
};
