#pragma once

#include "WaitIndicator.h"

#include <QStringList>

// Records what a screen would have seen: "show:<text>" and "hide" events and whether the dialog is up.
class RecordingWaitIndicator final : public WaitIndicatorBase
{
public:
    const QStringList& events() const { return m_events; }
    bool isShown() const { return m_shown; }
    const QString& text() const { return m_text; }
    int maxDepth() const { return m_maxDepth; }
    void clear() { m_events.clear(); }

protected:
    void showWindow(const QString& text) override;
    void hideWindow() override;

private:
    QStringList m_events;
    QString m_text;
    bool m_shown = false;
    int m_maxDepth = 0;
};
