#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// Holds back what the user does to some widgets and everything inside them (clicks, keys, the wheel, context
// menus) for as long as it lives, and nothing else: they keep painting, take what the
// program itself does to them, and other windows (a message box, the wait dialog) take input as usual. Used
// where greying the widgets out for the few milliseconds of the wait would only flicker: the login dialog until
// the start-up's version check has answered, the bet slip's controls during the minute's refresh.
class InputHold final : public QObject
{
    Q_OBJECT

public:
    explicit InputHold(const QList<QWidget*>& widgets);
    ~InputHold() override;
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

    // How many events were held back.
    int heldEvents() const { return m_held; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QPointer<QWidget>> m_widgets;
    int m_held = 0;
};
