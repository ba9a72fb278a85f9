#pragma once

#include "BaseDialog.h"

#include <QList>

class QCheckBox;
class QGridLayout;
class QGroupBox;
class Game;

// "更改投注选项": the borderless pop-up in which the options of one bet line are changed.
class ChangeOptionDialog final : public BaseDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChangeOptionDialog)

public:
    explicit ChangeOptionDialog(QWidget* owner = nullptr);
    ~ChangeOptionDialog() override;

    // One box per option of the game, captioned with its title, in a grid of the game's boxes per row.
    void setLotto(Game* lotto);
    // Ticks every box whose title occurs in the text (a comma list of titles).
    void preselect(const QString& text);
    // Titles of the ticked boxes in option order, joined by ","; empty when none is ticked.
    QString getSelection() const;

    // Boxes per row by game: 44 → 3, 45 → 4, 46 → 4, 47 → 5, 48 → 3.
    static int boxesPerRow(int lottoID);
    // Puts the pop-up's top-left corner at the screen rectangle's, then widens it to the rectangle's width, or,
    // when it is wider, moves it left so that the right edges line up.
    void placeAt(const QRect& screenRect);

    QGroupBox* m_optionsBox = nullptr;
    const QList<QCheckBox*>& optionBoxes() const { return m_boxes; }

private:
    Game* m_lotto = nullptr;
    QList<QCheckBox*> m_boxes;
    QGridLayout* m_grid = nullptr;
};
