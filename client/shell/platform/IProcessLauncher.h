#pragma once

#include <QString>
#include <QStringList>

// Starts other programs (the updater, documents' programs). A program and its arguments travel as a list,
// never as one command line for a shell to split.
class IProcessLauncher
{
public:
    virtual ~IProcessLauncher() = default;
    // Starts the program detached from this process; true when it started.
    virtual bool startDetached(const QString& program, const QStringList& arguments,
                               const QString& workingDirectory = QString())
        = 0;
};
