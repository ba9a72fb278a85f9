/*
 * Raises the window first and an enabled modal dialog after it, so the dialog ends up on top and
 * active; a null window is skipped.
 */
#include "WindowActivation.h"

#include <QApplication>
#include <QWidget>

void bringApplicationToFront(QWidget* window)
{
    if (window) {
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        window->activateWindow();
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != window && modal->isVisible() && modal->isEnabled()) {
        if (modal->isMinimized())
            modal->showNormal();
        modal->raise();
        modal->activateWindow();
    }
}
