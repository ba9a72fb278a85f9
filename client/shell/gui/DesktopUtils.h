#pragma once

#include <QString>
#include <QStringList>

class IProcessLauncher;
class IUserInteraction;

// Opens a file or a web address in the user's program for it; when nothing opens it, a message names it.
bool openDocument(IUserInteraction& ui, const QString& path);
// Starts a program with its arguments (never a command line for a shell); true when it started.
bool runCommand(IProcessLauncher& launcher, const QString& program, const QStringList& arguments,
                const QString& workingDirectory = QString());
// The size of the file; 0 when there is none.
qint64 getFileSize(const QString& fileName);
// Environment variables written %NAME% expanded, trimmed, with a trailing path delimiter; the empty string
// when the expansion grows beyond 1024 characters. Unknown variables stay as written.
QString expandEnvText(const QString& text);
// The file-open dialog with the filter, its first extension as default suffix, and the initial folder when
// given; the chosen name or the empty string.
QString selectOpenFile(IUserInteraction& ui, const QString& filter, const QString& initialDirectory = QString());
qsizetype countChar(const QString& text, QChar ch);

namespace kivo {
// The user's documents folder, where file dialogs start; made when it does not exist yet.
QString documentsFolder();
// Whether the text is an http or https address, the only kind the program opens for the service.
bool isWebAddress(const QString& address);
// Opens an address the service handed out in the user's browser; anything but http and https is refused
// with a message, as is an address that nothing opens.
bool openWebAddress(IUserInteraction& ui, const QString& address);
// Opens a page of the service in the user's browser as openWebAddress does, for an address that may carry a
// secret (the session's auto-login token): every message names the page, never its address.
bool openServicePage(IUserInteraction& ui, const QString& address, const QString& pageName);
// The messages of a refused or failed opening.
QString notWebAddressText(const QString& address);
QString cannotOpenText(const QString& pathOrUrl);
QString cannotOpenPageText(const QString& pageName);
QString notPageAddressText(const QString& pageName, const QString& address);
// "txt" from "文本文件|*.txt" or "文本文件 (*.txt)"; empty when the first pattern has no fixed extension.
QString filterDefaultSuffix(const QString& filter);
} // namespace kivo
