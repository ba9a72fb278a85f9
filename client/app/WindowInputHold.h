#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Holds back what the user does to one window (clicks, keys, the wheel, shortcuts) for as long as it lives, and
// nothing else: the window keeps painting, and other windows (a message box, the wait dialog) take input as
// usual. The login dialog is shown before the start-up's version check has answered; until then a login must
// not begin, and greying the dialog out for the few milliseconds the check usually takes would only flicker.
class WindowInputHold final : public QObject
{
    Q_OBJECT

public:
    explicit WindowInputHold(QWidget* window);
    ~WindowInputHold() override;
    WindowInputHold(const WindowInputHold&) = delete;
    WindowInputHold& operator=(const WindowInputHold&) = delete;

    // How many events were held back.
    int heldEvents() const { return m_held; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    int m_held = 0;
};
