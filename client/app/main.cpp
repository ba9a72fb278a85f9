#include "AppLook.h"
#include "ClientProgram.h"
#include "KivoApplication.h"
#include "KivoException.h"

#include <QMessageBox>

int main(int argc, char** argv)
{
    KivoApplication app(argc, argv);
    // The Chinese font, "*" in password boxes and Qt's Chinese texts, whatever the desktop's defaults are.
    kivo::prepareApplicationLook(app);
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
