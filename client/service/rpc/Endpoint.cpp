/*
 * Holds an endpoint's address and encryption setting and passes them to its channel, the
 * encryption as soon as it is set and the address only when applied.
 */
#include "Endpoint.h"

namespace rpc {

Endpoint::Endpoint()
    : m_encryption(std::make_unique<Encryption>())
{ }

Endpoint::~Endpoint()
{
    m_channel.reset();
    m_message.reset();
    m_encryption.reset();
}

void Endpoint::setTargetURL(const QString& url)
{
    m_targetUrl = url;
}

void Endpoint::setEncryption(int method, const QString& sendKey, const QString& receiveKey)
{
    m_encryption->EncryptionMethod = method;
    m_encryption->EncryptionSendKey = sendKey;
    m_encryption->EncryptionRecvKey = receiveKey;
    if (m_channel)
        m_channel->encryption() = *m_encryption;
}

void Endpoint::applyTargetURL()
{
    // The cast also gives null when there is no channel, so that case raises the same exception.
    auto* http = dynamic_cast<HttpChannel*>(m_channel.get());
    if (!http)
        throw Exception(QStringLiteral("The channel is not an HTTP channel"));
    http->setTargetURL(m_targetUrl);
}

void Endpoint::apply()
{
    if (dynamic_cast<HttpChannel*>(m_channel.get()))
        applyTargetURL();
}

} // namespace rpc
