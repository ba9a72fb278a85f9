// KivoUpdate URL TITLE VERSION [SAY-NO-UPDATE]: started by KivoClient when the service has a newer client.
#include "AppLook.h"
#include "UpdateProgram.h"

#include <QApplication>
#include <QNetworkAccessManager>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The client's font and Qt's Chinese texts, so that every button of a message box reads as the client's.
    kivo::prepareApplicationLook(app);
    QNetworkAccessManager network;
    kivoupdate::SystemUpdateEnvironment environment;
    const auto wizard = kivoupdate::startUpdateProgram(app.arguments().mid(1), QCoreApplication::applicationDirPath(),
                                                       environment, network);
    if (!wizard)
        return 0;
    return QApplication::exec();
}
