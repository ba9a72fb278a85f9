/*
 * Paints the product logo in code and sets it into the top bar of the dialog base, whose icon
 * label is fixed to the pixmap's own size.
 */
#include "ProductDialog.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

QPixmap kivo::productLogo()
{
    QPixmap logo(149, 44);
    logo.fill(Qt::white);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // A green pitch-coloured badge with the product name.
    QLinearGradient badge(0, 0, 0, 44);
    badge.setColorAt(0, QColor(0x2e, 0x9d, 0x3a));
    badge.setColorAt(1, QColor(0x12, 0x66, 0x22));
    painter.setPen(Qt::NoPen);
    painter.setBrush(badge);
    // Leaves a white rim inside the pixmap: 1 + 147 + 1 = 149 across and 2 + 40 + 2 = 44 down.
    painter.drawRoundedRect(QRectF(1, 2, 147, 40), 8, 8);

    QFont name = kivo::dialogFont();
    name.setPixelSize(20);
    name.setBold(true);
    painter.setFont(name);
    painter.setPen(Qt::white);
    painter.drawText(QRect(8, 2, 133, 26), Qt::AlignCenter, QStringLiteral("Kivo网"));
    QFont sub = kivo::dialogFont();
    sub.setPixelSize(11);
    painter.setFont(sub);
    painter.setPen(QColor(0xff, 0xe0, 0x66));
    painter.drawText(QRect(8, 25, 133, 15), Qt::AlignCenter, QStringLiteral("单场投注"));
    // Painting has to end before the pixmap is handed to the caller.
    painter.end();
    return logo;
}

ProductDialog::ProductDialog(QWidget* owner)
    : TopBarDialog(owner)
{
    m_icon->setFixedSize(149, 44);
    m_icon->setPixmap(kivo::productLogo());
    m_titleLabel->setFixedSize(290, 40);
}

ProductDialog::~ProductDialog() = default;
