#pragma once

// A channel on a plain HTTP client that keeps the session cookie the service sets, so a test can send it itself
// or carry it to another instance, and sees the reply's headers.

#include "Channel.h"
#include "MainContract.h"
#include "Message.h"

#include <QByteArray>
#include <QString>
#include <httplib.h>
#include <memory>
#include <string>

namespace devtest {

class CookieChannel final : public rpc::Channel
{
public:
    explicit CookieChannel(int port, bool keepsCookie = true)
        : m_keepsCookie(keepsCookie)
    {
        setPort(port);
    }
    std::string cookie; // sent as the Cookie header when not empty; "KivoSession=..." once a login set it
    httplib::Headers lastReplyHeaders; // of the last reply

    // Sends the next requests to the instance on this port, with the same cookie.
    void setPort(int port) { m_client = std::make_unique<httplib::Client>("127.0.0.1", port); }

protected:
    QByteArray post(const QByteArray& request) override
    {
        httplib::Headers headers;
        if (!cookie.empty())
            headers.emplace("Cookie", cookie);
        for (const auto& [name, value] : callHeaders())
            headers.emplace(name.toStdString(), value.toStdString());
        auto reply = m_client->Post("/bin", headers, request.constData(), static_cast<std::size_t>(request.size()),
                                    "application/octet-stream");
        if (!reply)
            throw rpc::TransportError(
                QStringLiteral("no reply: %1").arg(QString::fromStdString(httplib::to_string(reply.error()))));
        if (reply->status != 200)
            throw rpc::TransportError(QStringLiteral("HTTP status %1").arg(reply->status));
        lastReplyHeaders = reply->headers;
        if (const std::string set = reply->get_header_value("Set-Cookie"); m_keepsCookie && !set.empty())
            cookie = set.substr(0, set.find(';'));
        return QByteArray(reply->body.data(), static_cast<qsizetype>(reply->body.size()));
    }

private:
    bool m_keepsCookie;
    std::unique_ptr<httplib::Client> m_client;
};

// The betting service through a channel of its own.
struct CookieClient
{
    explicit CookieClient(int port, bool keepsCookie = true)
        : channel(std::make_unique<CookieChannel>(port, keepsCookie))
        , message(std::make_unique<rpc::Message>())
        , betting(MainContract::createClientService(message.get(), channel.get()))
    { }
    std::unique_ptr<CookieChannel> channel;
    std::unique_ptr<rpc::Message> message;
    std::unique_ptr<MainContract::IClientService> betting;
};

} // namespace devtest
