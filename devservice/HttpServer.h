#pragma once

#include "Dispatcher.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What one HTTP call carries beside its message, seen by the services and routes on the worker thread that
// serves the call while they run.
struct HttpCall
{
    std::string cookies; // the request's Cookie header
    std::string requestId; // the request's Kivo-Request-Id header, checked (HttpServer::isRequestId)
    std::string peer; // remote address
    std::vector<std::pair<std::string, std::string>> replyHeaders; // added to the reply
    bool dropReply = false; // end the connection instead of answering (a lost reply, for fault tests)
    std::uint64_t serial = 0; // tells calls apart: a later call may sit at the same address
    int socket = -1; // the connection's descriptor, for clientGone()

    // True when the client has closed its end or reset the connection: nobody would read the answer.
    bool clientGone() const;

    // The call served by this thread, or null outside a call.
    static HttpCall* current();
    // Value of a cookie of the request, empty when absent.
    std::string cookie(const std::string& name) const;
};

// A request as a route sees it: the head is checked and the body read whole before the route runs.
struct HttpRequest
{
    std::string method;
    std::string target; // as sent, query included
    std::string path; // target up to "?"
    std::string match; // the part of the path a route pattern's "*" stood for
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    // Value of the first header of that name (any case), empty when absent.
    std::string header(std::string_view name) const;
};

// What a route answers. A large body can come from stream instead of body: it is asked for the bytes from
// offset on (up to a chunk, at least one byte) on a worker thread, one chunk at a time while the previous
// one is sent, so the whole never sits in memory; false ends the connection mid-reply.
struct HttpReply
{
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::uint64_t streamSize = 0;
    std::function<bool(std::uint64_t offset, std::string& chunk)> stream;

    void setContent(std::string bytes, std::string type)
    {
        body = std::move(bytes);
        contentType = std::move(type);
    }
    void redirect(const std::string& location)
    {
        status = 302;
        headers.emplace_back("Location", location);
    }
};

using HttpHandler = std::function<void(const HttpRequest&, HttpReply&)>;

// The client behind a proxy: resolve gives the address a call sees as HttpCall::peer from the connection's
// peer and the request; a peer that trusted names (the proxy itself) is not held to connectionsPerAddress.
struct HttpClientAddress
{
    std::function<bool(const std::string& peer)> trusted;
    std::function<std::string(const std::string& peer, const HttpRequest& request)> resolve;
};

// Limits of the HTTP front; each has a setting of the service (docs/devservice.md, "Limits").
struct HttpLimits
{
    // A body this large needs one of the largeBodies turns before it is read.
    static constexpr std::size_t LargeBodyBytes = std::size_t {1} << 20;

    std::size_t headerBytes = 16 << 10; // request line and headers; more is refused with 431
    int headSeconds = 10; // for the whole head, from its first byte
    int ioSeconds = 10; // for each read or write to make progress; a new connection's wait for its first byte
    // A body read or a reply written must move at least this many bytes per second over each window.
    std::size_t minBytesPerSecond = 4096;
    int rateWindowSeconds = 20;
    // Request bodies held at once by all connections together, counted as they arrive (inflated bodies too).
    std::size_t bodyBytesInFlight = std::size_t {256} << 20;
    int largeBodies = 1; // bodies of LargeBodyBytes or more read and served at once; the others wait their turn
    int keepAliveSeconds = 5; // a kept-alive connection's wait for the next request
    int requestsPerConnection = 100;
    int connectionsPerAddress = 256;
    int connections = 8192; // at once, lowered to what the open-file limit allows
    int listenBacklog = 1024;
    int networkThreads = 2; // run every connection
    int workerThreads = 16; // run the routes and dispatchers, long-lived (they keep per-thread store handles)
};

// An event-driven HTTP/1.1 server: a few network threads read and write every connection, a pool of
// worker threads runs the routes, so slow clients never hold a worker and slow routes never stall the
// network. Bodies POSTed to an endpoint path go to that endpoint's dispatcher; other routes are plain
// handlers. Endpoints, routes and limits must be complete before start().
class HttpServer
{
public:
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    void addEndpoint(const QString& path, std::shared_ptr<rpc::Dispatcher> dispatcher);
    // A route for one method on a path; a path ending in "*" takes any last segment (no "/") in its place.
    void addRoute(const std::string& method, const std::string& path, HttpHandler handler);
    // Largest request body accepted; a larger one is refused with status 413 before it is read.
    void setPayloadMaxLength(std::size_t bytes) { m_payloadMax = bytes; }
    // Largest body on one endpoint (below the server-wide payload limit).
    void setEndpointMaxLength(const QString& path, std::size_t bytes);
    void setLimits(const HttpLimits& limits) { m_limits = limits; }
    const HttpLimits& limits() const { return m_limits; }
    void setClientAddress(HttpClientAddress clientAddress);
    // A request identifier is 8 to 64 letters, digits, '-' or '_'.
    static bool isRequestId(const std::string& id);
    // Binds and starts serving; port 0 picks a free port. Returns the port, or -1 when binding failed.
    int start(const QString& host = QStringLiteral("127.0.0.1"), int port = 0);
    // Stops accepting and closes idle connections; requests under way are answered first.
    void stop();
    int port() const { return m_port; }
    // "http://host:port" of the running server.
    QString baseUrl() const;
    // Connections open now.
    int connectionCount() const;
    // Bytes of request bodies held now (HttpLimits::bodyBytesInFlight).
    std::size_t bodyBytesInFlight() const;

    // Raises the calling process's open-file limit as far as allowed; returns the new soft limit.
    static std::uint64_t raiseOpenFileLimit();

private:
    friend class HttpConnection;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    QString m_host;
    int m_port = -1;
    std::size_t m_payloadMax;
    HttpLimits m_limits;
};
