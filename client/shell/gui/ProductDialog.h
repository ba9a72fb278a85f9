#pragma once

#include "TopBarDialog.h"

#include <QPixmap>

// The product dialog base: the top bar carries the product logo.
class ProductDialog : public TopBarDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProductDialog)

public:
    explicit ProductDialog(QWidget* owner = nullptr);
    ~ProductDialog() override;
};

namespace kivo {
// The product logo, 149 x 44.
QPixmap productLogo();
} // namespace kivo
