#pragma once

#include "BaseDialog.h"

class QLabel;

// The dialog base with a white top panel: a word-wrapping title on the left, a picture on the right.
class TopBarDialog : public BaseDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TopBarDialog)

public:
    explicit TopBarDialog(QWidget* owner = nullptr);
    ~TopBarDialog() override;

    QFrame* m_topPanel = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_titleLabel = nullptr;
};
