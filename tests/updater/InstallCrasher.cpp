// Test helper: installs the files named on its command line and dies at the given step, as kill -9 would end
// it, leaving the program folder as it was at that instant.
//   kivo_install_crasher FOLDER STEP (DOWNLOAD TARGET MD5)...
// STEP 0 never dies; the helper then prints "steps=N" and "installed=0|1".
#include "InstallJournal.h"
#include "StoppingInstallOps.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2 || (args.size() - 2) % 3 != 0) {
        std::fprintf(stderr, "usage: kivo_install_crasher FOLDER STEP (DOWNLOAD TARGET MD5)...\n");
        return 2;
    }
    QList<kivoupdate::PlannedFile> plan;
    for (qsizetype i = 2; i < args.size(); i += 3)
        plan.append({args[i], args[i + 1], args[i + 2]});
    StoppingInstallOps ops(args[1].toInt(), [] { std::_Exit(86); });
    const bool installed = kivoupdate::installFiles(args[0], plan, ops);
    std::printf("steps=%d\ninstalled=%d\n", ops.steps(), installed ? 1 : 0);
    return 0;
}
