// libs: kivo_devservice
// The HTTP front of the reference back end: the input is sent as raw bytes to a running devservice on a
// loopback port (one connection per input, the write side closed after it) and the answer read to the end,
// so the head scanner, the framing checks, the body reader and the routes behind them all see it; the
// cookie and request-identifier readers also get the input directly.

#include "DevService.h"
#include "HttpServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct Running
{
    Running()
    {
        dev::DevServiceOptions o;
        o.dbPath = dir.filePath(QStringLiteral("fuzz.db"));
        o.seedDemo = true;
        o.settings = {{QStringLiteral("PasswordIterations"), QStringLiteral("1")},
                      {QStringLiteral("IoTimeoutSeconds"), QStringLiteral("1")},
                      {QStringLiteral("HeadTimeoutSeconds"), QStringLiteral("1")},
                      {QStringLiteral("KeepAliveSeconds"), QStringLiteral("1")}};
        service = std::make_unique<dev::DevService>(o);
        service->start();
    }
    QTemporaryDir dir;
    std::unique_ptr<dev::DevService> service;
};

// Never destroyed: the service's threads and per-thread store connections would otherwise be torn down
// after the main thread's own at exit.
Running& running()
{
    static Running* r = new Running;
    return *r;
}

void sendRaw(int port, const uint8_t* data, size_t size)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return;
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        size_t sent = 0;
        while (sent < size) {
            const ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        shutdown(fd, SHUT_WR);
        char buffer[4096];
        pollfd p {fd, POLLIN, 0};
        while (poll(&p, 1, 3000) > 0 && recv(fd, buffer, sizeof buffer, 0) > 0) { }
    }
    close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    HttpCall call;
    call.cookies = text;
    call.cookie("KivoSession");
    HttpServer::isRequestId(text);
    sendRaw(running().service->port(), data, size);
    return 0;
}
