/*
 * Tests the path from text to token and back, layer by layer: AES in ECB mode, Base64, then
 * encryptValue and decryptValue on top of both. A value becomes UTF-8, is filled with zero bytes
 * to whole 16-byte blocks, enciphered and written as Base64. Selectors 0, 1 and 2 choose key sizes
 * of 16, 24 and 32 bytes. Published vectors and, where installed, the openssl tool serve as
 * outside references, so an error made alike in both directions would still be noticed.
 */
#include "AesCipher.h"
#include "AppSecrets.h"
#include "Base64.h"
#include "ValueCipher.h"

#include <QBuffer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

class TestValueCipher : public QObject
{
    Q_OBJECT

private slots:
    void aesKnownAnswers_data();
    void aesKnownAnswers();
    void aesKeyBuffer();
    void aesPartialBlockIsRejected();
    void aesStreams();
    void base64Rfc4648_data();
    void base64Rfc4648();
    void base64Lenient();
    void base64BadLength();
    void emptyTextGivesEmptyToken();
    void tokenLengths_data();
    void tokenLengths();
    void roundTripTrimsBlanks_data();
    void roundTripTrimsBlanks();
    void longKeyIsCut();
    void unknownSelectorGivesEmpty();
    void tokenOfPartialBlock();
    void defaultCipherKey();
    void crossCheckWithOpenSslTool_data();
    void crossCheckWithOpenSslTool();
};

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Builds the expected plain text: 17 bytes get 15 zeros and become 32, while 16 bytes or none stay
// as they are.
QByteArray zeroPadded(QByteArray bytes)
{
    if (bytes.size() % 16)
        bytes.append(16 - bytes.size() % 16, '\0');
    return bytes;
}

} // namespace

void TestValueCipher::aesKnownAnswers_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");
    // FIPS-197 appendix C, and the worked example of appendix B
    QTest::newRow("C.1 AES-128") << hex("000102030405060708090a0b0c0d0e0f") << hex("00112233445566778899aabbccddeeff")
                                 << hex("69c4e0d86a7b0430d8cdb78070b4c55a");
    QTest::newRow("C.2 AES-192") << hex("000102030405060708090a0b0c0d0e0f1011121314151617")
                                 << hex("00112233445566778899aabbccddeeff") << hex("dda97ca4864cdfe06eaf70a0ec0d7191");
    QTest::newRow("C.3 AES-256") << hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f")
                                 << hex("00112233445566778899aabbccddeeff") << hex("8ea2b7ca516745bfeafc49904b496089");
    QTest::newRow("B AES-128") << hex("2b7e151628aed2a6abf7158809cf4f3c") << hex("3243f6a8885a308d313198a2e0370734")
                               << hex("3925841d02dc09fbdc118597196a0b32");
    // ECB: the same block twice gives the same cipher block twice
    QTest::newRow("ECB two blocks") << hex("000102030405060708090a0b0c0d0e0f")
                                    << hex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff")
                                    << hex("69c4e0d86a7b0430d8cdb78070b4c55a69c4e0d86a7b0430d8cdb78070b4c55a");
}

void TestValueCipher::aesKnownAnswers()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);
    // Both directions are compared with the published value. A round trip alone would pass even if
    // the cipher were not AES. Comparing as hex keeps a failure message readable.
    QCOMPARE(encryptAesEcb(plain, key).toHex(), cipher.toHex());
    QCOMPARE(decryptAesEcb(cipher, key).toHex(), plain.toHex());
}

void TestValueCipher::aesKeyBuffer()
{
    // A short key is filled with zero bytes: 8 characters plus 8 zeros make the 16 bytes of
    // selector 0.
    QCOMPARE(kivo::aesKeyBuffer("6F0E93C7", 0), QByteArray("6F0E93C7") + QByteArray(8, '\0'));
    QCOMPARE(kivo::aesKeyBuffer("abc", 1).size(), 24);
    // A key that is too long is cut, here from 40 to 32 bytes.
    QCOMPARE(kivo::aesKeyBuffer(QByteArray(40, 'k'), 2), QByteArray(32, 'k'));
    QVERIFY(kivo::aesKeyBuffer("abc", 3).isEmpty());
    // The cipher itself neither fills nor cuts a key, so callers must pass 16, 24 or 32 bytes, for
    // instance from aesKeyBuffer.
    QVERIFY_THROWS_EXCEPTION(EAESError, encryptAesEcb("x", QByteArray(15, 'k')));
}

void TestValueCipher::aesPartialBlockIsRejected()
{
    try {
        // One whole block and one stray byte: deciphering rejects the input instead of dropping
        // the rest.
        decryptAesEcb(QByteArray(17, 'x'), QByteArray(16, 'k'));
        QFAIL("no exception");
    } catch (const EAESError& e) {
        QCOMPARE(e.message(), QStringLiteral("Invalid buffer size for decryption"));
        QCOMPARE(e.className(), QStringLiteral("EAESError"));
    }
    // Zero bytes are a whole number of blocks, so empty input is valid and gives empty output.
    QVERIFY(decryptAesEcb(QByteArray(), QByteArray(16, 'k')).isEmpty());
}

void TestValueCipher::aesStreams()
{
    const QByteArray key = hex("000102030405060708090a0b0c0d0e0f");
    QByteArray sourceBytes = hex("00112233445566778899aabbccddeeff");
    QBuffer source(&sourceBytes);
    source.open(QIODevice::ReadOnly);
    source.seek(16); // count 0 reads from the start whatever the position
    QByteArray destBytes = "head";
    QBuffer dest(&destBytes);
    // Append mode keeps the existing "head", which shows that the cipher writes at the
    // destination's position and doesn't clear it first.
    dest.open(QIODevice::WriteOnly | QIODevice::Append);
    encryptAesEcb(source, 0, key, dest);
    QCOMPARE(destBytes.toHex(), QByteArray("head").toHex() + "69c4e0d86a7b0430d8cdb78070b4c55a");

    // A count other than 0 reads from the current position. From 8 only 8 bytes are left, fewer
    // than the 16 asked for, so the read must fail.
    source.seek(8);
    try {
        encryptAesEcb(source, 16, key, dest);
        QFAIL("no exception");
    } catch (const KivoException& e) {
        QCOMPARE(e.message(), QStringLiteral("Stream read error"));
    }

    QByteArray readOnlyBytes;
    QBuffer readOnly(&readOnlyBytes);
    readOnly.open(QIODevice::ReadOnly);
    try {
        // Count 0 rewinds the source, so reading succeeds and the error can only come from the
        // destination.
        encryptAesEcb(source, 0, key, readOnly);
        QFAIL("no exception");
    } catch (const KivoException& e) {
        QCOMPARE(e.message(), QStringLiteral("Stream write error"));
    }
}

void TestValueCipher::base64Rfc4648_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("f") << QByteArray("f") << QStringLiteral("Zg==");
    QTest::newRow("fo") << QByteArray("fo") << QStringLiteral("Zm8=");
    QTest::newRow("foo") << QByteArray("foo") << QStringLiteral("Zm9v");
    QTest::newRow("foob") << QByteArray("foob") << QStringLiteral("Zm9vYg==");
    QTest::newRow("fooba") << QByteArray("fooba") << QStringLiteral("Zm9vYmE=");
    QTest::newRow("foobar") << QByteArray("foobar") << QStringLiteral("Zm9vYmFy");
    // The bytes are chosen so that the text contains "+" and "/", the two signs beyond letters and
    // digits.
    QTest::newRow("high bytes") << hex("fbff00fe") << QStringLiteral("+/8A/g==");
}

void TestValueCipher::base64Rfc4648()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(base64Encode(bytes), text);
    QCOMPARE(base64Decode(text), bytes);
}

// An inner "=" also reads as 63. In "Zg==Zg==" the first group is 25, 32, 63, 63, which makes the
// bytes 66 0F FF, so "f" is followed by two extra bytes. Only the last group is shortened by its
// "=" signs and gives a single "f".
void TestValueCipher::base64Lenient()
{
    // Unknown characters read as 63, like "/".
    QCOMPARE(base64Decode(QStringLiteral("ab-_")), base64Decode(QStringLiteral("ab//")));
    QCOMPARE(base64Decode(QStringLiteral("////")), hex("ffffff"));
    // Four UTF-16 characters, each read as 63, make 24 one bits, so a Chinese character counts as
    // one sign and not as three bytes.
    QCOMPARE(base64Decode(QStringLiteral("中文!?")), hex("ffffff"));
    // "=" only ends the last group
    QCOMPARE(base64Decode(QStringLiteral("Zg==Zg==")), QByteArray("f") + hex("0fff") + "f");
    // Strict encoding would be "Zm8=". The "9" leaves two spare bits that are not zero, and the
    // decoder ignores them.
    QCOMPARE(base64Decode(QStringLiteral("Zm9=")), QByteArray("fo"));
}

void TestValueCipher::base64BadLength()
{
    // Lengths 1, 3 and 5: the characters may be odd, but their number must be a multiple of four.
    for (const QString& text : {QStringLiteral("Z"), QStringLiteral("Zm9"), QStringLiteral("Zm9vY")}) {
        try {
            base64Decode(text);
            QFAIL("no exception");
        } catch (const KivoException& e) {
            QCOMPARE(e.message(), QStringLiteral("Base64: Incorrect string format"));
        }
    }
    // The same error passes through decryptValue, so its callers must expect an exception for a
    // damaged token.
    QVERIFY_THROWS_EXCEPTION(KivoException, decryptValue(QStringLiteral("6F0E93C7"), QStringLiteral("abc"), 0));
}

void TestValueCipher::emptyTextGivesEmptyToken()
{
    for (quint8 selector : {0, 1, 2}) {
        // Empty text has no block to encipher, so the token is empty too and not one block of
        // zeros.
        QCOMPARE(encryptValue(QStringLiteral("6F0E93C7"), QString(), selector), QString());
        QCOMPARE(decryptValue(QStringLiteral("6F0E93C7"), QString(), selector), QString());
    }
}

void TestValueCipher::tokenLengths_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cipherBytes");
    QTest::addColumn<int>("tokenLength");
    QTest::addColumn<QString>("ending");
    QTest::newRow("1 byte") << QStringLiteral("a") << 16 << 24 << QStringLiteral("==");
    // A text that fills its block gets no further block, unlike with PKCS#7 padding. Sixteen bytes
    // make 6 Base64 groups, 24 characters, the last group holding one byte and therefore ending in
    // "==".
    QTest::newRow("16 bytes") << QStringLiteral("0123456789abcdef") << 16 << 24 << QStringLiteral("==");
    // One byte more needs a second block: 32 bytes make 11 groups, 44 characters, with two bytes
    // in the last group and so one "=".
    QTest::newRow("17 bytes") << QStringLiteral("0123456789abcdefg") << 32 << 44 << QStringLiteral("=");
    // five Chinese characters are 15 UTF-8 bytes, plus one letter: 16
    QTest::newRow("UTF-8 16 bytes") << QStringLiteral("单场胜平负x") << 16 << 24 << QStringLiteral("==");
}

void TestValueCipher::tokenLengths()
{
    QFETCH(QString, text);
    QFETCH(int, cipherBytes);
    QFETCH(int, tokenLength);
    QFETCH(QString, ending);
    const QString token = encryptValue(QStringLiteral("6F0E93C7"), text, 0);
    QCOMPARE(token.size(), tokenLength);
    QVERIFY(token.endsWith(ending));
    QVERIFY(!token.endsWith(QStringLiteral("===")));
    const QByteArray cipher = base64Decode(token);
    QCOMPARE(cipher.size(), cipherBytes);
    // Deciphering below the value layer shows the fill bytes, which decryptValue no longer
    // returns.
    QCOMPARE(decryptAesEcb(cipher, kivo::aesKeyBuffer("6F0E93C7", 0)), zeroPadded(text.toUtf8()));
}

void TestValueCipher::roundTripTrimsBlanks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("selector");
    QTest::newRow("blanks") << QStringLiteral(" abc ") << QStringLiteral("abc") << 0;
    QTest::newRow("tab and newline") << QStringLiteral("\tabc\r\n") << QStringLiteral("abc") << 1;
    QTest::newRow("inner blank stays") << QStringLiteral("a b") << QStringLiteral("a b") << 2;
    QTest::newRow("url") << QStringLiteral("http://127.0.0.1:8099/bin") << QStringLiteral("http://127.0.0.1:8099/bin")
                         << 0;
    QTest::newRow("chinese") << QStringLiteral("密码 单场") << QStringLiteral("密码 单场") << 1;
    // Text made only of blanks comes back empty, so a value whose outer blanks matter can't be
    // stored this way.
    QTest::newRow("only blanks") << QStringLiteral("   ") << QString() << 0;
}

void TestValueCipher::roundTripTrimsBlanks()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(int, selector);
    const auto s = static_cast<quint8>(selector);
    // The zero fill must vanish along with the outer blanks. The comparison sees only both ends of
    // the trip, not which step trims.
    QCOMPARE(decryptValue(QStringLiteral("6F0E93C7"), encryptValue(QStringLiteral("6F0E93C7"), text, s), s), expected);
}

void TestValueCipher::longKeyIsCut()
{
    const QString text = QStringLiteral("cut key");
    // The key has 19 characters, but selector 0 uses 16, so "xyz" changes nothing and any key with
    // the same first 16 characters opens the token.
    const QString token = encryptValue(QStringLiteral("0123456789ABCDEFxyz"), text, 0);
    QCOMPARE(token, encryptValue(QStringLiteral("0123456789ABCDEF"), text, 0));
    QCOMPARE(decryptValue(QStringLiteral("0123456789ABCDEFother"), token, 0), text);
    // The three sizes really differ for a short key.
    QVERIFY(encryptValue(QStringLiteral("k"), text, 0) != encryptValue(QStringLiteral("k"), text, 1));
    // The filled keys differ only in their number of zero bytes, yet AES runs differently for each
    // key size. A token must therefore be read with the selector it was written with.
    QVERIFY(encryptValue(QStringLiteral("k"), text, 1) != encryptValue(QStringLiteral("k"), text, 2));
}

void TestValueCipher::unknownSelectorGivesEmpty()
{
    const QString token = encryptValue(QStringLiteral("6F0E93C7"), QStringLiteral("abc"), 0);
    // A selector above 2 has no key size. Both directions answer with empty text and don't throw,
    // even for a token that is valid under selector 0.
    for (quint8 selector : {3, 4, 255}) {
        QCOMPARE(encryptValue(QStringLiteral("6F0E93C7"), QStringLiteral("abc"), selector), QString());
        QCOMPARE(decryptValue(QStringLiteral("6F0E93C7"), token, selector), QString());
    }
}

void TestValueCipher::tokenOfPartialBlock()
{
    try {
        // Fifteen bytes make 20 Base64 characters without "=", so decoding succeeds and the error
        // comes from the AES step.
        decryptValue(QStringLiteral("6F0E93C7"), base64Encode(QByteArray(15, 'x')), 0);
        QFAIL("no exception");
    } catch (const EAESError& e) {
        QCOMPARE(e.message(), QStringLiteral("Invalid buffer size for decryption"));
    }
}

void TestValueCipher::defaultCipherKey()
{
    // These are the values in force before any settings are loaded. No test in this class changes
    // the global secrets, so the order of the tests doesn't matter.
    QCOMPARE(appSecrets().cipherKey, QStringLiteral("6F0E93C7"));
    QCOMPARE(appSecrets().merchantFileKey, QStringLiteral("grey moth"));
    QCOMPARE(appSecrets().certLoginPassword, QStringLiteral("580"));
}

void TestValueCipher::crossCheckWithOpenSslTool_data()
{
    QTest::addColumn<int>("selector");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("text");
    // The three texts cover different fills: this one is 32 bytes, two full blocks; the next is 13
    // bytes and needs 3 zeros; the last is exactly one block.
    QTest::newRow("128") << 0 << QStringLiteral("-aes-128-ecb") << QStringLiteral("http://example.test/Gladmere/bin");
    QTest::newRow("192") << 1 << QStringLiteral("-aes-192-ecb") << QStringLiteral("口令 secret");
    QTest::newRow("256") << 2 << QStringLiteral("-aes-256-ecb") << QStringLiteral("0123456789abcdef");
}

void TestValueCipher::crossCheckWithOpenSslTool()
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    // The tool is optional on a build machine, so its absence skips the row and doesn't fail it.
    if (openssl.isEmpty())
        QSKIP("openssl command line tool not found");
    QFETCH(int, selector);
    QFETCH(QString, mode);
    QFETCH(QString, text);
    const auto s = static_cast<quint8>(selector);
    const QByteArray key = "6F0E93C7";
    // The tool's -K option takes the raw key in hex, so it must get the key after zero filling, at
    // the full length for the mode.
    const QString hexKey = QString::fromLatin1(kivo::aesKeyBuffer(key, s).toHex());
    auto run = [&](const QStringList& args, const QByteArray& input) {
        QProcess p;
        p.start(openssl, args);
        p.write(input);
        // The tool reads until its input ends; without closing the channel it would keep waiting
        // for more.
        p.closeWriteChannel();
        p.waitForFinished(30000);
        // A failed run only logs the tool's message here. The comparison after the call decides
        // the test.
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            qWarning() << p.readAllStandardError();
        return p.readAllStandardOutput();
    };

    // Our token deciphers with the tool to the zero-padded UTF-8 text.
    const QString token = encryptValue(key, text, s);
    // -nopad matters in both directions: by default the tool expects PKCS#7 padding when
    // deciphering and adds it when enciphering, which would not match the zero fill.
    const QByteArray plain = run(
        {QStringLiteral("enc"), QStringLiteral("-d"), mode, QStringLiteral("-nopad"), QStringLiteral("-K"), hexKey},
        base64Decode(token));
    QCOMPARE(plain.toHex(), zeroPadded(text.toUtf8()).toHex());

    // And what the tool enciphers, we decipher.
    const QByteArray cipher = run({QStringLiteral("enc"), mode, QStringLiteral("-nopad"), QStringLiteral("-K"), hexKey},
                                  zeroPadded(text.toUtf8()));
    // ECB has no initialisation vector, so the same key and text give the same bytes each time and
    // the tokens can be compared directly.
    QCOMPARE(base64Encode(cipher), token);
    QCOMPARE(decryptValue(key, base64Encode(cipher), s), text);
}

QTEST_APPLESS_MAIN(TestValueCipher)
#include "tst_valuecipher.moc"
