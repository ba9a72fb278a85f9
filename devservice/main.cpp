// devservice --db FILE|postgresql://USER@HOST:PORT/DB --port N [--seed demo [--matches N]] [--bind 127.0.0.1]
//     [--drift] [--setting KEY=VALUE]... [--db-password-file FILE]
// Serves the Kivo contract from SQLite or PostgreSQL until SIGINT or SIGTERM. Every command takes
// --db-password-file (else libpq's PGPASSWORD): a password never stands on a command line.
// devservice publish --db FILE --new-ver V [--message TEXT] FILE=DEST...: see DevPublish.h.
// devservice settle --db FILE --issue ISSUE --results N=RESULT,...: enters the results and settles the issue.
// devservice issue-cert ...: see DevCertAuthority.h. devservice --help prints the usage of all four.

#include "DevCertAuthority.h"
#include "DevPublish.h"
#include "DevSeed.h"
#include "DevService.h"
#include "DevSettings.h"
#include "DevSettle.h"
#include "DevStore.h"
#include "KivoException.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <pthread.h>

namespace {

const char* const UsageHead
    = "usage: devservice --db FILE|postgresql://USER@HOST:PORT/DB --port N [--seed demo [--matches N]]\n"
      "                  [--bind HOST] [--drift] [--setting KEY=VALUE]...\n"
      "           serve the contract from the store until SIGINT or SIGTERM; --matches N (1 to 60) sets the\n"
      "           demo's matches per game, --drift moves the SP values every DriftSeconds\n"
      "       devservice settle --db FILE --issue ISSUE --results N=RESULT,...\n"
      "           enter the results of an issue and settle its bets\n"
      "       devservice issue-cert --db FILE --user NAME [--virtual] --password P\n"
      "                  (--out FILE.cbi | --pkcs11-module M --token T --pin PIN)\n"
      "           issue a certificate for a user, as a backup file or onto a token\n"
      "       devservice publish --db FILE --new-ver V [--message TEXT] FILE=DEST...\n"
      "           make the files the release that update manifests describe\n"
      "       every form takes --db-password-file FILE (else PGPASSWORD) for a PostgreSQL store\n"
      "       devservice --help | -h\n"
      "           print this text\n";

QByteArray usageText()
{
    return QByteArray(UsageHead) + dev::settingsUsage().toUtf8();
}

int usage(const QString& message)
{
    std::fprintf(stderr, "devservice: %s\n%s", qPrintable(message), usageText().constData());
    return 2;
}

// "--help" or "-h" where an option or word is due; as the value of an option (a password "-h") it is a value.
bool asksForHelp(const QStringList& args)
{
    static const QStringList valueOptions {
        QStringLiteral("--db"),      QStringLiteral("--port"),          QStringLiteral("--bind"),
        QStringLiteral("--seed"),    QStringLiteral("--setting"),       QStringLiteral("--issue"),
        QStringLiteral("--results"), QStringLiteral("--user"),          QStringLiteral("--password"),
        QStringLiteral("--out"),     QStringLiteral("--pkcs11-module"), QStringLiteral("--token"),
        QStringLiteral("--pin"),     QStringLiteral("--new-ver"),       QStringLiteral("--message")};
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--help") || args[i] == QStringLiteral("-h"))
            return true;
        if (valueOptions.contains(args[i]))
            ++i;
    }
    return false;
}

void printLine(const QString& key, const QString& value)
{
    std::printf("%s=%s\n", qPrintable(key), value.toUtf8().constData());
    std::fflush(stdout);
}

// Takes --db-password-file FILE out of args and hands the file's first line to the store; false with a
// message when the file cannot be read.
bool takePasswordFile(QStringList& args)
{
    const qsizetype at = args.indexOf(QStringLiteral("--db-password-file"));
    if (at < 0)
        return true;
    if (at + 1 >= args.size()) {
        std::fprintf(stderr, "devservice: --db-password-file needs a file\n");
        return false;
    }
    QFile file(args.at(at + 1));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "devservice: %s: %s\n", qPrintable(file.fileName()), qPrintable(file.errorString()));
        return false;
    }
    const QByteArray line = file.readLine(4096);
    DevStore::setDatabasePassword(QString::fromUtf8(line).trimmed());
    args.remove(at, 2);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Block the stop signals before any thread starts, so only the wait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (asksForHelp(args)) {
        std::fputs(usageText().constData(), stdout);
        return 0;
    }
    if (!takePasswordFile(args))
        return 2;
    if (!args.isEmpty() && args.first() == QStringLiteral("publish"))
        return dev::publishMain(args.mid(1));
    if (!args.isEmpty() && args.first() == QStringLiteral("issue-cert"))
        return dev::runIssueCert(args.mid(1));
    if (args.value(0) == QStringLiteral("settle"))
        return dev::settleMain(args.mid(1));
    dev::DevServiceOptions options;
    bool havePort = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                return {};
            return args[++i];
        };
        if (a == QStringLiteral("--db")) {
            options.dbPath = value();
        } else if (a == QStringLiteral("--port")) {
            bool ok = false;
            options.port = value().toInt(&ok);
            if (!ok || options.port < 0 || options.port > 65535)
                return usage(QStringLiteral("bad port"));
            havePort = true;
        } else if (a == QStringLiteral("--bind")) {
            options.host = value();
        } else if (a == QStringLiteral("--seed")) {
            if (value() != QStringLiteral("demo"))
                return usage(QStringLiteral("the only seed is 'demo'"));
            options.seedDemo = true;
        } else if (a == QStringLiteral("--matches")) {
            bool ok = false;
            options.demoMatches = value().toInt(&ok);
            if (!ok || options.demoMatches < 1 || options.demoMatches > dev::MaxDemoMatches)
                return usage(QStringLiteral("--matches needs a number from 1 to %1").arg(dev::MaxDemoMatches));
        } else if (a == QStringLiteral("--drift")) {
            options.drift = true;
        } else if (a == QStringLiteral("--setting")) {
            const QString kv = value();
            const qsizetype eq = kv.indexOf(u'=');
            if (eq <= 0)
                return usage(QStringLiteral("--setting needs KEY=VALUE"));
            options.settings.append({kv.left(eq), kv.mid(eq + 1)});
        } else {
            return usage(QStringLiteral("unknown argument '%1'").arg(a));
        }
    }
    if (options.dbPath.isEmpty() || !havePort || options.host.isEmpty())
        return usage(QStringLiteral("--db and --port are required"));

    dev::DevService service(options);
    try {
        service.start();
    } catch (const dev::SettingError& e) {
        // A setting unknown or out of range would leave the service up but useless (no login would last, no
        // upload fit, nothing could be settled).
        return usage(e.message());
    } catch (const KivoException& e) {
        std::fprintf(stderr, "devservice: %s\n", qPrintable(e.message()));
        return 1;
    }
    if (const QString warning = service.addressWarning(); !warning.isEmpty())
        std::fprintf(stderr, "devservice: warning: %s\n", qPrintable(warning));
    printLine(QStringLiteral("match-url"), service.matchUrl());
    printLine(QStringLiteral("main-url"), service.mainUrl());
    if (options.seedDemo) {
        printLine(QStringLiteral("demo-user"), options.demoUser);
        printLine(QStringLiteral("demo-password"), options.demoPassword);
    }

    int signal = 0;
    sigwait(&stopSignals, &signal);
    service.stop();
    std::printf("stopped\n");
    std::fflush(stdout);
    return 0;
}
