/*
 * Provides a dialog base with an OK and Cancel strip, an on-screen keyboard built on it, and a
 * function that plays key strokes into the focused widget. The keyboard shuffles its layout once
 * when constructed; clicks then append characters to a text of which only asterisks are shown, and
 * callers read it after the dialog closes with OK. The captions and the case flag have to change
 * together, because a click looks its character up by key index and flag, not by the caption.
 */
#include "SoftKeyboard.h"

#include "IUserInteraction.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>

void showInfo(IUserInteraction& ui, const QString& text)
{
    ui.showInfo(text);
}

bool askYesNo(IUserInteraction& ui, const QString& text)
{
    return ui.askYesNo(text);
}

// A child's x and y are relative to its parent, so the parent maps the point below the control to
// the screen. A window's are screen coordinates already and need no mapping.
QPoint popupPosition(const QWidget* control)
{
    const QPoint lowerLeft(control->x(), control->y() + control->height());
    const QWidget* parent = control->parentWidget();
    if (!parent || control->isWindow())
        return lowerLeft;
    return parent->mapToGlobal(lowerLeft);
}

// ---- PlainDialog

PlainDialog::PlainDialog(QWidget* owner)
    : KivoDialog(owner)
{
    m_bottomPanel = new QFrame(this);
    m_bottomPanel->setObjectName(QStringLiteral("pnlBottom"));
    auto* bevel = new QFrame(m_bottomPanel);
    bevel->setObjectName(QStringLiteral("bevel"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);

    m_cancelButton = new QPushButton(QStringLiteral("取消(&C)"), m_bottomPanel);
    m_cancelButton->setObjectName(QStringLiteral("BtnCancel"));
    // An auto-default button would become the default on getting the focus; with this off, Enter
    // keeps meaning OK.
    m_cancelButton->setAutoDefault(false);
    m_okButton = new QPushButton(QStringLiteral("确定(&O)"), m_bottomPanel);
    m_okButton->setObjectName(QStringLiteral("BtnOk"));
    m_okButton->setDefault(true);
    setModalResult(m_okButton, mrOk);
    setModalResult(m_cancelButton, mrCancel);
    resize(400, 300);
}

PlainDialog::~PlainDialog() = default;

void PlainDialog::resizeEvent(QResizeEvent* event)
{
    KivoDialog::resizeEvent(event);
    layoutBottomPanel();
}

void PlainDialog::layoutBottomPanel()
{
    constexpr int panelHeight = 38;
    m_bottomPanel->setGeometry(0, height() - panelHeight, width(), panelHeight);
    if (auto* bevel = m_bottomPanel->findChild<QFrame*>(QStringLiteral("bevel")))
        bevel->setGeometry(0, 0, width(), 2);
    // Placed from the right edge inwards: at a width of 400, Cancel starts at 400 - 5 - 75 = 320
    // and OK at 320 - 6 - 75 = 239.
    m_cancelButton->setGeometry(width() - 5 - 75, 6, 75, 25);
    m_okButton->setGeometry(m_cancelButton->x() - 6 - 75, 6, 75, 25);
}

// ---- soft keyboard

kivo::RandomSource kivo::systemRandom()
{
    // Draws from the operating system's generator; results run from 0 to bound - 1.
    return [](int bound) { return static_cast<int>(QRandomGenerator::system()->bounded(bound)); };
}

QString kivo::softKeyboardLowerKeys()
{
    // Pairs by position with the upper-case string: index 0 is "`" here and "~" there. Both hold
    // 47 characters, and an edit to one needs the matching edit to the other, or shuffle pairs the
    // wrong characters.
    return QStringLiteral("`1234567890-=\\qwertyuiop[]asdfghjkl;'zxcvbnm,./");
}

QString kivo::softKeyboardUpperKeys()
{
    return QStringLiteral("~!@#$%^&*()_+|QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>?");
}

SoftKeyboard::SoftKeyboard(QWidget* owner, const kivo::RandomSource& random)
    : PlainDialog(owner)
{
    setPositionFixed(true);
    // Has to run before captionKeys, which reads the layout drawn here. Clearing the text or
    // switching case does not shuffle again.
    shuffle(random);

    m_clearButton = new QPushButton(QStringLiteral("清空"), m_bottomPanel);
    m_clearButton->setObjectName(QStringLiteral("btnClear"));
    m_clearButton->setAutoDefault(false);
    m_caseButton = new QPushButton(QStringLiteral("大/小写"), m_bottomPanel);
    m_caseButton->setObjectName(QStringLiteral("btnCase"));
    m_caseButton->setAutoDefault(false);
    m_display = new QLabel(m_bottomPanel);
    m_display->setObjectName(QStringLiteral("lblDisplay"));
    connect(m_clearButton, &QPushButton::clicked, this, &SoftKeyboard::clearText);
    connect(m_caseButton, &QPushButton::clicked, this, &SoftKeyboard::toggleCase);

    auto* grid = new QWidget(this);
    grid->setObjectName(QStringLiteral("pnlKeys"));
    grid->setGeometry(5, 5, 364, 112);
    for (int k = 0; k < KeyCount; ++k) {
        auto* key = new QPushButton(grid);
        key->setObjectName(QStringLiteral("key%1").arg(k));
        key->setAutoDefault(false);
        // A click on a key leaves the keyboard focus where it was.
        key->setFocusPolicy(Qt::NoFocus);
        // Thirteen keys to a row, 28 pixels apart: key 14 is in column 1 of row 1, at (28, 28).
        key->setGeometry((k % 13) * 28, (k / 13) * 28, 25, 25);
        connect(key, &QPushButton::clicked, this, [this, k] { keyClicked(k); });
        m_keys.push_back(key);
    }
    captionKeys(m_lower);
    setFixedSize(379, 191);
    // Places the strip's buttons now rather than waiting for the first resize event.
    layoutBottomPanel();
}

SoftKeyboard::~SoftKeyboard() = default;

void SoftKeyboard::shuffle(const kivo::RandomSource& random)
{
    QString lowerLeft = kivo::softKeyboardLowerKeys();
    QString upperLeft = kivo::softKeyboardUpperKeys();
    m_lower = QString(KeyCount, QLatin1Char(' '));
    m_upper = QString(KeyCount, QLatin1Char(' '));
    // From the last position down, draw among the keys still left; the same draw places both cases.
    for (int i = KeyCount; i >= 1; --i) {
        // i is also the number of keys still to place, and the clamp keeps a source that answers
        // out of range inside the remaining string. With "abc" left and a draw of 0, "a" goes to
        // position 2 and "bc" remains.
        const int r = qBound(0, random(i), i - 1);
        m_lower[i - 1] = lowerLeft.at(r);
        m_upper[i - 1] = upperLeft.at(r);
        lowerLeft.remove(r, 1);
        upperLeft.remove(r, 1);
    }
}

void SoftKeyboard::captionKeys(const QString& layout)
{
    for (int k = 0; k < KeyCount; ++k) {
        const QChar c = layout.at(k);
        // "&" would be read as a mnemonic marker.
        m_keys.at(k)->setText(c == QLatin1Char('&') ? QStringLiteral("&&") : QString(c));
    }
}

QChar SoftKeyboard::keyCharacter(int index) const
{
    // Flag 1 means the upper layout is showing.
    return m_caseFlag == 1 ? m_upper.at(index) : m_lower.at(index);
}

void SoftKeyboard::keyClicked(int index)
{
    m_text.append(keyCharacter(index));
    refreshDisplay();
}

void SoftKeyboard::toggleCase()
{
    // Reads the flag before the next line flips it, so the captions shown are those of the new
    // case.
    captionKeys(m_caseFlag == 1 ? m_lower : m_upper);
    m_caseFlag = m_caseFlag == 1 ? 0 : 1;
}

void SoftKeyboard::clearText()
{
    m_text.clear();
    refreshDisplay();
}

void SoftKeyboard::refreshDisplay()
{
    // One asterisk per character: the length is visible, the text is not.
    m_display->setText(QString(m_text.size(), QLatin1Char('*')));
}

void SoftKeyboard::layoutBottomPanel()
{
    PlainDialog::layoutBottomPanel();
    // The extra buttons are made after the base's, so until they exist only the base part is laid
    // out.
    if (!m_clearButton)
        return;
    // Continues leftwards from OK: at the fixed width of 379, OK starts at 218, this button at 158
    // and the case button at 98, which leaves 88 for the display.
    m_clearButton->setGeometry(m_okButton->x() - 5 - 55, 6, 55, 25);
    m_caseButton->setGeometry(m_clearButton->x() - 5 - 55, 6, 55, 25);
    m_display->setGeometry(6, 12, m_caseButton->x() - 6 - 4, 15);
}

QString showSoftKeyboard(const QPoint& position, const kivo::RandomSource& random)
{
    SoftKeyboard keyboard(defaultDialogOwner(), random);
    keyboard.move(position);
    // Cancelling and pressing OK with nothing typed both return the empty string, so callers
    // cannot tell them apart.
    if (keyboard.exec() != mrOk)
        return QString();
    return keyboard.text();
}

void softKeyboardForEdit(const QPoint& position, QLineEdit* edit, const kivo::RandomSource& random)
{
    // This blocks until the keyboard closes, so the edit must still exist then. Typed text
    // replaces the edit's contents; an empty result leaves them alone.
    const QString typed = showSoftKeyboard(position, random);
    if (!typed.isEmpty() && edit)
        edit->setText(typed);
}

// ---- sendKeys

namespace {

struct KeyStroke
{
    int key;
    QString text;
};

// Turns the text into strokes: "{TAB}ab" gives Tab, then key A with text "a" and key B with text
// "b". Names in braces are matched without regard to case. An unclosed brace or unknown name
// returns false, with the strokes read so far still in out.
bool parseKeys(const QString& keys, QList<KeyStroke>& out)
{
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QChar c = keys.at(i);
        if (c != QLatin1Char('{')) {
            // Qt's codes of the printable ASCII keys are the upper-case characters themselves.
            const char16_t upper = c.toUpper().unicode();
            // Anything outside printable ASCII goes out as an unknown key that still carries its
            // text.
            out.push_back({upper >= 0x20 && upper < 0x7f ? static_cast<int>(upper) : static_cast<int>(Qt::Key_unknown),
                           QString(c)});
            continue;
        }
        // An opening brace always starts a name, so it cannot be sent as a character: "{{}" fails
        // on the name "{". A lone "}" is an ordinary character.
        const qsizetype close = keys.indexOf(QLatin1Char('}'), i + 1);
        if (close < 0)
            return false;
        const QString name = keys.mid(i + 1, close - i - 1).toUpper();
        // Moves to the closing brace; the loop's own step then passes it.
        i = close;
        if (name == QLatin1String("TAB"))
            out.push_back({Qt::Key_Tab, QStringLiteral("\t")});
        else if (name == QLatin1String("ENTER"))
            out.push_back({Qt::Key_Return, QStringLiteral("\r")});
        else if (name == QLatin1String("ESC"))
            out.push_back({Qt::Key_Escape, QString(QChar(0x1b))});
        else if (name == QLatin1String("BS") || name == QLatin1String("BACKSPACE"))
            out.push_back({Qt::Key_Backspace, QString(QChar(0x08))});
        else
            return false;
    }
    return true;
}

} // namespace

bool sendKeys(const QString& keys, bool wait)
{
    QList<KeyStroke> strokes;
    // The whole text is parsed before anything is sent, so a malformed one sends nothing.
    if (!parseKeys(keys, strokes))
        return false;
    for (const KeyStroke& stroke : strokes) {
        // Each stroke goes to whatever has the focus now: a Tab moves it for the next.
        QWidget* target = QApplication::focusWidget();
        // Strokes already delivered stay delivered when the focus is lost halfway.
        if (!target)
            return false;
        QKeyEvent press(QEvent::KeyPress, stroke.key, Qt::NoModifier, stroke.text);
        QApplication::sendEvent(target, &press);
        // The press may have moved the focus, and the release goes to the new holder, as with a
        // real keyboard.
        if (QWidget* now = QApplication::focusWidget())
            target = now;
        QKeyEvent release(QEvent::KeyRelease, stroke.key, Qt::NoModifier, stroke.text);
        QApplication::sendEvent(target, &release);
    }
    // The strokes themselves were delivered directly; this runs what they left in the event queue,
    // such as repaints.
    if (wait)
        QCoreApplication::processEvents();
    return true;
}
