// Claims the single-instance guard named on the command line and reports on stdout: "primary" (then one
// "activate" line per hand-over it receives, until killed) or "secondary" (exit code 3).
#include "SingleInstanceGuard.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3)
        return 2;
    QTextStream out(stdout);
    SingleInstanceGuard guard(args.at(1), nullptr, args.at(2));
    if (!guard.claim(5000)) {
        out << "secondary\n";
        out.flush();
        return 3;
    }
    QObject::connect(&guard, &SingleInstanceGuard::activateRequested, &app, [&out] {
        out << "activate\n";
        out.flush();
    });
    out << "primary\n";
    out.flush();
    return QCoreApplication::exec();
}
