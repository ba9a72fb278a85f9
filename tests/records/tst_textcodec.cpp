// GBK text both ways: plain ASCII takes a short way past the converter, and it must give what the converter
// gives; everything else still goes through it.

#include "TextCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

class TestTextCodec final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameAsTheConverter_data();
    void sameAsTheConverter();
    void chineseRoundTrip();
};

void TestTextCodec::sameAsTheConverter_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("address") << QStringLiteral("http://127.0.0.1:8080/match?x=1&y=2");
    QTest::newRow("controls and DEL") << QString::fromLatin1("a\tb\r\n\x01\x7f");
    QTest::newRow("chinese") << QStringLiteral("投注成功,预祝您中奖!");
    QTest::newRow("mixed") << QStringLiteral("1:[胜,平]/2:[负]；3串4");
    QTest::newRow("latin-1 above 0x7f") << QStringLiteral("café ×");
}

void TestTextCodec::sameAsTheConverter()
{
    QFETCH(QString, text);
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    QVERIFY(encoder.isValid());
    const QByteArray expected = encoder.encode(text);
    QCOMPARE(kivo::toGbk(text), expected);
    QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    QCOMPARE(kivo::fromGbk(expected), decoder.decode(expected));
}

void TestTextCodec::chineseRoundTrip()
{
    const QString text = QStringLiteral("胜平负 2串1 ABC");
    const QByteArray bytes = kivo::toGbk(text);
    QVERIFY(bytes.size() < text.toUtf8().size()); // two bytes a character, not UTF-8's three
    QCOMPARE(kivo::fromGbk(bytes), text);
}

QTEST_GUILESS_MAIN(TestTextCodec)
#include "tst_textcodec.moc"
