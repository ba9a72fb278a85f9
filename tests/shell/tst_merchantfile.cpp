/*
 * Checks how a merchant number is read from Key.Dat and written to it. The text is 48 hex
 * characters: 16 that are checked but do not affect the result, then 32 that hold one AES block
 * with the number as decimal text. Reading goes through MerchantFile with a folder or straight
 * through merchantIdFromKeyDat, and makeKeyDat produces the text for the way back.
 */
#include "AppSecrets.h"
#include "KivoException.h"
#include "MerchantFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestMerchantFile : public QObject
{
    Q_OBJECT

private slots:
    void fromFile_data();
    void fromFile();
    void noFileGivesMinusOne();
    void malformedFile_data();
    void malformedFile();
    void makeAndRead_data();
    void makeAndRead();
    void makeRefusesLongIdentifier();
    void keyFromSettings();
};

namespace {

// Blocks enciphered with AES-128-ECB under "grey moth" by an independent tool.
const QByteArray Block987 = "013be6645a895e48cfb9823dd9929861";
const QByteArray BlockMinus42 = "f5c6ddc1ee43de12672dec0d2e637c27";
const QByteArray BlockA12 = "874c4c7f2aad4b93dbacedbe33244f1d";
const QByteArray BlockBlank77 = "cb0f8a7ccf31bb12679b9cbd84e86a2e";
const QByteArray Block12x = "8c44d4f36af8ceda539f881ab590d553";
// Eight bytes in hex, so a block appended to it makes the full 48 characters.
const QByteArray Lead = "0123456789abcdef";

void writeKeyDat(const QString& folder, const QByteArray& text)
{
    QFile f(folder + QStringLiteral("/Key.Dat"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

void TestMerchantFile::fromFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("987") << Lead + Block987 << qint64(987);
    QTest::newRow("upper case digits") << Lead.toUpper() + Block987.toUpper() << qint64(987);
    // Only the first 48 characters count; what follows may be anything, even text that is not hex.
    QTest::newRow("after the 48th character") << Lead + Block987 + "zz not hex\r\n" << qint64(987);
    QTest::newRow("minus") << Lead + BlockMinus42 << qint64(-42);
    QTest::newRow("leading blank") << Lead + BlockBlank77 << qint64(77);
    // A block that deciphers to something other than a number gives -1 and no exception.
    QTest::newRow("starts with a letter") << Lead + BlockA12 << qint64(-1);
    QTest::newRow("letter after digits") << Lead + Block12x << qint64(-1);
    QTest::newRow("first 8 bytes unused") << QByteArray("ffffffffffffffff") + Block987 << qint64(987);
}

void TestMerchantFile::fromFile()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, expected);
    QTemporaryDir dir;
    writeKeyDat(dir.path(), text);
    MerchantFile set(dir.path(), "grey moth");
    QCOMPARE(set.getMerchantId(), expected);
    // The same text without the file in between must give the same number.
    QCOMPARE(kivo::merchantIdFromKeyDat(text, "grey moth"), expected);
}

void TestMerchantFile::noFileGivesMinusOne()
{
    QTemporaryDir dir;
    MerchantFile set(dir.path());
    // A missing file also answers -1, unlike a damaged one, which throws.
    QCOMPARE(set.getMerchantId(), qint64(-1));
}

void TestMerchantFile::malformedFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("className");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("EReadError");
    QTest::newRow("47 characters") << (Lead + Block987).left(47) << QStringLiteral("EReadError");
    // 16 + 30 + 2 = 48 characters, so the length check passes and the bad digit is what fails.
    QTest::newRow("not hexadecimal") << Lead + Block987.left(30) + "g1" << QStringLiteral("EVariantTypeCastError");
    // The lead has no influence on the number, yet it must still be valid hex.
    QTest::newRow("blank in the lead") << QByteArray("01234567 9abcdef") + Block987
                                       << QStringLiteral("EVariantTypeCastError");
}

void TestMerchantFile::malformedFile()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, className);
    QTemporaryDir dir;
    writeKeyDat(dir.path(), text);
    MerchantFile set(dir.path(), "grey moth");
    try {
        set.getMerchantId();
        QFAIL("no exception");
    } catch (const KivoException& e) {
        QCOMPARE(e.className(), className);
        QVERIFY(e.message().contains(QStringLiteral("Key.Dat")));
    }
}

void TestMerchantFile::makeAndRead_data()
{
    QTest::addColumn<qint64>("id");
    QTest::newRow("0") << qint64(0);
    QTest::newRow("987") << qint64(987);
    QTest::newRow("negative") << qint64(-5);
    // The largest number that fits: its 16 digits fill the one AES block completely.
    QTest::newRow("16 digits") << qint64(9999999999999999);
}

void TestMerchantFile::makeAndRead()
{
    QFETCH(qint64, id);
    const QByteArray text = kivo::makeKeyDat(id, "grey moth", QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08"));
    QCOMPARE(text.size(), 48);
    // The eight bytes passed in come out as the first 16 hex characters.
    QVERIFY(text.startsWith("0102030405060708"));
    QCOMPARE(kivo::merchantIdFromKeyDat(text, "grey moth"), id);
    if (id == 987)
        QCOMPARE(text.mid(16), Block987.toUpper());
}

void TestMerchantFile::makeRefusesLongIdentifier()
{
    // Seventeen digits would need a second block, so the call throws instead of cutting the
    // number. The line after it shows that the lead must be exactly eight bytes.
    QVERIFY_THROWS_EXCEPTION(KivoConvertError, kivo::makeKeyDat(12345678901234567, "grey moth", QByteArray(8, 'x')));
    QVERIFY_THROWS_EXCEPTION(KivoConvertError, kivo::makeKeyDat(1, "grey moth", QByteArray(7, 'x')));
}

void TestMerchantFile::keyFromSettings()
{
    QTemporaryDir dir;
    writeKeyDat(dir.path(), kivo::makeKeyDat(31, "other key", QByteArray(8, '\0')));
    // Without a key argument the configured one is used. It doesn't match the key of this file, so
    // the block deciphers to no number.
    QCOMPARE(MerchantFile(dir.path()).getMerchantId(), qint64(-1));
    AppSecrets secrets;
    secrets.merchantFileKey = QStringLiteral("other key");
    const AppSecrets saved = appSecrets();
    setAppSecrets(secrets);
    const qint64 id = MerchantFile(dir.path()).getMerchantId();
    // Restored before the comparison, because a failing QCOMPARE leaves the function at once and
    // would keep the changed key for later code.
    setAppSecrets(saved);
    QCOMPARE(id, qint64(31));
}

QTEST_APPLESS_MAIN(TestMerchantFile)
#include "tst_merchantfile.moc"
