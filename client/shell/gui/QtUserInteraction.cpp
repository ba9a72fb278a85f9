/*
 * Puts the program's messages, questions and file choices to the user through Qt dialogs that run
 * modally and return only when closed. Each call picks its parent window at that moment through
 * dialogParent. Both file dialogs go through a builder that converts the filter text and installs
 * a proxy model writing sizes, types and dates in Chinese. Documents go to the desktop after
 * documentUrl has decided between address and local path, and programs go to the launcher passed
 * in.
 */
#include "QtUserInteraction.h"

#include "DesktopUtils.h"
#include "IProcessLauncher.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>
#include <QUrl>

namespace {

// The OK caption is set by hand, so it is Chinese whether or not a Qt translation is loaded. A
// null parent gives a free-standing box.
void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}

// The file list of Qt's own file dialog with sizes, file types and dates in Chinese: the list writes sizes and dates
// with the system's locale and a file's type with the description of its MIME type, all English wherever the system
// is not set to Chinese. A file's type reads as Windows names it ("TXT 文件"); a folder's comes translated.
class ChineseFileListModel final : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // These are QFileSystemModel's column numbers; column 0, the name, is left as it is.
    enum Column
    {
        SizeColumn = 1,
        TypeColumn = 2,
        DateColumn = 3
    };

    QVariant data(const QModelIndex& index, int role) const override
    {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        // Only the displayed text is replaced. Sorting is forwarded to the source model, so it
        // goes by the real sizes and dates, not by these strings.
        if (role != Qt::DisplayRole || !files || index.column() < SizeColumn || index.column() > DateColumn)
            return QIdentityProxyModel::data(index, role);
        static const QLocale chinese(QLocale::Chinese, QLocale::China);
        const QModelIndex source = mapToSource(index);
        const QFileInfo info = files->fileInfo(source);
        switch (index.column()) {
        case SizeColumn:
            return info.isDir() ? QString() : chinese.formattedDataSize(info.size());
        case TypeColumn:
            if (info.isDir())
                return QIdentityProxyModel::data(index, role);
            // The suffix is what follows the last dot: "a.tar.gz" reads "GZ 文件", and a name
            // without a dot is just "文件".
            return info.suffix().isEmpty() ? QStringLiteral("文件")
                                           : QStringLiteral("%1 文件").arg(info.suffix().toUpper());
        default:
            return chinese.toString(files->lastModified(source), QStringLiteral("yyyy-MM-dd HH:mm"));
        }
    }
};

// Qt's dialog (where the desktop has none of its own) in Chinese to the last date.
void prepareFileDialog(QFileDialog& dialog)
{
    // The dialog is the proxy's parent and deletes it. A native dialog has no tree view to find,
    // so the column step below is then skipped.
    dialog.setProxyModel(new ChineseFileListModel(&dialog));
    // The dates are longer than the system's short form the columns were sized for.
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        for (int col = ChineseFileListModel::SizeColumn; col <= ChineseFileListModel::DateColumn; ++col)
            list->header()->setSectionResizeMode(col, QHeaderView::ResizeToContents);
    }
}

} // namespace

// The launcher is held by reference and must outlive this object.
QtUserInteraction::QtUserInteraction(IProcessLauncher& launcher, QString title)
    : m_launcher(launcher)
    , m_title(std::move(title))
{ }

// A running modal dialog comes first: it blocks the windows under it, so a new box has to belong
// to it to stay on top and usable. The result is null when no window of the program is active.
QWidget* QtUserInteraction::dialogParent() const
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

void QtUserInteraction::showInfo(const QString& text)
{
    showBox(dialogParent(), QMessageBox::Information, m_title, text);
}

// Replaces the interface's fallback to showInfo with a box that has no icon.
void QtUserInteraction::showMessage(const QString& text)
{
    showBox(dialogParent(), QMessageBox::NoIcon, m_title, text);
}

void QtUserInteraction::showWarning(const QString& text)
{
    showBox(dialogParent(), QMessageBox::Warning, m_title, text);
}

void QtUserInteraction::showError(const QString& text)
{
    showBox(dialogParent(), QMessageBox::Critical, m_title, text);
}

bool QtUserInteraction::askYesNo(const QString& text)
{
    QMessageBox box(QMessageBox::Question, m_title, text, QMessageBox::Yes | QMessageBox::No, dialogParent());
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    // Escape and the window's close button count as No, the only button in the No role, so just a
    // real yes gives true.
    return box.exec() == QMessageBox::Yes;
}

QString QtUserInteraction::getOpenFileName(const QString& filter, const QString& initialDirectory,
                                           const QString& defaultSuffix)
{
    const auto dialog = createOpenDialog(dialogParent(), filter, initialDirectory, defaultSuffix);
    // A cancelled dialog and an empty selection both come back as the empty string, the one sign
    // of "nothing chosen" that callers get.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return QString();
    return dialog->selectedFiles().constFirst();
}

std::unique_ptr<QFileDialog> QtUserInteraction::createOpenDialog(QWidget* parent, const QString& filter,
                                                                 const QString& initialDirectory,
                                                                 const QString& defaultSuffix)
{
    auto dialog = std::make_unique<QFileDialog>(parent, QString(), initialDirectory, toQtFilter(filter));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setDefaultSuffix(defaultSuffix);
    prepareFileDialog(*dialog);
    return dialog;
}

std::unique_ptr<QFileDialog> QtUserInteraction::createSaveDialog(QWidget* parent, const QString& filter,
                                                                 const QString& initialDirectory,
                                                                 const QString& suggestedName,
                                                                 const QString& defaultSuffix)
{
    // Only saving falls back to the documents folder; the open dialog passes an empty folder on to
    // Qt.
    const QString folder = initialDirectory.isEmpty() ? kivo::documentsFolder() : initialDirectory;
    auto dialog = std::make_unique<QFileDialog>(parent, QString(), folder, toQtFilter(filter));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Qt adds this to a typed name that has no suffix: with "txt", "report" becomes "report.txt".
    dialog->setDefaultSuffix(defaultSuffix);
    prepareFileDialog(*dialog);
    if (!suggestedName.isEmpty())
        dialog->selectFile(suggestedName);
    return dialog;
}

QString QtUserInteraction::getSaveFileName(const QString& filter, const QString& initialDirectory,
                                           const QString& suggestedName, const QString& defaultSuffix)
{
    const auto dialog = createSaveDialog(dialogParent(), filter, initialDirectory, suggestedName, defaultSuffix);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return QString();
    return dialog->selectedFiles().constFirst();
}

bool QtUserInteraction::openDocument(const QString& pathOrUrl)
{
    // Blank text is refused here, before it could be resolved as a file path.
    if (pathOrUrl.trimmed().isEmpty())
        return false;
    return QDesktopServices::openUrl(documentUrl(pathOrUrl));
}

bool QtUserInteraction::startProcess(const QString& program, const QStringList& arguments,
                                     const QString& workingDirectory)
{
    return m_launcher.startDetached(program, arguments, workingDirectory);
}

QString QtUserInteraction::toQtFilter(const QString& filter)
{
    // Without a bar the text is taken to be in Qt's form already.
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Descriptions and patterns alternate, so the loop steps by pairs; a last description without
    // a pattern is dropped. Qt parts the patterns inside the parentheses with spaces, so
    // "图片|*.png;*.jpg" becomes "图片 (*.png *.jpg)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts.at(i) + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

QUrl QtUserInteraction::documentUrl(const QString& pathOrUrl)
{
    const QString text = pathOrUrl.trimmed();
    // Strict parsing rejects characters an address may not hold, such as the space in "my
    // report.txt", which then counts as a file. A bare "report.txt" parses but has an empty
    // scheme, so it is a file too.
    const QUrl url(text, QUrl::StrictMode);
    // A one-letter scheme is a Windows drive ("C:\..."), not an address.
    if (url.isValid() && url.scheme().size() > 1)
        return url;
    // Relative paths are resolved against the current working directory, since a file address
    // needs a full path.
    return QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath());
}
