/*
 * Answers one packed request with one packed reply: the library and interface names in the request
 * pick an invoker, which works on the same Message that then yields the reply, and an exception on
 * the way becomes an exception reply.
 */
#include "Dispatcher.h"

namespace rpc {

Dispatcher::Dispatcher() = default;
Dispatcher::~Dispatcher() = default;

void Dispatcher::addService(const QByteArray& library, const QByteArray& interfaceName,
                            std::shared_ptr<Invoker> invoker)
{
    // A second call with the same pair replaces the earlier invoker.
    m_services[{library, interfaceName}] = std::move(invoker);
}

QByteArray Dispatcher::dispatch(const QByteArray& request) const noexcept
{
    QString className;
    QString text;
    try {
        Message message;
        message.setPackOptions(m_options);
        message.readRequest(request, m_encryption, m_maxBodySize, m_maxInflateRatio, m_callLimit);
        const auto it = m_services.find({message.library(), message.interfaceName()});
        if (it == m_services.end())
            throw Exception(
                QStringLiteral("Unknown interface %1.%2")
                    .arg(QString::fromLatin1(message.library()), QString::fromLatin1(message.interfaceName())));
        it->second->invoke(message);
        return message.replyData(m_encryption);
    } catch (const KivoException& e) {
        className = e.className();
        text = e.message();
    } catch (const std::exception& e) {
        className = QStringLiteral("Exception");
        text = QString::fromUtf8(e.what());
    } catch (...) {
        className = QStringLiteral("Exception");
        text = QStringLiteral("Unknown error");
    }
    // Packing can throw as well, and leaving a noexcept function by exception would end the
    // process, hence the second try.
    try {
        return Message::exceptionData(className, text, m_encryption, m_options);
    } catch (...) {
        return {};
    }
}

} // namespace rpc
