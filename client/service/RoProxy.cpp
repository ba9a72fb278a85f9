/*
 * Each call takes two steps over a borrowed message and channel: beginCall opens the request, then
 * dispatch sends it.
 */
#include "RoProxy.h"

RoProxy::RoProxy(RoMessage* message, RoTransportChannel* channel, const char* library, const char* interfaceName)
    : m_message(message)
    , m_channel(channel)
    , m_library(library)
    , m_interface(interfaceName)
{ }

RoProxy::~RoProxy() = default;

RoMessage& RoProxy::beginCall(const char* operation)
{
    if (!m_message || !m_channel)
        throw RoException(QStringLiteral("Proxy has no message or channel"));
    m_message->InitializeRequest(m_library, m_interface, QByteArray(operation));
    return *m_message;
}

void RoProxy::dispatch()
{
    // Relies on the null check in beginCall, which must therefore run first.
    m_channel->Dispatch(*m_message);
}

RoInvoker::~RoInvoker() = default;
