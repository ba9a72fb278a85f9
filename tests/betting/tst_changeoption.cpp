/*
 * Tests the pop-up that changes the options of a bet: given a game, it shows a check box for each
 * option, ticks those named in a comma-separated text and returns the ticked ones as text again.
 * Every form here gets its game through SetLotto first, because the boxes that Preselect,
 * GetSelection and PlaceAt depend on come from that game. Sizes and positions are checked to the
 * pixel.
 */
#include "ChangeOptionForm.h"
#include "GladmereLottoGame.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>

class TestChangeOption final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layout_data();
    void layout();
    void preselectAndSelect();
    void emptySelection();
    void placement();
};

void TestChangeOption::layout_data()
{
    QTest::addColumn<int>("game");
    QTest::addColumn<int>("perRow");
    QTest::addColumn<int>("width");
    // The width is perRow * 60 + 16, so 3 columns give 196 and 5 give 316.
    QTest::newRow("44") << 44 << 3 << 196;
    QTest::newRow("45") << 45 << 4 << 256;
    QTest::newRow("46") << 46 << 4 << 256;
    QTest::newRow("47") << 47 << 5 << 316;
    QTest::newRow("48") << 48 << 3 << 196;
}

void TestChangeOption::layout()
{
    QFETCH(int, game);
    QFETCH(int, perRow);
    QFETCH(int, width);
    TfrmChangeOption form;
    TovBaseLotto* lotto = GetLottoByID(game);
    form.SetLotto(lotto);
    QCOMPARE(TfrmChangeOption::BoxesPerRow(game), perRow);
    QCOMPARE(form.GroupBox1->title(), QStringLiteral("更改投注选项"));
    QCOMPARE(form.FOptionBoxes().size(), lotto->OptionCount());
    QCOMPARE(form.width(), width);
    const int n = lotto->OptionCount();
    // Options that fill their rows exactly still get a spare row: 8 at 4 per row make (8 / 4 + 1)
    // * 25 = 75 pixels.
    QCOMPARE(form.height(), ((n / perRow) + 1) * 25 + form.pnlBottom->height() + 24);
    for (int i = 0; i < n; ++i) {
        QCheckBox* box = form.FOptionBoxes().at(i);
        QCOMPARE(box->text(), lotto->Titles(i));
        QCOMPARE(box->pos(), QPoint((i % perRow) * 60 + 8, (i / perRow) * 25 + 12));
    }
    QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
}

void TestChangeOption::preselectAndSelect()
{
    TfrmChangeOption form;
    form.SetLotto(GetLottoByID(44));
    form.Preselect(QStringLiteral("胜,负"));
    QVERIFY(form.FOptionBoxes().at(0)->isChecked());
    QVERIFY(!form.FOptionBoxes().at(1)->isChecked());
    QVERIFY(form.FOptionBoxes().at(2)->isChecked());
    form.FOptionBoxes().at(1)->setChecked(true);
    QCOMPARE(form.GetSelection(), QStringLiteral("胜,平,负"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.BtnOk->click();
    QCOMPARE(form.result(), int(mrOk));

    TfrmChangeOption scores;
    scores.SetLotto(GetLottoByID(47));
    scores.Preselect(QStringLiteral("3:1,胜其他"));
    // The answer follows the order of the boxes, not that of the preselected text.
    QCOMPARE(scores.GetSelection(), QStringLiteral("胜其他,3:1"));
}

void TestChangeOption::emptySelection()
{
    TfrmChangeOption form;
    form.SetLotto(GetLottoByID(44));
    form.Preselect(QStringLiteral("平"));
    form.FOptionBoxes().at(1)->setChecked(false);
    QCOMPARE(form.GetSelection(), QString());
}

void TestChangeOption::placement()
{
    TfrmChangeOption narrow;
    narrow.SetLotto(GetLottoByID(44));
    narrow.PlaceAt(QRect(100, 200, 260, 150));
    QCOMPARE(narrow.pos(), QPoint(100, 200));
    // The form's own width is 196, so it stretches to the rectangle.
    QCOMPARE(narrow.width(), 260);

    TfrmChangeOption wide;
    wide.SetLotto(GetLottoByID(47));
    wide.PlaceAt(QRect(100, 200, 250, 150));
    QCOMPARE(wide.width(), 316);
    // A form wider than the rectangle keeps the right edges together and grows leftwards, here to
    // x = 34.
    QCOMPARE(wide.pos(), QPoint(100 + 250 - 316, 200));
}

QTEST_MAIN(TestChangeOption)
#include "tst_changeoption.moc"
