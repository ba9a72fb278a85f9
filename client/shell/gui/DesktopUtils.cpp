/*
 * Opens documents and web pages through IUserInteraction, with a message to the user when that
 * fails, and holds small helpers for files, text and programs. Addresses pass isWebAddress() first
 * in openWebAddress() and openServicePage(); the two differ in their messages, as the first quotes
 * the address and the second only the page name. The functions keep no state between calls.
 */
#include "DesktopUtils.h"

#include "IProcessLauncher.h"
#include "IUserInteraction.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

bool openDocument(IUserInteraction& ui, const QString& path)
{
    if (ui.openDocument(path))
        return true;
    ui.showInfo(kivo::cannotOpenText(path));
    return false;
}

QString kivo::documentsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(folder);
    return folder;
}

QString kivo::cannotOpenText(const QString& pathOrUrl)
{
    return QStringLiteral("不能打开“%1”，没有找到可以打开它的程序!").arg(pathOrUrl);
}

QString kivo::notWebAddressText(const QString& address)
{
    if (address.trimmed().isEmpty())
        return QStringLiteral("没有这个网页的地址，不能打开!");
    return QStringLiteral("“%1”不是http或https网址，不能打开!").arg(address);
}

QString kivo::cannotOpenPageText(const QString& pageName)
{
    return QStringLiteral("不能打开“%1”页面，没有找到可以打开它的程序!").arg(pageName);
}

QString kivo::notPageAddressText(const QString& pageName, const QString& address)
{
    if (address.trimmed().isEmpty())
        return QStringLiteral("没有“%1”页面的地址，不能打开!").arg(pageName);
    return QStringLiteral("“%1”页面的地址不是http或https网址，不能打开!").arg(pageName);
}

bool kivo::openServicePage(IUserInteraction& ui, const QString& address, const QString& pageName)
{
    if (!isWebAddress(address)) {
        ui.showInfo(notPageAddressText(pageName, address));
        return false;
    }
    // ui is called directly because the free openDocument() would put the whole address in its
    // failure message.
    if (ui.openDocument(address.trimmed()))
        return true;
    ui.showInfo(cannotOpenPageText(pageName));
    return false;
}

bool kivo::isWebAddress(const QString& address)
{
    // A scheme and a host are both required: "HTTPS" in capitals passes, while a bare host name, a
    // file address or "http:" alone is refused.
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"));
}

bool kivo::openWebAddress(IUserInteraction& ui, const QString& address)
{
    if (!isWebAddress(address)) {
        ui.showInfo(notWebAddressText(address));
        return false;
    }
    return openDocument(ui, address.trimmed());
}

bool runCommand(IProcessLauncher& launcher, const QString& program, const QStringList& arguments,
                const QString& workingDirectory)
{
    return launcher.startDetached(program, arguments, workingDirectory);
}

qint64 getFileSize(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists() || info.isDir())
        return 0;
    return info.size();
}

QString expandEnvText(const QString& text)
{
    constexpr qsizetype maxLength = 1024;
    QString out;
    qsizetype i = 0;
    // Example with HOME=/home/u and x unset: in "50%x%HOME%" the first pair encloses x, so its "%"
    // is kept and the scan resumes at x; the next pair is HOME, giving "50%x/home/u" before the
    // separator is added.
    while (i < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('%'), i);
        if (open < 0) {
            out += text.mid(i);
            break;
        }
        const qsizetype close = text.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0) {
            out += text.mid(i);
            break;
        }
        out += text.mid(i, open - i);
        const QString name = text.mid(open + 1, close - open - 1);
        if (!name.isEmpty() && qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
            // The scan goes on in the input, so "%" signs inside a value are not expanded again.
            out += qEnvironmentVariable(name.toLocal8Bit().constData());
            i = close + 1;
        } else {
            // Not a variable: keep the first "%" and look for a name from the second one on.
            out += QLatin1Char('%');
            i = open + 1;
        }
        if (out.size() > maxLength)
            return QString();
    }
    // The two breaks above skip the check in the loop, so the length is tested again here.
    if (out.size() > maxLength)
        return QString();
    out = out.trimmed();
    // An empty input ends up as a single separator, so an empty result stands for the length limit
    // alone.
    if (!out.endsWith(QDir::separator()))
        out += QDir::separator();
    return out;
}

QString kivo::filterDefaultSuffix(const QString& filter)
{
    // The extension ends at the first ";", "|", ")", "*", "?" or blank: "*.jpg;*.png" gives "jpg"
    // and "*.*" alone gives nothing.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([^;|)\\s*?]+)"));
    const QRegularExpressionMatch m = pattern.match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString selectOpenFile(IUserInteraction& ui, const QString& filter, const QString& initialDirectory)
{
    return ui.getOpenFileName(filter, initialDirectory, kivo::filterDefaultSuffix(filter));
}

qsizetype countChar(const QString& text, QChar ch)
{
    return text.count(ch);
}
