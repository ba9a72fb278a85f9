// Opening a certificate's PKCS#12 file beside `openssl pkcs12` reading the same file.
//
//   bench_pkcs12open [RUNS]
//
// Writes an RSA-2048 key and certificate the way the client and `devservice issue-cert` protect them
// (writePkcs12), then, best of RUNS (default 5): the client opening it in process (readPkcs12, what every
// password check, login and signing binding does) and `openssl pkcs12 -in FILE -nodes` reading it as a child
// process. Prints the wall and CPU times and their ratios; the goal is an opening within 0.5 s of CPU time,
// which is the wall time on an idle machine (the wall time grows with whatever else runs). For comparison the
// same key under the 2,048 iterations that OpenSSL's defaults gave before.

#include "CertFormats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <openssl/pkcs12.h>
#include <openssl/rsa.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

using namespace kivo::cert;

namespace {

const QString Password = QStringLiteral("bench-password");
constexpr double GoalSeconds = 0.5;

X509Ptr selfSigned(EVP_PKEY* key)
{
    X509Ptr cert(X509_new());
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("bench"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    X509_set_pubkey(cert.get(), key);
    X509_sign(cert.get(), key, EVP_sha256());
    return cert;
}

// The same content under OpenSSL 3's defaults, as files were written before.
QByteArray oldStyle(EVP_PKEY* key, X509* cert)
{
    const QByteArray pass = Password.toUtf8();
    PKCS12* p12 = PKCS12_create(pass.constData(), "bench", key, cert, nullptr, 0, 0, 0, 0, 0);
    unsigned char* out = nullptr;
    const int len = i2d_PKCS12(p12, &out);
    PKCS12_free(p12);
    QByteArray der(reinterpret_cast<const char*>(out), len);
    OPENSSL_free(out);
    return der;
}

struct Timing
{
    double wall = -1;
    double cpu = -1;
};

double cpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Best wall time and best CPU time (of this process, or of its children for a child process) over the runs.
template<class F>
Timing bestOf(int runs, int who, F work)
{
    Timing best;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        const double cpuBefore = cpuSeconds(who);
        timer.start();
        if (!work())
            return {};
        const double wall = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        const double cpu = cpuSeconds(who) - cpuBefore;
        if (i == 0 || wall < best.wall)
            best.wall = wall;
        if (i == 0 || cpu < best.cpu)
            best.cpu = cpu;
    }
    return best;
}

bool opensslReads(const QString& file)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("pkcs12"), QStringLiteral("-in"), file, QStringLiteral("-passin"),
             QStringLiteral("pass:") + Password, QStringLiteral("-nodes")});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool measure(const char* label, const QByteArray& der, const QString& file, int runs)
{
    if (der.isEmpty()) {
        std::fprintf(stderr, "%s: the PKCS#12 file could not be written\n", label);
        return false;
    }
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(der) != der.size())
        return false;
    out.close();
    const Timing client = bestOf(runs, RUSAGE_SELF, [&der] { return readPkcs12(der, Password).has_value(); });
    const Timing openssl = bestOf(runs, RUSAGE_CHILDREN, [&file] { return opensslReads(file); });
    if (client.wall < 0 || openssl.wall < 0) {
        std::fprintf(stderr, "%s: the file did not open\n", label);
        return false;
    }
    std::printf("%-30s client %.3f s (CPU %.3f s)   openssl pkcs12 %.3f s (CPU %.3f s)   ratio %.2f (CPU %.2f)\n",
                label, client.wall, client.cpu, openssl.wall, openssl.cpu, client.wall / openssl.wall,
                client.cpu / openssl.cpu);
    // CPU time: what an idle machine's wall time would be, whatever else runs meanwhile.
    return client.cpu <= GoalSeconds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    PKeyPtr key(EVP_RSA_gen(2048));
    X509Ptr cert = key ? selfSigned(key.get()) : nullptr;
    if (!dir.isValid() || !cert)
        return 1;

    std::printf("PKCS#12 opening, best of %d (openssl as a child process, start included)\n", runs);
    char label[64];
    std::snprintf(label, sizeof label, "%d iterations (written now)", Pkcs12Iterations);
    const bool withinGoal = measure(label, writePkcs12(key.get(), cert.get(), QStringLiteral("bench"), Password),
                                    dir.filePath(QStringLiteral("new.p12")), runs);
    measure("2048 iterations (before)", oldStyle(key.get(), cert.get()), dir.filePath(QStringLiteral("old.p12")), runs);
    std::printf("goal: opening within %.1f s of CPU time: %s\n", GoalSeconds, withinGoal ? "met" : "NOT met");
    return withinGoal ? 0 : 2;
}
