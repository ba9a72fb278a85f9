#pragma once

#include "BaseDialog.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

class IUserInteraction;
class QLabel;
class QLineEdit;
class QPushButton;

// The information box: the application's title as caption, the information icon, one OK button.
void showInfo(IUserInteraction& ui, const QString& text);
// The Yes/No question with the application's title as caption; true for Yes.
bool askYesNo(IUserInteraction& ui, const QString& text);

// The screen point of a control's lower left corner, where its pop-ups open.
QPoint popupPosition(const QWidget* control);

// A plain dialog built in code: 400 x 300, a 38-pixel bottom panel with OK and Cancel; Escape cancels.
class PlainDialog : public KivoDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlainDialog)

public:
    explicit PlainDialog(QWidget* owner = nullptr);
    ~PlainDialog() override;

    QFrame* m_bottomPanel = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Lays out the bottom panel's controls from the right edge; descendants add theirs.
    virtual void layoutBottomPanel();
};

namespace kivo {
// Returns a number in 0 .. bound-1; the keyboard's shuffle draws from it.
using RandomSource = std::function<int(int bound)>;
// Drawn from the system's random source, a fresh order every time.
RandomSource systemRandom();

// The keys in their stored order: one physical key of a US keyboard per position.
QString softKeyboardLowerKeys();
QString softKeyboardUpperKeys();
} // namespace kivo

// The soft keyboard of the password fields: 47 keys in a random order (one permutation for both cases),
// a case toggle, a clear button and a display of one "*" per typed character.
class SoftKeyboard final : public PlainDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SoftKeyboard)

public:
    static constexpr int KeyCount = 47;

    explicit SoftKeyboard(QWidget* owner = nullptr, const kivo::RandomSource& random = kivo::systemRandom());
    ~SoftKeyboard() override;

    QString text() const { return m_text; }
    QString shuffledLower() const { return m_lower; }
    QString shuffledUpper() const { return m_upper; }
    int caseFlag() const { return m_caseFlag; }
    QList<QPushButton*> keys() const { return m_keys; }

    // The character a key types as the keyboard shows now.
    QChar keyCharacter(int index) const;

    QPushButton* m_clearButton = nullptr;
    QPushButton* m_caseButton = nullptr;
    QLabel* m_display = nullptr;

protected:
    void layoutBottomPanel() override;

private:
    void shuffle(const kivo::RandomSource& random);
    void captionKeys(const QString& layout);
    void keyClicked(int index);
    void toggleCase();
    void clearText();
    void refreshDisplay();

    QString m_lower;
    QString m_upper;
    QString m_text;
    int m_caseFlag = 0;
    QList<QPushButton*> m_keys;
};

// Opens the soft keyboard with its top left corner at the screen point; the typed text after OK, the empty
// string after Cancel or Escape.
QString showSoftKeyboard(const QPoint& position, const kivo::RandomSource& random = kivo::systemRandom());
// Runs the soft keyboard for an edit box: a non-empty result replaces its text, an empty one leaves it.
void softKeyboardForEdit(const QPoint& position, QLineEdit* edit,
                         const kivo::RandomSource& random = kivo::systemRandom());

// Types keys into the focused control as if the user pressed them. Notation: plain characters, and
// "{TAB}", "{ENTER}", "{ESC}", "{BS}" / "{BACKSPACE}". "{TAB}" moves the focus to the next control. With
// wait set, returns after the events the keys caused were handled. False when nothing has the focus or a
// key name is unknown.
bool sendKeys(const QString& keys, bool wait = true);
