#pragma once

#include "ovMatchList.h"

#include <QByteArray>
#include <functional>

class IPrompter;

// The bet slip's schedule refresh: keeps the first schedule seen (the baseline) and the latest one with the
// trend of every SP value against the baseline. A screen drives it; every failure shows one message.
class TovScheduleRefresher
{
public:
    using StreamProvider = std::function<QByteArray()>;

    static const QString ErrorMessage; // "更新赛程发生错误!"

    explicit TovScheduleRefresher(IPrompter& prompter);
    TovScheduleRefresher(const TovScheduleRefresher&) = delete;
    TovScheduleRefresher& operator=(const TovScheduleRefresher&) = delete;

    // Applies a match stream; an empty stream changes nothing. Returns false after showing the message.
    bool refresh(const QByteArray& stream);
    // Asks the provider (the facade's GetCurrentMatch) for the stream first.
    bool refresh(const StreamProvider& provider);

    const TovMatchList& baseline() const { return m_baseline; }
    const TovMatchSpStateList& current() const { return m_current; }
    TovMatchList& baseline() { return m_baseline; }
    TovMatchSpStateList& current() { return m_current; }

    // Trend of SP option of the current list's row: 0 unchanged, 1 rose, 2 fell (0 outside the list).
    int trend(int row, int option) const;

private:
    void apply(const QByteArray& stream);

    IPrompter& m_prompter;
    TovMatchList m_baseline;
    TovMatchSpStateList m_current;
};
