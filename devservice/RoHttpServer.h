#pragma once

#include "RoDispatcher.h"

#include <QString>
#include <cstddef>
#include <memory>
#include <string>

#include <utility>
#include <vector>

namespace httplib {
class Server;
}

// What one HTTP call carries beside its message, seen by the services on the worker thread that serves the
// call while they run.
struct RoHttpCall
{
    std::string cookies; // the request's Cookie header
    std::string requestId; // the request's Kivo-Request-Id header, checked (RoHttpServer::isRequestId)
    std::string peer; // remote address
    std::vector<std::pair<std::string, std::string>> replyHeaders; // added to the reply
    bool dropReply = false; // end the connection instead of answering (a lost reply, for fault tests)

    // The call served by this thread, or null outside a call.
    static RoHttpCall* current();
    // Value of a cookie of the request, empty when absent.
    std::string cookie(const std::string& name) const;
};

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
    // Seconds a connection may wait for the next byte to read or to write.
    void setIoTimeout(int seconds) { m_ioTimeout = seconds; }
    // Connections served at once; a worker thread is started for each up to this many, so slow or idle
    // connections never starve the others while fewer are open.
    void setMaxConnections(int count) { m_maxConnections = count; }
    // Largest body on one endpoint (below the server-wide payload limit).
    void setEndpointMaxLength(const QString& path, std::size_t bytes);
    // A request identifier is 8 to 64 letters, digits, '-' or '_'.
    static bool isRequestId(const std::string& id);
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
    int m_maxConnections = 256;
    int m_ioTimeout = 10;
};
