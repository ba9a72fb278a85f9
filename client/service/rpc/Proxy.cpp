/*
 * Builds a call's request in the one message the proxy points to and sends that same message
 * through the channel; beginCall comes first, as it checks both pointers that dispatch then uses.
 */
#include "Proxy.h"

namespace rpc {

Proxy::Proxy(Message* message, Channel* channel, const char* library, const char* interfaceName)
    : m_message(message)
    , m_channel(channel)
    , m_library(library)
    , m_interface(interfaceName)
{ }

Proxy::~Proxy() = default;

Message& Proxy::beginCall(const char* operation)
{
    if (!m_message || !m_channel)
        throw Exception(QStringLiteral("Proxy has no message or channel"));
    m_message->initializeRequest(m_library, m_interface, QByteArray(operation));
    return *m_message;
}

void Proxy::dispatch()
{
    m_channel->dispatch(*m_message);
}

Invoker::~Invoker() = default;

} // namespace rpc
