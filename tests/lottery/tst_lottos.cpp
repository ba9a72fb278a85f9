/*
 * Checks the Tov lotto classes: reading and writing a config, adding lottos to a list, copying
 * order records, and counting and listing combinations. A config text goes through LoadConfig into
 * the fields, from there through SaveConfig into a binary block, and CheckConfig compares such a
 * block with the loaded lotto. Functions ending in _data fill the table from which Qt Test runs
 * the matching test once per row. LottoList() is shared by the whole process, so tests that add or
 * remove lottos do it on a local list.
 */
#include "GladmereLottoGame.h"
#include "TextCodec.h"
#include "ovLottos.h"

#include <QBuffer>
#include <QTest>

// Needed for the table columns that hold lists of combinations. The macro specialises a Qt
// template and so must stay at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(TovCombination)

namespace {

// The class name itself ends up in the saved block and in the CheckConfig error, so renaming this
// class changes the expected bytes and message.
class TTestLotto : public TovBaseLotto
{
    Q_GADGET
    KIVO_COMPLEX(TTestLotto)
};

// The nine keys stand in the order in which Config() returns them, so the text comes back
// unchanged after loading. LottoType=3 is read as ovBetPass.
QString sampleConfig()
{
    return QStringLiteral("LottoID=44/LottoName=单场胜平负/LottoType=3/SelectCount=60/ExportCount=1/MinSelect=1/"
                          "MaxSelect=-1/Titles=胜,平,负/Options=3,1,0");
}

QList<TovCombination> collect(int n, int k)
{
    QList<TovCombination> seen;
    TovLottoCombin::EnumCombin(n, k, [&](const TovCombination& c) { seen << c; });
    return seen;
}

} // namespace

class TestLottos : public QObject
{
    Q_OBJECT
private slots:
    void loadConfigReadsEveryKey()
    {
        TTestLotto lotto;
        lotto.LoadConfig(sampleConfig());
        QCOMPARE(lotto.Config(), sampleConfig());
        QCOMPARE(lotto.LottoID(), 44);
        QCOMPARE(lotto.LottoName(), QStringLiteral("单场胜平负"));
        QCOMPARE(lotto.LottoType(), TovBaseLotto::ovBetPass);
        QCOMPARE(lotto.SelectCount(), 60);
        QCOMPARE(lotto.ExportCount(), 1);
        QCOMPARE(lotto.MinSelect(), 1);
        QCOMPARE(lotto.MaxSelect(), -1);
        QCOMPARE(lotto.TitleStr(), QStringLiteral("胜,平,负"));
        QCOMPARE(lotto.OptionStr(), QStringLiteral("3,1,0"));
        QCOMPARE(lotto.OptionCount(), 3);
        QCOMPARE(lotto.Titles(2), QStringLiteral("负"));
        QCOMPARE(lotto.Options(0), QStringLiteral("3"));
        // One past the end and one before the start: both raise instead of returning an empty
        // string.
        QVERIFY_THROWS_EXCEPTION(KivoException, lotto.Titles(3));
        QVERIFY_THROWS_EXCEPTION(KivoException, lotto.Options(-1));
        // Published, read through the property table like any record.
        QCOMPARE(lotto.value(QStringLiteral("LottoType")).toString(), QStringLiteral("ovBetPass"));
        QCOMPARE(lotto.value(QStringLiteral("TitleStr")).toString(), QStringLiteral("胜,平,负"));
    }

    void loadConfigSplitsLikeDelimitedText()
    {
        TTestLotto lotto;
        // Keys in any order and case; a blank also ends an item; an item in double quotes is unquoted and may
        // hold blanks.
        lotto.LoadConfig(QStringLiteral("options=a,b,c,d,e/LottoID=7 \"LottoName=x y\"/LottoType=0/SelectCount=2/"
                                        "ExportCount=0/MinSelect=0/MaxSelect=5/Titles=p,q"));
        QCOMPARE(lotto.LottoID(), 7);
        QCOMPARE(lotto.LottoName(), QStringLiteral("x y"));
        QCOMPARE(lotto.TitleStr(), QStringLiteral("p,q"));
        // The option count follows the codes whatever the titles hold.
        QCOMPARE(lotto.OptionCount(), 5);
        QCOMPARE(lotto.TitleList().size(), 2);
    }

    void optionCountFollowsCodes()
    {
        TTestLotto lotto;
        // FormatConfig takes its values in the order of the keys in the text. Ten digits and the
        // letters A to O make 25 codes, set against a single title.
        lotto.LoadConfig(
            TovBaseLotto::FormatConfig(1, QStringLiteral("n"), 3, 60, 1, 1, -1, QStringLiteral("a"),
                                       QStringLiteral("0,1,2,3,4,5,6,7,8,9,A,B,C,D,E,F,G,H,I,J,K,L,M,N,O")));
        QCOMPARE(lotto.OptionCount(), 25);
        QCOMPARE(lotto.TitleList(), QStringList {QStringLiteral("a")});
    }

    // Each row gives the values that LottoID and SelectCount hold after the error. A missing
    // number counts as a bad one, so the first row keeps the ID 9 and leaves SelectCount at 0.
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
        // 9 converts to an integer but is no valid type, and it raises the same conversion error
        // as text that is not a number.
        QTest::newRow("type out of range")
            << QStringLiteral("LottoID=9/SelectCount=3/ExportCount=1/MinSelect=1/MaxSelect=1/LottoType=9") << 9 << 3;
    }

    void badIntegerKeepsEarlierFields()
    {
        QFETCH(QString, config);
        QFETCH(int, lottoID);
        QFETCH(int, selectCount);
        TTestLotto lotto;
        // A failed load does not roll back, so afterwards the lotto holds some new fields and some
        // old ones.
        QVERIFY_THROWS_EXCEPTION(KivoConvertError, lotto.LoadConfig(config));
        QCOMPARE(lotto.LottoID(), lottoID);
        QCOMPARE(lotto.SelectCount(), selectCount);
    }

    // Layout by offset: 0 to 99 the class name and its filler, 100 to 103 the length with the low
    // byte first, from 104 the GBK text. The sample takes 127 bytes in GBK, so the whole block is
    // 231 bytes.
    void saveConfigBlockLayout()
    {
        TTestLotto lotto;
        lotto.LoadConfig(sampleConfig());
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        lotto.SaveConfig(buffer);
        const QByteArray block = buffer.data();
        const QByteArray name("TTestLotto");
        const QByteArray text = kivo::toGbk(sampleConfig());
        QCOMPARE(block.size(), 104 + text.size());
        QVERIFY(block.startsWith(name));
        // Filler depends on the position in the field, not on the name: index k holds k + 1, from
        // 11 at index 10 up to 100 at index 99.
        for (int k = name.size(); k < 100; ++k)
            QCOMPARE(static_cast<unsigned char>(block[k]), static_cast<unsigned char>(k + 1));
        QCOMPARE(static_cast<unsigned char>(block[100]), static_cast<unsigned char>(text.size() & 0xFF));
        QCOMPARE(block.mid(101, 3), QByteArray(3, '\0'));
        QCOMPARE(block.mid(104), text);

        // CheckConfig reads on from the current position, which is the end of the block after
        // SaveConfig.
        buffer.seek(0);
        lotto.CheckConfig(buffer); // no exception
    }

    // Each row spoils a good block in one way, so a refusal can be put down to that one change.
    void checkConfigRefusesMismatch_data()
    {
        QTest::addColumn<QByteArray>("block");
        TTestLotto lotto;
        lotto.LoadConfig(sampleConfig());
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        lotto.SaveConfig(buffer);
        const QByteArray good = buffer.data();

        // Changing a byte detaches the copy, so `good` stays intact for the rows that follow.
        QByteArray otherClass = good;
        otherClass[1] = 'X';
        QByteArray otherText = good;
        // The last byte belongs to the codes: 3,1,0 becomes 3,1,9 while the name and the length
        // still match.
        otherText[otherText.size() - 1] = '9';
        QByteArray hugeLength = good;
        // Sets the top byte of the length, which then claims more than two billion bytes where 127
        // follow. The expected result is the usual config error.
        hugeLength[103] = '\x7f';
        QTest::newRow("class name") << otherClass;
        QTest::newRow("config text") << otherText;
        QTest::newRow("length") << hugeLength;
        QTest::newRow("short") << good.left(102);
        QTest::newRow("empty") << QByteArray();
    }

    void checkConfigRefusesMismatch()
    {
        QFETCH(QByteArray, block);
        TTestLotto lotto;
        lotto.LoadConfig(sampleConfig());
        QBuffer buffer(&block);
        buffer.open(QIODevice::ReadOnly);
        // Caught by hand so that the message can be compared. A normal return reaches QFAIL, which
        // ends the test as failed.
        try {
            lotto.CheckConfig(buffer);
            QFAIL("no exception");
        } catch (const KivoException& e) {
            QCOMPARE(e.message(), QStringLiteral("Error Lotto Config! Lotto Class is TTestLotto Config Class is"));
        }
    }

    void registerAndUnregister()
    {
        TovLottoList list;
        // The list becomes the owner when the lotto is registered, and Unregister frees it, so it
        // has to come from new and must not be deleted here.
        auto* lotto = new TTestLotto;
        lotto->LoadConfig(sampleConfig());
        lotto->Register(list);
        QCOMPARE(list.Count(), 1);
        QCOMPARE(list.Items(0), lotto);
        try {
            // A second registration raises and adds nothing; two entries for one object would have
            // it freed twice.
            lotto->Register(list);
            QFAIL("no exception");
        } catch (const KivoException& e) {
            QCOMPARE(e.message(), QStringLiteral("lotto class already registered!"));
        }
        QCOMPARE(list.Count(), 1);
        lotto->Unregister(list); // frees it
        QCOMPARE(list.Count(), 0);
        QCOMPARE(list.ItemClass(), kivo::classRef<TovBaseLotto>());

        TTestLotto stray;
        // `stray` lives on the stack, so Unregister must not free a lotto that it does not find in
        // the list.
        stray.Unregister(list); // not there: nothing happens
        QCOMPARE(list.Count(), 0);
    }

    // Expects one shared list with its entries in a fixed order that does not follow the ids.
    // Registering an entry again without naming a list raises, which also leaves the shared list
    // as it was.
    void globalRegistryHoldsTheFiveGames()
    {
        TovLottoList& list = LottoList();
        QCOMPARE(&list, &LottoList());
        QList<int> ids;
        for (int i = 0; i < list.Count(); ++i)
            ids << list.Items(i)->LottoID();
        QCOMPARE(ids, (QList<int> {44, 46, 45, 48, 47}));
        QVERIFY_THROWS_EXCEPTION(KivoException, list.Items(0)->Register());
    }

    void fixedCount()
    {
        TovOrderList orders;
        QCOMPARE(orders.FixedCount(), 0);
        for (int i = 0; i < 4; ++i) {
            auto item = std::make_unique<TovOrderItem>();
            item->setID(i + 1);
            item->setFixed(i % 2 == 1);
            orders.Add(std::move(item));
        }
        QCOMPARE(orders.FixedCount(), 2);
        QCOMPARE(orders.ItemClass(), kivo::classRef<TovOrderItem>());
    }

    // Fields are checked on both levels, the list and its one line. Memo exists on both with
    // different texts, so a value copied to the wrong level would show.
    void orderRecordsCopyByName()
    {
        TovOrderList source;
        source.setMultiple(5);
        source.setMemo(QStringLiteral("2串1,3串1"));
        auto item = std::make_unique<TovOrderItem>();
        item->setID(3);
        item->setOrderMemo(QStringLiteral("胜,负"));
        item->setFixed(true);
        item->setMemo(QStringLiteral("甲 VS 乙"));
        // Ownership moves into the list here, so the fields are set beforehand and item is not
        // used again.
        source.Add(std::move(item));
        TovOrderList copy;
        CopyComplexList(source, copy, true, true);
        QCOMPARE(copy.Count(), 1);
        QCOMPARE(copy.Items(0)->ID(), 3);
        QCOMPARE(copy.Items(0)->OrderMemo(), QStringLiteral("胜,负"));
        QVERIFY(copy.Items(0)->Fixed());
        QCOMPARE(copy.Items(0)->Memo(), QStringLiteral("甲 VS 乙"));
        QCOMPARE(copy.Multiple(), 5);
        QCOMPARE(copy.Memo(), QStringLiteral("2串1,3串1"));
    }

    // With fixed entries the count is C(m - nfixed, n - nfixed), as those are in every
    // combination: m 10, n 4 and 2 fixed leave 2 to pick from 8, which makes 28. If all n are
    // fixed, one combination remains.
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
        // Compared as text, because C++ has no integer literals above 64 bits and C(70,35) already
        // needs more.
        QCOMPARE(kivo::toString(TovLottoCombin::CombinCount(m, n, nfixed)), expected);
    }

    void combinCountErrors_data()
    {
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("nfixed");
        QTest::addColumn<QString>("message");
        // One message covers the whole range rule, 0 <= nfixed <= n <= m. Equal values pass, as
        // C(5,5) and the row with all fixed show.
        const QString range = QStringLiteral("nfixed must less than N,n Must Less than M");
        QTest::newRow("n > M") << 3 << 4 << 0 << range;
        QTest::newRow("n < nfixed") << 5 << 2 << 3 << range;
        QTest::newRow("negative n") << 5 << -1 << 0 << range;
        QTest::newRow("negative nfixed") << 5 << 2 << -1 << range;
        // The smallest even case that no longer fits: about 3.8e38 against 2^128, about 3.4e38,
        // while C(130,65) is about 9.5e37.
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
            TovLottoCombin::CombinCount(m, n, nfixed);
            QFAIL("no exception");
        } catch (const KivoException& e) {
            QCOMPARE(e.message(), message);
        }
    }

    // Checks two separate methods against each other on small sets; n = 5, k = 3, for example,
    // gives 10 from the formula and 10 callbacks.
    void combinCountMatchesEnumeration()
    {
        for (int n = 0; n <= 9; ++n) {
            for (int k = 0; k <= n; ++k)
                QCOMPARE(TovLottoCombin::CombinCount(n, k, 0), static_cast<BetCount>(collect(n, k).size()));
        }
    }

    // The order is lexicographic over rising, zero-based indexes. Choosing 0 gives one empty
    // combination, not an empty list, which agrees with a count of 1.
    void enumCombinOrder_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("k");
        QTest::addColumn<QList<TovCombination>>("expected");
        QTest::newRow("4 choose 2") << 4 << 2 << QList<TovCombination> {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
        QTest::newRow("3 choose 3") << 3 << 3 << QList<TovCombination> {{0, 1, 2}};
        QTest::newRow("5 choose 1") << 5 << 1 << QList<TovCombination> {{0}, {1}, {2}, {3}, {4}};
        QTest::newRow("5 choose 3") << 5 << 3
                                    << QList<TovCombination> {{0, 1, 2}, {0, 1, 3}, {0, 1, 4}, {0, 2, 3}, {0, 2, 4},
                                                              {0, 3, 4}, {1, 2, 3}, {1, 2, 4}, {1, 3, 4}, {2, 3, 4}};
        QTest::newRow("choose 0") << 3 << 0 << QList<TovCombination> {{}};
    }

    void enumCombinOrder()
    {
        QFETCH(int, n);
        QFETCH(int, k);
        QFETCH(QList<TovCombination>, expected);
        QCOMPARE(collect(n, k), expected);
    }

    void enumCombinRefusesBadSizes()
    {
        // Counts callbacks across the three refused calls and must still be 0, so a caller never
        // sees part of a listing before the error.
        int calls = 0;
        const TCombinCallback count = [&](const TovCombination&) { ++calls; };
        QVERIFY_THROWS_EXCEPTION(KivoException, TovLottoCombin::EnumCombin(3, 4, count));
        QVERIFY_THROWS_EXCEPTION(KivoException, TovLottoCombin::EnumCombin(3, -1, count));
        QVERIFY_THROWS_EXCEPTION(KivoException, TovLottoCombin::EnumCombin(257, 1, count));
        QCOMPARE(calls, 0);
        TovLottoCombin::EnumCombin(256, 1, count); // the largest byte index is 255
        QCOMPARE(calls, 256);
    }

    // Steps to the next combination in place. An index at its maximum can't rise, so {0, 3} of 4
    // moves the first index to 1 and sets the next to 2. {2, 3} has no successor: the result is
    // false and the value stays.
    void nextCombinAtEnd()
    {
        TovCombination last {2, 3};
        QVERIFY(!TovLottoCombin::NextCombin(4, last));
        QCOMPARE(last, (TovCombination {2, 3}));
        TovCombination mid {0, 3};
        QVERIFY(TovLottoCombin::NextCombin(4, mid));
        QCOMPARE(mid, (TovCombination {1, 2}));
    }
};

// No application object is created, so tests added here can't rely on one. The moc output follows
// because the test class is declared in this source file.
QTEST_APPLESS_MAIN(TestLottos)
#include "tst_lottos.moc"
