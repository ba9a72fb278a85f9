#include "TopBarDialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TopBarDialog::TopBarDialog(QWidget* owner)
    : BaseDialog(owner)
{
    pnlTop = new QFrame(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlTop->setFixedHeight(63);
    pnlTop->setAutoFillBackground(true);
    QPalette white = pnlTop->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    pnlTop->setPalette(white);

    auto* outer = new QVBoxLayout(pnlTop);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 4, 8, 4);
    lblTitle = new QLabel(pnlTop);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setWordWrap(true);
    lblTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_icon = new QLabel(pnlTop);
    m_icon->setObjectName(QStringLiteral("imgIcon"));
    m_icon->setFixedSize(48, 48);
    m_icon->setAlignment(Qt::AlignCenter);
    row->addWidget(lblTitle, 1);
    row->addWidget(m_icon, 0, Qt::AlignRight | Qt::AlignVCenter);
    outer->addLayout(row, 1);
    auto* bevel = new QFrame(pnlTop);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    outer->addWidget(bevel);

    insertTopPanel(pnlTop);
    lblTitle->clear();
}

TopBarDialog::~TopBarDialog() = default;
