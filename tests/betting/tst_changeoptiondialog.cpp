/*
 * Tests the frameless pop-up in which the options of a bet are ticked, from the arrangement of its
 * boxes to the grey line painted at its edge. Every dialog is given its game with setLotto before
 * anything else, since that decides which boxes there are to preselect, read back or place. The
 * layout is judged by how the widgets stand to one another and to their size hints, so the checks
 * hold for whatever font and style are in use.
 */
#include "BaseDialog.h"
#include "ChangeOptionDialog.h"
#include "Games.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>

class TestChangeOptionDialog final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layout_data();
    void layout();
    void preselectAndSelect();
    void emptySelection();
    void placement();
    void border();
};

void TestChangeOptionDialog::layout_data()
{
    QTest::addColumn<int>("game");
    QTest::addColumn<int>("perRow");
    QTest::newRow("44") << 44 << 3;
    QTest::newRow("45") << 45 << 4;
    QTest::newRow("46") << 46 << 4;
    QTest::newRow("47") << 47 << 5;
    QTest::newRow("48") << 48 << 3;
}

// Whatever the game, every box stands whole inside the group box, below its title, apart from its
// neighbours, in the game's number of columns.
void TestChangeOptionDialog::layout()
{
    QFETCH(int, game);
    QFETCH(int, perRow);
    // The font is set before the dialog is built so that the boxes are measured with it. It
    // belongs to the application, so it also stays in force for the tests that run after this one.
    QApplication::setFont(kivo::dialogFont());
    ChangeOptionDialog form;
    Game* lotto = gameById(game);
    form.setLotto(lotto);
    // Showing the dialog settles its layout, so the rectangles read below are the final ones.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(ChangeOptionDialog::boxesPerRow(game), perRow);
    QCOMPARE(form.m_optionsBox->title(), QStringLiteral("更改投注选项"));
    QCOMPARE(form.optionBoxes().size(), lotto->optionCount());
    QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);

    QStyleOptionGroupBox option;
    option.initFrom(form.m_optionsBox);
    option.text = form.m_optionsBox->title();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    // QGroupBox has no call that tells where its title stands, so the style is asked. It works the
    // place out from the option, which therefore has to carry the title text and the label
    // subcontrol.
    const QRect title = form.m_optionsBox->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                                   QStyle::SC_GroupBoxLabel, form.m_optionsBox);
    const QRect inside = form.m_optionsBox->contentsRect();
    const int n = lotto->optionCount();
    for (int i = 0; i < n; ++i) {
        QCheckBox* box = form.optionBoxes().at(i);
        QCOMPARE(box->text(), lotto->titles(i));
        const QRect r = box->geometry();
        QVERIFY2(inside.contains(r), qPrintable(box->text()));
        QVERIFY2(r.top() > title.bottom(), qPrintable(box->text()));
        QVERIFY2(r.width() >= box->sizeHint().width(), qPrintable(box->text()));
        QVERIFY2(r.height() >= box->sizeHint().height(), qPrintable(box->text()));
        // The first box of a row has no left neighbour: with 3 per row, boxes 0, 3 and 6 are
        // passed over.
        if (i % perRow != 0) {
            const QRect left = form.optionBoxes().at(i - 1)->geometry();
            QCOMPARE(r.top(), left.top());
            // QRect::right() is the last pixel inside the box, so a difference above 4 means at
            // least 4 empty pixels between neighbours.
            QVERIFY2(r.left() - left.right() > 4, qPrintable(box->text()));
        }
        if (i >= perRow) {
            const QRect above = form.optionBoxes().at(i - perRow)->geometry();
            QCOMPARE(r.left(), above.left());
            QVERIFY2(r.top() > above.bottom(), qPrintable(box->text()));
        }
    }
    QVERIFY(form.m_optionsBox->geometry().bottom() < form.m_bottomPanel->geometry().top());
    QVERIFY(form.m_bottomPanel->geometry().bottom() < form.height());

    // For a look at the layout: written only when KIVO_SCREENSHOT_DIR names a folder.
    const QString folder = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        QVERIFY(form.grab().save(QDir(folder).filePath(QStringLiteral("changeoption_%1.png").arg(game))));
}

void TestChangeOptionDialog::preselectAndSelect()
{
    ChangeOptionDialog form;
    form.setLotto(gameById(44));
    form.preselect(QStringLiteral("胜,负"));
    QVERIFY(form.optionBoxes().at(0)->isChecked());
    QVERIFY(!form.optionBoxes().at(1)->isChecked());
    QVERIFY(form.optionBoxes().at(2)->isChecked());
    form.optionBoxes().at(1)->setChecked(true);
    QCOMPARE(form.getSelection(), QStringLiteral("胜,平,负"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.m_okButton->click();
    QCOMPARE(form.result(), int(mrOk));

    ChangeOptionDialog scores;
    scores.setLotto(gameById(47));
    scores.preselect(QStringLiteral("3:1,胜其他"));
    // The text went in the other way round: the selection is put together in box order.
    QCOMPARE(scores.getSelection(), QStringLiteral("胜其他,3:1"));
}

void TestChangeOptionDialog::emptySelection()
{
    ChangeOptionDialog form;
    form.setLotto(gameById(44));
    form.preselect(QStringLiteral("平"));
    form.optionBoxes().at(1)->setChecked(false);
    // With no box ticked the selection is an empty text, without stray commas.
    QCOMPARE(form.getSelection(), QString());
}

void TestChangeOptionDialog::placement()
{
    ChangeOptionDialog narrow;
    narrow.setLotto(gameById(44));
    narrow.placeAt(QRect(100, 200, 260, 150));
    QCOMPARE(narrow.pos(), QPoint(100, 200));
    // A rectangle wider than the dialog needs stretches the dialog to its own width.
    QCOMPARE(narrow.width(), 260);

    ChangeOptionDialog wide;
    wide.setLotto(gameById(47));
    wide.placeAt(QRect(100, 200, 250, 150));
    QVERIFY(wide.width() > 250);
    // The dialog needs more than 250 pixels here, so it grows to the left and keeps the
    // rectangle's right edge, pixel 100 + 250 - 1 = 349.
    QCOMPARE(wide.geometry().right(), QRect(100, 200, 250, 150).right());
    QCOMPARE(wide.pos().y(), 200);
}

// The pop-up has no window frame: its own grey line marks its edge.
void TestChangeOptionDialog::border()
{
    ChangeOptionDialog form;
    form.setLotto(gameById(44));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QImage image = form.grab().toImage();
    // Sampled halfway down the left edge and halfway along the bottom, away from the corners.
    QCOMPARE(image.pixelColor(0, image.height() / 2), QColor(0x80, 0x80, 0x80));
    QCOMPARE(image.pixelColor(image.width() / 2, image.height() - 1), QColor(0x80, 0x80, 0x80));
}

QTEST_MAIN(TestChangeOptionDialog)
#include "tst_changeoptiondialog.moc"
