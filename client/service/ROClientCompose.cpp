/*
 * Holds an endpoint's address and encryption setting beside its channel and message. A new
 * encryption setting reaches an existing channel at once, while a new address waits for Apply.
 */
#include "ROClientCompose.h"

TRoClientCompose::TRoClientCompose()
    : m_encryption(std::make_unique<RoEncryption>())
{ }

TRoClientCompose::~TRoClientCompose()
{
    // Explicit resets set the order; the implicit one, the reverse of declaration, would free the
    // encryption setting first and the channel last.
    m_channel.reset();
    m_message.reset();
    m_encryption.reset();
}

void TRoClientCompose::SetTargetURL(const QString& url)
{
    m_targetUrl = url;
}

void TRoClientCompose::SetEncryption(int method, const QString& sendKey, const QString& receiveKey)
{
    m_encryption->EncryptionMethod = method;
    m_encryption->EncryptionSendKey = sendKey;
    m_encryption->EncryptionRecvKey = receiveKey;
    if (m_channel)
        m_channel->Encryption() = *m_encryption;
}

void TRoClientCompose::ApplyTargetURL()
{
    // With no channel at all the cast also yields null, so that case throws too.
    auto* http = dynamic_cast<RoHttpChannel*>(m_channel.get());
    if (!http)
        throw RoException(QStringLiteral("The channel is not an HTTP channel"));
    http->SetTargetURL(m_targetUrl);
}

void TRoClientCompose::Apply()
{
    if (dynamic_cast<RoHttpChannel*>(m_channel.get()))
        ApplyTargetURL();
}
