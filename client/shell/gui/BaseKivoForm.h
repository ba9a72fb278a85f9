#pragma once

#include "BaseTopBarForm.h"

#include <QPixmap>

// The product dialog base: the top bar carries the product logo.
class TfrmBaseKivo : public TfrmBaseTopBar
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmBaseKivo)

public:
    explicit TfrmBaseKivo(QWidget* owner = nullptr);
    ~TfrmBaseKivo() override;
};

namespace kivo {
// The product logo, 149 x 44.
QPixmap productLogo();
} // namespace kivo
