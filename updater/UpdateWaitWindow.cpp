/*
 * A frameless notice that blocks its owner while long work runs. The first showWaiting disables
 * the owner and sets the wait cursor, nested calls just count, and the hideWaiting that brings the
 * count back to 0 undoes both.
 */
#include "UpdateWaitWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>

UpdateWaitWindow::UpdateWaitWindow(QWidget* owner)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("frmWaiting"));
    setFixedSize(263, 115);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("lblWaitHint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    m_hint->setFrameShape(QFrame::Box);
    layout->addWidget(m_hint);
}

void UpdateWaitWindow::showWaiting(const QString& text)
{
    if (!text.isEmpty())
        m_hint->setText(text);
    if (m_depth++ == 0) {
        if (m_owner) {
            m_owner->setEnabled(false);
            // An owner centred at (600, 400) puts the corner of this 263 by 115 window at (469,
            // 343).
            move(m_owner->geometry().center() - rect().center());
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    show();
    raise();
    emit hintShown(m_hint->text());
    QApplication::processEvents();
}

void UpdateWaitWindow::setHint(const QString& text)
{
    m_hint->setText(text);
    if (isVisible())
        emit hintShown(text);
}

void UpdateWaitWindow::hideWaiting()
{
    // A call too many is ignored. With two calls open, the first hide lowers the count from 2 to 1
    // and leaves the window up.
    if (m_depth == 0 || --m_depth > 0)
        return;
    hide();
    if (m_owner)
        m_owner->setEnabled(true);
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    QApplication::processEvents();
}

QString UpdateWaitWindow::hint() const
{
    return m_hint->text();
}
