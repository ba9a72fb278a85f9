#pragma once

#include "IProcessControl.h"

#include <QString>
#include <QStringList>

class QWidget;

// What the updater asks of the desktop: message boxes, starting the client, the running processes and the
// time. Tests pass one that records the texts and ends only their own processes. processes() and the clock are
// used from a worker thread while the window stays with the user.
class IUpdateEnvironment : public IUpdateClock
{
public:
    // A message box with the information icon and one OK button.
    virtual void showInformation(QWidget* parent, const QString& caption, const QString& text) = 0;
    // The standard error box: the error icon and one OK button.
    virtual void showError(QWidget* parent, const QString& caption, const QString& text) = 0;
    // Starts a program detached, with "NAME=VALUE" entries added to its environment; true when it started.
    virtual bool startProgram(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                              const QStringList& environment)
        = 0;
    virtual IProcessControl& processes() = 0;
};
