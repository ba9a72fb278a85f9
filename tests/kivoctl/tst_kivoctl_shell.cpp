/*
 * Runs the kivoctl commands for ciphering, merchant files, INI templates, error texts, league
 * colours and help, and compares exit code, stdout and stderr with fixed expectations. Output of
 * one call is often the input of the next: encrypted text goes back through decrypt, a made
 * merchant file through read, and INI values through cipher decrypt. The openssl tool, where
 * installed, serves as an independent check of the AES format, in both directions for cipher and
 * for reading in merchant. The slots share no state, so each can run alone.
 */
#include "KivoctlRun.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <vector>

namespace {

using Result = KivoctlResult;

// For commands that answer with a single value: the line end is trimmed off, and with it any outer
// white space of the value itself.
QString line(const Result& r)
{
    return QString::fromUtf8(r.out).trimmed();
}

// Fills up to the next multiple of 16, the AES block size, with zero bytes: 35 bytes become 48. A
// length that already fits, including 0, stays as it is, unlike PKCS#7 padding, which would add a
// whole block.
QByteArray zeroPadded(QByteArray bytes)
{
    if (bytes.size() % 16)
        bytes.append(16 - bytes.size() % 16, '\0');
    return bytes;
}

// Empty when the tool is not on the PATH; the tests that need it skip themselves then.
QString openssl()
{
    return QStandardPaths::findExecutable(QStringLiteral("openssl"));
}

// The key buffer of the client: the key's bytes in 16, 24 or 32 zero bytes.
QString hexKey(const QByteArray& key, int size)
{
    // A longer key is cut to size and a shorter one filled up, so the result has exactly 2 * size
    // hex digits: a 9-character key at size 16 gets 7 zero bytes and gives 32 digits. The key's
    // characters are taken as text, even if they look like hex digits.
    QByteArray buffer = key.left(size);
    buffer.append(size - buffer.size(), '\0');
    return QString::fromLatin1(buffer.toHex());
}

} // namespace

class TestKivoctlShell : public QObject
{
    Q_OBJECT
private slots:
    void cipherRoundTrip_data();
    void cipherRoundTrip();
    void cipherAgainstOpenSsl_data();
    void cipherAgainstOpenSsl();
    void cipherErrors();
    void merchantMakeAndRead();
    void merchantFileFromOpenSsl();
    void merchantBadFile();
    void iniTemplate();
    void iniTemplateWithOwnKey();
    void iniTemplateNeedsAddresses();
    void errorMessages();
    void leagueColours();
    void help_data();
    void help();
};

// The rows cover the default, a separate option value and the --selector=2 spelling. The last text
// is exactly 16 bytes long, the case where zero padding adds nothing.
void TestKivoctlShell::cipherRoundTrip_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("text");
    QTest::newRow("defaults") << QStringList() << QStringLiteral("http://127.0.0.1:8099/bin");
    QTest::newRow("192") << QStringList {QStringLiteral("--selector"), QStringLiteral("1")} << QStringLiteral("口令");
    QTest::newRow("256 own key") << QStringList {QStringLiteral("--selector=2"), QStringLiteral("--key"),
                                                 QStringLiteral("another key")}
                                 << QStringLiteral("0123456789abcdef");
}

// Encrypts and then decrypts with the same options, since selector and key must match on both
// sides. The final comparison also requires decrypt to remove the zero padding.
void TestKivoctlShell::cipherRoundTrip()
{
    QFETCH(QStringList, options);
    QFETCH(QString, text);
    const Result enc
        = kivoctl(QStringList {QStringLiteral("cipher"), QStringLiteral("encrypt")} + options + QStringList {text});
    QCOMPARE(enc.code, 0);
    const Result dec = kivoctl(QStringList {QStringLiteral("cipher"), QStringLiteral("decrypt")} + options
                               + QStringList {line(enc)});
    QCOMPARE(dec.code, 0);
    QCOMPARE(line(dec), text);
}

// Ties each selector to its key length: 0, 1 and 2 stand for AES with 128, 192 and 256 bits.
void TestKivoctlShell::cipherAgainstOpenSsl_data()
{
    QTest::addColumn<int>("selector");
    QTest::addColumn<QString>("mode");
    QTest::newRow("128") << 0 << QStringLiteral("-aes-128-ecb");
    QTest::newRow("192") << 1 << QStringLiteral("-aes-192-ecb");
    QTest::newRow("256") << 2 << QStringLiteral("-aes-256-ecb");
}

// Checks both directions against openssl, because a round trip through kivoctl alone would not
// notice an error that encrypt and decrypt share.
void TestKivoctlShell::cipherAgainstOpenSsl()
{
    if (openssl().isEmpty())
        QSKIP("openssl command line tool not found");
    QFETCH(int, selector);
    QFETCH(QString, mode);
    // The two Chinese characters take three bytes each in UTF-8, so the text is 35 bytes and needs
    // padding. This checks that the padding counts bytes, not characters.
    const QString text = QStringLiteral("http://kivo.example/Gladmere/单场");
    // Selectors 0, 1 and 2 give 16, 24 and 32 bytes. No --key is passed to kivoctl below, so the
    // test also pins its default key.
    const QString key = hexKey("6F0E93C7", 16 + 8 * selector);

    const Result enc = kivoctl({QStringLiteral("cipher"), QStringLiteral("encrypt"), QStringLiteral("--selector"),
                                QString::number(selector), text});
    QCOMPARE(enc.code, 0);
    // With -nopad the tool neither checks nor strips padding, so the zero bytes stay visible in
    // its output. Without it, openssl would expect PKCS#7 padding and reject the data.
    const Result plain = runProgram(
        openssl(),
        {QStringLiteral("enc"), QStringLiteral("-d"), mode, QStringLiteral("-nopad"), QStringLiteral("-K"), key},
        QByteArray::fromBase64(line(enc).toLatin1()));
    QCOMPARE(plain.code, 0);
    // Compared as hex, so that the trailing zero bytes show up in a failure message.
    QCOMPARE(plain.out.toHex(), zeroPadded(text.toUtf8()).toHex());

    // and back: the tool's cipher text deciphers with kivoctl
    const Result cipher
        = runProgram(openssl(), {QStringLiteral("enc"), mode, QStringLiteral("-nopad"), QStringLiteral("-K"), key},
                     zeroPadded(text.toUtf8()));
    // The tool's input was padded by hand, because -nopad accepts only whole blocks.
    QCOMPARE(cipher.code, 0);
    const Result dec = kivoctl({QStringLiteral("cipher"), QStringLiteral("decrypt"), QStringLiteral("--selector"),
                                QString::number(selector), QString::fromLatin1(cipher.out.toBase64())});
    QCOMPARE(dec.code, 0);
    QCOMPARE(line(dec), text);
}

// Separates bad values, which end with code 1, from a command line that is itself wrong, which
// ends with code 2.
void TestKivoctlShell::cipherErrors()
{
    // Base64 comes in groups of four characters, so three fail before any deciphering starts.
    Result r = kivoctl({QStringLiteral("cipher"), QStringLiteral("decrypt"), QStringLiteral("abc")});
    QCOMPARE(r.code, 1);
    QVERIFY(r.err.contains("Base64: Incorrect string format"));
    // Four characters are well-formed Base64, but they hold only 3 bytes, which is not a whole
    // 16-byte block. The error therefore comes from the cipher step.
    r = kivoctl({QStringLiteral("cipher"), QStringLiteral("decrypt"), QStringLiteral("YWJj")});
    QCOMPARE(r.code, 1);
    QVERIFY(r.err.contains("Invalid buffer size for decryption"));
    // Selectors run from 0 to 2, so 3 is the first value out of range.
    r = kivoctl({QStringLiteral("cipher"), QStringLiteral("encrypt"), QStringLiteral("--selector"), QStringLiteral("3"),
                 QStringLiteral("x")});
    QCOMPARE(r.code, 1);
    // A missing text and an unknown action are both usage errors.
    r = kivoctl({QStringLiteral("cipher"), QStringLiteral("encrypt")});
    QCOMPARE(r.code, 2);
    r = kivoctl({QStringLiteral("cipher"), QStringLiteral("shred"), QStringLiteral("x")});
    QCOMPARE(r.code, 2);
}

// Makes the same number twice to show which part of the text varies, then reads one result back
// from a file.
void TestKivoctlShell::merchantMakeAndRead()
{
    QTemporaryDir dir;
    const Result first = kivoctl({QStringLiteral("merchant"), QStringLiteral("make"), QStringLiteral("987")});
    const Result second = kivoctl({QStringLiteral("merchant"), QStringLiteral("make"), QStringLiteral("987")});
    QCOMPARE(first.code, 0);
    const QString text = line(first);
    // 48 hex digits are 24 bytes: 8 leading bytes and one enciphered block of 16.
    QCOMPARE(text.size(), 48);
    // fromHex() skips characters that are not hex digits, so 24 bytes come out only if all 48
    // characters are digits.
    QVERIFY(QByteArray::fromHex(text.toLatin1()).size() == 24);
    // random leading bytes, same enciphered block
    QVERIFY(text.left(16) != line(second).left(16));
    // The first 16 digits are the leading 8 bytes; from there on, the same number and key must
    // give the same block.
    QCOMPARE(text.mid(16), line(second).mid(16));

    const QString path = dir.filePath(QStringLiteral("Key.Dat"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The raw output is written, not the trimmed line, so read must accept exactly what make
    // prints.
    f.write(first.out);
    f.close();
    const Result read = kivoctl({QStringLiteral("merchant"), QStringLiteral("read"), path});
    QCOMPARE(read.code, 0);
    QCOMPARE(line(read), QStringLiteral("987"));

    // A file that does not exist is no error: read answers -1 with code 0. merchantBadFile()
    // covers the file that exists but cannot be used.
    const Result missing
        = kivoctl({QStringLiteral("merchant"), QStringLiteral("read"), dir.filePath(QStringLiteral("none.dat"))});
    QCOMPARE(missing.code, 0);
    QCOMPARE(line(missing), QStringLiteral("-1"));

    // 17 digits are one more than a 16-byte block can hold.
    QCOMPARE(kivoctl({QStringLiteral("merchant"), QStringLiteral("make"), QStringLiteral("12345678901234567")}).code,
             1);
    QCOMPARE(kivoctl({QStringLiteral("merchant"), QStringLiteral("make"), QStringLiteral("abc")}).code, 1);
}

// Builds a merchant file without kivoctl, so that read is checked against the format itself and
// not just against make.
void TestKivoctlShell::merchantFileFromOpenSsl()
{
    if (openssl().isEmpty())
        QSKIP("openssl command line tool not found");
    // Four digits and 12 zero bytes fill exactly one block, as -nopad requires.
    QByteArray plain("4711");
    plain.append(12, '\0');
    const Result block = runProgram(openssl(),
                                    {QStringLiteral("enc"), QStringLiteral("-aes-128-ecb"), QStringLiteral("-nopad"),
                                     QStringLiteral("-K"), hexKey("grey moth", 16)},
                                    plain);
    QCOMPARE(block.code, 0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Key.Dat"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Any 8 bytes, written as 16 hex digits, may stand before the block, since the number comes
    // from the block alone. The CR LF checks that read tolerates a Windows line end.
    f.write("a1b2c3d4e5f60718" + block.out.toHex() + "\r\n");
    f.close();
    const Result read = kivoctl({QStringLiteral("merchant"), QStringLiteral("read"), path});
    QCOMPARE(read.code, 0);
    QCOMPARE(line(read), QStringLiteral("4711"));
}

// 16 hex digits cover only the leading 8 bytes, so there is no block to decipher. This must fail
// with code 1 and name the file, instead of giving the -1 of a missing one.
void TestKivoctlShell::merchantBadFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Key.Dat"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("0123456789abcdef");
    f.close();
    const Result read = kivoctl({QStringLiteral("merchant"), QStringLiteral("read"), path});
    QCOMPARE(read.code, 1);
    QVERIFY(read.err.contains("Key.Dat"));
}

// Without --key the addresses are enciphered with the default key, and the file has no [Program]
// section; iniTemplateWithOwnKey() covers the other case.
void TestKivoctlShell::iniTemplate()
{
    const QString match = QStringLiteral("http://kivo.example/match/bin");
    const QString mainUrl = QStringLiteral("http://kivo.example/main/bin");
    const QString update = QStringLiteral("http://kivo.example/update/");
    const Result r = kivoctl({QStringLiteral("ini-template"), QStringLiteral("--match-url"), match,
                              QStringLiteral("--main-url"), mainUrl, QStringLiteral("--update-url"), update});
    QCOMPARE(r.code, 0);
    const QStringList lines = QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(lines.contains(QStringLiteral("[Common]")));
    QVERIFY(lines.contains(QStringLiteral("Debug=False")));
    QVERIFY(!lines.contains(QStringLiteral("[Program]")));
    QHash<QString, QString> values;
    // Comment lines start with ';' and are left out. Only the first '=' separates key and value,
    // since Base64 may end in '=': A=xy== gives A and xy==.
    for (const QString& l : lines) {
        if (l.contains(u'=') && !l.startsWith(u';'))
            values.insert(l.section(u'=', 0, 0), l.section(u'=', 1));
    }
    const QHash<QString, QString> expected {{QStringLiteral("MatchServiceAddress"), match},
                                            {QStringLiteral("MainServiceAddress"), mainUrl},
                                            {QStringLiteral("UpdateUrl"), update}};
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        // Tested before the lookups, because operator[] on this hash would add an empty value for
        // a missing key.
        QVERIFY2(values.contains(it.key()), qPrintable(it.key()));
        // The address must not stand in the file as plain text.
        QVERIFY(values[it.key()] != it.value());
        const Result dec = kivoctl({QStringLiteral("cipher"), QStringLiteral("decrypt"), values[it.key()]});
        QCOMPARE(line(dec), it.value());
    }
}

// An own key has to be written into the file as well, under [Program], as the values can be
// deciphered only with it.
void TestKivoctlShell::iniTemplateWithOwnKey()
{
    const Result r = kivoctl({QStringLiteral("ini-template"), QStringLiteral("--match-url"), QStringLiteral("http://m"),
                              QStringLiteral("--main-url"), QStringLiteral("http://b"), QStringLiteral("--update-url"),
                              QStringLiteral("http://u"), QStringLiteral("--key"), QStringLiteral("OwnKey1")});
    QCOMPARE(r.code, 0);
    const QString text = QString::fromUtf8(r.out);
    QVERIFY(text.contains(QStringLiteral("[Program]\nCipherKey=OwnKey1\n")));
    // Takes the rest of the line after the name, including any '=' at the end of the Base64 text.
    const QString token = text.section(QStringLiteral("MatchServiceAddress="), 1).section(u'\n', 0, 0);
    const Result dec = kivoctl({QStringLiteral("cipher"), QStringLiteral("decrypt"), QStringLiteral("--key"),
                                QStringLiteral("OwnKey1"), token});
    QCOMPARE(line(dec), QStringLiteral("http://m"));
}

// Two addresses are missing, and the message has to name --main-url.
void TestKivoctlShell::iniTemplateNeedsAddresses()
{
    const Result r
        = kivoctl({QStringLiteral("ini-template"), QStringLiteral("--match-url"), QStringLiteral("http://m")});
    QCOMPARE(r.code, 2);
    QVERIFY(r.err.contains("--main-url"));
}

void TestKivoctlShell::errorMessages()
{
    // Written in lower case on purpose: the lookup must not depend on the case of the code.
    Result r = kivoctl({QStringLiteral("error"), QStringLiteral("bet304")});
    QCOMPARE(r.code, 0);
    QCOMPARE(line(r), QStringLiteral("倍数无效。"));
    // A code without a text of its own comes back unchanged.
    r = kivoctl({QStringLiteral("error"), QStringLiteral("Account0003")});
    QCOMPARE(line(r), QStringLiteral("Account0003"));
    QCOMPARE(kivoctl({QStringLiteral("error")}).code, 2);
}

void TestKivoctlShell::leagueColours()
{
    Result r = kivoctl({QStringLiteral("league"), QStringLiteral("英超")});
    QCOMPARE(r.code, 0);
    QCOMPARE(line(r), QStringLiteral("#000099"));
    // An unknown league gets the fallback colour instead of an error.
    r = kivoctl({QStringLiteral("league"), QStringLiteral("不存在")});
    QCOMPARE(line(r), QStringLiteral("#336699"));
}

// Rows hold the arguments, the start of the output and words that must occur somewhere in it. The
// two rows for the general help and two for each of the 14 commands make 30.
void TestKivoctlShell::help_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QStringList>("words");
    // The general help must name each of these, so a command added here has to appear there too.
    const QStringList everyCommand {
        QStringLiteral("bets"),     QStringLiteral("cipher"),       QStringLiteral("error"),
        QStringLiteral("games"),    QStringLiteral("ini-template"), QStringLiteral("league"),
        QStringLiteral("manifest"), QStringLiteral("matches"),      QStringLiteral("merchant"),
        QStringLiteral("version"),  QStringLiteral("schedule"),     QStringLiteral("login"),
        QStringLiteral("bet"),      QStringLiteral("tickets")};
    for (const QString& flag : {QStringLiteral("--help"), QStringLiteral("-h")})
        QTest::newRow(qPrintable(flag)) << QStringList {flag} << QStringLiteral("usage: kivoctl COMMAND")
                                        << everyCommand + QStringList {QStringLiteral("--help"), QStringLiteral("-h")};
    // An empty word list, as for games, leaves only the usage line to check.
    struct Case
    {
        const char* command;
        std::vector<const char*> words;
    };
    const Case cases[] = {
        {"bets", {"--game", "--multiple", "--schedule", "--return-rate", "CONTENT", "MODE"}},
        {"cipher", {"encrypt", "decrypt", "--selector", "--key"}},
        {"error", {"CODE"}},
        {"games", {}},
        {"ini-template", {"--match-url", "--main-url", "--update-url", "--key"}},
        {"league", {"NAME"}},
        {"manifest", {"--base-url", "--new-ver", "--message", "FILE=DEST"}},
        {"matches", {"decode", "encode"}},
        {"merchant", {"make", "read", "--key"}},
        {"version", {"--url"}},
        {"schedule", {"--url", "--game"}},
        {"login", {"--url", "--user", "--password"}},
        {"bet", {"--url", "--user", "--password", "--game", "--issue", "--multiple", "CONTENT", "MODE"}},
        {"tickets", {"--game", "--codes", "--columns", "FILE"}},
    };
    for (const Case& c : cases) {
        const QString command = QString::fromLatin1(c.command);
        QStringList words;
        for (const char* word : c.words)
            words << QString::fromLatin1(word);
        // Asking for help must win over missing arguments: most of these commands could not run
        // with --help alone.
        QTest::newRow(qPrintable(command + QStringLiteral(" --help")))
            << QStringList {command, QStringLiteral("--help")} << QStringLiteral("usage: kivoctl ") + command << words;
        // Also behind other arguments, and as -h.
        QTest::newRow(qPrintable(command + QStringLiteral(" x -h")))
            << QStringList {command, QStringLiteral("x"), QStringLiteral("-h")}
            << QStringLiteral("usage: kivoctl ") + command << words;
    }
}

// Help that was asked for is a success: code 0, the text on stdout and nothing on stderr.
void TestKivoctlShell::help()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, first);
    QFETCH(QStringList, words);
    const Result r = kivoctl(arguments);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.err, QByteArray());
    const QString out = QString::fromUtf8(r.out);
    QVERIFY2(out.startsWith(first), qPrintable(out));
    for (const QString& word : words)
        QVERIFY2(out.contains(word), qPrintable(word + QStringLiteral(" missing from:\n") + out));
}

QTEST_GUILESS_MAIN(TestKivoctlShell)
#include "tst_kivoctl_shell.moc"
