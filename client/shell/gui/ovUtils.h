#pragma once

#include <QString>
#include <QStringList>

class IProcessLauncher;
class IUserInteraction;

// Opens a file or a web address in the user's program for it.
bool OpenDocument(IUserInteraction& ui, const QString& path);
// Starts a program with its arguments (never a command line for a shell); true when it started.
bool RunCommand(IProcessLauncher& launcher, const QString& program, const QStringList& arguments,
                const QString& workingDirectory = QString());
// The size of the file; 0 when there is none.
qint64 GetFileSize(const QString& fileName);
// Environment variables written %NAME% expanded, trimmed, with a trailing path delimiter; the empty string
// when the expansion grows beyond 1024 characters. Unknown variables stay as written.
QString ExpandEnvText(const QString& text);
// The file-open dialog with the filter, its first extension as default suffix, and the initial folder when
// given; the chosen name or the empty string.
QString SelectOpenFile(IUserInteraction& ui, const QString& filter, const QString& initialDirectory = QString());
qsizetype CountChar(const QString& text, QChar ch);

namespace kivo {
// "txt" from "文本文件|*.txt" or "文本文件 (*.txt)"; empty when the first pattern has no fixed extension.
QString filterDefaultSuffix(const QString& filter);
} // namespace kivo
