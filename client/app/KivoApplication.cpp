#include "KivoApplication.h"

#include "RoLog.h"

#include <exception>

KivoApplication::KivoApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{ }

KivoApplication::~KivoApplication() = default;

bool KivoApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        LogException(e);
    } catch (...) {
        LogComplex(QStringLiteral("Unhandled exception of unknown type"), nullptr);
    }
    return false;
}
