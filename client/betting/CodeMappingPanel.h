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
class CodeMappingPanel final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CodeMappingPanel)

public:
    static constexpr int PairCount = 25;
    static constexpr int HeaderWidth = 90;
    static constexpr int CodeColumnWidth = 45;
    static constexpr int RowHeight = 25;

    explicit CodeMappingPanel(QWidget* parent = nullptr);
    ~CodeMappingPanel() override;

    // Messages of checkCodes; none set: they are not shown.
    void setUserInteraction(IUserInteraction* ui) { m_ui = ui; }

    // Lays the panel out for the game and restores its default codes; a game other than 44..48 raises
    // the game lookup's error.
    void setLotto(int lottoID);
    Game* lotto() const { return m_lotto; }
    int getCodeLength() const;
    // Every character in a code box now on the panel.
    std::bitset<256> getCodeChars() const;
    // "code=title" for each option, as comma text ("3=胜,1=平,0=负").
    QString getCodeMapping() const;
    // The codes of the options in option order.
    QStringList codes() const;
    // An empty box, then a code used twice (not case-sensitive): the message, and false.
    bool checkCodes();

    QWidget* m_gridPanel = nullptr;
    QLabel* m_optionHeader = nullptr;
    QLabel* m_codeHeader = nullptr;
    QList<QLabel*> m_titleLabels; // option i at index i
    QList<QLineEdit*> m_codeEdits;

signals:
    // The grid panel changed its size.
    void panelResized();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void detachOptions();
    void buildGrid(int lottoID);
    void placeOptions(int lottoID);
    void onCodeEdited(QLineEdit* edit);

    Game* m_lotto = nullptr;
    IUserInteraction* m_ui = nullptr;
};
