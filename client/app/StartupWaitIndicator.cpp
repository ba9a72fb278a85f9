/*
 * Two counters drive this: m_depth holds the levels callers have open, m_shownDepth those passed
 * to the wrapped indicator. During the grace time only m_depth moves; the timer or passThrough()
 * then has catchUp() replay the difference, and work that ends sooner shows no window.
 */
#include "StartupWaitIndicator.h"

StartupWaitIndicator::StartupWaitIndicator(IWaitIndicator& shown, int graceMs)
    : m_shown(shown)
{
    m_grace.setSingleShot(true);
    m_grace.setInterval(graceMs);
    QObject::connect(&m_grace, &QTimer::timeout, [this] { catchUp(); });
}

StartupWaitIndicator::~StartupWaitIndicator()
{
    // Closes the levels still open in the wrapped indicator, which outlives this object.
    while (m_shownDepth > 0) {
        m_shown.hideWaiting();
        --m_shownDepth;
    }
}

void StartupWaitIndicator::showWaiting(const QString& text)
{
    ++m_depth;
    if (!text.isEmpty())
        m_text = text;
    if (m_passThrough || m_shownDepth > 0) {
        // With one level shown and a second opened, m_depth is 2 and m_shownDepth 1: only the new
        // level is missing, so its own text goes through.
        if (m_shownDepth == m_depth - 1) {
            m_shown.showWaiting(text);
            ++m_shownDepth;
        } else {
            catchUp();
        }
        return;
    }
    if (!m_grace.isActive())
        m_grace.start();
}

void StartupWaitIndicator::hideWaiting()
{
    if (m_depth == 0)
        return;
    --m_depth;
    if (m_shownDepth > m_depth) {
        m_shown.hideWaiting();
        --m_shownDepth;
    }
    if (m_depth == 0)
        m_grace.stop();
}

void StartupWaitIndicator::hideForMessage()
{
    if (m_shownDepth > 0)
        m_shown.hideForMessage();
}

void StartupWaitIndicator::passThrough()
{
    m_passThrough = true;
    m_grace.stop();
    catchUp();
}

void StartupWaitIndicator::catchUp()
{
    if (m_depth == 0)
        return;
    // The outermost level carries the text; the inner ones keep it, as their callers did.
    if (m_shownDepth == 0) {
        m_shown.showWaiting(m_text);
        ++m_shownDepth;
    }
    while (m_shownDepth < m_depth) {
        m_shown.showWaiting(QString());
        ++m_shownDepth;
    }
}
