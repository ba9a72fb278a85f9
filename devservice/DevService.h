#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <cstddef>
#include <memory>

class DevStore;
class IClock;

namespace dev {

class BettingService;
class PasswordHasher;

struct DevServiceOptions
{
    QString dbPath;
    QString host = QStringLiteral("127.0.0.1");
    int port = 0;
    // Replace the schedules by the demo issue and create the demo user.
    bool seedDemo = false;
    // Matches per game of the demo issue (1 to 99).
    int demoMatches = 12;
    // Move some SP values every DriftSeconds.
    bool drift = false;
    QString demoUser = QStringLiteral("demo");
    QString demoPassword = QStringLiteral("kivo2026");
    qint64 demoBalanceFen = 1000000;
    // Settings written before the service starts (key, value).
    QList<QPair<QString, QString>> settings;
    // Time source; the system clock when null.
    IClock* clock = nullptr;
    // Derivation of password keys; PBKDF2 when null (tests count the work with their own).
    PasswordHasher* passwordHasher = nullptr;
};

// The reference back end: the store, the four interfaces on two endpoints, the web pages and the update
// files, served by one HTTP server on its own threads.
//   match endpoint  <base>/match   (match and configuration interfaces, messages encrypted)
//   main endpoint   <base>/bin     (betting interface)
class DevService
{
public:
    explicit DevService(DevServiceOptions options);
    ~DevService();
    DevService(const DevService&) = delete;
    DevService& operator=(const DevService&) = delete;

    // Opens and migrates the store, checks the settings (SettingError for one that is unknown or out of range),
    // seeds on request and starts listening. Raises KivoException on failure.
    void start();
    // Stops serving (requests under way finish first) and closes the store; safe to call twice.
    void stop();

    int port() const;
    // The address handed out to clients: PublicBaseUrl, else the bound address.
    QString baseUrl() const;
    // Why remote clients could not use baseUrl() (bound to an unspecified address without PublicBaseUrl);
    // empty when they can.
    QString addressWarning() const;
    QString matchUrl() const;
    QString mainUrl() const;
    const DevServiceOptions& options() const { return m_options; }
    // Connections open now and bytes of request bodies held (see HttpServer).
    int connectionCount() const;
    std::size_t bodyBytesInFlight() const;

    DevStore& store();
    BettingService& betting();
    // One SP drift step.
    void driftOnce();

private:
    struct Impl;
    DevServiceOptions m_options;
    std::unique_ptr<Impl> m_impl;
};

} // namespace dev
