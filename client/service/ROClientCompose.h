#pragma once

#include "RoChannel.h"
#include "RoMessage.h"

#include <QString>
#include <memory>

// One channel, one message and one encryption setting for an endpoint; hands channel and message to the
// proxy creators.
class TRoClientCompose
{
public:
    // Creates the encryption setting: method none, no compression.
    TRoClientCompose();
    // Frees the channel, then the message, then the encryption setting.
    ~TRoClientCompose();
    TRoClientCompose(const TRoClientCompose&) = delete;
    TRoClientCompose& operator=(const TRoClientCompose&) = delete;

    template<class ChannelClass = RoHttpChannel, class MessageClass = RoMessage>
    static std::unique_ptr<TRoClientCompose> CreateCompose()
    {
        auto compose = std::make_unique<TRoClientCompose>();
        compose->m_channel = std::make_unique<ChannelClass>();
        compose->m_message = std::make_unique<MessageClass>();
        return compose;
    }

    RoTransportChannel* Channel() const { return m_channel.get(); }
    RoMessage* Message() const { return m_message.get(); }
    const QString& TargetURL() const { return m_targetUrl; }
    const RoEncryption& Encryption() const { return *m_encryption; }

    // Stores the address only; Apply hands it to the channel.
    void SetTargetURL(const QString& url);
    // Sets the three values, then copies the setting into the channel.
    void SetEncryption(int method, const QString& sendKey, const QString& receiveKey);
    // The channel must be an HTTP channel.
    void ApplyTargetURL();
    // Applies the address to an HTTP channel; any other channel is left alone.
    void Apply();

private:
    std::unique_ptr<RoTransportChannel> m_channel;
    std::unique_ptr<RoMessage> m_message;
    QString m_targetUrl;
    std::unique_ptr<RoEncryption> m_encryption;
};
