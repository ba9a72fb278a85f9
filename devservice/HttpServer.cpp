// The only translation unit that includes Boost.Beast and Boost.Asio: they are heavy to compile.

#include "HttpServer.h"

#include "HttpPlatform.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <unordered_map>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

namespace {

thread_local HttpCall* t_call = nullptr;

// After a body this large the heap is trimmed, so a burst of uploads does not keep the memory.
constexpr std::size_t LargeBody = 1 << 20;
// A stream reply is asked for this much at a time.
constexpr std::size_t StreamChunk = 256 << 10;
// A refused or finished connection is drained this long before it closes, so the client reads the answer
// instead of a reset caused by request bytes it was still sending.
constexpr auto LingerTime = std::chrono::seconds(2);

// Long-lived threads running queued jobs; stop() runs what is queued, then joins. A job goes to the thread that
// became idle last: under a light load the same few threads, each with its store connection, do all the work
// while the others sleep, instead of every thread's connection (and the database process behind it) taking
// its turn with cold caches.
class WorkerPool
{
public:
    void start(int count)
    {
        for (int i = 0; i < std::max(1, count); ++i)
            m_threads.emplace_back([this] { work(); });
    }

    void post(std::function<void()> job)
    {
        std::unique_lock lock(m_mutex);
        if (m_idle.empty()) {
            m_jobs.push_back(std::move(job));
            return;
        }
        Idle* worker = m_idle.back();
        m_idle.pop_back();
        worker->job = std::move(job);
        lock.unlock();
        worker->wake.notify_one();
    }

    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
            for (Idle* worker : m_idle)
                worker->wake.notify_one();
        }
        for (std::thread& t : m_threads)
            t.join();
        m_threads.clear();
    }

private:
    // A sleeping thread, and the job handed to it.
    struct Idle
    {
        std::condition_variable wake;
        std::function<void()> job;
    };

    void work()
    {
        Idle self;
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                if (!m_jobs.empty()) {
                    job = std::move(m_jobs.front());
                    m_jobs.pop_front();
                } else if (m_stop) {
                    return;
                } else {
                    m_idle.push_back(&self);
                    self.wake.wait(lock, [&] { return self.job || m_stop; });
                    if (!self.job) {
                        std::erase(m_idle, &self);
                        return;
                    }
                    job = std::move(self.job);
                    self.job = nullptr;
                }
            }
            job();
        }
    }

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_jobs;
    std::vector<Idle*> m_idle; // the last to fall idle at the back
    std::vector<std::thread> m_threads;
    bool m_stop = false;
};

bool isIdentityEncoding(std::string_view value)
{
    return value.empty() || beast::iequals(value, "identity");
}

// A Content-Length of decimal digits only (no list, no sign), or nullopt.
std::optional<std::uint64_t> parseLength(std::string_view text)
{
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

std::chrono::seconds seconds(int count)
{
    return std::chrono::seconds(std::max(1, count));
}

// Under pressure a connection is shed only when it moves less than this many times the least rate, and only
// once it has been open this long: a fresh connection has had no chance to send anything yet.
constexpr std::uint64_t ShedRateFactor = 16;
constexpr auto ShedAge = std::chrono::seconds(1);
// A request waiting for body memory or a turn looks again this often.
constexpr auto RetryPause = std::chrono::milliseconds(50);
// A reply's progress is looked at this often.
constexpr auto WatchPause = std::chrono::milliseconds(250);
// Connections are weighed for shedding at most this often (each time costs a look at every connection).
constexpr std::int64_t ShedPauseNs = 20'000'000;
// Bodies up to this size may use the whole body budget; larger ones leave its last tenth to them.
constexpr std::size_t SmallBody = 64 << 10;

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count();
}

// The envelope's announced body size when the request is an unencrypted compressed message (docs/protocol.md),
// else 0: what inflating it will take beside the bytes received.
std::size_t announcedInflatedSize(const std::string& body)
{
    constexpr std::size_t Header = 12;
    if (body.size() < Header + 4 || body.compare(0, 4, "KVRM") != 0)
        return 0;
    const auto flags = static_cast<unsigned char>(body[5]);
    const auto method = static_cast<unsigned char>(body[6]);
    if ((flags & 0x01) == 0 || method != 0)
        return 0;
    std::uint32_t declared = 0;
    for (int i = 3; i >= 0; --i)
        declared = (declared << 8) | static_cast<unsigned char>(body[Header + static_cast<std::size_t>(i)]);
    return declared;
}

struct Route
{
    std::string method;
    std::string path; // without the trailing "*" of a pattern
    bool anySegment = false;
    HttpHandler handler;
};

} // namespace

HttpCall* HttpCall::current()
{
    return t_call;
}

std::string HttpCall::cookie(const std::string& name) const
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

bool HttpCall::clientGone() const
{
    return rohttp::peerClosed(socket);
}

std::string HttpRequest::header(std::string_view name) const
{
    for (const auto& [key, value] : headers)
        if (beast::iequals(key, name))
            return value;
    return {};
}

class HttpConnection;

struct HttpServer::Impl
{
    // Fixed before start().
    std::vector<Route> routes;
    std::map<std::string, std::size_t> endpointMax;
    std::size_t payloadMax = 0;
    HttpLimits limits;
    HttpClientAddress clientAddress;

    std::mutex mutex; // guards the fields up to ioc
    std::condition_variable drained;
    std::unordered_map<std::string, int> perAddress;
    std::unordered_map<HttpConnection*, std::weak_ptr<HttpConnection>> open;
    std::atomic<bool> stopping {false};
    std::atomic<std::size_t> bodyBytes {0}; // held by request bodies now
    std::atomic<int> largeBodies {0}; // large bodies being read or served now
    std::atomic<std::int64_t> lastShedNs {0};

    WorkerPool workers;
    // Declared after what the connections touch when they end, so it is destroyed first.
    net::io_context ioc;
    std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
    tcp::acceptor acceptor {ioc};
    net::steady_timer acceptPause {ioc};
    std::vector<std::thread> ioThreads;

    std::size_t bodyLimit(const std::string& path) const
    {
        const auto it = endpointMax.find(path);
        return it != endpointMax.end() ? std::min(it->second, payloadMax) : payloadMax;
    }

    const Route* findRoute(const std::string& method, const std::string& path, std::string& match) const
    {
        for (const Route& r : routes) {
            if (r.method != method)
                continue;
            if (!r.anySegment) {
                if (r.path == path)
                    return &r;
                continue;
            }
            if (path.size() > r.path.size() && path.compare(0, r.path.size(), r.path) == 0
                && path.find('/', r.path.size()) == std::string::npos) {
                match = path.substr(r.path.size());
                return &r;
            }
        }
        return nullptr;
    }

    void accept();
    void serve(tcp::socket socket);

    // Takes bytes from the body budget; false, taking nothing, when they would pass it. The last tenth of the
    // budget is kept for bodies of up to SmallBody bytes (a whole body, not a step of one), so calls stay possible
    // while large bodies fill the rest.
    bool reserveBody(std::size_t bytes, std::size_t wholeBody)
    {
        const std::size_t limit = wholeBody <= SmallBody ? limits.bodyBytesInFlight : limits.bodyBytesInFlight / 10 * 9;
        std::size_t held = bodyBytes.load();
        do {
            if (bytes > limit || held > limit - bytes)
                return false;
        } while (!bodyBytes.compare_exchange_weak(held, held + bytes));
        return true;
    }
    void releaseBody(std::size_t bytes) { bodyBytes -= bytes; }
    bool bodiesUnderPressure() const { return bodyBytes.load() >= limits.bodyBytesInFlight / 10 * 9; }
    bool takeLargeBodyTurn()
    {
        int taken = largeBodies.load();
        do {
            if (taken >= std::max(1, limits.largeBodies))
                return false;
        } while (!largeBodies.compare_exchange_weak(taken, taken + 1));
        return true;
    }
    // Closes the connections that moved least for longest, those slower than ShedRateFactor times the least
    // rate only: count of them, or (bodies) as many as hold the given bytes of the body budget. Returns how
    // many were chosen.
    int shed(int count, std::size_t bodyBytesWanted, const HttpConnection* spare);
    void release(HttpConnection* connection, const std::string& address)
    {
        std::lock_guard lock(mutex);
        open.erase(connection);
        if (auto it = perAddress.find(address); it != perAddress.end() && --it->second <= 0)
            perAddress.erase(it);
        if (open.empty())
            drained.notify_all();
    }
};

// One client connection, driven by its strand on the network threads; while a route runs on a worker the
// connection reads nothing, so the two sides never touch it at once.
class HttpConnection : public std::enable_shared_from_this<HttpConnection>
{
public:
    HttpConnection(HttpServer::Impl& server, tcp::socket socket, std::string address)
        : m_server(server)
        , m_limits(server.limits)
        , m_stream(std::move(socket))
        , m_address(std::move(address))
        , m_retry(m_stream.get_executor())
        , m_watch(m_stream.get_executor())
        , m_openedNs(nowNs())
    { }

    ~HttpConnection()
    {
        releaseBody();
        releaseTurn();
        m_server.release(this, m_address);
    }

    void start()
    {
        net::dispatch(m_stream.get_executor(), [self = shared_from_this()] { self->waitRequest(true); });
    }

    // The server stops: a connection between requests closes now, one under way after its answer.
    void stop()
    {
        net::post(m_stream.get_executor(), [self = shared_from_this()] {
            self->m_keepAlive = false;
            if (self->m_state == State::Waiting || self->m_state == State::Head || self->m_state == State::Closing)
                self->m_stream.socket().close();
        });
    }

    // What the server weighs when it must shed connections (read on any thread).
    struct Standing
    {
        bool sheddable = false; // waiting for, or reading, a request
        bool body = false; // reading a body
        std::uint64_t rate = 0; // bytes per second lately
        std::int64_t windowNs = 0; // over how long
        std::size_t bodyBytes = 0; // of the body budget
    };
    Standing standing(std::int64_t now) const
    {
        Standing s;
        const auto phase = static_cast<State>(m_phase.load());
        s.sheddable = !m_shed.load() && (phase == State::Waiting || phase == State::Head || phase == State::Body)
            && now - m_openedNs >= std::chrono::duration_cast<std::chrono::nanoseconds>(ShedAge).count();
        s.body = phase == State::Body;
        s.windowNs = std::max<std::int64_t>(1, now - m_recentStartNs.load());
        const auto floor = std::chrono::duration_cast<std::chrono::nanoseconds>(ShedAge).count();
        s.rate = m_recentBytes.load() * 1'000'000'000ULL
            / static_cast<std::uint64_t>(std::max<std::int64_t>(s.windowNs, floor));
        s.bodyBytes = m_reserved.load();
        return s;
    }

    // Closed to make room for others: a body under way is answered 503 first.
    void shed()
    {
        m_shed = true;
        net::post(m_stream.get_executor(), [self = shared_from_this()] {
            switch (self->m_state) {
            case State::Waiting:
            case State::Head:
                self->m_stream.socket().close();
                break;
            case State::Body:
            case State::Queued:
                self->m_retry.cancel();
                self->m_stream.socket().cancel();
                self->m_request.body = std::string();
                self->releaseBody();
                self->refuse(503);
                break;
            default:
                break;
            }
        });
    }

private:
    enum class State
    {
        Waiting,
        Head,
        Queued, // waiting for body memory or a turn
        Body,
        Working,
        Writing,
        Closing
    };

    void setState(State state)
    {
        m_state = state;
        m_phase = static_cast<int>(state);
    }

    // The pace others see when connections must be shed: bytes of the last few seconds, the count starting
    // again every RecentSpan (a connection that stopped moving decays towards zero).
    void noteBytes(std::size_t bytes)
    {
        constexpr std::int64_t RecentSpan = 2'000'000'000;
        const std::int64_t now = nowNs();
        if (now - m_recentStartNs.load() >= RecentSpan) {
            m_recentStartNs = now;
            m_recentBytes = 0;
        }
        m_recentBytes += bytes;
    }

    // The progress rule: a window starts with each body and each reply, and at every full window the bytes moved
    // in it must reach the least rate.
    void startWindow()
    {
        m_windowStartNs = nowNs();
        m_windowBytes = 0;
    }
    bool progressed(std::size_t bytes)
    {
        noteBytes(bytes);
        m_windowBytes += bytes;
        const std::int64_t now = nowNs();
        const std::int64_t elapsed = now - m_windowStartNs;
        const std::int64_t window
            = std::chrono::duration_cast<std::chrono::nanoseconds>(seconds(m_limits.rateWindowSeconds)).count();
        if (elapsed < window)
            return true;
        const std::uint64_t least = static_cast<std::uint64_t>(m_limits.minBytesPerSecond)
            * static_cast<std::uint64_t>(elapsed / 1'000'000) / 1000;
        if (m_windowBytes < least)
            return false;
        m_windowStartNs = now;
        m_windowBytes = 0;
        return true;
    }

    void releaseBody()
    {
        if (const std::size_t held = m_reserved.exchange(0); held > 0)
            m_server.releaseBody(held);
    }
    void releaseTurn()
    {
        if (m_turn) {
            m_turn = false;
            --m_server.largeBodies;
        }
    }

    void waitRequest(bool first)
    {
        setState(State::Waiting);
        m_request = HttpRequest();
        m_reply = HttpReply();
        m_scanned = 0;
        m_waitUntil = {};
        startWindow();
        m_idleDeadline = SteadyClock::now() + seconds(first ? m_limits.ioSeconds : m_limits.keepAliveSeconds);
        if (m_buffer.size() > 0) {
            // The next request came with the previous one.
            beginHead();
            scanHead();
            return;
        }
        m_buffer.shrink_to_fit();
        readHead();
    }

    void beginHead()
    {
        setState(State::Head);
        m_headDeadline = SteadyClock::now() + seconds(m_limits.headSeconds);
    }

    void readHead()
    {
        const auto now = SteadyClock::now();
        m_stream.expires_at(m_state == State::Waiting ? m_idleDeadline
                                                      : std::min(m_headDeadline, now + seconds(m_limits.ioSeconds)));
        // Small at first, so idle connections cost little; never past the header limit.
        const std::size_t room = m_limits.headerBytes + 1 - std::min(m_buffer.size(), m_limits.headerBytes);
        const std::size_t want = std::min(room, std::max<std::size_t>(1024, m_buffer.size()));
        m_stream.async_read_some(m_buffer.prepare(want),
                                 [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                     if (ec)
                                         return;
                                     self->m_buffer.commit(n);
                                     self->noteBytes(n);
                                     if (self->m_state == State::Waiting)
                                         self->beginHead();
                                     self->scanHead();
                                 });
    }

    // Checks the framing of the head read so far, byte by byte once; reads more until its blank line.
    void scanHead()
    {
        const auto* data = static_cast<const char*>(m_buffer.data().data());
        std::size_t size = m_buffer.size();
        // Empty lines before a request line are tolerated.
        while (m_scanned == 0 && size >= 2 && data[0] == '\r' && data[1] == '\n') {
            m_buffer.consume(2);
            data = static_cast<const char*>(m_buffer.data().data());
            size = m_buffer.size();
        }
        for (std::size_t i = m_scanned; i < size; ++i) {
            const char c = data[i];
            const char before = i > 0 ? data[i - 1] : '\0';
            // Each line ends in CRLF: a bare LF or a CR followed by anything else is refused.
            if ((c == '\n' && before != '\r') || (before == '\r' && c != '\n'))
                return refuse(400);
            // A line starting with white space continues a header (obs-fold) or precedes the first one.
            if (before == '\n' && (c == ' ' || c == '\t'))
                return refuse(400);
            if (c == '\n' && i >= 3 && data[i - 2] == '\n') {
                if (i + 1 > m_limits.headerBytes)
                    return refuse(431);
                return parseHead(std::string_view(data, i + 1));
            }
        }
        m_scanned = size;
        if (size > m_limits.headerBytes)
            return refuse(431);
        readHead();
    }

    void parseHead(std::string_view head)
    {
        http::request_parser<http::empty_body> parser;
        parser.header_limit(static_cast<std::uint32_t>(head.size()));
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        parser.eager(false);
        beast::error_code ec;
        parser.put(net::buffer(head.data(), head.size()), ec);
        if (ec || !parser.is_header_done())
            return refuse(ec == http::error::header_limit ? 431 : 400);
        const auto& message = parser.get();
        m_request.method = std::string(message.method_string());
        m_request.target = std::string(message.target());
        m_request.path = m_request.target.substr(0, m_request.target.find('?'));
        int lengths = 0;
        bool transferEncoding = false;
        std::string_view lengthText;
        std::string_view encoding;
        std::string_view requestId;
        bool haveRequestId = false;
        for (const auto& field : message) {
            const std::string_view name = field.name_string();
            const std::string_view value = field.value();
            if (field.name() == http::field::content_length) {
                ++lengths;
                lengthText = value;
            } else if (field.name() == http::field::transfer_encoding) {
                transferEncoding = true;
            } else if (field.name() == http::field::content_encoding) {
                encoding = value;
            } else if (beast::iequals(name, "Kivo-Request-Id")) {
                haveRequestId = true;
                requestId = value;
            }
            m_request.headers.emplace_back(std::string(name), std::string(value));
        }
        m_buffer.consume(head.size());
        m_scanned = 0;
        // A body must have one length: with two, or a length and a transfer coding, this server and a proxy
        // in front of it could each see a different request.
        const std::optional<std::uint64_t> length = lengths == 1 ? parseLength(lengthText) : std::uint64_t {0};
        if (lengths > 1 || !length || (transferEncoding && lengths > 0))
            return refuse(400);
        if (transferEncoding)
            return refuse(411);
        // Bodies are taken as sent: an encoded body could inflate far beyond the limits.
        if (!isIdentityEncoding(encoding))
            return refuse(415);
        if (*length > m_server.bodyLimit(m_request.path))
            return refuse(413);
        if (haveRequestId && !HttpServer::isRequestId(std::string(requestId)))
            return refuse(400);
        m_keepAlive
            = message.keep_alive() && !m_server.stopping && m_served + 1 < std::max(1, m_limits.requestsPerConnection);
        m_bodyLength = static_cast<std::size_t>(*length);
        m_expectContinue = beast::iequals(message[http::field::expect], "100-continue");
        if (m_bodyLength == 0)
            return work();
        startWindow();
        admitBody();
    }

    // A body needs room in the body budget, and a large one a turn, before it is read: without them the request
    // waits, reading nothing, for at most the rate window, then it is answered 503.
    void admitBody()
    {
        if (m_bodyLength >= HttpLimits::LargeBodyBytes && !m_turn) {
            if (!m_server.takeLargeBodyTurn())
                return queue();
            m_turn = true;
        }
        const std::size_t ready = std::min(m_bodyLength, m_buffer.size());
        if (!reserveUpTo(ready))
            return queue();
        m_waitUntil = {};
        m_request.body.assign(static_cast<const char*>(m_buffer.data().data()), ready);
        m_buffer.consume(ready);
        if (ready == m_bodyLength)
            return work();
        setState(State::Body);
        if (m_expectContinue) {
            static const std::string Continue = "HTTP/1.1 100 Continue\r\n\r\n";
            m_stream.expires_after(seconds(m_limits.ioSeconds));
            net::async_write(m_stream, net::buffer(Continue),
                             [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                 if (!ec && self->m_state == State::Body)
                                     self->readBody();
                             });
            return;
        }
        readBody();
    }

    // Waits a moment for the budget or a turn, then tries again where it stopped.
    void queue()
    {
        const bool reading = m_state == State::Body;
        setState(State::Queued);
        const auto now = SteadyClock::now();
        if (m_waitUntil == SteadyClock::time_point {})
            m_waitUntil = now + seconds(m_limits.rateWindowSeconds);
        else if (now >= m_waitUntil)
            return refuse(503);
        m_retry.expires_after(RetryPause);
        m_retry.async_wait([self = shared_from_this(), reading](beast::error_code ec) {
            if (ec || self->m_state != State::Queued)
                return;
            if (reading) {
                self->setState(State::Body);
                return self->readBody();
            }
            self->admitBody();
        });
    }

    // Holds at least total bytes of the budget; under pressure the slowest bodies make room.
    bool reserveUpTo(std::size_t total)
    {
        const std::size_t held = m_reserved.load();
        if (total <= held)
            return true;
        const std::size_t more = total - held;
        if (!m_server.reserveBody(more, m_bodyLength)) {
            m_server.shed(0, more, this);
            return false;
        }
        m_reserved += more;
        if (m_server.bodiesUnderPressure())
            m_server.shed(0, std::max<std::size_t>(1, m_server.limits.bodyBytesInFlight / 10), this);
        return true;
    }

    void readBody()
    {
        std::string& body = m_request.body;
        const std::size_t got = body.size();
        // Grows with what arrives, not with what is declared.
        const std::size_t room = std::min(m_bodyLength, std::max<std::size_t>(got * 2, 64 << 10));
        if (!reserveUpTo(room))
            return queue();
        m_waitUntil = {};
        body.resize(room);
        m_stream.expires_after(seconds(m_limits.ioSeconds));
        m_stream.async_read_some(net::buffer(body.data() + got, room - got),
                                 [self = shared_from_this(), got](beast::error_code ec, std::size_t n) {
                                     if (ec || self->m_state != State::Body)
                                         return;
                                     self->m_request.body.resize(got + n);
                                     if (!self->progressed(n))
                                         return;
                                     if (got + n < self->m_bodyLength)
                                         return self->readBody();
                                     self->work();
                                 });
    }

    // Runs the route on a worker; the answer comes back to the strand.
    void work()
    {
        setState(State::Working);
        m_stream.expires_never();
        m_server.workers.post([self = shared_from_this()] {
            self->runRoute();
            net::post(self->m_stream.get_executor(), [self] { self->writeReply(); });
        });
    }

    void runRoute()
    {
        HttpRequest& request = m_request;
        HttpReply& reply = m_reply;
        static std::atomic<std::uint64_t> calls {0};
        HttpCall call;
        call.serial = ++calls;
        call.cookies = request.header("Cookie");
        call.requestId = request.header("Kivo-Request-Id");
        call.peer = m_server.clientAddress.resolve ? m_server.clientAddress.resolve(m_address, request) : m_address;
        call.socket = static_cast<int>(m_stream.socket().native_handle());
        const Route* route = m_server.findRoute(request.method, request.path, request.match);
        t_call = &call;
        try {
            if (route != nullptr)
                route->handler(request, reply);
            else
                reply.status = 404;
        } catch (...) {
            reply = HttpReply();
            reply.status = 500;
        }
        t_call = nullptr;
        for (auto& header : call.replyHeaders)
            reply.headers.push_back(std::move(header));
        if (call.dropReply) {
            // Headers promise a body that never comes: the client sees the connection end mid-reply.
            reply.streamSize = reply.body.size() + 1;
            reply.body.clear();
            reply.stream = [](std::uint64_t, std::string&) { return false; };
        }
        // The body's memory goes back to the budget (and, when large, to the system) before the answer is sent.
        const bool large = request.body.capacity() >= LargeBody;
        std::string().swap(request.body);
        releaseBody();
        releaseTurn();
        if (large)
            rohttp::trimHeap();
    }

    // An answer without a body, and the connection closes after it.
    void refuse(int status)
    {
        m_keepAlive = false;
        m_reply = HttpReply();
        m_reply.status = status;
        writeReply();
    }

    void writeReply()
    {
        setState(State::Writing);
        http::response<http::empty_body> head;
        head.version(11);
        head.result(static_cast<unsigned>(m_reply.status));
        if (!m_reply.contentType.empty())
            head.set(http::field::content_type, m_reply.contentType);
        for (const auto& [name, value] : m_reply.headers)
            head.insert(name, value);
        const bool streamed = static_cast<bool>(m_reply.stream);
        head.content_length(streamed ? m_reply.streamSize : m_reply.body.size());
        head.keep_alive(m_keepAlive && !m_server.stopping);
        std::ostringstream text;
        text << head.base();
        m_head = text.str();
        m_sent = 0;
        startWindow();
        m_written = 0;
        m_taken = 0;
        m_lastTaken = SteadyClock::now();
        m_countsTaken = rohttp::unsentBytes(static_cast<int>(m_stream.socket().native_handle())) >= 0;
        if (m_countsTaken && !m_watching)
            watch();
        sendReply(streamed);
    }

    // A reply's progress is what the client has taken: bytes written less those still unacknowledged in the
    // socket. A write into a full send buffer may wait a long time for room while a slow reader keeps reading.
    void watch()
    {
        m_watching = true;
        m_watch.expires_after(WatchPause);
        m_watch.async_wait([self = shared_from_this()](beast::error_code ec) {
            self->m_watching = false;
            if (ec || self->m_state != State::Writing)
                return;
            const long long unsent = rohttp::unsentBytes(static_cast<int>(self->m_stream.socket().native_handle()));
            const std::uint64_t taken
                = unsent < 0 ? self->m_written : self->m_written - std::min<std::uint64_t>(self->m_written, unsent);
            const auto now = SteadyClock::now();
            bool alive = true;
            if (taken > self->m_taken) {
                alive = self->progressed(static_cast<std::size_t>(taken - self->m_taken));
                self->m_taken = taken;
                self->m_lastTaken = now;
            } else {
                alive = now - self->m_lastTaken < seconds(self->m_limits.ioSeconds) && self->progressed(0);
            }
            if (!alive) {
                beast::error_code ignored;
                self->m_stream.socket().close(ignored);
                return;
            }
            self->watch();
        });
    }

    // Counts bytes handed to the socket; without the socket's count they are the progress themselves.
    bool wrote(std::size_t bytes)
    {
        m_written += bytes;
        return m_countsTaken || progressed(bytes);
    }

    void expireWrite()
    {
        if (m_countsTaken)
            m_stream.expires_never();
        else
            m_stream.expires_after(seconds(m_limits.ioSeconds));
    }

    // Head and body in as many writes as the client's pace needs, each held to the progress rule.
    void sendReply(bool streamed)
    {
        if (m_sent >= m_head.size() + m_reply.body.size()) {
            if (streamed && m_reply.streamSize > 0)
                return startStream();
            return replied();
        }
        std::array<net::const_buffer, 2> buffers;
        if (m_sent < m_head.size())
            buffers = {net::buffer(m_head) + m_sent, net::buffer(m_reply.body)};
        else
            buffers = {net::buffer(m_reply.body) + (m_sent - m_head.size()), net::const_buffer()};
        expireWrite();
        m_stream.async_write_some(buffers, [self = shared_from_this(), streamed](beast::error_code ec, std::size_t n) {
            if (ec || !self->wrote(n))
                return;
            self->m_sent += n;
            self->sendReply(streamed);
        });
    }

    void startStream()
    {
        m_offset = 0;
        m_produced = 0;
        m_writing = false;
        m_chunkReady = false;
        produce();
    }

    // The next chunk is made on a worker while the previous one is written.
    void produce()
    {
        const std::uint64_t offset = m_produced;
        m_server.workers.post([self = shared_from_this(), offset] {
            std::string chunk;
            bool ok = false;
            try {
                ok = self->m_reply.stream(offset, chunk) && !chunk.empty();
            } catch (...) {
                ok = false;
            }
            net::post(self->m_stream.get_executor(),
                      [self, ok, chunk = std::move(chunk)]() mutable { self->produced(ok, std::move(chunk)); });
        });
    }

    void produced(bool ok, std::string chunk)
    {
        if (!ok || m_produced + chunk.size() > m_reply.streamSize)
            return close();
        m_produced += chunk.size();
        m_next = std::move(chunk);
        m_chunkReady = true;
        if (!m_writing)
            writeChunk();
    }

    void writeChunk()
    {
        m_sending = std::move(m_next);
        m_sendingOffset = 0;
        m_chunkReady = false;
        m_writing = true;
        if (m_produced < m_reply.streamSize)
            produce();
        sendChunk();
    }

    void sendChunk()
    {
        expireWrite();
        m_stream.async_write_some(net::buffer(m_sending) + m_sendingOffset,
                                  [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                      if (ec || !self->wrote(n)) {
                                          self->m_writing = false;
                                          return;
                                      }
                                      self->m_sendingOffset += n;
                                      self->m_offset += n;
                                      if (self->m_sendingOffset < self->m_sending.size())
                                          return self->sendChunk();
                                      self->m_writing = false;
                                      if (self->m_offset >= self->m_reply.streamSize)
                                          return self->replied();
                                      if (self->m_chunkReady)
                                          self->writeChunk();
                                  });
    }

    void replied()
    {
        ++m_served;
        m_sending.clear();
        if (m_keepAlive && !m_server.stopping)
            return waitRequest(false);
        close();
    }

    // Ends the sending side, then reads and drops what the client still sends for a short while.
    void close()
    {
        setState(State::Closing);
        beast::error_code ec;
        m_stream.socket().shutdown(tcp::socket::shutdown_send, ec);
        m_buffer.clear();
        m_buffer.shrink_to_fit();
        m_stream.expires_after(LingerTime);
        drain();
    }

    void drain()
    {
        m_stream.async_read_some(m_buffer.prepare(4096),
                                 [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                     if (!ec)
                                         self->drain();
                                 });
    }

    HttpServer::Impl& m_server;
    const HttpLimits& m_limits;
    beast::tcp_stream m_stream;
    const std::string m_address;
    net::steady_timer m_retry;
    net::steady_timer m_watch; // of a reply's progress
    const std::int64_t m_openedNs;
    beast::flat_buffer m_buffer;
    State m_state = State::Waiting;
    std::size_t m_scanned = 0;
    SteadyClock::time_point m_idleDeadline;
    SteadyClock::time_point m_headDeadline;
    SteadyClock::time_point m_waitUntil; // of a request waiting for the budget or a turn
    std::size_t m_bodyLength = 0;
    bool m_expectContinue = false;
    bool m_turn = false; // holds a large-body turn
    int m_served = 0;
    bool m_keepAlive = false;
    HttpRequest m_request;
    HttpReply m_reply;
    std::string m_head;
    std::size_t m_sent = 0; // of head and body
    // A reply's progress: bytes handed to the socket, and of them those the client has taken.
    std::uint64_t m_written = 0;
    std::uint64_t m_taken = 0;
    SteadyClock::time_point m_lastTaken;
    bool m_countsTaken = false;
    bool m_watching = false;
    // The progress rule's window.
    std::int64_t m_windowStartNs = 0;
    std::uint64_t m_windowBytes = 0;
    // Read by the server on other threads.
    std::atomic<int> m_phase {static_cast<int>(State::Waiting)};
    std::atomic<bool> m_shed {false};
    std::atomic<std::int64_t> m_recentStartNs {m_openedNs};
    std::atomic<std::uint64_t> m_recentBytes {0};
    std::atomic<std::size_t> m_reserved {0}; // of the body budget
    // Stream replies.
    std::uint64_t m_offset = 0; // sent
    std::uint64_t m_produced = 0; // made
    std::string m_sending;
    std::size_t m_sendingOffset = 0;
    std::string m_next;
    bool m_chunkReady = false;
    bool m_writing = false;
};

void HttpServer::Impl::accept()
{
    acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || !acceptor.is_open())
            return;
        if (ec) {
            // Out of descriptors or a similar passing fault: try again shortly instead of spinning.
            acceptPause.expires_after(std::chrono::milliseconds(50));
            acceptPause.async_wait([this](beast::error_code e) {
                if (!e)
                    accept();
            });
            return;
        }
        serve(std::move(socket));
        accept();
    });
}

int HttpServer::Impl::shed(int count, std::size_t bodyBytesWanted, const HttpConnection* spare)
{
    std::int64_t last = lastShedNs.load();
    const std::int64_t now = nowNs();
    if (now - last < ShedPauseNs || !lastShedNs.compare_exchange_strong(last, now))
        return 0;
    // Taken under the lock, weighed and released outside it: a connection's end takes the lock too.
    std::vector<std::shared_ptr<HttpConnection>> all;
    {
        std::lock_guard lock(mutex);
        all.reserve(open.size());
        for (const auto& [raw, weak] : open)
            if (raw != spare)
                if (auto connection = weak.lock())
                    all.push_back(std::move(connection));
    }
    struct Candidate
    {
        HttpConnection* connection;
        HttpConnection::Standing standing;
    };
    std::vector<Candidate> candidates;
    const std::uint64_t slow = std::max<std::uint64_t>(1, limits.minBytesPerSecond) * ShedRateFactor;
    for (const auto& connection : all) {
        const HttpConnection::Standing s = connection->standing(now);
        if (!s.sheddable || s.rate >= slow || (bodyBytesWanted > 0 && (!s.body || s.bodyBytes == 0)))
            continue;
        candidates.push_back({connection.get(), s});
    }
    // Least moved first; of equals, the one that has been at it longest.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.standing.rate != b.standing.rate)
            return a.standing.rate < b.standing.rate;
        return a.standing.windowNs > b.standing.windowNs;
    });
    int chosen = 0;
    std::size_t freed = 0;
    for (const Candidate& c : candidates) {
        if (bodyBytesWanted > 0 ? freed >= bodyBytesWanted : chosen >= count)
            break;
        c.connection->shed();
        ++chosen;
        freed += c.standing.bodyBytes;
    }
    return chosen;
}

void HttpServer::Impl::serve(tcp::socket socket)
{
    beast::error_code ec;
    const tcp::endpoint remote = socket.remote_endpoint(ec);
    if (ec)
        return;
    std::string address = remote.address().to_string();
    socket.set_option(tcp::no_delay(true), ec);
    // Above 90 % of the slots the connections that moved least for longest make room before anyone is refused.
    int openNow = 0;
    {
        std::lock_guard lock(mutex);
        openNow = static_cast<int>(open.size());
    }
    const int high = std::max(1, limits.connections / 10 * 9);
    const int shedding = openNow >= high ? shed(openNow - high + 1 + limits.connections / 100, 0, nullptr) : 0;
    bool admitted = false;
    {
        std::lock_guard lock(mutex);
        int& fromAddress = perAddress[address];
        admitted = !stopping && (static_cast<int>(open.size()) < limits.connections || shedding > 0)
            && (fromAddress < limits.connectionsPerAddress
                || (clientAddress.trusted && clientAddress.trusted(address)));
        if (admitted)
            ++fromAddress;
        else if (fromAddress == 0)
            perAddress.erase(address);
    }
    if (!admitted) {
        // Best effort, without waiting: the socket is new, its send buffer empty.
        static const std::string Busy
            = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        socket.non_blocking(true, ec);
        socket.write_some(net::buffer(Busy), ec);
        socket.shutdown(tcp::socket::shutdown_both, ec);
        socket.close(ec);
        return;
    }
    auto connection = std::make_shared<HttpConnection>(*this, std::move(socket), std::move(address));
    {
        std::lock_guard lock(mutex);
        open.emplace(connection.get(), connection);
    }
    connection->start();
}

HttpServer::HttpServer()
    : m_impl(std::make_unique<Impl>())
    , m_payloadMax(static_cast<std::size_t>(rpc::MaxWireSize))
{ }

HttpServer::~HttpServer()
{
    stop();
}

void HttpServer::addEndpoint(const QString& path, std::shared_ptr<rpc::Dispatcher> dispatcher)
{
    Impl* impl = m_impl.get();
    addRoute("POST", path.toStdString(), [dispatcher, impl](const HttpRequest& request, HttpReply& reply) {
        // Inflating a compressed body takes what it announces, within the body limit (the dispatcher refuses
        // more before inflating): that comes from the body budget too.
        const std::size_t inflated = std::min(announcedInflatedSize(request.body), impl->bodyLimit(request.path));
        if (inflated > 0 && !impl->reserveBody(inflated, inflated)) {
            reply.status = 503;
            return;
        }
        struct Held
        {
            Impl* impl;
            std::size_t bytes;
            ~Held() { impl->releaseBody(bytes); }
        } held {impl, inflated};
        // The body is read in place, not copied.
        const QByteArray answer = dispatcher->dispatch(
            QByteArray::fromRawData(request.body.data(), static_cast<qsizetype>(request.body.size())));
        if (answer.isEmpty()) {
            reply.status = 500;
            return;
        }
        reply.setContent(answer.toStdString(), "application/octet-stream");
    });
}

void HttpServer::addRoute(const std::string& method, const std::string& path, HttpHandler handler)
{
    Route route;
    route.method = method;
    route.anySegment = !path.empty() && path.back() == '*';
    route.path = route.anySegment ? path.substr(0, path.size() - 1) : path;
    route.handler = std::move(handler);
    m_impl->routes.push_back(std::move(route));
}

void HttpServer::setClientAddress(HttpClientAddress clientAddress)
{
    m_impl->clientAddress = std::move(clientAddress);
}

void HttpServer::setEndpointMaxLength(const QString& path, std::size_t bytes)
{
    m_impl->endpointMax[path.toStdString()] = bytes;
}

bool HttpServer::isRequestId(const std::string& id)
{
    if (id.size() < 8 || id.size() > 64)
        return false;
    for (const char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

std::uint64_t HttpServer::raiseOpenFileLimit()
{
    return rohttp::raiseOpenFileLimit();
}

int HttpServer::start(const QString& host, int port)
{
    if (!m_impl->ioThreads.empty())
        return m_port;
    rohttp::tuneHeap();
    Impl& impl = *m_impl;
    impl.payloadMax = m_payloadMax;
    impl.limits = m_limits;
    // Every connection is a descriptor: keep some for the store and the rest of the process.
    const std::uint64_t files = raiseOpenFileLimit();
    constexpr std::uint64_t Reserve = 64;
    if (files > Reserve && files - Reserve < static_cast<std::uint64_t>(impl.limits.connections))
        impl.limits.connections = static_cast<int>(files - Reserve);

    beast::error_code ec;
    net::ip::address address = net::ip::make_address(host.toStdString(), ec);
    if (ec) {
        tcp::resolver resolver(impl.ioc);
        const auto results = resolver.resolve(host.toStdString(), std::to_string(port), ec);
        if (ec || results.empty())
            return -1;
        address = results.begin()->endpoint().address();
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    impl.acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        impl.acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        impl.acceptor.bind(endpoint, ec);
    if (!ec)
        impl.acceptor.listen(std::max(1024, impl.limits.listenBacklog), ec);
    if (ec) {
        impl.acceptor.close(ec);
        return -1;
    }
    m_port = impl.acceptor.local_endpoint().port();
    m_host = host;
    impl.workers.start(impl.limits.workerThreads);
    impl.work.emplace(impl.ioc.get_executor());
    impl.accept();
    for (int i = 0; i < std::max(1, impl.limits.networkThreads); ++i)
        impl.ioThreads.emplace_back([&impl] {
            for (;;) {
                try {
                    impl.ioc.run();
                    return;
                } catch (...) {
                    // A fault in one connection's handler ends that handler only.
                }
            }
        });
    return m_port;
}

void HttpServer::stop()
{
    Impl& impl = *m_impl;
    if (impl.ioThreads.empty())
        return;
    impl.stopping = true;
    net::post(impl.ioc, [&impl] {
        beast::error_code ec;
        impl.acceptor.close(ec);
        impl.acceptPause.cancel();
    });
    std::vector<std::shared_ptr<HttpConnection>> open;
    {
        std::lock_guard lock(impl.mutex);
        for (const auto& [raw, weak] : impl.open)
            if (auto connection = weak.lock())
                open.push_back(std::move(connection));
    }
    for (const auto& connection : open)
        connection->stop();
    open.clear();
    // Requests under way finish; every phase of a connection has a deadline, so this ends.
    {
        std::unique_lock lock(impl.mutex);
        impl.drained.wait_for(lock, std::chrono::minutes(2), [&impl] { return impl.open.empty(); });
    }
    impl.workers.stop();
    impl.work.reset();
    impl.ioc.stop();
    for (std::thread& t : impl.ioThreads)
        t.join();
    impl.ioThreads.clear();
}

std::size_t HttpServer::bodyBytesInFlight() const
{
    return m_impl->bodyBytes.load();
}

int HttpServer::connectionCount() const
{
    std::lock_guard lock(m_impl->mutex);
    return static_cast<int>(m_impl->open.size());
}

QString HttpServer::baseUrl() const
{
    return QStringLiteral("http://%1:%2").arg(m_host).arg(m_port);
}
