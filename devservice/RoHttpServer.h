#pragma once

#include "RoDispatcher.h"

#include <QString>
#include <cstddef>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

// A small HTTP server that hands the bodies POSTed to each endpoint path to that endpoint's dispatcher. It
// runs on its own threads; the dispatchers must be complete before start().
class RoHttpServer
{
public:
    RoHttpServer();
    ~RoHttpServer();
    RoHttpServer(const RoHttpServer&) = delete;
    RoHttpServer& operator=(const RoHttpServer&) = delete;

    void addEndpoint(const QString& path, std::shared_ptr<RoDispatcher> dispatcher);
    // Largest request body accepted; a larger one is refused with status 413 before it is read.
    void setPayloadMaxLength(std::size_t bytes) { m_payloadMax = bytes; }
    // Worker threads serving requests at once (a kept-alive connection holds one while it is open).
    void setThreadCount(int count) { m_threadCount = count; }
    // The underlying server, for routes of other kinds (pages, files); add them before start().
    httplib::Server& httpServer();
    // Binds and starts serving; port 0 picks a free port. Returns the port, or -1 when binding failed.
    int start(const QString& host = QStringLiteral("127.0.0.1"), int port = 0);
    void stop();
    int port() const { return m_port; }
    // "http://host:port" of the running server.
    QString baseUrl() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    QString m_host;
    int m_port = -1;
    std::size_t m_payloadMax;
    int m_threadCount = 16;
};
