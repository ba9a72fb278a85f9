/*
 * Checks the on-screen keyboard with shuffled keys: its layouts, the shuffle, the geometry,
 * typing, and the modal call that fills a line edit. The shuffle draws from a random source passed
 * to the constructor, so tests can fix the order with a constant or a seed. Clicks find a key by
 * its character's position in the shuffled string, which is also its position in keys(). The modal
 * tests schedule their script first, because the call under test doesn't return until the keyboard
 * closes.
 */
#include "SoftKeyboard.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

namespace {

// Always the first of the keys still left: position 47 gets the first key, position 1 the last.
int firstLeft(int)
{
    // Index 0 remains a valid pick down to the last key left.
    return 0;
}

// The same seed gives the same key order on each run. The generator is held by a shared pointer,
// so copies of the returned callable continue one sequence instead of each restarting it. A draw
// lies between 0 and bound - 1.
kivo::RandomSource seeded(quint32 seed)
{
    auto generator = std::make_shared<QRandomGenerator>(seed);
    return [generator](int bound) { return static_cast<int>(generator->bounded(bound)); };
}

// Works on its own copy, so the caller's string keeps its order.
QString reversed(QString s)
{
    std::reverse(s.begin(), s.end());
    return s;
}

// Must be called before the modal call it is meant for: the timer fires inside that call's event
// loop and waits until a keyboard is the active modal widget. The script f has to close the
// keyboard, or the modal call would not return. What f captures by reference stays valid, since
// the caller is still waiting in that call.
template<class F>
void whenKeyboardShows(F f)
{
    QTimer::singleShot(0, qApp, [f] {
        QTRY_VERIFY(qobject_cast<SoftKeyboard*>(QApplication::activeModalWidget()) != nullptr);
        f(static_cast<SoftKeyboard*>(QApplication::activeModalWidget()));
    });
}

// Types with the case now showing and doesn't switch it, so each character must belong to that
// case.
void typeKeys(SoftKeyboard* keyboard, const QString& chars)
{
    for (const QChar c : chars) {
        const qsizetype at
            = keyboard->caseFlag() == 1 ? keyboard->shuffledUpper().indexOf(c) : keyboard->shuffledLower().indexOf(c);
        // On failure this leaves only the helper, not the test that called it.
        QVERIFY(at >= 0);
        QTest::mouseClick(keyboard->keys().at(at), Qt::LeftButton);
    }
}

} // namespace

class TestSoftKeyboard final : public QObject
{
    Q_OBJECT

private slots:
    // The two layouts are parallel: the same index means the same physical key, as with "1" and
    // "!". Code that reorders one without the other breaks this pairing.
    void layoutsPairPhysicalKeys()
    {
        const QString lower = kivo::softKeyboardLowerKeys();
        const QString upper = kivo::softKeyboardUpperKeys();
        QCOMPARE(lower.size(), 47);
        QCOMPARE(upper.size(), 47);
        QCOMPARE(upper.at(lower.indexOf(QLatin1Char('1'))), QLatin1Char('!'));
        QCOMPARE(upper.at(lower.indexOf(QLatin1Char('\\'))), QLatin1Char('|'));
        QCOMPARE(upper.at(lower.indexOf(QLatin1Char('\''))), QLatin1Char('"'));
        QCOMPARE(upper.at(lower.indexOf(QLatin1Char('/'))), QLatin1Char('?'));
    }

    // With a source that picks the first remaining key each time, and positions filled from the
    // last to the first, the result is the layout reversed.
    void shuffleFillsFromTheLastPosition()
    {
        SoftKeyboard keyboard(nullptr, firstLeft);
        QCOMPARE(keyboard.shuffledLower(), reversed(kivo::softKeyboardLowerKeys()));
        QCOMPARE(keyboard.shuffledUpper(), reversed(kivo::softKeyboardUpperKeys()));
    }

    void oneCommonPermutationForBothCases_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::newRow("1") << 1u;
        QTest::newRow("2") << 2u;
        QTest::newRow("4711") << 4711u;
    }

    // Equal sorted strings show that no key was lost or doubled. The loop then looks up each
    // shuffled lower key in the plain layout and expects its partner at the same shuffled
    // position, which separate shuffles for the two cases would fail.
    void oneCommonPermutationForBothCases()
    {
        QFETCH(quint32, seed);
        SoftKeyboard keyboard(nullptr, seeded(seed));
        const QString lower = kivo::softKeyboardLowerKeys();
        const QString upper = kivo::softKeyboardUpperKeys();
        QString sortedShuffled = keyboard.shuffledLower();
        QString sortedLayout = lower;
        std::sort(sortedShuffled.begin(), sortedShuffled.end());
        std::sort(sortedLayout.begin(), sortedLayout.end());
        QCOMPARE(sortedShuffled, sortedLayout);
        for (int i = 0; i < SoftKeyboard::KeyCount; ++i)
            QCOMPARE(keyboard.shuffledUpper().at(i), upper.at(lower.indexOf(keyboard.shuffledLower().at(i))));
    }

    // Uses the default random source, which must not repeat its sequence for each new keyboard.
    void consecutiveKeyboardsDiffer()
    {
        SoftKeyboard first;
        SoftKeyboard second;
        // Two equal orders out of 47! happen in no test run.
        QVERIFY(first.shuffledLower() != second.shuffledLower());
        QVERIFY(first.shuffledLower() != kivo::softKeyboardLowerKeys());
    }

    void geometry()
    {
        SoftKeyboard keyboard(nullptr, seeded(7));
        QCOMPARE(keyboard.size(), QSize(379, 191));
        QVERIFY(keyboard.isPositionFixed());
        QCOMPARE(keyboard.keys().size(), 47);
        // Keys of 25 pixels on a 28-pixel grid, 13 to a row. The last one, k = 46, is in column 7
        // of row 3, at (196, 84), so the fourth row holds 8 keys.
        for (int k = 0; k < 47; ++k)
            QCOMPARE(keyboard.keys().at(k)->geometry(), QRect((k % 13) * 28, (k / 13) * 28, 25, 25));
        QCOMPARE(keyboard.m_bottomPanel->geometry(), QRect(0, 191 - 38, 379, 38));
        // The buttons are placed from the right edge leftwards, each from the one before: cancel
        // at x = 299, OK at 218, clear at 158 and case at 98.
        QCOMPARE(keyboard.m_cancelButton->geometry(), QRect(379 - 5 - 75, 6, 75, 25));
        QCOMPARE(keyboard.m_okButton->geometry(), QRect(379 - 5 - 75 - 6 - 75, 6, 75, 25));
        QCOMPARE(keyboard.m_clearButton->geometry(), QRect(keyboard.m_okButton->x() - 5 - 55, 6, 55, 25));
        QCOMPARE(keyboard.m_caseButton->geometry(), QRect(keyboard.m_clearButton->x() - 5 - 55, 6, 55, 25));
        QCOMPARE(keyboard.m_caseButton->text(), QStringLiteral("大/小写"));
        QCOMPARE(keyboard.m_clearButton->text(), QStringLiteral("清空"));
        QCOMPARE(keyboard.m_display->pos(), QPoint(6, 12));
    }

    void caseToggleSwapsCaptionsAndTypedCharacters()
    {
        SoftKeyboard keyboard(nullptr, firstLeft);
        // Reversed order: key 0 is "/" (upper "?"), key 46 is "`" (upper "~").
        QCOMPARE(keyboard.caseFlag(), 0);
        QCOMPARE(keyboard.keys().at(0)->text(), QStringLiteral("/"));
        QTest::mouseClick(keyboard.keys().at(0), Qt::LeftButton);

        QTest::mouseClick(keyboard.m_caseButton, Qt::LeftButton);
        QCOMPARE(keyboard.caseFlag(), 1);
        QCOMPARE(keyboard.keys().at(0)->text(), QStringLiteral("?"));
        QCOMPARE(keyboard.keys().at(46)->text(), QStringLiteral("~"));
        QTest::mouseClick(keyboard.keys().at(0), Qt::LeftButton);

        QTest::mouseClick(keyboard.m_caseButton, Qt::LeftButton);
        QCOMPARE(keyboard.caseFlag(), 0);
        QCOMPARE(keyboard.keys().at(0)->text(), QStringLiteral("/"));
        QTest::mouseClick(keyboard.keys().at(46), Qt::LeftButton);

        // Switching case leaves the characters already typed as they were. The display shows one
        // asterisk for each, and clearing has to empty both the text and the display.
        QCOMPARE(keyboard.text(), QStringLiteral("/?`"));
        QCOMPARE(keyboard.m_display->text(), QStringLiteral("***"));
        QTest::mouseClick(keyboard.m_clearButton, Qt::LeftButton);
        QVERIFY(keyboard.text().isEmpty());
        QVERIFY(keyboard.m_display->text().isEmpty());
    }

    // Qt reads a single "&" in a button's text as a shortcut marker, so the caption doubles it.
    // The typed character must therefore come from the layout and not from the caption.
    void ampersandKeyShowsAndTypesAnAmpersand()
    {
        SoftKeyboard keyboard(nullptr, seeded(3));
        // A new keyboard starts in lower case, and "&" is on the upper layout.
        QTest::mouseClick(keyboard.m_caseButton, Qt::LeftButton);
        const qsizetype at = keyboard.shuffledUpper().indexOf(QLatin1Char('&'));
        QCOMPARE(keyboard.keys().at(at)->text(), QStringLiteral("&&"));
        QTest::mouseClick(keyboard.keys().at(at), Qt::LeftButton);
        QCOMPARE(keyboard.text(), QStringLiteral("&"));
    }

    // "{clear}" at the end of typed stands for a press of the clear button. An expected "old"
    // means the edit was left untouched, which includes pressing OK with nothing entered.
    void softKeyboardForEdit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("finish");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ok replaces") << QStringLiteral("Ab1!") << QStringLiteral("ok") << QStringLiteral("Ab1!");
        QTest::newRow("cancel leaves") << QStringLiteral("xyz") << QStringLiteral("cancel") << QStringLiteral("old");
        QTest::newRow("escape leaves") << QStringLiteral("xyz") << QStringLiteral("escape") << QStringLiteral("old");
        QTest::newRow("ok with nothing leaves") << QString() << QStringLiteral("ok") << QStringLiteral("old");
        QTest::newRow("cleared then ok leaves")
            << QStringLiteral("x{clear}") << QStringLiteral("ok") << QStringLiteral("old");
    }

    void softKeyboardForEdit()
    {
        QFETCH(QString, typed);
        QFETCH(QString, finish);
        QFETCH(QString, expected);
        QLineEdit edit;
        edit.setText(QStringLiteral("old"));
        QPoint shownAt;
        whenKeyboardShows([&](SoftKeyboard* keyboard) {
            shownAt = keyboard->pos();
            QString chars = typed;
            // Tested before the marker is removed, since afterwards nothing would show that it was
            // there.
            const bool clear = chars.endsWith(QLatin1String("{clear}"));
            chars.remove(QStringLiteral("{clear}"));
            for (const QChar c : chars) {
                // Upper-case letters and shifted symbols need the other case showing.
                const bool wantUpper = kivo::softKeyboardUpperKeys().contains(c);
                // Switches only when the needed case isn't showing. "Ab1!" takes three switches:
                // up for A, down for b, none for 1 and up again for the exclamation mark.
                if (wantUpper != (keyboard->caseFlag() == 1))
                    QTest::mouseClick(keyboard->m_caseButton, Qt::LeftButton);
                // One character at a time, because the next may need the other case.
                typeKeys(keyboard, QString(c));
            }
            if (clear)
                QTest::mouseClick(keyboard->m_clearButton, Qt::LeftButton);
            // Any word other than "ok" and "cancel" ends with the Escape key.
            if (finish == QLatin1String("ok"))
                QTest::mouseClick(keyboard->m_okButton, Qt::LeftButton);
            else if (finish == QLatin1String("cancel"))
                QTest::mouseClick(keyboard->m_cancelButton, Qt::LeftButton);
            else
                QTest::keyClick(keyboard, Qt::Key_Escape);
        });
        ::softKeyboardForEdit(QPoint(120, 80), &edit);
        QCOMPARE(edit.text(), expected);
        // shownAt starts as (0, 0), so this also fails if the script never ran.
        QCOMPARE(shownAt, QPoint(120, 80));
    }

    // Pictures for a look at the layout: written only when KIVO_SCREENSHOT_DIR names a folder.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("KIVO_SCREENSHOT_DIR not set");
        // The fixed seed gives the same key order in the pictures on each run.
        SoftKeyboard keyboard(nullptr, seeded(11));
        keyboard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&keyboard));
        QTest::mouseClick(keyboard.keys().at(3), Qt::LeftButton);
        QTest::mouseClick(keyboard.keys().at(9), Qt::LeftButton);
        // Saving fails if the folder doesn't exist; it isn't created here.
        QVERIFY(keyboard.grab().save(QDir(dir).filePath(QStringLiteral("softkeyboard.png"))));
        QTest::mouseClick(keyboard.m_caseButton, Qt::LeftButton);
        QVERIFY(keyboard.grab().save(QDir(dir).filePath(QStringLiteral("softkeyboard-upper.png"))));
    }
};

QTEST_MAIN(TestSoftKeyboard)
#include "tst_softkeyboard.moc"
