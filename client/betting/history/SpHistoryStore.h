#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <memory>
#include <optional>

class IClock;
class MatchList;

Q_DECLARE_LOGGING_CATEGORY(lcSpHistory)

// One SP value as it was seen: the moment (UTC milliseconds since the epoch) and the value.
struct SpPoint
{
    qint64 seenAtMs = 0;
    double sp = 0;

    bool operator==(const SpPoint&) const = default;
};

// The SP values of one match over its issue, one series per option in the game's option order; a series holds a
// point only where the value differed from the one before.
struct SpMatchHistory
{
    QList<QList<SpPoint>> options;
    // Grows with every point added, so that a drawing made from the history knows when it is stale.
    quint64 revision = 0;

    bool isEmpty() const;
    // First and last moment over all options; 0 when empty.
    qint64 firstMs() const;
    qint64 lastMs() const;
};

// One stored row, as tools list them.
struct SpHistoryRow
{
    int gameId = 0;
    QString issue;
    int matchNo = 0;
    int option = 0;
    qint64 seenAtMs = 0;
    double sp = 0;
};

// Every SP value the client saw for the issues on sale, kept for KeepDays in a SQLite file of the user's data
// folder. The file is a convenience: one that cannot be opened, is damaged or is held by another program is
// replaced by a new one (with a log line), and when even that fails the history lives in memory for the run.
// Reading a match's history costs no query once its issue was loaded, so a grid can draw from it freely; new
// values go to the file on a writer thread of the store's own, so that a refresh never waits for the disk.
class SpHistoryStore
{
public:
    static constexpr int KeepDays = 14;
    static constexpr int SchemaVersion = 1;

    // The file's name in a data folder.
    static QString fileNameIn(const QString& dataFolder);

    // clock: the time values are seen at and the age limit is counted from; the system clock when null.
    explicit SpHistoryStore(const QString& fileName, IClock* clock = nullptr);
    ~SpHistoryStore();
    SpHistoryStore(const SpHistoryStore&) = delete;
    SpHistoryStore& operator=(const SpHistoryStore&) = delete;

    const QString& fileName() const { return m_fileName; }
    // False when the history could not get a file and lives in memory only.
    bool isPersistent() const { return m_persistent; }

    // Records the SP values of every match of a game's schedule, seen now. A value equal to the last one recorded
    // for the same option is not recorded again. Returns the number of values recorded.
    int recordSchedule(int gameId, const MatchList& schedule);
    int recordSchedule(int gameId, const MatchList& schedule, const QDateTime& seenAt);

    // The recorded history of a match (empty when never seen). The reference stays valid until the store goes.
    const SpMatchHistory& matchHistory(int gameId, const QString& issue, int matchNo);

    // Removes what is older than KeepDays.
    void prune();
    // Waits until every value recorded so far is in the file.
    void flush();

    // The rows of a history file, ordered by game, issue, match, option and time; the file is opened read-only
    // and left as it is. Raises KivoException when it cannot be read.
    static QList<SpHistoryRow> readRows(const QString& fileName, const std::optional<QString>& issue = {},
                                        const std::optional<int>& matchNo = {});

private:
    struct IssueKey
    {
        int gameId;
        QString issue;
        bool operator==(const IssueKey&) const = default;
    };
    friend size_t qHash(const IssueKey& key, size_t seed) { return qHashMulti(seed, key.gameId, key.issue); }
    using IssueHistory = QHash<int, SpMatchHistory>;

    bool openFile(const QString& fileName);
    bool prepareSchema();
    void recreate(const QString& reason);
    void openInMemory();
    IssueHistory& issueHistory(int gameId, const QString& issue);
    void startWriter();
    QDateTime now() const;

    QString m_fileName;
    QString m_connection;
    IClock* m_clock;
    bool m_persistent = false;
    QHash<IssueKey, IssueHistory> m_issues;
    struct Writer;
    std::unique_ptr<Writer> m_writer;
};
