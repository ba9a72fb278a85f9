/*
 * Filters events for the whole application: constructing an InputHold installs it on the
 * application object, eventFilter swallows user input aimed at the listed widgets or their
 * descendants, and destruction removes the filter.
 */
#include "InputHold.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>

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

InputHold::InputHold(const QList<QWidget*>& widgets)
{
    for (QWidget* widget : widgets)
        m_widgets << widget;
    QCoreApplication::instance()->installEventFilter(this);
}

InputHold::~InputHold()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool InputHold::eventFilter(QObject* watched, QEvent* event)
{
    if (!isUserInput(event->type()) || !watched->isWidgetType())
        return false;
    // The isWidgetType check above is what makes this cast valid.
    const auto* widget = static_cast<QWidget*>(watched);
    const bool held = std::any_of(m_widgets.cbegin(), m_widgets.cend(), [widget](const QPointer<QWidget>& blocked) {
        // A QPointer turns null when its widget dies, so widgets may go before the hold.
        // isAncestorOf stops at window borders, which leaves child dialogs usable.
        return blocked && (blocked == widget || blocked->isAncestorOf(widget));
    });
    if (!held)
        return false;
    ++m_held;
    return true;
}
