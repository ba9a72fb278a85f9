#pragma once

#include <QString>
#include <QStringList>

// Every message, question and answer a rule needs from the user goes through this interface, so the
// rules can run without a screen and tests can answer and read the exact texts.
class IPrompter
{
public:
    virtual ~IPrompter() = default;
    // The information box: application title as caption, information icon, one OK button.
    virtual void showInfo(const QString& text) = 0;
    virtual void showWarning(const QString& text) = 0;
    virtual void showError(const QString& text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool askYesNo(const QString& text) = 0;
};

// Answers questions from a queue (No when it runs dry) and records everything it was shown.
class ScriptedPrompter : public IPrompter
{
public:
    struct Shown
    {
        QString kind; // "info", "warning", "error", "question"
        QString text;
    };

    void showInfo(const QString& text) override { m_shown.push_back({QStringLiteral("info"), text}); }
    void showWarning(const QString& text) override { m_shown.push_back({QStringLiteral("warning"), text}); }
    void showError(const QString& text) override { m_shown.push_back({QStringLiteral("error"), text}); }
    bool askYesNo(const QString& text) override
    {
        m_shown.push_back({QStringLiteral("question"), text});
        if (m_answers.isEmpty())
            return false;
        return m_answers.takeFirst();
    }

    void queueAnswer(bool yes) { m_answers.push_back(yes); }
    const QList<Shown>& shown() const { return m_shown; }
    QStringList texts() const
    {
        QStringList out;
        for (const auto& s : m_shown)
            out << s.text;
        return out;
    }
    QString lastText() const { return m_shown.isEmpty() ? QString() : m_shown.last().text; }
    void clear() { m_shown.clear(); }

private:
    QList<Shown> m_shown;
    QList<bool> m_answers;
};
