#pragma once

#include <QFrame>
#include <QList>
#include <QString>

#include <bitset>

class IUserInteraction;
class QKeyEvent;
class QLabel;
class QLineEdit;
class Game;

namespace kivo {
// The key rule of the digit boxes: a key typing anything but a digit (Backspace included) empties the box and
// is discarded; keys typing nothing, Tab, Enter and shortcuts keep their use.
bool isDiscardedKey(const QKeyEvent& key);
// True for text of ASCII digits only (the empty text included).
bool isAllDigits(const QString& text);
} // namespace kivo

// "上传字符格式": which characters stand for each option of the game in an uploaded ticket file. For every
// option its title and a box with its code, laid out on a grid: column 0 is 90 pixels wide and holds the
// headers "选项" and "上传字符", each code column 45, each row 25 pixels high.
class TfmeCodeInput final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfmeCodeInput)

public:
    static constexpr int PairCount = 25;
    static constexpr int HeaderWidth = 90;
    static constexpr int CodeColumnWidth = 45;
    static constexpr int RowHeight = 25;

    explicit TfmeCodeInput(QWidget* parent = nullptr);
    ~TfmeCodeInput() override;

    // Messages of CheckCodes; none set: they are not shown.
    void setUserInteraction(IUserInteraction* ui) { m_ui = ui; }

    // Lays the panel out for the game and restores its default codes; a game other than 44..48 raises
    // the game lookup's error.
    void SetLotto(int lottoID);
    Game* lotto() const { return m_lotto; }
    int GetCodeLength() const;
    // Every character in a code box now on the panel.
    std::bitset<256> GetCodeChars() const;
    // "code=title" for each option, as comma text ("3=胜,1=平,0=负").
    QString GetCodeMapping() const;
    // The codes of the options in option order.
    QStringList codes() const;
    // An empty box, then a code used twice (not case-sensitive): the message, and false.
    bool CheckCodes();

    QWidget* GrdPnl = nullptr;
    QLabel* FOptionHeader = nullptr;
    QLabel* FCodeHeader = nullptr;
    QList<QLabel*> FTitleLabels; // option i at index i
    QList<QLineEdit*> FCodeEdits;

signals:
    // The grid panel changed its size.
    void panelResized();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DetachOptions();
    void BuildGrid(int lottoID);
    void PlaceOptions(int lottoID);
    void CodeEditChange(QLineEdit* edit);

    Game* m_lotto = nullptr;
    IUserInteraction* m_ui = nullptr;
};
