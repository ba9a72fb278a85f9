/*
 * An event filter on the whole application that stops user input meant for one window while the
 * object lives. An event is judged by its type first and then by the window it belongs to; a match
 * is counted and swallowed, the rest passes on.
 */
#include "WindowInputHold.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

} // namespace

WindowInputHold::WindowInputHold(QWidget* window)
    : m_window(window)
{
    QCoreApplication::instance()->installEventFilter(this);
}

WindowInputHold::~WindowInputHold()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool WindowInputHold::eventFilter(QObject* watched, QEvent* event)
{
    // The QPointer becomes null when the window is destroyed; from then on nothing is held back.
    if (!m_window || !isUserInput(event->type()))
        return false;
    // Input reaches a widget and, before it, the native window it came through.
    bool ours = false;
    // window() climbs to the top-level widget, so a button inside the window counts, while a
    // dialog opened over it does not.
    if (watched->isWidgetType())
        ours = static_cast<QWidget*>(watched)->window() == m_window;
    else if (auto* window = qobject_cast<QWindow*>(watched))
        ours = window == m_window->windowHandle();
    if (!ours)
        return false;
    ++m_held;
    return true;
}
