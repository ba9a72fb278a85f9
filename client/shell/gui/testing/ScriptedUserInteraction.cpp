/*
 * Plays the user from a script: questions and file dialogs take their replies from queues in call
 * order, and requests are noted so that they can be checked afterwards. No dialog is opened here.
 */
#include "ScriptedUserInteraction.h"

bool ScriptedUserInteraction::askYesNo(const QString& text)
{
    record(QStringLiteral("question"), text);
    // Once the scripted answers run out, every further question is answered No.
    return m_answers.isEmpty() ? false : m_answers.takeFirst();
}

QString ScriptedUserInteraction::nextFileName()
{
    // Open and save dialogs share this queue, so names must be queued in the order of the calls;
    // an empty queue gives an empty name.
    return m_fileNames.isEmpty() ? QString() : m_fileNames.takeFirst();
}

QString ScriptedUserInteraction::getOpenFileName(const QString& filter, const QString& initialDirectory,
                                                 const QString& defaultSuffix)
{
    record(QStringLiteral("open-file"), filter);
    m_lastDirectory = initialDirectory;
    m_lastSuffix = defaultSuffix;
    return nextFileName();
}

QString ScriptedUserInteraction::getSaveFileName(const QString& filter, const QString& initialDirectory,
                                                 const QString& suggestedName, const QString& defaultSuffix)
{
    Q_UNUSED(suggestedName)
    record(QStringLiteral("save-file"), filter);
    m_lastDirectory = initialDirectory;
    m_lastSuffix = defaultSuffix;
    return nextFileName();
}

bool ScriptedUserInteraction::openDocument(const QString& pathOrUrl)
{
    m_documents.push_back(pathOrUrl);
    return m_openResult;
}

bool ScriptedUserInteraction::startProcess(const QString& program, const QStringList& arguments,
                                           const QString& workingDirectory)
{
    return m_launcher.startDetached(program, arguments, workingDirectory);
}

QStringList ScriptedUserInteraction::texts() const
{
    QStringList out;
    for (const auto& s : m_shown)
        out << s.text;
    return out;
}

void ScriptedUserInteraction::clear()
{
    // Unused answers and file names stay queued, and the last directory and suffix are kept.
    m_shown.clear();
    m_documents.clear();
}
