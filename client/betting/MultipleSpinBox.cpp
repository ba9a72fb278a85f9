#include "MultipleSpinBox.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Digits beyond the range are still taken while typing, so that the user sees what was typed when it is refused;
// nine digits always fit an int.
constexpr int MaxTypedDigits = 9;

bool allDigits(const QString& text)
{
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

MultipleSpinBox::MultipleSpinBox(QWidget* parent)
    : QSpinBox(parent)
{
    // A value set by the program while the user is not editing is the one to return to.
    connect(this, &QSpinBox::valueChanged, this, [this](int value) {
        if (!hasFocus())
            m_beforeEdit = value;
    });
}

QString MultipleSpinBox::rangeMessage() const
{
    return QStringLiteral("倍数应在%1到%2之间,请重新输入!").arg(minimum()).arg(maximum());
}

QValidator::State MultipleSpinBox::validate(QString& input, int&) const
{
    if (input.isEmpty())
        return QValidator::Intermediate;
    if (input.size() > MaxTypedDigits || !allDigits(input))
        return QValidator::Invalid;
    const int value = input.toInt();
    return value >= minimum() && value <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

bool MultipleSpinBox::typedIsRefused() const
{
    QString text = lineEdit()->text();
    int pos = 0;
    return validate(text, pos) != QValidator::Acceptable;
}

void MultipleSpinBox::refuse()
{
    // A typed prefix within the range (10000 on the way to 100000) counts as typing, not as the user's choice.
    setValue(m_beforeEdit);
    lineEdit()->setText(textFromValue(value()));
    Q_EMIT refused(rangeMessage());
}

void MultipleSpinBox::focusInEvent(QFocusEvent* event)
{
    m_beforeEdit = value();
    QSpinBox::focusInEvent(event);
}

void MultipleSpinBox::focusOutEvent(QFocusEvent* event)
{
    const bool refusedValue = typedIsRefused();
    QSpinBox::focusOutEvent(event);
    if (refusedValue)
        refuse();
    m_beforeEdit = value();
}

void MultipleSpinBox::keyPressEvent(QKeyEvent* event)
{
    const bool finishing = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (finishing && typedIsRefused())
        refuse();
    QSpinBox::keyPressEvent(event);
    if (finishing)
        m_beforeEdit = value();
}
