#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <type_traits>

class QAbstractButton;
class QFrame;
class QPushButton;

// The results a dialog ends with; the numbers are those the screens and the start-up compare.
enum ModalResult : int
{
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7
};

// The application's main window once it exists; dialogs opened after that belong to the active window.
void setApplicationMainForm(QWidget* mainForm);
QWidget* applicationMainForm();
// The owner of a dialog created now: the active window when there is a main window, otherwise none (the
// desktop).
QWidget* defaultDialogOwner();

// Window rules every dialog of the client shares: no close box (it closes through its buttons or code),
// centred on the screen unless its caller placed it, buttons that end it with a modal result.
class KivoDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KivoDialog)

public:
    explicit KivoDialog(QWidget* owner = nullptr);
    ~KivoDialog() override;

    // Clicking the button ends the dialog with the result; mrNone leaves the click to the dialog's own code.
    void setModalResult(QAbstractButton* button, int result);
    int modalResultOf(QAbstractButton* button) const;

    // A dialog placed by its caller (fixed coordinates) is not centred when shown.
    void setPositionFixed(bool fixed) { m_positionFixed = fixed; }
    bool isPositionFixed() const { return m_positionFixed; }

    // Escape and the like end the dialog as Cancel does.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void centreOnScreen();

    bool m_positionFixed = false;
};

// The dialog base: 466 x 339 client area, 宋体 12 pixels, the bottom panel with OK and Cancel. Descendants
// put their controls into clientArea().
class BaseDialog : public KivoDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BaseDialog)

public:
    explicit BaseDialog(QWidget* owner = nullptr);
    ~BaseDialog() override;

    // The area between the top and bottom panels.
    QWidget* clientArea() const { return m_clientArea; }

    QFrame* m_bottomPanel = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;

protected:
    // For the top bar of a descendant: placed above the client area.
    void insertTopPanel(QWidget* panel);

private:
    QWidget* m_clientArea = nullptr;
};

class QScreen;

namespace kivo {
// The font of the dialogs: 宋体 of 12 pixels, with a Chinese fallback where 宋体 is missing.
QFont dialogFont();
// Keeps a top-level window where it can be used: no larger than the screen's available area (never below the
// window's minimum size) and with its frame inside that area. Null screen: the window's own.
void fitOnScreen(QWidget* window, QScreen* screen = nullptr);
} // namespace kivo

// Shows a dialog modally: the before-show callback hands data in, the after-close callback (run whatever the
// result) reads results out; the dialog is freed afterwards and its modal result returned. This form takes a
// dialog whose constructor needs more than its owner (create it with defaultDialogOwner()).
template<class T>
int showCreatedDialog(std::unique_ptr<T> dialog, const std::type_identity_t<std::function<void(T&)>>& beforeShow = {},
                      const std::type_identity_t<std::function<void(T&)>>& afterClose = {})
{
    static_assert(std::is_base_of_v<QDialog, T>);
    QPointer<QDialog> alive(dialog.get());
    if (beforeShow)
        beforeShow(*dialog);
    const int result = dialog->exec();
    if (!alive) {
        // Its owner went away while it ran and took the dialog with it.
        (void)dialog.release();
        return result;
    }
    if (afterClose)
        afterClose(*dialog);
    return result;
}

// The usual form: creates the dialog with the default owner.
template<class T>
int showDialog(const std::type_identity_t<std::function<void(T&)>>& beforeShow = {},
               const std::type_identity_t<std::function<void(T&)>>& afterClose = {})
{
    return showCreatedDialog(std::make_unique<T>(defaultDialogOwner()), beforeShow, afterClose);
}
