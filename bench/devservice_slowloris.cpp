// devservice under slow, idle and endless clients, beside the same work without them (prints the ratios; not
// a ctest):
//   1. getCurrentMatch latency (median, worst) with no other connections, then with 300 and with 1,000
//      connections trickling one header byte every 5 s (goal: worst within 1 s);
//   2. resident memory with 5,000 idle connections open (goal: under 200 MB);
//   3. 16 connections sending an endless header line: bytes taken before the 431 (goal: under 64 KiB) and
//      resident memory afterwards (goal: under 100 MB);
//   4. `kivoctl schedule` beside curl POSTing the same request bytes (goal: within 1.5 x curl).
// Usage: bench_devservice_slowloris   (exit status 1 when a goal is missed)

#include "Encryption.h"
#include "Endpoint.h"
#include "MatchContract.h"
#include "ResidentMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Opens a blocking TCP connection to the loopback address. The caller owns the descriptor and must
// close it; -1 means no connection was made, and nothing is left open then.
int connectTo(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const char* data, std::size_t size)
{
    // send may take only part of the data, so the loop moves on by what was taken until nothing is
    // left.
    while (size > 0) {
        // Without MSG_NOSIGNAL, writing to a connection the service has cut would raise SIGPIPE
        // and end the whole bench; with it the send just fails.
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void closeAll(std::vector<int>& fds)
{
    for (const int fd : fds)
        close(fd);
    // Emptied so that a second call cannot close descriptor numbers that have since been reused.
    fds.clear();
}

// Both figures are in milliseconds.
struct Latency
{
    double median = 0;
    double worst = 0;
};

// Times call count times in a row and sorts the results. The pause of spacingMs comes after the
// clock is read, so it stretches the run without entering the figures. count must be at least 1,
// as the last element is read.
Latency measure(const std::function<void()>& call, int count, int spacingMs)
{
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer t;
        t.start();
        call();
        ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        std::this_thread::sleep_for(std::chrono::milliseconds(spacingMs));
    }
    std::sort(ms.begin(), ms.end());
    // With an even count this is the upper of the two middle values: for 40 calls, index 20, the
    // 21st smallest.
    return {ms[ms.size() / 2], ms.back()};
}

// Connections that sent a request line and then one header byte every period, spread over the period.
class Tricklers
{
public:
    Tricklers(int port, int count, std::chrono::milliseconds period)
    {
        for (int i = 0; i < count; ++i) {
            const int fd = connectTo(port);
            if (fd < 0)
                break;
            // There is no line end after the last header's name, so each later byte extends its
            // value and the head never completes.
            const char* head = "POST /match HTTP/1.1\r\nHost: x\r\nX-Slow: ";
            sendAll(fd, head, std::strlen(head));
            m_fds.push_back(fd);
        }
        // Started only after m_fds is filled, since the thread reads it without a lock, and in the
        // constructor's body, when m_stop and m_cut, declared after m_thread, are already
        // initialised.
        m_thread = std::thread([this, period] {
            const auto start = std::chrono::steady_clock::now();
            std::vector<int> sentRounds(m_fds.size(), 0);
            while (!m_stop) {
                const auto now = std::chrono::steady_clock::now() - start;
                for (std::size_t i = 0; i < m_fds.size(); ++i) {
                    // Each connection has its own offset within the period, so the bytes don't go
                    // out in one burst. With 300 connections and 5 s, number 150 is due at 5 + 2.5
                    // = 7.5 s, then at 12.5 s.
                    const auto due = period * (sentRounds[i] + 1)
                        + period * static_cast<long>(i) / static_cast<long>(m_fds.size());
                    if (now >= due) {
                        ++sentRounds[i];
                        if (send(m_fds[i], "a", 1, MSG_NOSIGNAL) != 1)
                            ++m_cut;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    // The thread must be joined before the descriptors are closed, or it could send to a closed
    // number or to one reused by another socket.
    ~Tricklers()
    {
        m_stop = true;
        m_thread.join();
        closeAll(m_fds);
    }
    int open() const { return static_cast<int>(m_fds.size()); }
    int cut() const { return m_cut; }

private:
    std::vector<int> m_fds;
    std::thread m_thread;
    std::atomic<bool> m_stop {false};
    std::atomic<int> m_cut {0};
};

// Bytes of an endless header line the service takes before it answers; the answer's status line in status.
std::size_t endlessHeader(int port, QByteArray& status)
{
    // When the connection fails the result is 0 and status stays as it was, so the caller has to
    // check status too: 0 bytes alone would look like a very early refusal.
    const int fd = connectTo(port);
    if (fd < 0)
        return 0;
    const char* head = "POST /bin HTTP/1.1\r\nHost: x\r\nX-Pad: ";
    sendAll(fd, head, std::strlen(head));
    std::size_t sent = std::strlen(head);
    const std::string pad(1024, 'a');
    char reply[256];
    for (;;) {
        pollfd p {fd, POLLIN, 0};
        // A timeout of 0 only looks whether an answer or a hang-up has arrived, before each
        // further KiB is sent.
        if (poll(&p, 1, 0) > 0) {
            const ssize_t n = recv(fd, reply, sizeof reply, 0);
            // Only the status line is kept, up to the first carriage return. A connection ended
            // without an answer reads as "closed".
            status = n > 0 ? QByteArray(reply, static_cast<int>(n)).split('\r').value(0) : QByteArray("closed");
            break;
        }
        // Gives up at 64 MiB, so a service that never answers cannot keep the loop running.
        if (sent >= (64 << 20) || !sendAll(fd, pad.data(), pad.size())) {
            status = "send failed";
            break;
        }
        // Counts what the kernel accepted, including bytes still in socket buffers, so the figure
        // is an upper bound on what the service read.
        sent += pad.size();
        // The pause gives the answer time to arrive before more is sent; without it the count
        // would run ahead of the service.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    close(fd);
    return sent;
}

// Returns the median in milliseconds, or -1 as soon as one run fails. times must be at least 1;
// with 15 runs the median is the eighth smallest.
double seconds(const std::function<bool()>& run, int times)
{
    std::vector<double> ms;
    for (int i = 0; i < times; ++i) {
        QElapsedTimer t;
        t.start();
        if (!run())
            return -1;
        ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

bool runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // The exit code means something only after a normal exit, so a crash is ruled out first. A
    // program that cannot start or takes over 60 s counts as failed too.
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The bytes kivoctl POSTs for a call: it is pointed at a listener that reads one request and hangs up.
QByteArray captureKivoctlRequest(const QStringList& kivoctlArgs, int& listenPort)
{
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in addr is still 0, so the kernel picks a free one, which getsockname reads back
    // below.
    bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // Listening starts before kivoctl does, so its connection is queued even if it comes before
    // accept.
    listen(server, 1);
    socklen_t len = sizeof addr;
    getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len);
    listenPort = ntohs(addr.sin_port);
    QProcess kivoctl;
    QStringList args = kivoctlArgs;
    args.replaceInStrings(QStringLiteral("{port}"), QString::number(listenPort));
    kivoctl.start(QStringLiteral(KIVO_KIVOCTL), args);
    QByteArray request;
    pollfd p {server, POLLIN, 0};
    if (poll(&p, 1, 10000) > 0) {
        const int fd = accept(server, nullptr, nullptr);
        char buffer[4096];
        qsizetype bodyAt = -1;
        qsizetype length = 0;
        pollfd q {fd, POLLIN, 0};
        // One read may hold part of the head or only part of the body, so reading goes on until
        // both are complete, the peer closes or 5 s pass in silence.
        while (poll(&q, 1, 5000) > 0) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, static_cast<qsizetype>(n));
            // Runs until the blank line is found; from then on bodyAt is not negative and the head
            // is not parsed again.
            if (bodyAt < 0 && (bodyAt = request.indexOf("\r\n\r\n")) >= 0) {
                // Lowered because header names may come in any case.
                const QByteArray head = request.left(bodyAt).toLower();
                const qsizetype at = head.indexOf("content-length:");
                // "content-length:" has 15 characters, so for "content-length: 312" the text after
                // it is " 312", trimmed to 312. If it is the last header, no line end follows
                // within head, the computed length is negative and mid takes the rest.
                length = at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                // Steps over the four characters of the blank line to the body's first byte.
                bodyAt += 4;
            }
            if (bodyAt >= 0 && request.size() >= bodyAt + length)
                break;
        }
        close(fd);
        // Only the body is returned, as curl writes a head of its own; without a complete head the
        // result is empty and the caller gives up.
        request = bodyAt >= 0 ? request.mid(bodyAt, length) : QByteArray();
    }
    close(server);
    kivoctl.kill();
    kivoctl.waitForFinished(5000);
    return request;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The bench holds thousands of sockets itself.
    rlimit files {};
    getrlimit(RLIMIT_NOFILE, &files);
    // Raises the soft limit to the hard one. This has to come before the service is started,
    // because a child process inherits the limits.
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    // Declared before service, so it is destroyed after it: the directory with the database goes
    // only once the process has ended.
    QTemporaryDir dir;
    QProcess service;
    // All connections come from one address here; trickled heads are kept open for the whole measurement
    // (their deadline is not what is measured) and idle connections too.
    service.start(QStringLiteral(KIVO_DEVSERVICE),
                  {QStringLiteral("--db"), dir.filePath(QStringLiteral("bench.db")), QStringLiteral("--port"),
                   QStringLiteral("0"), QStringLiteral("--seed"), QStringLiteral("demo"), QStringLiteral("--setting"),
                   QStringLiteral("MaxConnectionsPerAddress=10000"), QStringLiteral("--setting"),
                   QStringLiteral("HeadTimeoutSeconds=120"), QStringLiteral("--setting"),
                   QStringLiteral("IoTimeoutSeconds=120")});
    QString matchUrl;
    // Port 0 leaves the choice of port to the service, so the address is read from its output. The
    // wait ends when the process exits or prints nothing for 30 s.
    while (matchUrl.isEmpty() && service.waitForReadyRead(30000))
        while (service.canReadLine()) {
            const QString line = QString::fromUtf8(service.readLine()).trimmed();
            if (line.startsWith(QStringLiteral("match-url=")))
                matchUrl = line.mid(10);
        }
    if (matchUrl.isEmpty()) {
        std::fprintf(stderr, "devservice did not start\n");
        return 1;
    }
    const int port = QUrl(matchUrl).port();
    const qint64 pid = service.processId();
    int status = 0;

    auto compose = rpc::Endpoint::createEndpoint<rpc::HttpChannel, rpc::Message>();
    compose->setTargetURL(matchUrl);
    const rpc::MatchEncryptionSettings keys;
    compose->setEncryption(keys.method, keys.sendKey, keys.receiveKey);
    compose->apply();
    auto match = MatchContract::createMatchService(compose->message(), compose->channel());
    const auto call = [&] { match->getCurrentMatch(44); };
    call(); // warm

    // 1. Latency beside trickling connections.
    const Latency alone = measure(call, 40, 50);
    std::printf("GetCurrentMatch alone: median %.2f ms, worst %.2f ms\n", alone.median, alone.worst);
    for (const int count : {300, 1000}) {
        // Lives for one pass of the loop, so the 300 connections are closed before the 1,000 are
        // opened.
        Tricklers slow(port, count, std::chrono::seconds(5));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // 7 s: every trickling connection sends at least one byte meanwhile.
        const Latency busy = measure(call, 35, 200);
        std::printf("GetCurrentMatch with %d trickling (%d open, %d cut): median %.2f ms (x%.1f), worst %.2f ms "
                    "(x%.1f; goal: within 1000 ms)\n",
                    count, slow.open(), slow.cut(), busy.median, busy.median / alone.median, busy.worst,
                    busy.worst / alone.worst);
        // Too few open connections miss the goal as well, since the latency was then not measured
        // under the intended load.
        if (slow.open() < count || busy.worst > 1000)
            status = 1;
    }

    // 2. Idle connections.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long rssBefore = rssKiB(pid);
    std::vector<int> idle;
    for (int i = 0; i < 5000; ++i) {
        const int fd = connectTo(port);
        if (fd < 0)
            break;
        idle.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // rssKiB gives KiB, hence the division by 1024 for printing and the limit of 200 * 1024 =
    // 204800 below.
    const long rssIdle = rssKiB(pid);
    const Latency idleCall = measure(call, 10, 50);
    std::printf("5000 idle connections (%zu open): resident %ld MB, %ld MB before (goal: under 200 MB); "
                "GetCurrentMatch meanwhile: median %.2f ms\n",
                idle.size(), rssIdle / 1024, rssBefore / 1024, idleCall.median);
    if (idle.size() < 5000 || rssIdle > 200 * 1024)
        status = 1;
    closeAll(idle);
    std::this_thread::sleep_for(std::chrono::seconds(1));

    // 3. Endless header lines, 16 at once.
    std::vector<std::thread> pads;
    // Sized beforehand so that each thread writes only its own element and no lock is needed.
    std::vector<std::size_t> taken(16);
    std::vector<QByteArray> answers(16);
    for (int i = 0; i < 16; ++i)
        pads.emplace_back(
            [&, i] { taken[static_cast<std::size_t>(i)] = endlessHeader(port, answers[static_cast<std::size_t>(i)]); });
    for (std::thread& t : pads)
        t.join();
    const long rssPads = rssKiB(pid);
    const std::size_t mostTaken = *std::max_element(taken.begin(), taken.end());
    // The whole status line must match, so "closed", "send failed" or an empty answer from a
    // failed connection misses the goal.
    const bool all431 = std::all_of(answers.begin(), answers.end(), [](const QByteArray& a) {
        return a == "HTTP/1.1 431 Request Header Fields Too Large";
    });
    std::printf("16 endless header lines: cut after at most %zu bytes with %s (goal: 431 before 65536); "
                "resident %ld MB (goal: under 100 MB)\n",
                mostTaken, all431 ? "431" : answers.front().constData(), rssPads / 1024);
    if (!all431 || mostTaken >= 65536 || rssPads > 100 * 1024)
        status = 1;

    // 4. A loopback call: the client program beside curl on the same bytes.
    int capturePort = 0;
    const QStringList scheduleArgs {QStringLiteral("schedule"), QStringLiteral("--url"),
                                    QStringLiteral("http://127.0.0.1:{port}/match"), QStringLiteral("--game"),
                                    QStringLiteral("44")};
    const QByteArray body = captureKivoctlRequest(scheduleArgs, capturePort);
    const QString bodyFile = dir.filePath(QStringLiteral("request.bin"));
    QFile f(bodyFile);
    if (body.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(body) != body.size()) {
        std::fprintf(stderr, "could not capture kivoctl's request\n");
        return 1;
    }
    // Closing writes out the buffered bytes; curl opens the file by name and would otherwise find
    // it incomplete.
    f.close();
    QStringList realArgs = scheduleArgs;
    // Element 2 is the URL, the one with the {port} mark; the order of scheduleArgs must keep it
    // there.
    realArgs[2] = matchUrl;
    // Both medians include starting the process, so the two programs are compared on equal terms.
    const double kivoctlMs = seconds([&] { return runTool(QStringLiteral(KIVO_KIVOCTL), realArgs); }, 15);
    const double curlMs = seconds(
        [&] {
            // -f turns an HTTP error into a failing exit status, which runTool needs to notice it,
            // and --data-binary sends the file unchanged, where plain --data would drop line ends.
            return runTool(QStringLiteral("curl"),
                           {QStringLiteral("-sf"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                            QStringLiteral("-H"), QStringLiteral("Content-Type: application/octet-stream"),
                            QStringLiteral("--data-binary"), QLatin1Char('@') + bodyFile, matchUrl});
        },
        15);
    std::printf("loopback call: kivoctl schedule %.1f ms, curl %.1f ms on the same %lld bytes, ratio %.2f "
                "(goal: within 1.5)\n",
                kivoctlMs, curlMs, static_cast<long long>(body.size()), kivoctlMs / curlMs);
    // Failures are tested first because the ratio would hide them: -1 / -1 is 1, within the goal.
    if (kivoctlMs < 0 || curlMs < 0 || kivoctlMs / curlMs > 1.5)
        status = 1;

    service.terminate();
    service.waitForFinished(30000);
    return status;
}
