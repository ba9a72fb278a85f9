/*
 * Builds the top panel in the constructor, a title and picture row above a sunken line, and passes
 * it to the base dialog with insertTopPanel once complete. The title starts empty; text and
 * picture are set through the public labels.
 */
#include "TopBarDialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TopBarDialog::TopBarDialog(QWidget* owner)
    : BaseDialog(owner)
{
    m_topPanel = new QFrame(this);
    m_topPanel->setObjectName(QStringLiteral("pnlTop"));
    m_topPanel->setFixedHeight(63);
    // A child widget doesn't paint its Window colour unless this is set, so the white palette
    // would not show.
    m_topPanel->setAutoFillBackground(true);
    QPalette white = m_topPanel->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    m_topPanel->setPalette(white);

    auto* outer = new QVBoxLayout(m_topPanel);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* row = new QHBoxLayout;
    // The margins take 8 of the 63 pixels, leaving 55 for the 48-pixel icon and the line.
    row->setContentsMargins(10, 4, 8, 4);
    m_titleLabel = new QLabel(m_topPanel);
    m_titleLabel->setObjectName(QStringLiteral("lblTitle"));
    m_titleLabel->setWordWrap(true);
    m_titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_icon = new QLabel(m_topPanel);
    m_icon->setObjectName(QStringLiteral("imgIcon"));
    m_icon->setFixedSize(48, 48);
    m_icon->setAlignment(Qt::AlignCenter);
    row->addWidget(m_titleLabel, 1);
    row->addWidget(m_icon, 0, Qt::AlignRight | Qt::AlignVCenter);
    outer->addLayout(row, 1);
    auto* bevel = new QFrame(m_topPanel);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    outer->addWidget(bevel);

    insertTopPanel(m_topPanel);
    m_titleLabel->clear();
}

TopBarDialog::~TopBarDialog() = default;
