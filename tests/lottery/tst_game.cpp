/*
 * Exercises game definitions, slip lines, the game registry and the arithmetic of combinations.
 * The config tests load a text into a small Game subclass, read the fields back, then pass the
 * block written by saveConfig to checkConfig, whole or damaged. Table-driven tests take their rows
 * from the function of the same name ending in _data, which Qt Test runs first. Most registry
 * checks use a local list, because gameRegistry() is state shared by the whole process.
 * Enumeration results are gathered by collect(), so both order and number can be compared.
 */
#include "Game.h"
#include "Games.h"
#include "TextCodec.h"

#include <QBuffer>
#include <QTest>

Q_DECLARE_METATYPE(Combination)

namespace {

// The wireName is what saveConfig writes into the block and what the checkConfig error shows.
// Renaming the C++ class leaves the expected bytes alone; changing the wireName does not.
class TestGameRecord : public Game
{
    Q_GADGET
    KIVO_RECORD(TestGameRecord)
    Q_CLASSINFO("wireName", "TTestLotto")
};

QString sampleConfig()
{
    return QStringLiteral("LottoID=44/LottoName=单场胜平负/LottoType=3/SelectCount=60/ExportCount=1/MinSelect=1/"
                          "MaxSelect=-1/Titles=胜,平,负/Options=3,1,0");
}

// Stores a copy at each callback, so the list shows the order of the calls as well as their
// number.
QList<Combination> collect(int n, int k)
{
    QList<Combination> seen;
    Combinations::enumCombin(n, k, [&](const Combination& c) { seen << c; });
    return seen;
}

} // namespace

class TestGame : public QObject
{
    Q_OBJECT
private slots:
    void loadConfigReadsEveryKey()
    {
        TestGameRecord lotto;
        lotto.loadConfig(sampleConfig());
        QCOMPARE(lotto.config(), sampleConfig());
        QCOMPARE(lotto.lottoID(), 44);
        QCOMPARE(lotto.lottoName(), QStringLiteral("单场胜平负"));
        QCOMPARE(lotto.lottoType(), Game::ovBetPass);
        QCOMPARE(lotto.selectCount(), 60);
        QCOMPARE(lotto.exportCount(), 1);
        QCOMPARE(lotto.minSelect(), 1);
        QCOMPARE(lotto.maxSelect(), -1);
        QCOMPARE(lotto.titleStr(), QStringLiteral("胜,平,负"));
        QCOMPARE(lotto.optionStr(), QStringLiteral("3,1,0"));
        QCOMPARE(lotto.optionCount(), 3);
        QCOMPARE(lotto.titles(2), QStringLiteral("负"));
        QCOMPARE(lotto.Options(0), QStringLiteral("3"));
        // Three titles make 0 to 2 the valid indexes; anything outside raises instead of giving an
        // empty string.
        QVERIFY_THROWS_EXCEPTION(KivoException, lotto.titles(3));
        QVERIFY_THROWS_EXCEPTION(KivoException, lotto.Options(-1));
        // Published, read through the property table like any record.
        QCOMPARE(lotto.value(QStringLiteral("LottoType")).toString(), QStringLiteral("ovBetPass"));
        QCOMPARE(lotto.value(QStringLiteral("TitleStr")).toString(), QStringLiteral("胜,平,负"));
    }

    // Slashes and blanks end an item but commas do not, so a,b,c,d,e stays one value, while a name
    // with a blank needs quotes around the whole item, key included.
    void loadConfigSplitsLikeDelimitedText()
    {
        TestGameRecord lotto;
        // Keys in any order and case; a blank also ends an item; an item in double quotes is unquoted and may
        // hold blanks.
        lotto.loadConfig(QStringLiteral("options=a,b,c,d,e/LottoID=7 \"LottoName=x y\"/LottoType=0/SelectCount=2/"
                                        "ExportCount=0/MinSelect=0/MaxSelect=5/Titles=p,q"));
        QCOMPARE(lotto.lottoID(), 7);
        QCOMPARE(lotto.lottoName(), QStringLiteral("x y"));
        QCOMPARE(lotto.titleStr(), QStringLiteral("p,q"));
        // The option count follows the codes whatever the titles hold.
        QCOMPARE(lotto.optionCount(), 5);
        QCOMPARE(lotto.titleList().size(), 2);
    }

    void optionCountFollowsCodes()
    {
        TestGameRecord lotto;
        lotto.loadConfig(Game::formatConfig(1, QStringLiteral("n"), 3, 60, 1, 1, -1, QStringLiteral("a"),
                                            QStringLiteral("0,1,2,3,4,5,6,7,8,9,A,B,C,D,E,F,G,H,I,J,K,L,M,N,O")));
        QCOMPARE(lotto.optionCount(), 25);
        QCOMPARE(lotto.titleList(), QStringList {QStringLiteral("a")});
    }

    // The two numbers are the field values after the failure. Fields read before the bad one keep
    // what they got, later ones stay 0: x9 as LottoID leaves SelectCount at 0 although its own
    // text, 3, is valid, while a bad MinSelect leaves 9 and 3 in place.
    void badIntegerKeepsEarlierFields_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<int>("lottoID");
        QTest::addColumn<int>("selectCount");
        QTest::newRow("missing SelectCount") << QStringLiteral("LottoID=9/Titles=a/Options=0") << 9 << 0;
        QTest::newRow("bad LottoID") << QStringLiteral("LottoID=x9/SelectCount=3") << 0 << 0;
        QTest::newRow("bad MinSelect") << QStringLiteral(
            "LottoID=9/SelectCount=3/ExportCount=1/MinSelect=one/MaxSelect=1/LottoType=3")
                                       << 9 << 3;
        QTest::newRow("type out of range")
            << QStringLiteral("LottoID=9/SelectCount=3/ExportCount=1/MinSelect=1/MaxSelect=1/LottoType=9") << 9 << 3;
    }

    void badIntegerKeepsEarlierFields()
    {
        QFETCH(QString, config);
        QFETCH(int, lottoID);
        QFETCH(int, selectCount);
        TestGameRecord lotto;
        QVERIFY_THROWS_EXCEPTION(KivoConvertError, lotto.loadConfig(config));
        QCOMPARE(lotto.lottoID(), lottoID);
        QCOMPARE(lotto.selectCount(), selectCount);
    }

    // The block is a 100-byte name field, a 4-byte length with the low byte first, then the text
    // in GBK. The length counts bytes, not characters: the sample has 119 characters, eight of
    // them two bytes wide, so it is 127 and the block 231 bytes long.
    void saveConfigBlockLayout()
    {
        TestGameRecord lotto;
        lotto.loadConfig(sampleConfig());
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        lotto.saveConfig(buffer);
        const QByteArray block = buffer.data();
        const QByteArray name("TTestLotto");
        const QByteArray text = kivo::toGbk(sampleConfig());
        QCOMPARE(block.size(), 104 + text.size());
        QVERIFY(block.startsWith(name));
        // The part of the name field after the name holds a fixed pattern, index k holding k + 1.
        // With a ten-letter name, index 10 holds 11 and index 99 holds 100.
        for (int k = name.size(); k < 100; ++k)
            QCOMPARE(static_cast<unsigned char>(block[k]), static_cast<unsigned char>(k + 1));
        QCOMPARE(static_cast<unsigned char>(block[100]), static_cast<unsigned char>(text.size() & 0xFF));
        // The upper length bytes are zero as long as the text stays under 256 bytes, so a longer
        // sample would change this check.
        QCOMPARE(block.mid(101, 3), QByteArray(3, '\0'));
        QCOMPARE(block.mid(104), text);

        // Writing leaves the position at the end of the block, and checkConfig reads from the
        // current position.
        buffer.seek(0);
        lotto.checkConfig(buffer); // no exception
    }

    void checkConfigRefusesMismatch_data()
    {
        QTest::addColumn<QByteArray>("block");
        TestGameRecord lotto;
        lotto.loadConfig(sampleConfig());
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        lotto.saveConfig(buffer);
        const QByteArray good = buffer.data();

        QByteArray otherClass = good;
        otherClass[1] = 'X';
        QByteArray otherText = good;
        otherText[otherText.size() - 1] = '9';
        QByteArray hugeLength = good;
        // Index 103 is the top byte of the length, so 127 turns into 0x7F00007F, over two billion.
        // That must end in the ordinary config error, not in an attempt to fetch so many bytes.
        hugeLength[103] = '\x7f';
        QTest::newRow("class name") << otherClass;
        QTest::newRow("config text") << otherText;
        QTest::newRow("length") << hugeLength;
        // Cuts the block inside the length field: the name is whole, but two of the four length
        // bytes are gone.
        QTest::newRow("short") << good.left(102);
        QTest::newRow("empty") << QByteArray();
    }

    void checkConfigRefusesMismatch()
    {
        QFETCH(QByteArray, block);
        TestGameRecord lotto;
        lotto.loadConfig(sampleConfig());
        QBuffer buffer(&block);
        buffer.open(QIODevice::ReadOnly);
        // The text is compared too, which QVERIFY_THROWS_EXCEPTION can't do. It is the same for
        // every kind of damage, so it does not tell which part differed.
        try {
            lotto.checkConfig(buffer);
            QFAIL("no exception");
        } catch (const KivoException& e) {
            QCOMPARE(e.message(), QStringLiteral("Error Lotto Config! Lotto Class is TTestLotto Config Class is"));
        }
    }

    void registerAndUnregister()
    {
        GameRegistry list;
        // Allocated with new because the list takes ownership and frees the game on removal; the
        // test must not delete it.
        auto* lotto = new TestGameRecord;
        lotto->loadConfig(sampleConfig());
        lotto->addToRegistry(list);
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.items(0), lotto);
        try {
            lotto->addToRegistry(list);
            QFAIL("no exception");
        } catch (const KivoException& e) {
            QCOMPARE(e.message(), QStringLiteral("lotto class already registered!"));
        }
        QCOMPARE(list.count(), 1);
        // From here on lotto dangles, so nothing below may use it.
        lotto->removeFromRegistry(list); // frees it
        QCOMPARE(list.count(), 0);
        QCOMPARE(list.itemClass(), kivo::classRef<Game>());

        // A stack object: removal may free a game just when the list really holds it, or this
        // would crash.
        TestGameRecord stray;
        stray.removeFromRegistry(list); // not there: nothing happens
        QCOMPARE(list.count(), 0);
    }

    // The address comparison shows that each call returns the same list. The ids are not sorted,
    // 46 standing before 45 and 48 before 47, so an index can't be worked out from an id.
    void globalRegistryHoldsTheFiveGames()
    {
        GameRegistry& list = gameRegistry();
        QCOMPARE(&list, &gameRegistry());
        QList<int> ids;
        for (int i = 0; i < list.count(); ++i)
            ids << list.items(i)->lottoID();
        QCOMPARE(ids, (QList<int> {44, 46, 45, 48, 47}));
        QVERIFY_THROWS_EXCEPTION(KivoException, list.items(0)->addToRegistry());
    }

    void fixedCount()
    {
        SlipLines orders;
        QCOMPARE(orders.fixedCount(), 0);
        for (int i = 0; i < 4; ++i) {
            auto item = std::make_unique<SlipLine>();
            item->setID(i + 1);
            // Odd i is fixed, so the lines with ID 2 and 4 count.
            item->setFixed(i % 2 == 1);
            orders.add(std::move(item));
        }
        QCOMPARE(orders.fixedCount(), 2);
        QCOMPARE(orders.itemClass(), kivo::classRef<SlipLine>());
    }

    void orderRecordsCopyByName()
    {
        SlipLines source;
        source.setMultiple(5);
        source.setMemo(QStringLiteral("2串1,3串1"));
        auto item = std::make_unique<SlipLine>();
        item->setID(3);
        item->setOrderMemo(QStringLiteral("胜,负"));
        item->setFixed(true);
        item->setMemo(QStringLiteral("甲 VS 乙"));
        // The line is filled first, since item no longer owns it after the move.
        source.add(std::move(item));
        SlipLines copy;
        copyRecordList(source, copy, true, true);
        QCOMPARE(copy.count(), 1);
        QCOMPARE(copy.items(0)->ID(), 3);
        QCOMPARE(copy.items(0)->orderMemo(), QStringLiteral("胜,负"));
        QVERIFY(copy.items(0)->fixed());
        QCOMPARE(copy.items(0)->memo(), QStringLiteral("甲 VS 乙"));
        QCOMPARE(copy.multiple(), 5);
        QCOMPARE(copy.memo(), QStringLiteral("2串1,3串1"));
    }

    // Fixed entries are taken out of both numbers, giving C(m - nfixed, n - nfixed): 10, 4, 2
    // becomes C(8,2) = 28, and 10, 3, 3 becomes C(7,0) = 1. Expected values are text because some
    // exceed 64 bits, and C++ has no literals that wide.
    void combinCount_data()
    {
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("nfixed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("C(5,3)") << 5 << 3 << 0 << QStringLiteral("10");
        QTest::newRow("C(5,5)") << 5 << 5 << 0 << QStringLiteral("1");
        QTest::newRow("C(4,1)") << 4 << 1 << 0 << QStringLiteral("4");
        QTest::newRow("C(4,0)") << 4 << 0 << 0 << QStringLiteral("1");
        QTest::newRow("C(0,0)") << 0 << 0 << 0 << QStringLiteral("1");
        QTest::newRow("C(60,2)") << 60 << 2 << 0 << QStringLiteral("1770");
        QTest::newRow("C(60,6)") << 60 << 6 << 0 << QStringLiteral("50063860");
        // The old 64-bit product of 46..60 overflowed here.
        QTest::newRow("C(60,15)") << 60 << 15 << 0 << QStringLiteral("53194089192720");
        QTest::newRow("C(60,30)") << 60 << 30 << 0 << QStringLiteral("118264581564861424");
        QTest::newRow("C(70,35) beyond 64 bits") << 70 << 35 << 0 << QStringLiteral("112186277816662845432");
        QTest::newRow("C(128,64)") << 128 << 64 << 0 << QStringLiteral("23951146041928082866135587776380551750");
        QTest::newRow("C(130,65)") << 130 << 65 << 0 << QStringLiteral("95067625827960698145584333020095113100");
        QTest::newRow("with bankers") << 10 << 4 << 2 << QStringLiteral("28");
        QTest::newRow("all fixed") << 10 << 3 << 3 << QStringLiteral("1");
    }

    void combinCount()
    {
        QFETCH(int, m);
        QFETCH(int, n);
        QFETCH(int, nfixed);
        QFETCH(QString, expected);
        QCOMPARE(kivo::toString(Combinations::combinCount(m, n, nfixed)), expected);
    }

    void combinCountErrors_data()
    {
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("nfixed");
        QTest::addColumn<QString>("message");
        const QString range = QStringLiteral("nfixed must less than N,n Must Less than M");
        QTest::newRow("n > M") << 3 << 4 << 0 << range;
        QTest::newRow("n < nfixed") << 5 << 2 << 3 << range;
        QTest::newRow("negative n") << 5 << -1 << 0 << range;
        QTest::newRow("negative nfixed") << 5 << 2 << -1 << range;
        // C(130,65), about 9.5e37, still fits; C(132,66), about 3.8e38, is above 2^128, about
        // 3.4e38. Past that limit the count must raise, not wrap round to a smaller number.
        QTest::newRow("C(132,66) beyond 128 bits") << 132 << 66 << 0 << QStringLiteral("Bet count overflow");
        QTest::newRow("C(256,128)") << 256 << 128 << 0 << QStringLiteral("Bet count overflow");
    }

    void combinCountErrors()
    {
        QFETCH(int, m);
        QFETCH(int, n);
        QFETCH(int, nfixed);
        QFETCH(QString, message);
        try {
            Combinations::combinCount(m, n, nfixed);
            QFAIL("no exception");
        } catch (const KivoException& e) {
            QCOMPARE(e.message(), message);
        }
    }

    // Ties the formula to the enumerator for each k from 0 to n, up to n = 9. For k = 0 both sides
    // give 1, the empty combination.
    void combinCountMatchesEnumeration()
    {
        for (int n = 0; n <= 9; ++n) {
            for (int k = 0; k <= n; ++k)
                QCOMPARE(Combinations::combinCount(n, k, 0), static_cast<BetCount>(collect(n, k).size()));
        }
    }

    // Indexes start at 0 and rise within a combination, and the last one moves fastest, so {0, 3}
    // is followed by {1, 2}.
    void enumCombinOrder_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("k");
        QTest::addColumn<QList<Combination>>("expected");
        QTest::newRow("4 choose 2") << 4 << 2 << QList<Combination> {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
        QTest::newRow("3 choose 3") << 3 << 3 << QList<Combination> {{0, 1, 2}};
        QTest::newRow("5 choose 1") << 5 << 1 << QList<Combination> {{0}, {1}, {2}, {3}, {4}};
        QTest::newRow("5 choose 3") << 5 << 3
                                    << QList<Combination> {{0, 1, 2}, {0, 1, 3}, {0, 1, 4}, {0, 2, 3}, {0, 2, 4},
                                                           {0, 3, 4}, {1, 2, 3}, {1, 2, 4}, {1, 3, 4}, {2, 3, 4}};
        QTest::newRow("choose 0") << 3 << 0 << QList<Combination> {{}};
    }

    void enumCombinOrder()
    {
        QFETCH(int, n);
        QFETCH(int, k);
        QFETCH(QList<Combination>, expected);
        QCOMPARE(collect(n, k), expected);
    }

    void enumCombinRefusesBadSizes()
    {
        // Still 0 after three refused calls, which shows that the sizes are checked before the
        // first callback.
        int calls = 0;
        const CombinationCallback count = [&](const Combination&) { ++calls; };
        QVERIFY_THROWS_EXCEPTION(KivoException, Combinations::enumCombin(3, 4, count));
        QVERIFY_THROWS_EXCEPTION(KivoException, Combinations::enumCombin(3, -1, count));
        QVERIFY_THROWS_EXCEPTION(KivoException, Combinations::enumCombin(257, 1, count));
        QCOMPARE(calls, 0);
        Combinations::enumCombin(256, 1, count); // the largest byte index is 255
        QCOMPARE(calls, 256);
    }

    // Works in place. In {0, 3} of 4 the last index is at its maximum, so the one before it rises
    // to 1 and the last restarts right after it, at 2. At the final combination the call returns
    // false and leaves it unchanged.
    void nextCombinAtEnd()
    {
        Combination last {2, 3};
        QVERIFY(!Combinations::nextCombin(4, last));
        QCOMPARE(last, (Combination {2, 3}));
        Combination mid {0, 3};
        QVERIFY(Combinations::nextCombin(4, mid));
        QCOMPARE(mid, (Combination {1, 2}));
    }
};

// Makes a main without an application object. The moc file is included below because the Q_OBJECT
// class is declared in this source file.
QTEST_APPLESS_MAIN(TestGame)
#include "tst_game.moc"
