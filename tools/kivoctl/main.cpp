/*
 * Dispatches the kivoctl command line. Commands enter a shared map through registerCommand();
 * main() looks up the first argument there and calls the handler with the remaining ones and the
 * two output streams. Handlers split their arguments with Args and report trouble by exception,
 * which main() turns into exit code 2 for wrong usage and 1 for the other errors it catches;
 * otherwise the handler's return value is the exit code.
 */
#include "Command.h"
#include "KivoException.h"

#include <QCoreApplication>
#include <QHash>
#include <algorithm>
#include <cstdio>
#include <map>

namespace kivoctl {

namespace {
// The map is a local static, built on the first call, so a registration during static
// initialisation finds it ready in whatever order the translation units start. Being sorted by
// name, it also fixes the order in printUsage().
std::map<QString, Command>& commands()
{
    static std::map<QString, Command> all;
    return all;
}
} // namespace

// The name is copied before command is moved from. A second registration under the same name
// changes nothing, as emplace() keeps the existing entry. The constant result allows the call to
// initialise a variable at namespace scope.
bool registerCommand(Command command)
{
    const QString name = command.name;
    commands().emplace(name, std::move(command));
    return true;
}

// Sorts the arguments in one pass into options, flags and positionals. A lone "--" and words with
// a single dash count as positional, so "-5" can be an ordinary argument. If an option is
// repeated, the last value counts.
Args::Args(const QStringList& args, const QStringList& valueOptions, const QStringList& flags)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a.startsWith(QStringLiteral("--")) && a.size() > 2) {
            QString name = a.mid(2);
            QString value;
            // Split at the first '=', so the value may contain more of them: --columns=1=5,2=12
            // gives the name "columns" and the value "1=5,2=12". A flag written with '=' is
            // refused as unknown.
            const qsizetype eq = name.indexOf(u'=');
            if (eq >= 0) {
                value = name.mid(eq + 1);
                name = name.left(eq);
                if (!valueOptions.contains(name))
                    throw UsageError {QStringLiteral("unknown option --%1").arg(name)};
                m_options.insert(name, value);
            } else if (valueOptions.contains(name)) {
                if (i + 1 >= args.size())
                    throw UsageError {QStringLiteral("option --%1 needs a value").arg(name)};
                // Advancing i uses up the value, which is taken as it stands even if it begins
                // with "--".
                m_options.insert(name, args[++i]);
            } else if (flags.contains(name)) {
                m_flags << name;
            } else {
                throw UsageError {QStringLiteral("unknown option --%1").arg(name)};
            }
        } else {
            m_positional << a;
        }
    }
}

QString Args::option(const QString& name, const QString& fallback) const
{
    return m_options.value(name, fallback);
}

bool Args::has(const QString& name) const
{
    return m_options.contains(name) || m_flags.contains(name);
}

} // namespace kivoctl

namespace {

bool isHelp(const QString& arg)
{
    return arg == QStringLiteral("--help") || arg == QStringLiteral("-h");
}

void printUsage(QTextStream& s)
{
    s << "usage: kivoctl COMMAND [ARGS...]\n"
         "       kivoctl COMMAND --help | -h    the usage of one command\n"
         "       kivoctl --help | -h | help     this text\n\ncommands:\n";
    for (const auto& [name, command] : kivoctl::commands()) {
        for (const QString& line : command.usage.split(u'\n'))
            s << "  " << line << "\n";
    }
}

// A command's usage: its own lines after "usage: kivoctl ", their indented explanations as they are.
void printCommandUsage(QTextStream& s, const kivoctl::Command& command)
{
    for (const QString& line : command.usage.split(u'\n'))
        s << (line.startsWith(u' ') ? QString() : QStringLiteral("usage: kivoctl ")) << line << "\n";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kivoctl"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    kivoctl::Io io {out, err};

    QStringList args = QCoreApplication::arguments().mid(1);
    // The empty test comes first because first() needs an element. Without arguments the text goes
    // to the error stream with code 2; help that was asked for goes to standard output with code
    // 0.
    if (args.isEmpty() || isHelp(args.first()) || args.first() == QStringLiteral("help")) {
        printUsage(args.isEmpty() ? err : out);
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    auto it = kivoctl::commands().find(name);
    if (it == kivoctl::commands().end()) {
        err << "kivoctl: unknown command '" << name << "'\n";
        printUsage(err);
        return 2;
    }
    // Help is looked for among all arguments before the handler runs, so "bet ... --help" sends
    // nothing to a service.
    if (std::any_of(args.cbegin(), args.cend(), isHelp)) {
        printCommandUsage(out, it->second);
        return 0;
    }
    int rc = 0;
    try {
        rc = it->second.handler(args, io);
    } catch (const kivoctl::UsageError& e) {
        err << "kivoctl " << name << ": " << e.message << "\n";
        printCommandUsage(err, it->second);
        rc = 2;
    } catch (const KivoException& e) {
        err << "kivoctl " << name << ": " << e.message() << "\n";
        rc = 1;
    } catch (const std::exception& e) {
        err << "kivoctl " << name << ": " << QString::fromUtf8(e.what()) << "\n";
        rc = 1;
    }
    out.flush();
    err.flush();
    return rc;
}
