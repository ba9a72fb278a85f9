#pragma once

#include <QSpinBox>

// The multiple box of the bet slip and the upload dialog: a whole number in its range. A value it cannot take (0, a
// number above the range, an empty box) is not changed or cut behind the user's back: the box keeps what was typed
// until the user leaves it or presses Enter, then goes back to the value it held before that edit and signals
// refused() with the allowed range, for the screen to tell the user.
class MultipleSpinBox final : public QSpinBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MultipleSpinBox)

public:
    explicit MultipleSpinBox(QWidget* parent = nullptr);

    // "倍数应在1到99之间,请重新输入!" for the range 1 to 99.
    QString rangeMessage() const;

Q_SIGNALS:
    void refused(const QString& message);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The typed text is not a value of the range.
    bool typedIsRefused() const;
    // Back to the value before the edit; the refusal for the screen.
    void refuse();

    int m_beforeEdit = 0;
};
