#pragma once

#include "BaseDialog.h"

class QLabel;

// The dialog base with a white top panel: a word-wrapping title on the left, a picture on the right.
class TfrmBaseTopBar : public TfrmBaseDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmBaseTopBar)

public:
    explicit TfrmBaseTopBar(QWidget* owner = nullptr);
    ~TfrmBaseTopBar() override;

    QFrame* pnlTop = nullptr;
    QLabel* imgIcon = nullptr;
    QLabel* lblTitle = nullptr;
};
