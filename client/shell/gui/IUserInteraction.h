#pragma once

#include "Prompter.h"

#include <QString>
#include <QStringList>

// Everything a screen asks of the user or of the user's desktop: message boxes, questions, file dialogs,
// opening documents and web pages, starting programs. Passed in to every screen so that tests can answer
// and read the exact texts.
class IUserInteraction : public IPrompter
{
public:
    // The caption of every message box.
    static QString defaultTitle() { return QStringLiteral("Kivo网-单场投注"); }

    virtual QString title() const = 0;

    // The plain message box: the title as caption, no icon, one OK button. The information box unless a
    // screen has a plain one.
    virtual void showMessage(const QString& text) { showInfo(text); }

    // Filters may be written "描述|*.ext|描述2|*.e2" or in Qt's "描述 (*.ext);;..." form. The chosen name,
    // or the empty string when the user cancelled.
    virtual QString getOpenFileName(const QString& filter, const QString& initialDirectory,
                                    const QString& defaultSuffix)
        = 0;
    virtual QString getSaveFileName(const QString& filter, const QString& initialDirectory,
                                    const QString& suggestedName, const QString& defaultSuffix)
        = 0;

    // Opens a file or a web address with the program the user's desktop has for it.
    virtual bool openDocument(const QString& pathOrUrl) = 0;

    // Starts a program with its arguments, detached.
    virtual bool startProcess(const QString& program, const QStringList& arguments,
                              const QString& workingDirectory = QString())
        = 0;
};
