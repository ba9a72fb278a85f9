/*
 * Shows a small borderless wait window and blocks the application's other windows until it is
 * hidden. showWindow() remembers which windows it disabled and whether it set the cursor;
 * hideWindow() undoes just that, and so does the destructor if the indicator goes away while
 * shown. All of it has to run on the GUI thread.
 */
#include "WaitDialog.h"

#include "BaseDialog.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

WaitDialog::WaitDialog()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmWaiting"));
    setFont(kivo::dialogFont());
    setFixedSize(280, 41);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("pnlWaiting"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    outer->addWidget(panel);
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(5, 5, 5, 5);
    m_label = new QLabel(panel);
    m_label->setObjectName(QStringLiteral("lblWaiting"));
    m_label->setAlignment(Qt::AlignCenter);
    inner->addWidget(m_label);
}

WaitDialog::~WaitDialog() = default;

WaitingDialogIndicator::WaitingDialogIndicator() = default;

WaitingDialogIndicator::~WaitingDialogIndicator()
{
    if (m_cursorSet)
        QApplication::restoreOverrideCursor();
    // A window destroyed in the meantime has turned its guarded pointer null and is skipped.
    for (const QPointer<QWidget>& window : std::as_const(m_disabled)) {
        if (window)
            window->setEnabled(true);
    }
}

void WaitingDialogIndicator::showWindow(const QString& text)
{
    if (!m_dialog)
        m_dialog = std::make_unique<WaitDialog>();
    if (!text.isEmpty())
        m_dialog->label()->setText(text);
    // Override cursors stack up, so a repeated call must not push a second one that nobody would
    // take off.
    if (!m_cursorSet) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursorSet = true;
    }
    // Only the windows that were enabled, so hiding gives back exactly what was there.
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        // A repeated call finds the windows of the first one already disabled, so none is listed
        // twice.
        if (window == m_dialog.get() || !window->isVisible() || !window->isEnabled())
            continue;
        window->setEnabled(false);
        m_disabled.push_back(window);
    }
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = m_dialog->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_dialog->move(frame.topLeft());
    }
    m_dialog->show();
    m_dialog->raise();
    // Lets the dialog paint before the caller goes on. User input stays queued, but timers and
    // other events do run inside this call.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void WaitingDialogIndicator::hideWindow()
{
    if (m_dialog)
        m_dialog->hide();
    for (const QPointer<QWidget>& window : std::as_const(m_disabled)) {
        if (window)
            window->setEnabled(true);
    }
    // Emptied so that a later hide does not enable a window that something else has disabled
    // since.
    m_disabled.clear();
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
