#include "AppLook.h"
#include "ClientProgram.h"
#include "KivoApplication.h"
#include "KivoException.h"
#include "Startup.h"

#include <QMessageBox>

int main(int argc, char** argv)
{
    KivoApplication app(argc, argv);
    qCInfo(lcStartup) << kivo::startupElapsedMs() << "ms: application made";
    // The Chinese font, "*" in password boxes and Qt's Chinese texts, whatever the desktop's defaults are.
    kivo::prepareApplicationLook(app);
    qCInfo(lcStartup) << kivo::startupElapsedMs() << "ms: look prepared";
    try {
        ClientProgram program({});
        return program.run();
    } catch (const KivoException& e) {
        // Set-up failures (no settings template, an address that cannot be deciphered) end the program.
        QMessageBox::critical(nullptr, QStringLiteral("KivoClient"), e.message());
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QStringLiteral("KivoClient"), QString::fromLocal8Bit(e.what()));
    }
    return 1;
}
