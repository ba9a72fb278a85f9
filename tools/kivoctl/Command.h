#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>

// kivoctl's commands: each file registers its top-level command words with KIVOCTL_COMMAND.
// Exit status: 0 success, 1 bad input (message on standard error), 2 usage error.
namespace kivoctl {

struct Io
{
    QTextStream& out;
    QTextStream& err;
};

using Handler = std::function<int(const QStringList& args, Io& io)>;

struct Command
{
    QString name; // first word, e.g. "matches"
    QString usage; // one or more usage lines
    Handler handler;
};

bool registerCommand(Command command);

// Thrown by a handler for a usage error (exit 2).
struct UsageError
{
    QString message;
};

// Small argument helper: options of the form --name value, flags, and positional words.
class Args
{
public:
    explicit Args(const QStringList& args, const QStringList& valueOptions, const QStringList& flags = {});
    QString option(const QString& name, const QString& fallback = QString()) const;
    bool has(const QString& name) const;
    const QStringList& positional() const { return m_positional; }

private:
    QHash<QString, QString> m_options;
    QStringList m_flags;
    QStringList m_positional;
};

} // namespace kivoctl

#define KIVOCTL_CONCAT2(a, b) a##b
#define KIVOCTL_CONCAT(a, b) KIVOCTL_CONCAT2(a, b)
#define KIVOCTL_COMMAND(...)                                                                                           \
    static const bool KIVOCTL_CONCAT(kivoctlRegistered_, __LINE__) = kivoctl::registerCommand(__VA_ARGS__)
