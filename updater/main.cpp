// KivoUpdate URL TITLE VERSION [SAY-NO-UPDATE]: started by KivoClient when the service has a newer client.
#include "UpdateProgram.h"

#include <QApplication>
#include <QNetworkAccessManager>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    kivoupdate::prepareUpdaterApplication(app);
    QNetworkAccessManager network;
    kivoupdate::SystemUpdateEnvironment environment;
    const auto wizard = kivoupdate::startUpdateProgram(app.arguments().mid(1), QCoreApplication::applicationDirPath(),
                                                       environment, network);
    if (!wizard)
        return 0;
    return QApplication::exec();
}
