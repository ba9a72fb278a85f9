#include "ChangeOptionDialog.h"

#include "Game.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

ChangeOptionDialog::ChangeOptionDialog(QWidget* owner)
    : BaseDialog(owner)
{
    setObjectName(QStringLiteral("frmChangeOption"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setPositionFixed(true);
    auto* layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(4, 4, 4, 0);
    m_optionsBox = new QGroupBox(QStringLiteral("更改投注选项"), clientArea());
    m_optionsBox->setObjectName(QStringLiteral("GroupBox1"));
    // The group box's layout keeps the boxes off its title and frame and apart from each other, whatever the
    // titles' widths and the font.
    m_grid = new QGridLayout(m_optionsBox);
    m_grid->setHorizontalSpacing(8);
    m_grid->setVerticalSpacing(4);
    layout->addWidget(m_optionsBox);
    // A type selector matches the class name, so it follows the class when that is renamed.
    setStyleSheet(QStringLiteral("ChangeOptionDialog { border: 1px solid #808080; }"));
}

ChangeOptionDialog::~ChangeOptionDialog() = default;

int ChangeOptionDialog::boxesPerRow(int lottoID)
{
    switch (lottoID) {
    case 45:
    case 46:
        return 4;
    case 47:
        return 5;
    default:
        return 3;
    }
}

void ChangeOptionDialog::setLotto(Game* lotto)
{
    m_lotto = lotto;
    qDeleteAll(m_boxes);
    m_boxes.clear();
    if (!lotto)
        return;
    const int perRow = boxesPerRow(lotto->lottoID());
    const int count = lotto->optionCount();
    for (int i = 0; i < count; ++i) {
        auto* box = new QCheckBox(lotto->titles(i), m_optionsBox);
        box->setObjectName(QStringLiteral("chkOption%1").arg(i));
        m_grid->addWidget(box, i / perRow, i % perRow);
        m_boxes << box;
    }
    // As small as the layouts allow; placeAt may widen it afterwards.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setFixedSize(sizeHint());
}

void ChangeOptionDialog::preselect(const QString& text)
{
    for (QCheckBox* box : std::as_const(m_boxes))
        box->setChecked(text.contains(box->text()));
}

QString ChangeOptionDialog::getSelection() const
{
    QStringList titles;
    for (QCheckBox* box : m_boxes) {
        if (box->isChecked())
            titles << box->text();
    }
    return titles.join(u',');
}

void ChangeOptionDialog::placeAt(const QRect& screenRect)
{
    QRect geometry(screenRect.topLeft(), size());
    if (geometry.width() < screenRect.width()) {
        setFixedWidth(screenRect.width());
        geometry.setWidth(screenRect.width());
    } else {
        geometry.moveRight(screenRect.right());
    }
    move(geometry.topLeft());
}
