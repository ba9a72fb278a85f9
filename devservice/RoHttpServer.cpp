#include "RoHttpServer.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <malloc.h>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

thread_local RoHttpCall* t_call = nullptr;
// Set when the connection served by this thread carried a large body: its memory is given back afterwards.
thread_local bool t_largeBody = false;

constexpr std::size_t LargeBody = 1 << 20;

// Starts a worker for every connection that finds none idle, up to a limit: a connection holds its worker
// while it is open, so a fixed small pool is starved by a few slow or idle clients.
class ElasticPool final : public httplib::TaskQueue
{
public:
    explicit ElasticPool(std::size_t max)
        : m_max(max)
    { }
    ~ElasticPool() override { shutdown(); }

    void enqueue(std::function<void()> fn) override
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(fn));
        if (m_jobs.size() > m_idle && m_threads.size() < m_max)
            m_threads.emplace_back([this] { work(); });
        else
            m_wake.notify_one();
    }

    void shutdown() override
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_shutdown)
                return;
            m_shutdown = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    void work()
    {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock lock(m_mutex);
                ++m_idle;
                m_wake.wait(lock, [this] { return m_shutdown || !m_jobs.empty(); });
                --m_idle;
                if (m_jobs.empty())
                    return;
                fn = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            fn();
            if (t_largeBody) {
                t_largeBody = false;
                malloc_trim(0);
            }
        }
    }

    const std::size_t m_max;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    std::size_t m_idle = 0;
    bool m_shutdown = false;
};

bool isIdentityEncoding(const std::string& value)
{
    return value.empty() || value == "identity";
}

// A Content-Length of decimal digits no larger than limit.
bool withinLength(const std::string& text, std::size_t limit)
{
    if (text.empty() || text.size() > 18)
        return false;
    std::size_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    return value <= limit;
}

} // namespace

RoHttpCall* RoHttpCall::current()
{
    return t_call;
}

std::string RoHttpCall::cookie(const std::string& name) const
{
    std::size_t pos = 0;
    while (pos < cookies.size()) {
        std::size_t end = cookies.find(';', pos);
        if (end == std::string::npos)
            end = cookies.size();
        std::size_t b = pos;
        while (b < end && cookies[b] == ' ')
            ++b;
        const std::size_t eq = cookies.find('=', b);
        if (eq != std::string::npos && eq < end && cookies.compare(b, eq - b, name) == 0)
            return cookies.substr(eq + 1, end - eq - 1);
        pos = end + 1;
    }
    return {};
}

struct RoHttpServer::Impl
{
    httplib::Server server;
    std::thread thread;
    std::vector<std::pair<std::string, std::shared_ptr<RoDispatcher>>> endpoints;
    std::map<std::string, std::size_t> endpointMax;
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

void RoHttpServer::setEndpointMaxLength(const QString& path, std::size_t bytes)
{
    m_impl->endpointMax[path.toStdString()] = bytes;
}

bool RoHttpServer::isRequestId(const std::string& id)
{
    if (id.size() < 8 || id.size() > 64)
        return false;
    for (const char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

int RoHttpServer::start(const QString& host, int port)
{
    // Large buffers come from and go back to the system directly, so a burst of big requests does not
    // leave the heap grown for good.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_ARENA_MAX, 8);

    auto& server = m_impl->server;
    server.set_payload_max_length(m_payloadMax);
    const auto workers = static_cast<std::size_t>(m_maxConnections > 0 ? m_maxConnections : 1);
    server.new_task_queue = [workers] { return new ElasticPool(workers); };
    const time_t io = m_ioTimeout > 0 ? m_ioTimeout : 1;
    server.set_read_timeout(io, 0);
    server.set_write_timeout(io, 0);
    server.set_keep_alive_timeout(std::min<time_t>(io, 5));
    server.set_keep_alive_max_count(100);
    // A reply goes out as head and body in two writes; without this the body waits for the client's delayed
    // acknowledgement of the head (40 ms on Linux) on every call.
    server.set_tcp_nodelay(true);

    const std::map<std::string, std::size_t> endpointMax = m_impl->endpointMax;
    const std::size_t payloadMax = m_payloadMax;
    server.set_pre_routing_handler(
        [endpointMax, payloadMax](const httplib::Request& request, httplib::Response& response) {
            // Refused before the body is read; the connection closes, so an unread body is never taken for
            // the next request.
            const auto refuse = [&response](int status) {
                response.status = status;
                response.set_header("Connection", "close");
                return httplib::Server::HandlerResponse::Handled;
            };
            // Bodies are taken as sent: an encoded body could inflate far beyond the limits below.
            if (!isIdentityEncoding(request.get_header_value("Content-Encoding")))
                return refuse(415);
            if (request.has_header("Transfer-Encoding"))
                return refuse(411);
            if (request.has_header("Content-Length")) {
                const auto endpoint = endpointMax.find(request.path);
                const std::size_t limit = endpoint != endpointMax.end() ? endpoint->second : payloadMax;
                if (!withinLength(request.get_header_value("Content-Length"), limit))
                    return refuse(413);
            }
            if (request.has_header("Kivo-Request-Id") && !isRequestId(request.get_header_value("Kivo-Request-Id")))
                return refuse(400);
            return httplib::Server::HandlerResponse::Unhandled;
        });

    for (const auto& [path, dispatcher] : m_impl->endpoints) {
        const std::shared_ptr<RoDispatcher> d = dispatcher;
        server.Post(path, [d](const httplib::Request& request, httplib::Response& response) {
            RoHttpCall call;
            call.cookies = request.get_header_value("Cookie");
            call.requestId = request.get_header_value("Kivo-Request-Id");
            call.peer = request.remote_addr;
            if (request.body.size() >= LargeBody)
                t_largeBody = true;
            t_call = &call;
            // The body is read in place, not copied.
            const QByteArray reply = d->Dispatch(
                QByteArray::fromRawData(request.body.data(), static_cast<qsizetype>(request.body.size())));
            t_call = nullptr;
            for (const auto& [name, value] : call.replyHeaders)
                response.set_header(name, value);
            if (call.dropReply) {
                // Headers promise a body that never comes: the client sees the connection end mid-reply.
                response.set_content_provider(static_cast<std::size_t>(reply.size() + 1), "application/octet-stream",
                                              [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
                return;
            }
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
