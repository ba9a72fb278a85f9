#pragma once

#include "Channel.h"
#include "Message.h"

#include <QString>
#include <memory>

namespace rpc {

// One channel, one message and one encryption setting for an endpoint; hands channel and message to the
// proxy creators.
class Endpoint
{
public:
    // Creates the encryption setting: method none, no compression.
    Endpoint();
    // Frees the channel, then the message, then the encryption setting.
    ~Endpoint();
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    template<class ChannelClass = HttpChannel, class MessageClass = Message>
    static std::unique_ptr<Endpoint> createEndpoint()
    {
        auto compose = std::make_unique<Endpoint>();
        compose->m_channel = std::make_unique<ChannelClass>();
        compose->m_message = std::make_unique<MessageClass>();
        return compose;
    }

    Channel* channel() const { return m_channel.get(); }
    Message* message() const { return m_message.get(); }
    const QString& targetURL() const { return m_targetUrl; }
    const Encryption& encryption() const { return *m_encryption; }

    // Stores the address only; Apply hands it to the channel.
    void setTargetURL(const QString& url);
    // Sets the three values, then copies the setting into the channel.
    void setEncryption(int method, const QString& sendKey, const QString& receiveKey);
    // The channel must be an HTTP channel.
    void applyTargetURL();
    // Applies the address to an HTTP channel; any other channel is left alone.
    void apply();

private:
    std::unique_ptr<Channel> m_channel;
    std::unique_ptr<Message> m_message;
    QString m_targetUrl;
    std::unique_ptr<Encryption> m_encryption;
};

} // namespace rpc
