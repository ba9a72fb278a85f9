/*
 * Logs each show and hide as an event and keeps the last non-empty text even after hiding.
 */
#include "RecordingWaitIndicator.h"

void RecordingWaitIndicator::showWindow(const QString& text)
{
    if (!text.isEmpty())
        m_text = text;
    m_shown = true;
    m_events << QStringLiteral("show:") + text;
    m_maxDepth = qMax(m_maxDepth, waitingDepth() + 1);
}

void RecordingWaitIndicator::hideWindow()
{
    m_shown = false;
    m_events << QStringLiteral("hide");
}
