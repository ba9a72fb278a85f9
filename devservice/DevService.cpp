/*
 * Wires one store and its services to an HTTP server with two RPC endpoints and the web pages, and
 * runs the whole as one unit. start() opens the store, checks and writes the settings, seeds demo
 * data on request, builds a dispatcher per endpoint, hands the server its limits and routes, and
 * only then binds. A request passes from the server through a dispatcher to a service object in
 * Impl, which works on the shared store. An optional background thread moves the SP values in the
 * same store, so stop() ends that thread first, then the server, and closes the store last.
 */
#include "DevService.h"
#include "DevDemoHistory.h"

#include "Clock.h"
#include "DevBettingService.h"
#include "DevCertAuthority.h"
#include "DevClientAddress.h"
#include "DevMatchServices.h"
#include "DevPassword.h"
#include "DevSeed.h"
#include "DevSettings.h"
#include "DevStore.h"
#include "DevWeb.h"
#include "HttpServer.h"
#include "KivoException.h"
#include "MainContract.h"
#include "MatchContract.h"
#include "Message.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace dev {

namespace {

// Reads the server's limits from the store, with HttpLimits' own initial values as the fallback
// for each. start() calls it once, so a setting changed later takes effect at the next start.
HttpLimits httpLimits(DevStore& store)
{
    HttpLimits l;
    // The floor of 1 is applied before the cast to the unsigned size: a stored -1 would otherwise
    // become a huge limit, here it becomes 1.
    const auto bytes = [&store](const QString& key, std::size_t byDefault) {
        return static_cast<std::size_t>(std::max(1, store.intSetting(key, static_cast<int>(byDefault))));
    };
    l.headerBytes = bytes(devkey::MaxHeaderBytes, l.headerBytes);
    l.headSeconds = store.intSetting(devkey::HeadTimeoutSeconds, l.headSeconds);
    l.ioSeconds = store.intSetting(devkey::IoTimeoutSeconds, l.ioSeconds);
    l.minBytesPerSecond = bytes(devkey::MinBytesPerSecond, l.minBytesPerSecond);
    l.rateWindowSeconds = store.intSetting(devkey::RateWindowSeconds, l.rateWindowSeconds);
    l.bodyBytesInFlight = bytes(devkey::MaxBodyBytesInFlight, l.bodyBytesInFlight);
    l.largeBodies = store.intSetting(devkey::LargeBodiesAtOnce, l.largeBodies);
    l.keepAliveSeconds = store.intSetting(devkey::KeepAliveSeconds, l.keepAliveSeconds);
    l.requestsPerConnection = store.intSetting(devkey::KeepAliveRequests, l.requestsPerConnection);
    l.connectionsPerAddress = store.intSetting(devkey::MaxConnectionsPerAddress, l.connectionsPerAddress);
    l.connections = store.intSetting(devkey::MaxConnections, l.connections);
    l.listenBacklog = store.intSetting(devkey::ListenBacklog, l.listenBacklog);
    l.networkThreads = store.intSetting(devkey::NetworkThreads, l.networkThreads);
    l.workerThreads = store.intSetting(devkey::WorkerThreads, l.workerThreads);
    return l;
}

} // namespace

// Everything the service owns while it runs. Members are destroyed in reverse order, so the server
// goes before the services its handlers call, and those go before the store they were built on.
struct DevService::Impl
{
    explicit Impl(const DevServiceOptions& o)
        : clock(o.clock != nullptr ? *o.clock : SystemClock::instance())
        , store(o.dbPath)
        , match(store, clock)
        , config(store)
        , betting(store, clock)
    { }

    // A reference only: a clock passed in the options belongs to the caller and must outlive the
    // service.
    IClock& clock;
    DevStore store;
    MatchService match;
    ManagerService manager;
    ConfigService config;
    BettingService betting;
    std::unique_ptr<HttpServer> server;
    QString baseUrl;
    QString addressWarning;
    // Set at the end of a successful start and cleared by stop(); both return at once when there
    // is nothing for them to do.
    bool running = false;

    // driftMutex guards driftStop; driftWake cuts the thread's wait short so that stopping need
    // not last a whole interval.
    std::thread driftThread;
    std::mutex driftMutex;
    std::condition_variable driftWake;
    bool driftStop = false;
};

// The parameter has been moved from by the time Impl is made, so Impl reads m_options, which the
// class declares first and which is therefore already filled.
DevService::DevService(DevServiceOptions options)
    : m_options(std::move(options))
    , m_impl(std::make_unique<Impl>(m_options))
{ }

DevService::~DevService()
{
    stop();
}

void DevService::start()
{
    if (m_impl->running)
        return;
    MainContract::ensureRegistered();
    MatchContract::ensureRegistered();
    DevStore& store = m_impl->store;
    // Opened before anything else because the checks, the defaults and the limits below are all
    // read from or written to it.
    store.open();
    // Nothing is written before every setting is known to hold: a bad one stops the start, not a later call.
    checkSettings(store, m_options.settings);
    addDefaultSettings(store);
    // The certificate authorities are made at the first start.
    DevCertAuthority(store, m_impl->clock).ensure();
    // Written after the defaults so that the given values win. They go into the store, so a later
    // start without them finds them there.
    for (const auto& [key, value] : m_options.settings)
        store.setSetting(key, value);
    if (m_options.seedDemo) {
        // One reading of the clock serves the schedule, the user and the history, so their times
        // agree with each other. The user is created with a balance of 0; the demo balance goes to
        // the history seeding instead.
        const QDateTime now = m_impl->clock.now();
        seedDemoSchedule(store, now, m_options.demoMatches);
        const qint64 demoId = ensureUser(store, m_options.demoUser, m_options.demoPassword,
                                         m_options.demoUser + QStringLiteral("@kivo.example"), 0, now);
        seedDemoHistory(store, demoId, m_options.demoBalanceFen, now);
    }

    rpc::Encryption encryption;
    encryption.EncryptionMethod = rpc::Encryption::TripleDes;
    const rpc::MatchEncryptionSettings keys;
    encryption.EncryptionSendKey = store.setting(devkey::MatchSendKey, keys.sendKey);
    encryption.EncryptionRecvKey = store.setting(devkey::MatchReceiveKey, keys.receiveKey);
    // Only this dispatcher is given the encryption; the main one below is set up without it. Its
    // three interfaces share the one endpoint.
    auto matchDispatcher = std::make_shared<rpc::Dispatcher>();
    matchDispatcher->setEncryption(encryption);
    matchDispatcher->addService(MatchContract::LibraryName, MatchContract::IMatchService::InterfaceName,
                                std::make_shared<MatchContract::MatchServiceInvoker>(m_impl->match));
    matchDispatcher->addService(MatchContract::LibraryName, MatchContract::IManagerService::InterfaceName,
                                std::make_shared<MatchContract::ManagerServiceInvoker>(m_impl->manager));
    matchDispatcher->addService(MatchContract::LibraryName, MatchContract::IClientService::InterfaceName,
                                std::make_shared<MatchContract::ClientServiceInvoker>(m_impl->config));
    // What one request may cost once inflated: the match endpoint's requests are tiny, the main endpoint's
    // largest is a ticket upload.
    matchDispatcher->setMaxBodySize(store.intSetting(devkey::MaxMatchRequestBytes, 64 << 10));
    auto mainDispatcher = std::make_shared<rpc::Dispatcher>();
    // The same number bounds the body the server accepts, the dispatcher's body size and a
    // logged-in user's upload once inflated, so the three cannot drift apart.
    const int requestMax = store.intSetting(devkey::MaxRequestBytes, static_cast<int>(rpc::MaxBodySize));
    mainDispatcher->setMaxBodySize(requestMax);
    // A compressed request may not announce more than this many times its size (beyond a small floor).
    const int inflateRatio = store.intSetting(devkey::MaxInflateRatio, 1032);
    matchDispatcher->setMaxInflateRatio(inflateRatio);
    mainDispatcher->setMaxInflateRatio(inflateRatio);
    mainDispatcher->addService(MainContract::LibraryName, MainContract::IClientService::InterfaceName,
                               std::make_shared<MainContract::ClientServiceInvoker>(m_impl->betting));
    // Only a logged-in user's ticket upload may inflate large: a bomb from anyone else stops at its first
    // inflated piece, whatever its ratio.
    mainDispatcher->setCallBodyLimit(
        [impl = m_impl.get(), requestMax, callMax = qsizetype {store.intSetting(devkey::MaxCallBytes, 1 << 20)}](
            const QByteArray&, const QByteArray& operation) -> qsizetype {
            // The operation name is compared exactly as spelled here, and first, so the session is
            // looked up only for uploads. Any other call gets callMax, 1048576 bytes by default.
            if (operation == "UpaloadTickets" && impl->betting.currentSession())
                return requestMax;
            return callMax;
        });

    m_impl->server = std::make_unique<HttpServer>();
    HttpServer& server = *m_impl->server;
    // The main endpoint takes ticket uploads; the match endpoint's requests are small.
    server.setPayloadMaxLength(static_cast<std::size_t>(requestMax));
    // The same setting bounds the body as received here and the inflated body in the dispatcher
    // above.
    server.setEndpointMaxLength(QStringLiteral("/match"),
                                static_cast<std::size_t>(store.intSetting(devkey::MaxMatchRequestBytes, 64 << 10)));
    server.setLimits(httpLimits(store));
    // Behind trusted proxies the client is the one they name, for every limit, lock and record per address.
    if (const TrustedProxies proxies(parseAddressRanges(store.setting(devkey::TrustedProxies))); !proxies.isEmpty())
        server.setClientAddress(
            {[proxies](const std::string& peer) { return proxies.isTrusted(QString::fromStdString(peer)); },
             [proxies](const std::string& peer, const HttpRequest& request) {
                 // Both lambdas hold their own copy of the proxies, because the local one ends
                 // with this if statement while the server goes on calling them.
                 return proxies.clientAddress(QString::fromStdString(peer), request.headers).toStdString();
             }});
    m_impl->betting.configurePasswordGate(store.intSetting(devkey::PasswordThreads, 2),
                                          store.intSetting(devkey::PasswordQueue, 8));
    if (m_options.passwordHasher != nullptr)
        m_impl->betting.setPasswordHasher(*m_options.passwordHasher);
    // These paths must match the ones matchUrl() and mainUrl() append to the base address.
    server.addEndpoint(QStringLiteral("/match"), matchDispatcher);
    server.addEndpoint(QStringLiteral("/bin"), mainDispatcher);
    Impl* impl = m_impl.get();
    // Log-out: DELETE on the main endpoint ends the session its cookie names.
    server.addRoute("DELETE", "/bin", [impl](const HttpRequest&, HttpReply& reply) {
        const std::string token = HttpCall::current()->cookie(BettingService::sessionCookieName().toStdString());
        impl->betting.endSession(QString::fromStdString(token));
        // Max-Age=0 makes the browser drop the cookie. A browser only replaces a cookie of the
        // same name and path, so the path here has to be the one it was set with.
        reply.headers.emplace_back(
            "Set-Cookie",
            (BettingService::sessionCookieName() + QStringLiteral("=; Path=/; HttpOnly; Max-Age=0")).toStdString());
        reply.status = 204;
    });
    installWebRoutes(server, store, m_impl->betting, [impl] { return impl->baseUrl; });
    // The base address is set before the first request can name it: the server only binds in start().
    const QString host = m_options.host;
    if (server.start(host, m_options.port) < 0)
        throw KivoException(QStringLiteral("Cannot listen on %1:%2").arg(host).arg(m_options.port));
    const QString publicBase = publicBaseUrl(store.setting(devkey::PublicBaseUrl));
    // Cleared first, so that a restart with a public address does not keep the warning of an
    // earlier run. The bound address is worked out only after binding, since port 0 lets the
    // system choose the port.
    m_impl->addressWarning.clear();
    m_impl->baseUrl = !publicBase.isEmpty() ? publicBase : boundBaseUrl(host, server.port(), &m_impl->addressWarning);
    m_impl->config.setBaseUrl(m_impl->baseUrl);
    m_impl->running = true;

    if (m_options.drift) {
        const int seconds = std::max(1, store.intSetting(devkey::DriftSeconds, 60));
        // An earlier stop() leaves this true, which would end the new thread at its first wait.
        m_impl->driftStop = false;
        m_impl->driftThread = std::thread([impl, seconds] {
            std::unique_lock lock(impl->driftMutex);
            // wait_for returns the value of driftStop: false after a full interval, which runs one
            // step, and true on stop, which ends the loop. The first step thus comes one interval
            // after the start.
            while (!impl->driftWake.wait_for(lock, std::chrono::seconds(seconds), [impl] { return impl->driftStop; })) {
                // Released during the step so that stop() can set the flag without waiting for the
                // store; it must be held again before the next wait.
                lock.unlock();
                try {
                    driftSp(impl->store);
                } catch (const KivoException&) {
                    // A busy store skips one step.
                }
                lock.lock();
            }
        });
    }
}

void DevService::stop()
{
    if (!m_impl->running)
        return;
    if (m_impl->driftThread.joinable()) {
        {
            // Set under the mutex, or the thread could miss the wake-up between testing the flag
            // and going to sleep, and sleep out its interval.
            std::lock_guard lock(m_impl->driftMutex);
            m_impl->driftStop = true;
        }
        m_impl->driftWake.notify_all();
        // Waits for a step under way, so nothing drifts once the store closes below.
        m_impl->driftThread.join();
    }
    m_impl->server->stop();
    m_impl->server.reset();
    m_impl->store.close();
    m_impl->running = false;
}

int DevService::port() const
{
    // -1 while no server exists, as before the first start and after stop().
    return m_impl->server ? m_impl->server->port() : -1;
}

QString DevService::baseUrl() const
{
    // Empty before the first start; stop() does not clear it, so the last address stays readable.
    return m_impl->baseUrl;
}

QString DevService::addressWarning() const
{
    return m_impl->addressWarning;
}

QString DevService::matchUrl() const
{
    return m_impl->baseUrl + QStringLiteral("/match");
}

QString DevService::mainUrl() const
{
    return m_impl->baseUrl + QStringLiteral("/bin");
}

int DevService::connectionCount() const
{
    return m_impl->server ? m_impl->server->connectionCount() : 0;
}

std::size_t DevService::bodyBytesInFlight() const
{
    return m_impl->server ? m_impl->server->bodyBytesInFlight() : 0;
}

DevStore& DevService::store()
{
    // The reference is valid as long as the service, but the store is open only from start() to
    // stop().
    return m_impl->store;
}

BettingService& DevService::betting()
{
    return m_impl->betting;
}

void DevService::driftOnce()
{
    // Runs on the caller's thread, and a KivoException reaches the caller, whereas the background
    // loop swallows it and tries again at the next interval.
    driftSp(m_impl->store);
}

} // namespace dev
