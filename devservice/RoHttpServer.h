#pragma once

#include "RoDispatcher.h"

#include <QString>
#include <memory>
#include <string>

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
};
