/*
 * Tests the comma-text splitter on a table of inputs and expected items, with the stress on
 * blanks, quotes, empty items and NUL characters.
 */
#include "DelimitedText.h"

#include <QTest>

class TestDelimitedText : public QObject
{
    Q_OBJECT

private slots:
    void split_data();
    void split();
};

void TestDelimitedText::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");

    // Empty text gives no items at all, not one empty item.
    QTest::newRow("empty") << QString() << QStringList {};
    QTest::newRow("blanks around items") << QStringLiteral("  a ,\tb  ")
                                         << QStringList {QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("blank ends an item") << QStringLiteral("a b")
                                        << QStringList {QStringLiteral("a"), QStringLiteral("b")};
    // Inside quotes comma and blank belong to the item, and a doubled quote stands for one quote
    // character.
    QTest::newRow("quoted") << QStringLiteral("\"a, \"\"b\"\"\",c")
                            << QStringList {QStringLiteral("a, \"b\""), QStringLiteral("c")};
    // Without a closing quote the item runs to the end of the text, comma included.
    QTest::newRow("unterminated quote") << QStringLiteral("\"a,b") << QStringList {QStringLiteral("a,b")};
    // A comma announces another item, so one at the very end adds an empty item.
    QTest::newRow("trailing delimiter") << QStringLiteral("a,") << QStringList {QStringLiteral("a"), QString()};
    QTest::newRow("empty between") << QStringLiteral("a,,b")
                                   << QStringList {QStringLiteral("a"), QString(), QStringLiteral("b")};
    // A NUL ends the text as in a C string; before, the reader stood still on it and never returned.
    QTest::newRow("NUL ends the text") << (QStringLiteral("a,b") + QChar(0) + QStringLiteral(",c"))
                                       << QStringList {QStringLiteral("a"), QStringLiteral("b")};
    // The blank ended the item a; the NUL after it neither starts an empty item nor lets b
    // through.
    QTest::newRow("NUL after a blank") << (QStringLiteral("a ") + QChar(0) + QStringLiteral("b"))
                                       << QStringList {QStringLiteral("a")};
    QTest::newRow("NUL inside quotes is kept")
        << (QStringLiteral("\"a") + QChar(0) + QStringLiteral("b\",c"))
        << QStringList {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("c")};
}

void TestDelimitedText::split()
{
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QCOMPARE(kivo::splitCommaText(text), items);
}

QTEST_APPLESS_MAIN(TestDelimitedText)
#include "tst_delimitedtext.moc"
