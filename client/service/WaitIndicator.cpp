#include "WaitIndicator.h"

IWaitIndicator::~IWaitIndicator() = default;

void TWaitIndicatorBase::ShowWaiting(const QString& text)
{
    showWindow(text);
    ++m_counter;
}

void TWaitIndicatorBase::HideWaiting()
{
    // A spare HideWaiting must not leave the counter below zero: the next nested pair would then hide the
    // dialog while the outer call is still running.
    if (m_counter > 0)
        --m_counter;
    if (m_counter == 0)
        hideWindow();
}

void TWaitIndicatorBase::HideForMessage()
{
    if (m_counter > 0)
        hideWindow();
}
