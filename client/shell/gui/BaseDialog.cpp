/*
 * Holds the common behaviour of the program's dialogs: the font, placement on the screen, closing
 * through buttons, and a standard frame with a client area above an OK and Cancel row. KivoDialog
 * handles placement when it is shown and ends with the number stored on the clicked button;
 * BaseDialog builds the widgets and registers its two buttons with it. The main window is
 * remembered in one shared guarded pointer, which decides whether new dialogs get an owner.
 */
#include "BaseDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A guarded pointer turns null when the window is destroyed, so callers do not receive a dangling
// one.
QPointer<QWidget>& mainFormRef()
{
    static QPointer<QWidget> form;
    return form;
}

void updateRecursively(QWidget* widget)
{
    widget->update();
    const auto children = widget->findChildren<QWidget*>();
    for (QWidget* child : children)
        child->update();
}

} // namespace

void setApplicationMainForm(QWidget* mainForm)
{
    mainFormRef() = mainForm;
}

QWidget* applicationMainForm()
{
    return mainFormRef().data();
}

// Until a main form is registered, and again after it is destroyed, dialogs get no owner.
// Afterwards it is the active window, which can itself be null when another program has the focus.
QWidget* defaultDialogOwner()
{
    return applicationMainForm() ? QApplication::activeWindow() : nullptr;
}

QFont kivo::dialogFont()
{
    QFont font;
    // The families are tried in order, so a system without the first fonts falls back to the later
    // ones.
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(12);
    return font;
}

void kivo::fitOnScreen(QWidget* window, QScreen* screen)
{
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame's own margins (title bar, borders) need room too.
    const QSize margins = window->frameGeometry().size() - window->size();
    // From here on sizes are compared without the frame, because resize() sets the size inside it.
    const QSize room = area.size() - margins;
    if (window->width() > room.width() || window->height() > room.height())
        window->resize(window->size().boundedTo(room).expandedTo(window->minimumSize()));
    // Read again, since the resize above may have changed it.
    const QRect frame = window->frameGeometry();
    // QRect::right() is left + width - 1, hence the + 1: on an area from 0 with width 1024, a
    // frame of 466 may start at 558 at most. For a frame wider than the area that limit would lie
    // left of the area; std::max lifts it to the left edge, as std::clamp needs a lower bound not
    // above the upper, and the title bar's start stays visible.
    const int x = std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - frame.width()));
    const int y = std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()));
    if (x != frame.left() || y != frame.top())
        window->move(x, y);
}

KivoDialog::KivoDialog(QWidget* owner)
    : QDialog(owner)
{
    // A title bar without the close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(kivo::dialogFont());
}

KivoDialog::~KivoDialog() = default;

namespace {
const char* const kModalResultProperty = "kivoModalResult";
} // namespace

// Makes a click on the button end the dialog with the given result. Calling it again for the same
// button only changes the number.
void KivoDialog::setModalResult(QAbstractButton* button, int result)
{
    // Kept on the button itself, so it goes with the button whatever is destroyed first.
    if (!button->property(kModalResultProperty).isValid()) {
        // Connected on the first call only, as the property is not yet set then; a second
        // connection would call done() twice. The number is read at the click, so the latest one
        // counts.
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            const int result = button->property(kModalResultProperty).toInt();
            if (result != mrNone)
                done(result);
        });
    }
    button->setProperty(kModalResultProperty, result);
}

int KivoDialog::modalResultOf(QAbstractButton* button) const
{
    return button->property(kModalResultProperty).toInt();
}

// Escape arrives here through QDialog, so it ends with the same result as the Cancel button.
void KivoDialog::reject()
{
    done(mrCancel);
}

void KivoDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // With a fixed position the caller's placement stands, and the dialog is only activated and
    // repainted with its children. Otherwise it is centred, but just when the program shows it: a
    // spontaneous event, such as a restore by the window system, must not move a dialog the user
    // has dragged elsewhere.
    if (m_positionFixed) {
        activateWindow();
        updateRecursively(this);
    } else if (!event->spontaneous()) {
        centreOnScreen();
    }
    // Placed by its caller or centred: a dialog taller or wider than a small screen still shows its buttons.
    if (!event->spontaneous())
        kivo::fitOnScreen(this, parentWidget() ? parentWidget()->screen() : nullptr);
}

void KivoDialog::closeEvent(QCloseEvent* event)
{
    // The system's close (the missing close box, Alt+F4) does nothing; code may still close the dialog.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void KivoDialog::centreOnScreen()
{
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // A dialog taller than the screen is made to fit first, so that it is centred at the size it shows.
    kivo::fitOnScreen(this, screen);
    // Taken after the fitting, which may have changed the size. The frame is centred, not the
    // inner area, and move() also places the frame's corner.
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(frame.topLeft());
}

BaseDialog::BaseDialog(QWidget* owner)
    : KivoDialog(owner)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_clientArea = new QWidget(this);
    m_clientArea->setObjectName(QStringLiteral("clientArea"));
    // The stretch gives the client area all spare height; the bottom panel is fixed.
    layout->addWidget(m_clientArea, 1);

    m_bottomPanel = new QFrame(this);
    m_bottomPanel->setObjectName(QStringLiteral("pnlBottom"));
    m_bottomPanel->setFixedHeight(41);
    auto* bottomLayout = new QVBoxLayout(m_bottomPanel);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(0);
    auto* bevel = new QFrame(m_bottomPanel);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bottomLayout->addWidget(bevel);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 6, 8, 6);
    buttons->setSpacing(8);
    // The stretch comes first and pushes the buttons to the right.
    buttons->addStretch(1);
    m_okButton = new QPushButton(QStringLiteral("确定(&O)"), m_bottomPanel);
    m_okButton->setObjectName(QStringLiteral("BtnOk"));
    m_okButton->setFixedSize(75, 25);
    m_okButton->setDefault(true);
    m_cancelButton = new QPushButton(QStringLiteral("取消(&C)"), m_bottomPanel);
    m_cancelButton->setObjectName(QStringLiteral("BtnCancel"));
    m_cancelButton->setFixedSize(75, 25);
    // Without this, Cancel would become the default button on getting the focus, and Enter would
    // press it instead of OK.
    m_cancelButton->setAutoDefault(false);
    buttons->addWidget(m_okButton, 0, Qt::AlignTop);
    buttons->addWidget(m_cancelButton, 0, Qt::AlignTop);
    bottomLayout->addLayout(buttons);
    layout->addWidget(m_bottomPanel);

    setModalResult(m_okButton, mrOk);
    setModalResult(m_cancelButton, mrCancel);
    resize(466, 339);
}

BaseDialog::~BaseDialog() = default;

void BaseDialog::insertTopPanel(QWidget* panel)
{
    // The cast relies on the vertical layout set in the constructor. Index 0 is above the client
    // area, so a panel inserted later lands above an earlier one; the dialog becomes the panel's
    // parent.
    auto* box = static_cast<QVBoxLayout*>(layout());
    box->insertWidget(0, panel);
}
