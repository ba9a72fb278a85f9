/*
 * Turns an uploaded ticket text file into a compact table and that table into the GBK lines an
 * upload sends. A mapping text such as "3=胜,1=平,0=负" drives both halves: TicketCodes takes the
 * valid codes from it for the parser, and TicketFormatter takes the titles from it for the output.
 * loadTicketFile reads the file in pieces and feeds them to one TicketParser, whose finish() ends
 * the last line and hands over the TicketTable. The formatter then only reads that table through
 * its Grid pointer, so the table must outlive formatTickets().
 */
#include "TicketFile.h"

#include "BetScheme.h"
#include "DelimitedText.h"
#include "Games.h"
#include "KivoException.h"
#include "TextCodec.h"

#include <QFile>
#include <QHash>

#include <algorithm>

namespace {

// An item that is not a number becomes 0, since toInt reports failure that way.
QList<int> intList(const QString& text)
{
    QList<int> out;
    for (const QString& item : text.split(u','))
        out << item.toInt();
    return out;
}

// Option i uses entry i of codes, columns and rows together. With three row groups the 25 options
// fall into 10, 5 and 10 places on rows 0, 2 and 4, so option 10 (the eleventh) sits in column 1
// of row 2. With one group the ten places are a maximum: a game with three codes uses the first
// three, and the lists are longer than defaultCodes.
UploadCodeLayout makeLayout(int codeLength, int codeColumns, int rowGroups, const QString& codes)
{
    UploadCodeLayout layout;
    layout.codeLength = codeLength;
    layout.codeColumns = codeColumns;
    layout.rowGroups = rowGroups;
    layout.defaultCodes = codes.split(u',');
    if (rowGroups == 3) {
        layout.columns = intList(QStringLiteral("1,2,3,4,5,6,7,8,9,10,1,2,3,4,5,1,2,3,4,5,6,7,8,9,10"));
        layout.rows = intList(QStringLiteral("0,0,0,0,0,0,0,0,0,0,2,2,2,2,2,4,4,4,4,4,4,4,4,4,4"));
    } else {
        layout.columns = intList(QStringLiteral("1,2,3,4,5,6,7,8,9,10"));
        layout.rows = intList(QStringLiteral("0,0,0,0,0,0,0,0,0,0"));
    }
    return layout;
}

// Tests for ASCII digits only, where QChar::isDigit would also accept digits of other scripts.
// Callers use the result to index small arrays, so a wider test would run past their ends.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

const UploadCodeLayout& uploadCodeLayout(int lottoID)
{
    // The layouts are built once, on the first call with any ID, and live until the program ends,
    // so callers may keep the returned reference.
    static const UploadCodeLayout handicapResult = makeLayout(1, 3, 1, QStringLiteral("3,1,0"));
    static const UploadCodeLayout totalGoals = makeLayout(1, 8, 1, QStringLiteral("0,1,2,3,4,5,6,7"));
    static const UploadCodeLayout overUnderOddEven = makeLayout(1, 4, 1, QStringLiteral("3,4,1,2"));
    static const UploadCodeLayout correctScore = makeLayout(
        2, 10, 3, QStringLiteral("50,10,20,21,30,31,32,40,41,42,55,00,11,22,33,05,01,02,12,03,13,23,04,14,24"));
    static const UploadCodeLayout halfFullTime = makeLayout(2, 9, 1, QStringLiteral("33,31,30,13,11,10,03,01,00"));
    switch (lottoID) {
    case GameIdHandicapResult:
        return handicapResult;
    case GameIdTotalGoals:
        return totalGoals;
    case GameIdGoalsOverUnderOddEven:
        return overUnderOddEven;
    case GameIdCorrectScore:
        return correctScore;
    case GameIdHalfFullTime:
        return halfFullTime;
    default:
        throw KivoException(QStringLiteral("No upload codes for game %1").arg(lottoID));
    }
}

int maxUploadMatches(int lottoID)
{
    return singleTicketMaxMatches(lottoID);
}

QString checkUploadCodes(const QStringList& codes)
{
    QStringList seen;
    for (const QString& code : codes) {
        if (code.isEmpty())
            return QStringLiteral("上传字符格式有错误,字符格式不能为空!");
        // Codes are compared without case, so two that differ only in case count as duplicates.
        const QString key = code.toLower();
        if (seen.contains(key))
            return QStringLiteral("上传字符格式有错误,有重复的字符格式!");
        seen << key;
    }
    return {};
}

// Pairs code i with title i and stops at the shorter list, so a surplus code or title is dropped.
QString buildCodeMapping(const QStringList& codes, const QStringList& titles)
{
    QStringList items;
    for (qsizetype i = 0; i < codes.size() && i < titles.size(); ++i)
        items << codes[i] + u'=' + titles[i];
    return kivo::commaText(items);
}

// Splits each item at its first "=", so a title may itself contain that sign. An item without one
// is a code with an empty title.
QList<std::pair<QString, QString>> parseCodeMapping(const QString& mapping)
{
    QList<std::pair<QString, QString>> out;
    for (const QString& item : kivo::splitCommaText(mapping)) {
        const qsizetype eq = item.indexOf(u'=');
        if (eq < 0)
            out.append({item, QString()});
        else
            out.append({item.left(eq), item.mid(eq + 1)});
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------------

TicketCodes::TicketCodes(const QStringList& codes, int codeLength)
    : m_codeLength(qBound(1, codeLength, 2))
{
    // Every digit of a code joins the character set, even when the code itself is too long to
    // match: "123" lets 1, 2 and 3 through the filter but sets no entry in the tables. Two-digit
    // codes are indexed by their value, so "31" sets m_two[31] and "03" sets m_two[3], apart from
    // the one-digit "3" in m_one[3].
    for (const QString& code : codes) {
        for (QChar c : code) {
            if (isDigit(c))
                m_chars[c.unicode()] = true;
        }
        if (code.isEmpty())
            m_empty = true;
        else if (code.size() == 1 && isDigit(code[0]))
            m_one[code[0].unicode() - u'0'] = true;
        else if (code.size() == 2 && isDigit(code[0]) && isDigit(code[1]))
            m_two[(code[0].unicode() - u'0') * 10 + (code[1].unicode() - u'0')] = true;
    }
}

TicketCodes TicketCodes::fromMapping(const QString& mapping, int codeLength)
{
    QStringList codes;
    for (const auto& [code, title] : parseCodeMapping(mapping))
        codes << code;
    return TicketCodes(codes, codeLength);
}

// For length 0 the group is not read. For other lengths a non-digit would give an index outside
// the tables.
bool TicketCodes::isCode(const char* group, int length) const
{
    // Groups hold code characters only, that is digits.
    switch (length) {
    case 0:
        return m_empty;
    case 1:
        return m_one[static_cast<std::size_t>(group[0] - '0')];
    case 2:
        return m_two[static_cast<std::size_t>((group[0] - '0') * 10 + (group[1] - '0'))];
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------------

int TicketTable::cellCount(int row) const
{
    // m_offsets holds one entry more than there are rows, so r + 1 is valid for the last row too.
    // The row itself is not checked here; cellBytes tests it before calling.
    const auto r = static_cast<std::size_t>(row);
    return static_cast<int>(m_offsets[r + 1] - m_offsets[r]);
}

int TicketTable::cellBytes(int row, int col, const char*& data) const
{
    if (row < 0 || row >= rowCount() || col < 0 || col >= cellCount(row)) {
        data = nullptr;
        return 0;
    }
    const std::array<char, 2>& c = m_cells[m_offsets[static_cast<std::size_t>(row)] + static_cast<std::size_t>(col)];
    data = c.data();
    // Length is not stored but read from the zero bytes that pad short codes: {'3', 0} is one
    // character, {0, 0} a kept empty code. Digits are never zero bytes, so the two can't be
    // confused.
    return c[0] == 0 ? 0 : (c[1] == 0 ? 1 : 2);
}

QString TicketTable::cell(int row, int col) const
{
    const char* data = nullptr;
    const int length = cellBytes(row, col, data);
    return QString::fromLatin1(data, length);
}

qint64 TicketTable::memoryBytes() const
{
    // Counts the elements in use, not the capacity that reserveFor set aside.
    return static_cast<qint64>(m_lines.size() * sizeof(quint32) + m_offsets.size() * sizeof(quint32)
                               + m_cells.size() * sizeof(std::array<char, 2>));
}

void TicketTable::clear()
{
    *this = TicketTable();
}

// ---------------------------------------------------------------------------------------------------------

TicketParser::TicketParser(const TicketCodes& codes)
    : m_codes(codes)
{ }

// For 14 bytes and one-digit codes this reserves 15 cells, 9 lines and 10 offsets. A negative size
// counts as 0.
void TicketParser::reserveFor(qint64 fileSize)
{
    // A code takes at least one byte, a ticket at least one code and a line end.
    const auto codes = static_cast<std::size_t>(std::max<qint64>(0, fileSize) / m_codes.codeLength() + 1);
    const auto tickets = static_cast<std::size_t>(std::max<qint64>(0, fileSize) / (m_codes.codeLength() + 1) + 2);
    m_table.m_cells.reserve(codes);
    m_table.m_lines.reserve(tickets);
    m_table.m_offsets.reserve(tickets + 1);
}

void TicketParser::addGroup(const char* group, int length)
{
    if (!m_codes.isCode(group, length))
        return;
    // Codes after the fifteenth have no column.
    if (m_kept < MaxTicketColumns) {
        m_table.m_cells.push_back({length > 0 ? group[0] : '\0', length > 1 ? group[1] : '\0'});
        // Only the first code of unusual length is recorded, because m_kept is larger for each
        // later one and the comparison then fails.
        if (length != m_codes.codeLength() && m_kept < m_firstOddColumn)
            m_firstOddColumn = m_kept;
    }
    // Counts on past the fifteenth code although nothing more is stored; endLine cuts the number
    // back to MaxTicketColumns.
    ++m_kept;
}

void TicketParser::endLine()
{
    // A line without code characters adds no row, even when the empty text is a valid code.
    if (m_lineHasCodeChar) {
        // The last group: a shorter one, or, after a full group, the empty item a trailing separator leaves.
        addGroup(m_group, m_groupLength);
        if (m_kept > 0) {
            const int n = std::min(m_kept, MaxTicketColumns);
            // A column is usable only if every ticket has a code of full length there. With code
            // length 2 and the codes 31, 30 and 6, the line "31306" keeps three codes, but the
            // last is short and stands at index 2, so m_fewest falls to 2 at most.
            m_fewest = std::min({m_fewest, n, m_firstOddColumn});
            m_table.m_lines.push_back(m_line);
            // Cells are stored only for codes that are kept, so a dropped line leaves none behind
            // and this offset closes exactly the row just added.
            m_table.m_offsets.push_back(static_cast<quint32>(m_table.m_cells.size()));
        }
    }
    // Dropped lines advance the number too, so lineNumber() matches the line in the file.
    ++m_line;
    m_lineHasCodeChar = false;
    m_groupLength = 0;
    m_kept = 0;
    m_firstOddColumn = MaxTicketColumns;
}

// The open group, the line's counts and the CR flag are members, so a piece may end anywhere, even
// inside a two-digit code or between CR and LF. Ignored bytes do not end a group: with code length
// 2, "3,1" gives the code 31.
void TicketParser::feed(const char* data, qsizetype size)
{
    // One table lookup a byte: 0 for bytes that simply disappear (blanks, separators and every other character;
    // trimming a line first changes nothing, since blanks and control characters are never codes), 1 for code
    // characters, 2 for LF, 3 for CR.
    std::array<unsigned char, 256> kind {};
    for (int c = 0; c < 256; ++c)
        kind[static_cast<std::size_t>(c)] = m_codes.isCodeChar(static_cast<unsigned char>(c)) ? 1 : 0;
    kind['\n'] = 2;
    kind['\r'] = 3;
    const int codeLength = m_codes.codeLength();
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* const end = p + size;
    while (p < end) {
        const unsigned char c = *p++;
        switch (kind[c]) {
        case 0:
            m_afterCR = false;
            break;
        case 1:
            m_afterCR = false;
            m_lineHasCodeChar = true;
            // m_group has room for two characters; this holds because TicketCodes bounds the code
            // length to 1..2 and a full group is emptied at once.
            m_group[m_groupLength++] = static_cast<char>(c);
            if (m_groupLength == codeLength) {
                addGroup(m_group, m_groupLength);
                m_groupLength = 0;
            }
            break;
        case 2:
            // The LF of a CR LF pair ends nothing more.
            if (!m_afterCR)
                endLine();
            m_afterCR = false;
            break;
        default:
            endLine();
            m_afterCR = true;
            break;
        }
    }
}

TicketTable TicketParser::finish()
{
    // The last line may lack a line break. After a final line break this ends an empty line, which
    // adds no row.
    endLine();
    // Without tickets m_fewest still has its starting value of 1000, so 0 is given instead.
    m_table.m_enabled = m_table.m_lines.empty() ? 0 : m_fewest;
    TicketTable out = std::move(m_table);
    // A fresh table restores the leading 0 in m_offsets, which a moved-from vector need not keep.
    // The line number and m_fewest are not reset, so each file needs its own parser.
    m_table = TicketTable();
    return out;
}

// The table is filled only when the status is Loaded; on the other outcomes it stays empty. An
// empty file loads with no tickets and without a call to progress.
TicketLoadResult loadTicketFile(const QString& fileName, const TicketCodes& codes,
                                const std::function<void(int percent)>& progress, const std::atomic_bool* cancel)
{
    TicketLoadResult result;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = TicketLoadStatus::Unreadable;
        result.error = file.errorString();
        return result;
    }
    const qint64 size = file.size();
    if (size > MaxTicketFileBytes) {
        result.status = TicketLoadStatus::TooLarge;
        return result;
    }
    TicketParser parser(codes);
    parser.reserveFor(size);
    // Left uninitialized because read() overwrites it and only the n bytes just read go to the
    // parser.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 done = 0;
    while (true) {
        // Tested before the read that finds the end of the file as well, so a cancel set during
        // the last progress call still counts.
        if (cancel != nullptr && cancel->load()) {
            result.status = TicketLoadStatus::Cancelled;
            return result;
        }
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0) {
            result.status = TicketLoadStatus::Unreadable;
            result.error = file.errorString();
            return result;
        }
        if (n == 0)
            break;
        done += n;
        // A file that grew after its size was taken is still held to the limit.
        if (done > MaxTicketFileBytes) {
            result.status = TicketLoadStatus::TooLarge;
            return result;
        }
        parser.feed(buffer.constData(), n);
        // After 1 MiB of a 4 MiB file this reports 25. The cap at 100 covers a file that grew
        // after its size was taken, and a size of 0 is kept out of the division.
        if (progress)
            progress(size > 0 ? static_cast<int>(std::min<qint64>(100, done * 100 / size)) : 100);
    }
    result.table = parser.finish();
    result.status = TicketLoadStatus::Loaded;
    return result;
}

// ---------------------------------------------------------------------------------------------------------

void TicketFormatter::formatTickets()
{
    // The previous result goes first, so without a grid the stream is empty and the line count 0.
    m_stream.clear();
    m_lineCount = 0;
    if (Grid == nullptr)
        return;

    // Code -> "title]" in the upload's encoding; codes are at most two digits.
    QHash<QString, QByteArray> titles;
    // When a code occurs twice in the mapping, insert replaces the earlier title and the last one
    // wins.
    for (const auto& [code, title] : parseCodeMapping(CodeMapping))
        titles.insert(code.toLower(), kivo::toGbk(title) + ']');
    struct Column
    {
        int col;
        QByteArray prefix; // "5:["
    };
    std::vector<Column> columns;
    for (const QString& item : kivo::splitCommaText(ColumnGameNos)) {
        const qsizetype eq = item.indexOf(u'=');
        // Items without "=" are skipped. "2=12" gives column 2 with the prefix "12:[", and a
        // column that is not a number becomes 0, which the row loop passes over.
        if (eq < 0)
            continue;
        columns.push_back(
            {item.left(eq).trimmed().toInt(), QByteArray::number(item.mid(eq + 1).trimmed().toInt()) + ":["});
    }
    // A code of the grid maps to an index into a table of 0- to 2-digit codes.
    std::array<const QByteArray*, 1 + 10 + 100> byCode {};
    // Slot 0 is the empty code, 1 to 10 the one-digit codes and 11 to 110 the two-digit ones, so
    // "7" (slot 8) and "07" (slot 18) stay apart. data may be null when length is 0, so length is
    // tested first.
    const auto slot = [](const char* data, int length) -> std::size_t {
        if (length == 0)
            return 0;
        if (length == 1)
            return 1 + static_cast<std::size_t>(data[0] - '0');
        return 11 + static_cast<std::size_t>((data[0] - '0') * 10 + (data[1] - '0'));
    };
    // byCode points at the values inside titles, so the hash must not change from here until the
    // rows are done.
    for (auto it = titles.cbegin(); it != titles.cend(); ++it) {
        const QByteArray code = it.key().toLatin1();
        const bool digits = std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits && code.size() <= 2)
            byCode[slot(code.constData(), static_cast<int>(code.size()))] = &it.value();
    }

    const int rows = Grid->rowCount();
    // An estimate to save reallocations; the stream still grows if titles need more.
    m_stream.reserve(static_cast<qsizetype>(rows) * (static_cast<qsizetype>(columns.size()) * 10 + 2));
    for (int row = 0; row < rows; ++row) {
        bool first = true;
        for (const Column& column : columns) {
            // Grid column 0 is the line number; ticket codes start in column 1. A cell beyond the ticket's codes
            // reads as empty text.
            if (column.col < 1)
                continue;
            const char* data = nullptr;
            const int length = Grid->cellBytes(row, column.col - 1, data);
            const QByteArray* title = byCode[slot(data, length)];
            if (title == nullptr)
                continue;
            // A flag rather than the column index decides on the "/", because skipped columns must
            // not leave a leading or doubled separator.
            if (!first)
                m_stream += '/';
            first = false;
            m_stream += column.prefix;
            m_stream += *title;
        }
        // Written even when no code matched, so the stream has one line per ticket. With
        // "1=5,2=12" and "3=胜,1=平,0=负", a ticket 3, 1 gives "5:[胜]/12:[平]".
        m_stream += "\r\n";
    }
    m_lineCount = rows;
}

QStringList TicketFormatter::tickets() const
{
    QStringList lines = kivo::fromGbk(m_stream).split(QStringLiteral("\r\n"));
    // Every line ends in CR LF, so the split leaves one empty text after the last; only that one
    // goes, and the blank lines of tickets without a match remain.
    if (!lines.isEmpty())
        lines.removeLast();
    return lines;
}

QString uploadPassMode(int matchCount)
{
    if (matchCount <= 0)
        return QStringLiteral("无");
    if (matchCount == 1)
        return QStringLiteral("单关");
    return QStringLiteral("%1串1").arg(matchCount);
}
