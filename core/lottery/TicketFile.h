#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

// Ticket upload files: a text file with one ticket per line, written by the user or a generator program, whose
// characters stand for the options of a game through a code mapping ("3=胜,1=平,0=负").

// Largest ticket file the upload dialog opens (exactly 10 MiB is accepted).
inline constexpr qint64 MaxTicketFileBytes = 10485760;
// Largest ticket stream the service takes in one upload (the formatted lines, as sent): 96 MiB, room for the most a
// file the dialog opens can make. That is game 46 with six matches of two-digit numbers: a ticket of six one-digit
// codes and a line break (7 bytes of the file) becomes six "12:[上+单]" joined by "/" with CR LF (67 bytes), so
// 1,497,965 tickets in 10 MiB make 100,363,655 bytes. Every other game makes less (44: 121 of 16 bytes, 45: 49 of
// 7, 47: 37 of 7, 48: 67 of 13).
inline constexpr qint64 MaxUploadStreamBytes = 96 * 1024 * 1024;
// Match-number boxes of the upload dialog, and ticket columns kept per line.
inline constexpr int MaxTicketColumns = 15;

// Where a game's options sit in the code mapping panel and which codes they start with.
struct UploadCodeLayout
{
    int codeLength = 1;
    int codeColumns = 0;
    int rowGroups = 1;
    QStringList defaultCodes; // in option order
    QList<int> columns; // code column of option i (1-based)
    QList<int> rows; // grid row of option i's title (0, 2 or 4); its code box is one row lower
};

// The layout of game 44..48; raises KivoException for any other game.
const UploadCodeLayout& uploadCodeLayout(int lottoID);
// Match numbers one upload may carry: the matches one ticket can carry.
int maxUploadMatches(int lottoID);
// The check of the codes before a bet: the message of the first fault, empty when the codes are usable.
QString checkUploadCodes(const QStringList& codes);
// The mapping text of codes and titles in option order ("3=胜,1=平,0=负").
QString buildCodeMapping(const QStringList& codes, const QStringList& titles);
// The mapping's items as (code, title) pairs in order.
QList<std::pair<QString, QString>> parseCodeMapping(const QString& mapping);

// The codes in force for a load: the characters a ticket line may hold, the code length and the valid codes.
//
// Codes are ASCII digits (the panel's boxes take nothing else), and no byte of a GBK or UTF-8 multi-byte
// character lies in 0x30..0x39: GBK lead bytes are 0x81..0xFE and its trail bytes 0x40..0xFE, UTF-8 lead and
// continuation bytes are all 0x80 and above. So a file can be filtered byte by byte, whatever its encoding,
// without decoding it and without ever taking half of a Chinese character for a code. Other characters in a
// code are left out of the character set and such a code can never match.
class TicketCodes
{
public:
    TicketCodes(const QStringList& codes, int codeLength);
    // The codes are the names of the mapping's items.
    static TicketCodes fromMapping(const QString& mapping, int codeLength);

    int codeLength() const { return m_codeLength; }
    bool isCodeChar(unsigned char c) const { return m_chars[c]; }
    // A group of 0, 1 or 2 code characters (compared without case, as the grid did).
    bool isCode(const char* group, int length) const;

private:
    int m_codeLength = 1;
    std::array<bool, 256> m_chars {};
    std::array<bool, 10> m_one {};
    std::array<bool, 100> m_two {};
    bool m_empty = false;
};

// The ticket grid's content in compact form: per ticket its line number and up to 15 codes of at most two
// characters, two bytes a code. A million three-code tickets take about 14 MB.
class TicketTable
{
public:
    int rowCount() const { return static_cast<int>(m_lines.size()); }
    // 1-based line of the ticket in the file (blank and dropped lines counted).
    quint32 lineNumber(int row) const { return m_lines[static_cast<std::size_t>(row)]; }
    int cellCount(int row) const;
    // The code in ticket column col (0-based); empty beyond the ticket's codes.
    QString cell(int row, int col) const;
    // The same as at most two bytes; length 0..2.
    int cellBytes(int row, int col, const char*& data) const;
    // Match-number boxes that may be used: the fewest codes of any ticket, cut at the first code whose length
    // differs from the code length; 0 without tickets.
    int enabledColumns() const { return m_enabled; }
    // Bytes the tickets take.
    qint64 memoryBytes() const;
    void clear();

private:
    friend class TicketParser;
    std::vector<quint32> m_lines;
    std::vector<quint32> m_offsets {0}; // first code of each row, and one past the last
    std::vector<std::array<char, 2>> m_cells;
    int m_enabled = 0;
};

// Reads a ticket file in pieces of any size: trims nothing and decodes nothing, keeps the code characters of
// each line, cuts them into groups of the code length (a last shorter group stays), drops groups that are not
// codes and keeps a line that still has one. Lines end at CR, LF or CR LF.
class TicketParser
{
public:
    explicit TicketParser(const TicketCodes& codes);
    // Room for the most tickets a file of that size can hold, so that the table never moves while it grows;
    // pages never written cost no memory.
    void reserveFor(qint64 fileSize);
    void feed(const char* data, qsizetype size);
    void feed(const QByteArray& data) { feed(data.constData(), data.size()); }
    // Ends the last line and hands the table over.
    TicketTable finish();

private:
    void endLine();
    void addGroup(const char* group, int length);

    TicketCodes m_codes;
    TicketTable m_table;
    quint32 m_line = 1;
    bool m_afterCR = false;
    bool m_lineHasCodeChar = false;
    char m_group[2] {};
    int m_groupLength = 0;
    int m_kept = 0; // codes kept on this line
    int m_firstOddColumn = MaxTicketColumns; // first kept code of the line whose length differs
    int m_fewest = 1000;
};

enum class TicketLoadStatus
{
    Loaded,
    TooLarge, // more than MaxTicketFileBytes
    Unreadable,
    Cancelled,
};

struct TicketLoadResult
{
    TicketLoadStatus status = TicketLoadStatus::Unreadable;
    TicketTable table;
    QString error; // why the file could not be read
};

// Loads a ticket file. progress (may be empty) gets the percentage read so far after every piece; cancel (may
// be null) stops the load between pieces. Safe to run on a worker thread.
TicketLoadResult loadTicketFile(const QString& fileName, const TicketCodes& codes,
                                const std::function<void(int percent)>& progress = {},
                                const std::atomic_bool* cancel = nullptr);

// Turns the ticket grid into the upload lines: for each ticket, for each column=match item of ColumnGameNos in
// its order, the item "match:[title]" when the ticket's code in that column is a code of the mapping; the items
// joined by "/". A ticket none of whose codes match gives an empty line.
class TicketFormatter
{
public:
    QString ColumnGameNos; // "1=5,2=12"
    QString CodeMapping; // "3=胜,1=平,0=负"
    const TicketTable* Grid = nullptr;

    void formatTickets();
    // Lines made by formatTickets.
    int lineCount() const { return m_lineCount; }
    // The lines as the upload sends them: GBK, each ended by CR LF.
    const QByteArray& stream() const { return m_stream; }
    // The lines as text.
    QStringList tickets() const;

private:
    QByteArray m_stream;
    int m_lineCount = 0;
};

// The pass mode of an upload with that many match numbers: "无", "单关" or n followed by "串1".
QString uploadPassMode(int matchCount);
