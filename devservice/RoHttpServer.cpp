#include "RoHttpServer.h"

#include <httplib.h>

#include <chrono>
#include <thread>
#include <vector>

struct RoHttpServer::Impl
{
    httplib::Server server;
    std::thread thread;
    std::vector<std::pair<std::string, std::shared_ptr<RoDispatcher>>> endpoints;
};

RoHttpServer::RoHttpServer()
    : m_impl(std::make_unique<Impl>())
    , m_payloadMax(static_cast<std::size_t>(ro::MaxWireSize))
{ }

httplib::Server& RoHttpServer::httpServer()
{
    return m_impl->server;
}

RoHttpServer::~RoHttpServer()
{
    stop();
}

void RoHttpServer::addEndpoint(const QString& path, std::shared_ptr<RoDispatcher> dispatcher)
{
    m_impl->endpoints.emplace_back(path.toStdString(), std::move(dispatcher));
}

int RoHttpServer::start(const QString& host, int port)
{
    auto& server = m_impl->server;
    server.set_payload_max_length(m_payloadMax);
    const auto threads = static_cast<std::size_t>(m_threadCount > 0 ? m_threadCount : 1);
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    for (const auto& [path, dispatcher] : m_impl->endpoints) {
        const std::shared_ptr<RoDispatcher> d = dispatcher;
        server.Post(path, [d](const httplib::Request& request, httplib::Response& response) {
            const QByteArray reply
                = d->Dispatch(QByteArray(request.body.data(), static_cast<qsizetype>(request.body.size())));
            if (reply.isEmpty()) {
                response.status = 500;
                return;
            }
            response.status = 200;
            response.set_content(reply.constData(), static_cast<std::size_t>(reply.size()), "application/octet-stream");
        });
    }
    const std::string h = host.toStdString();
    if (port == 0)
        m_port = server.bind_to_any_port(h);
    else
        m_port = server.bind_to_port(h, port) ? port : -1;
    if (m_port < 0)
        return -1;
    m_host = host;
    // The socket already listens, so requests made before the accept loop runs wait in its backlog.
    m_impl->thread = std::thread([this] { m_impl->server.listen_after_bind(); });
    // A stop() before the accept loop has begun would be lost and the join in stop() would never return.
    for (int i = 0; i < 5000 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_port;
}

void RoHttpServer::stop()
{
    if (m_impl->thread.joinable()) {
        m_impl->server.stop();
        m_impl->thread.join();
    }
}

QString RoHttpServer::baseUrl() const
{
    return QStringLiteral("http://%1:%2").arg(m_host).arg(m_port);
}
