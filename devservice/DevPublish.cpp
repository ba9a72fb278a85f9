/*
 * Replaces the release offered to clients with the files named on the command line. The arguments
 * are checked completely first, then the store is opened and its settings checked, then the files
 * are read into memory, and only after that is the store changed. The files, names and contents
 * lists run in parallel, with one index meaning the same file in each.
 */
#include "DevPublish.h"

#include "DevSettings.h"
#include "DevStore.h"
#include "DevWeb.h"
#include "KivoException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cstdio>

namespace {

// Returns the exit status for wrong usage, so that callers can report and leave in one statement.
int usage(const QString& message)
{
    std::fprintf(stderr,
                 "devservice publish: %s\nusage: devservice publish --db FILE --new-ver V [--message TEXT] "
                 "FILE=DEST...\n",
                 qPrintable(message));
    return 2;
}

// A destination the updater will accept: relative, inside the program folder.
bool isSafeDestination(const QString& dest)
{
    QString d = dest;
    d.replace(u'\\', u'/');
    // Refuses "/x", "C:\x" and "dir/": a root, a drive, and a folder without a file name.
    if (d.isEmpty() || d.startsWith(u'/') || (d.size() >= 2 && d[1] == u':') || d.endsWith(u'/'))
        return false;
    // Cleaning resolves inner dots before the test: "a/../b" becomes "b" and passes, "bin/../../x"
    // becomes "../x" and is refused.
    const QString cleaned = QDir::cleanPath(d);
    return cleaned != QStringLiteral(".") && cleaned != QStringLiteral("..")
        && !cleaned.startsWith(QStringLiteral("../"));
}

} // namespace

int dev::publishMain(const QStringList& arguments)
{
    QString db;
    QString version;
    QString message;
    // Separates a missing --message, which keeps the stored text, from an empty one, which
    // replaces it.
    bool haveMessage = false;
    QList<QPair<QString, QString>> files;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Steps i past the value it takes. At the end of the list it gives an empty string, so a
        // trailing --db is caught by the check for required options.
        const auto value = [&]() -> QString { return i + 1 < arguments.size() ? arguments[++i] : QString(); };
        if (a == QStringLiteral("--db")) {
            db = value();
        } else if (a == QStringLiteral("--new-ver")) {
            version = value();
        } else if (a == QStringLiteral("--message")) {
            message = value();
            haveMessage = true;
        } else if (a.startsWith(QStringLiteral("--"))) {
            return usage(QStringLiteral("unknown option '%1'").arg(a));
        } else {
            // The first '=' divides, so "a=b=c" is file "a" with destination "b=c"; neither side
            // may be empty.
            const qsizetype eq = a.indexOf(u'=');
            if (eq <= 0 || eq == a.size() - 1)
                return usage(QStringLiteral("'%1' is not FILE=DEST").arg(a));
            files.append({a.left(eq), a.mid(eq + 1)});
        }
    }
    if (db.isEmpty() || version.isEmpty() || files.isEmpty())
        return usage(QStringLiteral("--db, --new-ver and at least one FILE=DEST are required"));
    bool number = false;
    // The C locale makes the result independent of the machine's regional settings; "1.91" is a
    // number, "1.9.1" is not.
    QLocale::c().toDouble(version, &number);
    if (!number)
        return usage(QStringLiteral("--new-ver must be a decimal number with '.'"));
    QStringList names;
    for (const auto& [file, dest] : std::as_const(files)) {
        if (!isSafeDestination(dest))
            return usage(QStringLiteral("DEST '%1' must be a relative file path inside the program folder").arg(dest));
        // Files are stored under their bare names, so "old/app.exe" and "new/app.exe" would clash.
        const QString name = QFileInfo(file).fileName();
        if (names.contains(name))
            return usage(QStringLiteral("two files named '%1'").arg(name));
        names << name;
    }

    try {
        DevStore store(db);
        store.open();
        // The same check as at the service's start: a setting it would refuse is refused here too.
        checkSettings(store);
        // Read everything first: a missing file must not leave half a release behind.
        QList<QByteArray> contents;
        for (const auto& [file, dest] : std::as_const(files)) {
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "devservice publish: %s: %s\n", qPrintable(file), qPrintable(f.errorString()));
                return 1;
            }
            contents.append(f.readAll());
        }
        // Clears the previous list, so a file that is not in this release is no longer offered.
        store.exclusiveTransaction([](QSqlDatabase& db) { dev::exec(db, QStringLiteral("DELETE FROM update_files")); });
        for (qsizetype i = 0; i < files.size(); ++i)
            addUpdateFile(store, names[i], names[i], files[i].second, contents[i]);
        // The version follows the files, so it is not announced before they are stored.
        store.setSetting(devkey::UpdateVersion, version);
        store.setSetting(devkey::ClientVersion, version);
        if (haveMessage)
            store.setSetting(devkey::UpdateMessage, message);
        store.close();
    } catch (const SettingError& e) {
        // A refused setting counts as wrong usage, status 2; other store errors give 1.
        std::fprintf(stderr, "devservice publish: %s\n", qPrintable(e.message()));
        return 2;
    } catch (const KivoException& e) {
        std::fprintf(stderr, "devservice publish: %s\n", qPrintable(e.message()));
        return 1;
    }
    std::printf("published %s: %lld file(s)\n", qPrintable(version), static_cast<long long>(files.size()));
    return 0;
}
