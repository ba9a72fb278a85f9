/*
 * Event delivery is wrapped in a try block: an exception thrown by a handler is logged and
 * notify() answers false, so the event loop goes on running.
 */
#include "KivoApplication.h"

#include "CallLog.h"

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
        rpc::logException(e);
    } catch (...) {
        rpc::logRecord(QStringLiteral("Unhandled exception of unknown type"), nullptr);
    }
    return false;
}
