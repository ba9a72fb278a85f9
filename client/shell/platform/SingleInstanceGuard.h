#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace kivo {
class FileLock;
// The name the first running client records itself under.
inline QString singleInstanceKey()
{
    return QStringLiteral("{CAF49BBB-AF40-4FDE-8757-51D5AEB5BBBF}");
}
} // namespace kivo

// Keeps a second start of the program from running beside the first. The first instance holds the operating
// system's lock on a lock file (kivo::FileLock, which the system frees when the instance ends in any way, so
// whatever a crashed instance left in the file never keeps the next start out) and listens on a local socket;
// a later start asks it through that socket to come to the front and ends. Names are per user, so two users of
// one machine do not see each other.
class SingleInstanceGuard final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstanceGuard)

public:
    // lockDirectory defaults to the user's runtime folder.
    explicit SingleInstanceGuard(const QString& key = kivo::singleInstanceKey(), QObject* parent = nullptr,
                                 const QString& lockDirectory = QString());
    ~SingleInstanceGuard() override;

    // True when this process is the first instance (or the guard cannot work here, in which case it never
    // reports another instance). False when another instance runs; it has then been asked to come forward
    // and this process should end at once.
    bool claim(int handOverTimeoutMs = 3000);

    bool isPrimary() const { return m_primary; }
    QString serverName() const { return m_serverName; }
    QString lockFilePath() const { return m_lockPath; }

signals:
    // A later start asked this instance to bring its window (and its active dialog) to the front.
    void activateRequested();

private:
    bool notifyPrimary(int timeoutMs);
    void onNewConnection();

    QString m_serverName;
    QString m_lockPath;
    std::unique_ptr<kivo::FileLock> m_lock;
    QLocalServer* m_server = nullptr;
    bool m_primary = false;
};
