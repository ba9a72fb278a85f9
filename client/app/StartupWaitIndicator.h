#pragma once

#include "WaitIndicator.h"

#include <QTimer>

// The wait dialog as the program's start sees it. The version check before the login dialog usually answers within
// a blink, and a wait window made, shown and hidden before the login dialog costs the start more than the call
// itself; until passThrough() the window comes up only once a call has run for graceMs. From then on every level
// goes straight to the wrapped indicator. Levels nest as the wrapped indicator's do.
class StartupWaitIndicator final : public IWaitIndicator
{
public:
    static constexpr int DefaultGraceMs = 400;

    explicit StartupWaitIndicator(IWaitIndicator& shown, int graceMs = DefaultGraceMs);
    ~StartupWaitIndicator() override;
    StartupWaitIndicator(const StartupWaitIndicator&) = delete;
    StartupWaitIndicator& operator=(const StartupWaitIndicator&) = delete;

    void showWaiting(const QString& text) override;
    void hideWaiting() override;
    int waitingDepth() const override { return m_depth; }
    void hideForMessage() override;

    // Shows the window at once from now on (and now, when a call is running).
    void passThrough();
    bool passingThrough() const { return m_passThrough; }

private:
    // Gives the wrapped indicator the levels it has not seen yet.
    void catchUp();

    IWaitIndicator& m_shown;
    QTimer m_grace;
    QString m_text;
    int m_depth = 0;
    int m_shownDepth = 0;
    bool m_passThrough = false;
};
