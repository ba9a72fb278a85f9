/*
 * Implements what the games share: reading their one-line configuration, storing and verifying it
 * in a binary block, and keeping game objects in a registry. It also counts the bankers of a slip
 * and supplies the combination arithmetic behind ticket and bet counts. A game has to load its
 * configuration before saving or checking, because both work from the text kept at load time. The
 * check reads the block in the same layout that saving writes, so the two must change together.
 */
#include "Game.h"

#include "DelimitedText.h"
#include "TextCodec.h"

#include <QtEndian>
#include <algorithm>
#include <numeric>

namespace {

constexpr int kClassBlockSize = 100;

// Value of the first "name=value" item whose name matches without regard to case; empty when absent.
QString valueOf(const QStringList& items, const QString& name)
{
    // Only the first equals sign splits an item, so Titles=a=b yields a=b. Items without one are
    // skipped, and the first of several equal names wins.
    for (const QString& item : items) {
        const qsizetype eq = item.indexOf(u'=');
        if (eq >= 0 && item.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return item.mid(eq + 1);
    }
    return QString();
}

int toInteger(const QString& text)
{
    bool ok = false;
    const QString t = text.trimmed();
    int value = 0;
    // A leading dollar sign marks hexadecimal: $2C reads as 44.
    if (t.startsWith(u'$'))
        value = t.mid(1).toInt(&ok, 16);
    else
        value = t.toInt(&ok, 10);
    // Empty text fails to convert too, so a missing numeric key ends up here. The message quotes
    // the text before trimming.
    if (!ok)
        throw KivoConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

QByteArray classBlock(const QByteArray& className)
{
    QByteArray block(kClassBlockSize, '\0');
    for (int k = 0; k < kClassBlockSize; ++k)
        block[k] = static_cast<char>(k + 1);
    // The name overwrites the start of the filler: a 4-byte name fills bytes 0 to 3, byte 4 keeps
    // the value 5 and byte 99 the value 100. A name longer than the block is cut, and checkConfig
    // cuts its own name in the same way.
    std::copy_n(className.constData(), std::min<qsizetype>(className.size(), kClassBlockSize), block.data());
    return block;
}

QString indexError(int index)
{
    return QStringLiteral("List index out of bounds (%1)").arg(index);
}

} // namespace

Game::~Game() = default;

QString Game::titles(int index) const
{
    if (index < 0 || index >= m_titles.size())
        throw KivoException(indexError(index), QStringLiteral("EListError"));
    return m_titles[index];
}

QString Game::Options(int index) const
{
    // Tested against the code list's own size, as titles and codes are parsed separately and
    // nothing here forces equal lengths.
    if (index < 0 || index >= m_options.size())
        throw KivoException(indexError(index), QStringLiteral("EListError"));
    return m_options[index];
}

QString Game::formatConfig(int lottoID, const QString& lottoName, int lottoType, int selectCount, int exportCount,
                           int minSelect, int maxSelect, const QString& titles, const QString& options)
{
    // A single arg call with all nine strings replaces the markers in one pass, so a percent
    // sequence inside a name or title is left alone. Values go in unquoted, although loadConfig
    // splits the text at slashes.
    return QStringLiteral("LottoID=%1/LottoName=%2/LottoType=%3/SelectCount=%4/ExportCount=%5/MinSelect=%6/"
                          "MaxSelect=%7/Titles=%8/Options=%9")
        .arg(QString::number(lottoID), lottoName, QString::number(lottoType), QString::number(selectCount),
             QString::number(exportCount), QString::number(minSelect), QString::number(maxSelect), titles, options);
}

void Game::loadConfig(const QString& config)
{
    // Stored before parsing, so after a failed load config() already returns the new text.
    m_config = config;
    const QStringList items = kivo::splitDelimitedText(config, u'/');
    m_lottoID = toInteger(valueOf(items, QStringLiteral("LottoID")));
    m_titleStr = valueOf(items, QStringLiteral("Titles"));
    m_titles = kivo::splitDelimitedText(m_titleStr, u',');
    m_optionStr = valueOf(items, QStringLiteral("Options"));
    m_options = kivo::splitDelimitedText(m_optionStr, u',');
    // The column count follows the option codes, not the titles.
    m_optionCount = static_cast<int>(m_options.size());
    m_selectCount = toInteger(valueOf(items, QStringLiteral("SelectCount")));
    m_lottoName = valueOf(items, QStringLiteral("LottoName"));
    m_exportCount = toInteger(valueOf(items, QStringLiteral("ExportCount")));
    m_minSelect = toInteger(valueOf(items, QStringLiteral("MinSelect")));
    m_maxSelect = toInteger(valueOf(items, QStringLiteral("MaxSelect")));
    const QString typeText = valueOf(items, QStringLiteral("LottoType"));
    const int type = toInteger(typeText);
    // An ordinal outside the enumeration would leave the kind undefined.
    if (type < ovNumber || type > ovDouble)
        throw KivoConvertError(QStringLiteral("'%1' is not a valid lotto type").arg(typeText));
    m_lottoType = static_cast<GameKind>(type);
}

void Game::saveConfig(QIODevice& stream) const
{
    const QByteArray text = kivo::toGbk(m_config);
    QByteArray block = classBlock(kivo::wireName(metaObject()));
    char length[4];
    // The length counts GBK bytes, not characters: 胜,平,负 has 5 characters but takes 8 bytes.
    qToLittleEndian<qint32>(static_cast<qint32>(text.size()), length);
    block.append(length, 4);
    block.append(text);
    // The block goes out in a single write, so one comparison catches both an error and a partial
    // write.
    if (stream.write(block) != block.size())
        throw KivoException(QStringLiteral("Stream write error"), QStringLiteral("EWriteError"));
}

void Game::checkConfig(QIODevice& stream) const
{
    const QByteArray className(kivo::wireName(metaObject()));
    // Built once because each failed test below raises the same error.
    const KivoException mismatch(
        QStringLiteral("Error Lotto Config! Lotto Class is %1 Config Class is").arg(QString::fromLatin1(className)));
    const QByteArray head = stream.read(kClassBlockSize);
    // Only the class name at the front is compared; the filler behind it is ignored.
    if (head.size() != kClassBlockSize || !head.startsWith(className.left(kClassBlockSize)))
        throw mismatch;
    const QByteArray lengthBytes = stream.read(4);
    if (lengthBytes.size() != 4)
        throw mismatch;
    const qint32 length = qFromLittleEndian<qint32>(lengthBytes.constData());
    const QByteArray expected = kivo::toGbk(m_config);
    // Compare the stored length first so a hostile length never sizes a read.
    if (length != expected.size() || stream.read(length) != expected)
        throw mismatch;
}

void Game::addToRegistry(GameRegistry& list)
{
    // Looks for this very object, so another game with the same ID can still be added. When this
    // raises, the list has not taken the object and the caller still owns it.
    if (list.indexOf(this) >= 0)
        throw KivoException(QStringLiteral("lotto class already registered!"));
    list.add(this);
}

void Game::addToRegistry()
{
    addToRegistry(gameRegistry());
}

void Game::removeFromRegistry(GameRegistry& list)
{
    const int index = list.indexOf(this);
    // Removing the entry frees this object, so no member may be used after this call.
    if (index >= 0)
        list.removeAt(index);
}

void Game::removeFromRegistry()
{
    removeFromRegistry(gameRegistry());
}

// ---------------------------------------------------------------------------------------------------------

GameRegistry::GameRegistry()
{
    setItemClass(kivo::classRef<Game>());
}

int GameRegistry::indexOf(const Game* lotto) const
{
    for (int i = 0; i < count(); ++i) {
        // Compares addresses, not lottery IDs.
        if (getItem(i) == lotto)
            return i;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------------------

SlipLines::SlipLines()
{
    setItemClass(kivo::classRef<SlipLine>());
}

int SlipLines::fixedCount() const
{
    // Counted afresh on each call, so changing a line's banker flag needs no bookkeeping in the
    // list.
    int bankers = 0;
    for (int i = 0; i < count(); ++i) {
        if (items(i)->fixed())
            ++bankers;
    }
    return bankers;
}

// ---------------------------------------------------------------------------------------------------------

namespace {

[[noreturn]] void combinError()
{
    throw KivoException(QStringLiteral("nfixed must less than N,n Must Less than M"));
}

} // namespace

BetCount Combinations::combinCount(int M, int n, int nfixed)
{
    // Comes before the range checks, so choosing everything gives 1 whatever nfixed is. This
    // includes 0 out of 0.
    if (n == M && n >= 0)
        return 1;
    if (n < nfixed || M < n || nfixed < 0)
        combinError();
    // The fixed elements are in each subset already, which leaves n - nfixed to pick from the
    // rest: M = 5, n = 3, nfixed = 1 gives C(4, 2) = 6.
    const int total = M - nfixed;
    int k = n - nfixed;
    // Uses the symmetry C(15, 13) = C(15, 2) to take the shorter product, here 2 steps instead of
    // 13.
    k = std::min(k, total - k);
    // C(total - k + i, i) after step i; dividing out the common factor first keeps every intermediate value at
    // most the final result, so only a result beyond 128 bits overflows.
    BetCount result = 1;
    for (int i = 1; i <= k; ++i) {
        // gcd(result, i) = gcd(result mod i, i), small enough for plain integers.
        const int g = std::gcd(static_cast<int>(result % static_cast<BetCount>(i)), i);
        result /= static_cast<BetCount>(g);
        // This division is exact: what remains of i after removing g shares no factor with the
        // reduced result, so it must divide the other factor. For C(6, 3) the result runs 1 * 4 =
        // 4, then 4 / 2 * 5 = 10, then 10 * (6 / 3) = 20.
        const BetCount factor = static_cast<BetCount>((total - k + i) / (i / g));
        result = kivo::checkedMul(result, factor);
    }
    return result;
}

void Combinations::enumCombin(int N, int k, const CombinationCallback& callback)
{
    // Indices are stored in one byte, 0 to 255, hence the limit of 256 elements.
    if (k < 0 || k > N || N > 256)
        combinError();
    Combination combination(static_cast<size_t>(k));
    for (int i = 0; i < k; ++i)
        combination[static_cast<size_t>(i)] = static_cast<quint8>(i);
    // The test comes after the callback so that the starting combination is reported too, and for
    // k = 0 the single empty one.
    do {
        // The same vector is reused for each step, so a callback that keeps a combination must
        // copy it.
        callback(combination);
    } while (nextCombin(N, combination));
}

bool Combinations::nextCombin(int N, Combination& combination)
{
    const int k = static_cast<int>(combination.size());
    for (int i = k - 1; i >= 0; --i) {
        // The highest index position i may hold while leaving room for those after it. For N = 5
        // and k = 3 the limits are 2, 3 and 4.
        const int limit = (N - 1) - (k - 1 - i);
        const int value = combination[static_cast<size_t>(i)];
        if (value < limit) {
            // Raises the rightmost position that can still grow and packs the following ones
            // directly behind it: with N = 5, 0,3,4 becomes 1,2,3. Nothing is written until such a
            // position is found.
            for (int j = i; j < k; ++j)
                combination[static_cast<size_t>(j)] = static_cast<quint8>(value + 1 + (j - i));
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------

Game* gameById(int id)
{
    GameRegistry& list = gameRegistry();
    for (int i = 0; i < list.count(); ++i) {
        if (list.items(i)->lottoID() == id)
            return list.items(i);
    }
    // An unknown ID raises instead of returning null, so callers need no null test.
    throw KivoException(QStringLiteral("not support Lottoid"));
}
