// devservice --db FILE|postgresql://USER@HOST:PORT/DB --port N [--seed demo [--matches N]] [--bind 127.0.0.1]
//     [--drift] [--setting KEY=VALUE]... [--db-password-file FILE]
// Serves the Kivo contract from SQLite or PostgreSQL until SIGINT or SIGTERM. Every command takes
// --db-password-file (else libpq's PGPASSWORD): a password never stands on a command line.
// devservice publish --db FILE --new-ver V [--message TEXT] FILE=DEST...: see DevPublish.h.
// devservice settle --db FILE --issue ISSUE --results N=RESULT,...: enters the results and settles the issue.

#include "DevCertAuthority.h"
#include "DevPublish.h"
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

int usage(const QString& message)
{
    std::fprintf(stderr,
                 "devservice: %s\nusage: devservice --db FILE|postgresql://USER@HOST:PORT/DB --port N [--seed demo "
                 "[--matches N]] [--bind HOST] [--drift] [--setting KEY=VALUE]... [--db-password-file FILE]\n",
                 qPrintable(message));
    return 2;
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
            if (!ok || options.demoMatches < 1 || options.demoMatches > 99)
                return usage(QStringLiteral("--matches needs a number from 1 to 99"));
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

    // A setting out of range would leave the service up but useless (no login would last, no upload fit).
    try {
        if (const QString bad = dev::settingOutOfRange(options.dbPath, options.settings); !bad.isEmpty())
            return usage(bad);
    } catch (const KivoException& e) {
        std::fprintf(stderr, "devservice: %s\n", qPrintable(e.message()));
        return 1;
    }
    dev::DevService service(options);
    try {
        service.start();
    } catch (const KivoException& e) {
        std::fprintf(stderr, "devservice: %s\n", qPrintable(e.message()));
        return 1;
    }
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
