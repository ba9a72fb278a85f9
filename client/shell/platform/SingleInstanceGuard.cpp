#include "SingleInstanceGuard.h"

#include "FileLock.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QByteArray kAcknowledge = QByteArrayLiteral("ok\n");

QString userIdentity()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    return user + QLatin1Char('|') + QDir::homePath();
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& key, QObject* parent, const QString& lockDirectory)
    : QObject(parent)
{
    // The key itself may hold characters a socket or file name cannot; a digest keeps the names short and
    // separates users.
    const QByteArray digest
        = QCryptographicHash::hash((key + QLatin1Char('|') + userIdentity()).toUtf8(), QCryptographicHash::Sha1)
              .toHex()
              .left(24);
    m_serverName = QStringLiteral("kivo-") + QString::fromLatin1(digest);
    QString dir = lockDirectory;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    m_lockPath = QDir(dir).filePath(m_serverName + QStringLiteral(".lock"));
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (m_server)
        m_server->close();
    if (m_lock)
        m_lock->unlock();
}

bool SingleInstanceGuard::claim(int handOverTimeoutMs)
{
    if (m_primary)
        return true;
    // Only a running instance holds the lock, however long it has run; what the file holds does not matter.
    m_lock = std::make_unique<kivo::FileLock>(m_lockPath);
    switch (m_lock->tryLock()) {
    case kivo::FileLock::Result::Locked:
        break;
    case kivo::FileLock::Result::Busy:
        // Even when the holder does not answer its lock is live, so it runs (perhaps hung): stay out of its way.
        m_lock.reset();
        notifyPrimary(handOverTimeoutMs);
        return false;
    case kivo::FileLock::Result::NoFolder:
    case kivo::FileLock::Result::Failed:
        // No usable lock here: run without the guard rather than refuse to start.
        m_lock.reset();
        m_primary = true;
        return true;
    }

    m_primary = true;
    // A crashed instance leaves its socket file behind on Unix; the lock proves nobody listens on it.
    QLocalServer::removeServer(m_serverName);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::onNewConnection);
    if (!m_server->listen(m_serverName))
        qWarning("Single-instance server not listening: %s", qPrintable(m_server->errorString()));
    return true;
}

bool SingleInstanceGuard::notifyPrimary(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The first instance takes its lock a moment before it listens; keep trying until the deadline.
    do {
        QLocalSocket socket;
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())))) {
            socket.write(kActivate);
            if (!socket.waitForBytesWritten(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
                return false;
            while (!socket.canReadLine()) {
                if (!socket.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
                    return false;
            }
            return socket.readLine() == kAcknowledge;
        }
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return false;
}

void SingleInstanceGuard::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                if (socket->readLine() != kActivate) {
                    socket->abort();
                    return;
                }
                socket->write(kAcknowledge);
                socket->flush();
                emit activateRequested();
            }
            // Anything longer than one request line is not ours.
            if (socket->bytesAvailable() > 64)
                socket->abort();
        });
    }
}
