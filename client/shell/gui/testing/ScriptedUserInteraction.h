#pragma once

#include "FakeProcessLauncher.h"
#include "IUserInteraction.h"

#include <QList>

#include <functional>

// Answers from queues and records everything it was shown or asked to do; for tests.
class ScriptedUserInteraction final : public IUserInteraction
{
public:
    struct Shown
    {
        QString kind; // "info", "plain", "warning", "error", "question", "open-file", "save-file"
        QString caption;
        QString text; // the message, or the filter of a file dialog
    };

    explicit ScriptedUserInteraction(QString title = defaultTitle())
        : m_title(std::move(title))
    { }

    QString title() const override { return m_title; }
    void showInfo(const QString& text) override { record(QStringLiteral("info"), text); }
    void showMessage(const QString& text) override { record(QStringLiteral("plain"), text); }
    void showWarning(const QString& text) override { record(QStringLiteral("warning"), text); }
    void showError(const QString& text) override { record(QStringLiteral("error"), text); }
    // No when no answer is queued.
    bool askYesNo(const QString& text) override;
    // The empty string (cancelled) when no name is queued.
    QString getOpenFileName(const QString& filter, const QString& initialDirectory,
                            const QString& defaultSuffix) override;
    QString getSaveFileName(const QString& filter, const QString& initialDirectory, const QString& suggestedName,
                            const QString& defaultSuffix) override;
    bool openDocument(const QString& pathOrUrl) override;
    bool startProcess(const QString& program, const QStringList& arguments,
                      const QString& workingDirectory = QString()) override;

    void queueAnswer(bool yes) { m_answers.push_back(yes); }
    void queueFileName(const QString& fileName) { m_fileNames.push_back(fileName); }
    void setOpenDocumentResult(bool opened) { m_openResult = opened; }
    // Called with every message and question as it is shown, e.g. to look at the screen at that moment.
    void setOnShown(std::function<void(const Shown&)> observer) { m_onShown = std::move(observer); }

    const QList<Shown>& shown() const { return m_shown; }
    QStringList texts() const;
    QString lastText() const { return m_shown.isEmpty() ? QString() : m_shown.constLast().text; }
    const QStringList& openedDocuments() const { return m_documents; }
    // The initial folder and default suffix the last file dialog was given.
    QString lastInitialDirectory() const { return m_lastDirectory; }
    QString lastDefaultSuffix() const { return m_lastSuffix; }
    FakeProcessLauncher& launcher() { return m_launcher; }
    void clear();

private:
    void record(const QString& kind, const QString& text)
    {
        m_shown.push_back({kind, m_title, text});
        if (m_onShown)
            m_onShown(m_shown.constLast());
    }
    QString nextFileName();

    QString m_title;
    QList<Shown> m_shown;
    QList<bool> m_answers;
    QStringList m_fileNames;
    QStringList m_documents;
    QString m_lastDirectory;
    QString m_lastSuffix;
    bool m_openResult = true;
    FakeProcessLauncher m_launcher;
    std::function<void(const Shown&)> m_onShown;
};
