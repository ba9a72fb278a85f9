#include "WaitIndicator.h"

IWaitIndicator::~IWaitIndicator() = default;

void WaitIndicatorBase::showWaiting(const QString& text)
{
    showWindow(text);
    ++m_counter;
}

void WaitIndicatorBase::hideWaiting()
{
    // A spare hideWaiting must not leave the counter below zero: the next nested pair would then hide the
    // dialog while the outer call is still running.
    if (m_counter > 0)
        --m_counter;
    if (m_counter == 0)
        hideWindow();
}

void WaitIndicatorBase::hideForMessage()
{
    if (m_counter > 0)
        hideWindow();
}
