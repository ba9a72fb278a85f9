/*
 * Builds the About box on the client area and bottom panel it gets from its base dialog, and
 * formats the date of the program file shown there. The constructor does all the work: it creates
 * the labels and notes, stacks them in a vertical layout and then adds the date to the button row.
 * The date text comes from two helpers, one that looks up the file and one that formats a moment
 * for a locale, which can also be called without the dialog.
 */
#include "AboutDialog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// The note belongs to its parent, which deletes it.
QPlainTextEdit* makeNote(QWidget* parent, const char* name)
{
    auto* note = new QPlainTextEdit(parent);
    note->setObjectName(QString::fromLatin1(name));
    note->setReadOnly(true);
    note->setFrameShape(QFrame::NoFrame);
    note->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    note->setBackgroundRole(QPalette::Button);
    QPalette palette = note->palette();
    // A text edit paints its background with the Base colour, so this gives it the colour of a
    // button and the text looks like part of the dialog instead of an input field.
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    note->setPalette(palette);
    return note;
}

} // namespace

QString kivo::defaultDateTimeText(const QDateTime& when, const QLocale& locale)
{
    const QString date = locale.toString(when.date(), QLocale::ShortFormat);
    // Exactly midnight counts as a date without a time; one millisecond later the time is shown.
    if (when.time() == QTime(0, 0))
        return date;
    // The long time format may name the time zone ("t"); the text shows the local time of this computer only.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Removing the letter can leave a blank at the end, which trimmed() takes off below: "HH:mm:ss
    // t" becomes "HH:mm:ss " and then "HH:mm:ss".
    timeFormat.remove(u't');
    return date + u' ' + locale.toString(when.time(), timeFormat.trimmed());
}

QString kivo::fileTimeText(const QString& path, const QLocale& locale)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QString();
    return defaultDateTimeText(info.lastModified(), locale);
}

AboutDialog::AboutDialog(QWidget* owner, const QString& executablePath)
    : ProductDialog(owner)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("关于"));
    m_titleLabel->setText(QStringLiteral("  Kivo网--\r\n        中国足球彩票娱乐门户"));

    auto* layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(12, 8, 12, 6);
    layout->setSpacing(4);

    m_appTitle = new QLabel(QStringLiteral("Kivo网-单场投注客户端"), clientArea());
    m_appTitle->setObjectName(QStringLiteral("lblAppTitle"));
    QFont big = font();
    big.setPixelSize(19);
    big.setBold(true);
    m_appTitle->setFont(big);
    m_version = new QLabel(QStringLiteral("版本号:") + kivo::clientVersion(), clientArea());
    m_version->setObjectName(QStringLiteral("lblVer"));
    m_copyright = new QLabel(QStringLiteral("版权所有 (C) Kivo网。保留所有权利。"), clientArea());
    m_copyright->setObjectName(QStringLiteral("lblCompany"));

    m_info = makeNote(clientArea(), "mmoInfo");
    m_info->setPlainText(QStringLiteral("软 件 版 本:") + kivo::clientVersion()
                         + QStringLiteral("  (Build:0611)\n"
                                          "本软件由Kivo网技术中心设计开发。\n"
                                          "技术支持：Kivo网客户服务中心。"));
    m_warningCaption = new QLabel(QStringLiteral("警告信息"), clientArea());
    m_warningCaption->setObjectName(QStringLiteral("cxLabel2"));
    m_warning = makeNote(clientArea(), "mmowarn");
    m_warning->setPlainText(QStringLiteral("本软件受著作权法和国际条约保护。未经授权擅自复制或传播本软件的全部或部分，"
                                           "将承担相应的民事和刑事责任，并将在法律许可的最大限度内受到追究。"));

    layout->addWidget(m_appTitle);
    layout->addWidget(m_version);
    layout->addWidget(m_copyright);
    // The two notes have the same stretch and share the spare height; the labels do not grow.
    layout->addWidget(m_info, 1);
    layout->addWidget(m_warningCaption);
    layout->addWidget(m_warning, 1);

    // An empty path stands for the running program itself.
    const QString path = executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : executablePath;
    m_buildTime = new QLabel(QStringLiteral("创建时间:") + kivo::fileTimeText(path), m_bottomPanel);
    // The row is found by position: BaseDialog puts the bevel at index 0 of the panel's layout and
    // the buttons at index 1, so a change of that order must be followed here. Index 0 within the
    // row is before the stretch, which keeps the buttons at the right.
    m_buildTime->setObjectName(QStringLiteral("lblCreateTime"));
    // The bottom panel's button row: the build date goes on its left.
    if (auto* row = m_bottomPanel->layout()->itemAt(1)->layout())
        static_cast<QHBoxLayout*>(row)->insertWidget(0, m_buildTime);
}

AboutDialog::~AboutDialog() = default;
