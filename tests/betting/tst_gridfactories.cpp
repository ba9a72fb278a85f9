/*
 * Tests how grids get their columns and keep their widths. A factory holds column descriptions;
 * applied to a grid, directly or through a registry that finds it by class, it turns them into
 * columns whose kind is looked up from a column class name. Widths are stored as fractions of the
 * grid's width, under a section made from the object names of owner and grid, so they carry over
 * to a grid of another size. The last tests click on shown grids to check ticking and sorting.
 */
#include "AppConfig.h"
#include "BetSlipColumns.h"
#include "KivoException.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Creates an empty file in dir and returns its path, or a null string if the file can't be opened.
// The QFile closes when it goes out of scope, so the path is free for a config object to use.
QString emptyFile(const QTemporaryDir& dir, const QString& name)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    return file.fileName();
}
} // namespace

class TestGridFactories final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matchFactories_data();
    void matchFactories();
    void orderFactory();
    void joinTogetherFactory();
    void columnClassByName_data();
    void columnClassByName();
    void unknownColumnClass();
    void registry();
    void loadColumnWidths_data();
    void loadColumnWidths();
    void saveAndLoadColumnWidths();
    void frameSavesOnDestruction();
    void checkBoxClickToggles();
    void sortingWhereAsked();
};

void TestGridFactories::matchFactories_data()
{
    QTest::addColumn<int>("game");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("firstOption");
    QTest::addColumn<QString>("lastOption");
    QTest::addColumn<QString>("firstCaption");
    QTest::addColumn<QString>("lastCaption");
    // The column count is 5 leading columns, one for each option and 2 closing ones: game 44 has 5
    // + 3 + 2 = 10 and game 47 has 5 + 25 + 2 = 32.
    QTest::newRow("44") << 44 << 10 << "Win"
                        << "Lost"
                        << "胜"
                        << "负";
    QTest::newRow("45") << 45 << 15 << "r1"
                        << "r8"
                        << "0"
                        << "7+";
    QTest::newRow("46") << 46 << 11 << "r1"
                        << "r4"
                        << "上单"
                        << "下双";
    QTest::newRow("47") << 47 << 32 << "r1"
                        << "r25"
                        << "胜其他"
                        << "2:4";
    QTest::newRow("48") << 48 << 16 << "r1"
                        << "r9"
                        << "胜-胜"
                        << "负-负";
}

void TestGridFactories::matchFactories()
{
    QFETCH(int, game);
    QFETCH(int, columns);
    QFETCH(QString, firstOption);
    QFETCH(QString, lastOption);
    QFETCH(QString, firstCaption);
    QFETCH(QString, lastCaption);
    GridView grid(nullptr);
    // Nothing is registered here first: the shared registry has to know the betting factories by
    // itself.
    gridFactoryRegistry().applyFactory(&grid, matchFactoryOfGame(game));
    QCOMPARE(grid.columnCount(), columns);
    const QStringList head {QStringLiteral("ID"), QStringLiteral("RobinName"), QStringLiteral("HostTeam"),
                            QStringLiteral("VisitTeam"), QStringLiteral("StopTime")};
    const QStringList headCaptions {QStringLiteral("场次"), QStringLiteral("赛事"), QStringLiteral("主队"),
                                    QStringLiteral("客队"), QStringLiteral("截至时间")};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(grid.column(i).name, head.at(i));
        QCOMPARE(grid.column(i).caption, headCaptions.at(i));
        QVERIFY(!grid.column(i).editing);
        QVERIFY(!grid.column(i).sorting);
    }
    QCOMPARE(grid.column(0).kind, ColumnKind::Number);
    QCOMPARE(grid.column(1).kind, ColumnKind::Text);
    // The options lie between the 5 leading and the 2 closing columns. For game 44 with its 10
    // columns that is 5, 6 and 7, so the last option is at columns - 3.
    for (int i = 5; i < columns - 2; ++i) {
        QCOMPARE(grid.column(i).kind, ColumnKind::CheckBox);
        QVERIFY(grid.column(i).editing);
    }
    QCOMPARE(grid.column(5).name, firstOption);
    QCOMPARE(grid.column(5).caption, firstCaption);
    QCOMPARE(grid.column(columns - 3).name, lastOption);
    QCOMPARE(grid.column(columns - 3).caption, lastCaption);
    QCOMPARE(grid.column(columns - 2).name, QStringLiteral("Analyse"));
    QCOMPARE(grid.column(columns - 2).caption, QStringLiteral("分析"));
    QCOMPARE(grid.column(columns - 1).name, QStringLiteral("rq"));
    QCOMPARE(grid.column(columns - 1).caption, QStringLiteral("人气"));
    // The header view draws what the model reports, so the caption has to arrive there as well as
    // in the column.
    QCOMPARE(grid.model()->headerData(columns - 1, Qt::Horizontal).toString(), QStringLiteral("人气"));
}

void TestGridFactories::orderFactory()
{
    GridView grid(nullptr);
    gridFactoryRegistry().applyFactory(&grid, gridFactoryClass<BetLinesGridFactory>());
    QCOMPARE(grid.columnCount(), 4);
    // Name and caption are separate: the column shows the bet's content but is still called
    // HostTeam. The name is also the key under which its width is stored, so renaming it would
    // lose the saved width.
    QCOMPARE(grid.column(2).name, QStringLiteral("HostTeam"));
    QCOMPARE(grid.column(2).caption, QStringLiteral("投注内容"));
    QCOMPARE(grid.column(3).caption, QStringLiteral("设胆"));
    QCOMPARE(grid.column(3).kind, ColumnKind::CheckBox);
    QVERIFY(grid.column(3).editing);
    QVERIFY(!grid.column(2).editing);

    GridView pass(nullptr);
    gridFactoryRegistry().applyFactory(&pass, gridFactoryClass<PassModeGridFactory>());
    QCOMPARE(pass.columnCount(), 3);
    QCOMPARE(pass.column(1).name, QStringLiteral("Mulitple"));
    QVERIFY(pass.column(1).editing);
    QCOMPARE(pass.column(1).kind, ColumnKind::Number);

    GridView chips(nullptr);
    gridFactoryRegistry().applyFactory(&chips, gridFactoryClass<BetFiguresGridFactory>());
    QCOMPARE(chips.columnCount(), 4);
    QCOMPARE(chips.column(1).name, QStringLiteral("PassType"));
    QCOMPARE(chips.column(1).caption, QStringLiteral("注数"));
}

void TestGridFactories::joinTogetherFactory()
{
    GroupBuyListGridFactory factory;
    GridView grid(nullptr);
    // Applied without a registry, so the factory stays at hand and its descriptions can be
    // compared with the columns they produced.
    factory.applyToGrid(&grid);
    QCOMPARE(factory.columns().count(), 10);
    QCOMPARE(factory.columns().items(0)->m_dataType, ushort(3));
    QCOMPARE(factory.columns().items(3)->m_dataType, ushort(4));
    QCOMPARE(factory.columns().items(9)->m_editClass, QStringLiteral("TNxProgressColumn"));
    QCOMPARE(grid.column(9).kind, ColumnKind::Progress);
    QCOMPARE(grid.column(9).caption, QStringLiteral("进度"));
    for (int i = 0; i < grid.columnCount(); ++i)
        QVERIFY(!grid.column(i).editing);
    // The progress kind paints a bar from its number.
    grid.addRow();
    grid.setCell(9, 0, 45);
    grid.resize(600, 100);
    QVERIFY(!grid.grab().isNull());
}

void TestGridFactories::columnClassByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::newRow("text") << "TNxTextColumn" << int(ColumnKind::Text);
    // Class names are matched without regard to case, as this row and the upper-case one below
    // show.
    QTest::newRow("lower case") << "tnxtextcolumn" << int(ColumnKind::Text);
    QTest::newRow("check") << "TNxCheckBoxColumn" << int(ColumnKind::CheckBox);
    QTest::newRow("progress") << "TNXPROGRESSCOLUMN" << int(ColumnKind::Progress);
    QTest::newRow("number") << "TNxNumberColumn" << int(ColumnKind::Number);
    QTest::newRow("combo") << "TNxComboBoxColumn" << int(ColumnKind::ComboBox);
}

void TestGridFactories::columnClassByName()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    // The leading :: is needed because the test method has the same name and would hide the free
    // function.
    QCOMPARE(int(::columnClassByName(name)->kind), kind);
    QCOMPARE(columnClassNames().size(), 12);
}

void TestGridFactories::unknownColumnClass()
{
    try {
        ::columnClassByName(QStringLiteral("TNxMemoColumn"));
        // Reached only if the lookup did not throw; QFAIL then ends the test as failed.
        QFAIL("no exception");
    } catch (const KivoException& e) {
        QCOMPARE(e.message(), QStringLiteral("Not Found ClassName TNxMemoColumn"));
    }
    // A factory naming an unknown kind fails while applying; the registry frees it all the same.
    GridFactory factory;
    factory.columns().add(
        newColumnDescription(QStringLiteral("X"), QStringLiteral("x"), QStringLiteral("Bogus"), false, 3));
    GridView grid(nullptr);
    // The unknown class name passes unnoticed when the description is made and added. It is looked
    // up, and throws, only when the factory is applied.
    QVERIFY_THROWS_EXCEPTION(KivoException, factory.applyToGrid(&grid));
}

void TestGridFactories::registry()
{
    // A registry of its own lets this test register and unregister factories without disturbing
    // the shared one that the other tests rely on.
    GridFactoryRegistry list;
    // Never registered: nothing happens.
    list.unregisterFactory(gridFactoryClass<HandicapResultGridFactory>());
    GridView grid(nullptr);
    try {
        list.applyFactory(&grid, gridFactoryClass<HandicapResultGridFactory>());
        QFAIL("no exception");
    } catch (const KivoException& e) {
        QCOMPARE(e.message(), QStringLiteral("Class HandicapResultGridFactory not found"));
    }
    // A factory that is not found leaves the grid as it was, without columns.
    QCOMPARE(grid.columnCount(), 0);
    registerBettingFactories(list);
    QVERIFY(list.isRegistered(gridFactoryClass<GroupBuyListGridFactory>()));
    // The lookup by name ignores case too, and gives the same class handle that applyFactory
    // takes.
    QCOMPARE(list.findFactory(QStringLiteral("correctscoregridfactory")), gridFactoryClass<CorrectScoreGridFactory>());
    list.applyFactory(&grid, gridFactoryClass<CorrectScoreGridFactory>());
    QCOMPARE(grid.columnCount(), 32);
    unregisterBettingFactories(list);
    QVERIFY(!list.isRegistered(gridFactoryClass<CorrectScoreGridFactory>()));
    // After unregistering, isRegistered answers false, while findFactory throws rather than
    // returning an empty handle.
    QVERIFY_THROWS_EXCEPTION(KivoException, list.findFactory(gridFactoryClass<CorrectScoreGridFactory>()));
}

void TestGridFactories::loadColumnWidths_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("width");
    // The grid is 600 wide, so a stored 0.25 gives 150. Without a usable value the column gets the
    // default of 0.4, which is 240.
    QTest::newRow("stored ratio") << "0.25" << 150;
    QTest::newRow("missing") << "" << 240;
    QTest::newRow("not a number") << "wide" << 240;
}

void TestGridFactories::loadColumnWidths()
{
    QFETCH(QString, stored);
    QFETCH(int, width);
    QTemporaryDir dir;
    IniAppConfig config(emptyFile(dir, QStringLiteral("k.ini")));
    QWidget owner;
    owner.setObjectName(QStringLiteral("fmeGmLottoBetSlip_44"));
    // The grid is a child of owner, so it must be declared after it: locals are destroyed in
    // reverse order, and an owner that went first would delete a grid living on the stack.
    GridView grid(&owner, &owner);
    grid.setObjectName(QStringLiteral("nxGridOrder"));
    gridFactoryRegistry().applyFactory(&grid, gridFactoryClass<BetLinesGridFactory>());
    grid.resize(600, 200);
    // The section is the owner's name followed directly by the grid's, so both object names must
    // be set before widths are loaded or saved.
    QCOMPARE(columnWidthSection(grid), QStringLiteral("fmeGmLottoBetSlip_44nxGridOrder"));
    // An empty text writes no key at all, which makes the "missing" row a test of an absent value.
    if (!stored.isEmpty())
        config.writeValue(QStringLiteral("fmeGmLottoBetSlip_44nxGridOrder"), QStringLiteral("HostTeam"), stored);
    ::loadColumnWidths(grid, config);
    QCOMPARE(grid.columnWidth(2), width);
    // Column 0 has nothing stored in any row, so one column's stored value must not affect
    // another's.
    QCOMPARE(grid.columnWidth(0), 240);
}

void TestGridFactories::saveAndLoadColumnWidths()
{
    QTemporaryDir dir;
    const QString file = emptyFile(dir, QStringLiteral("k.ini"));
    {
        // The inner scope destroys this config before the file is read again, so the second one
        // sees only what reached the disk.
        IniAppConfig config(file);
        QWidget owner;
        owner.setObjectName(QStringLiteral("fme"));
        GridView grid(&owner, &owner);
        grid.setObjectName(QStringLiteral("nxGrid"));
        gridFactoryRegistry().applyFactory(&grid, gridFactoryClass<BetLinesGridFactory>());
        grid.resize(400, 200);
        // 100 of 400 pixels is stored as 0.25.
        grid.setColumnWidth(1, 100);
        saveColumnWidths(grid, config);
    }
    IniAppConfig reread(file);
    QCOMPARE(
        kivo::textToDouble(reread.readValue(QStringLiteral("fmenxGrid"), QStringLiteral("RobinName")).toString(), 0),
        0.25);
    QWidget owner;
    owner.setObjectName(QStringLiteral("fme"));
    GridView grid(&owner, &owner);
    grid.setObjectName(QStringLiteral("nxGrid"));
    gridFactoryRegistry().applyFactory(&grid, gridFactoryClass<BetLinesGridFactory>());
    grid.resize(800, 200);
    ::loadColumnWidths(grid, reread);
    // The same 0.25 on a grid of 800 gives 200: the proportion is kept, not the pixel width.
    QCOMPARE(grid.columnWidth(1), 200);

    // A grid that never had a width stores nothing rather than infinities.
    IniAppConfig other(emptyFile(dir, QStringLiteral("o.ini")));
    GridView hidden(nullptr);
    hidden.setObjectName(QStringLiteral("g"));
    gridFactoryRegistry().applyFactory(&hidden, gridFactoryClass<BetLinesGridFactory>());
    // With a width of 0 there is nothing to divide by, so no fraction can be formed.
    hidden.resize(0, 0);
    saveColumnWidths(hidden, other);
    QVERIFY(other.sectionNames().isEmpty() || other.keyNames(QStringLiteral("g")).isEmpty());
}

void TestGridFactories::frameSavesOnDestruction()
{
    QTemporaryDir dir;
    const QString file = emptyFile(dir, QStringLiteral("k.ini"));
    {
        // The config must outlive the frame, which writes its widths while being destroyed; hence
        // the two nested scopes.
        IniAppConfig config(file);
        {
            GridPage frame(nullptr, &config);
            frame.setObjectName(QStringLiteral("fmeAccountDetail"));
            gridFactoryRegistry().applyFactory(frame.m_grid, gridFactoryClass<PassModeGridFactory>());
            frame.resize(500, 300);
            frame.m_grid->resize(500, 300);
            // Resizing the frame loads the default fraction.
            frame.frameResize();
            // The file is still empty, so the column gets the default of 0.4 * 500 = 200.
            QCOMPARE(frame.m_grid->columnWidth(0), 200);
            // No save is called after this. The 50 / 500 = 0.1 found in the file below can only
            // come from the frame's destruction.
            frame.m_grid->setColumnWidth(0, 50);
        }
    }
    IniAppConfig reread(file);
    QCOMPARE(kivo::textToDouble(
                 reread.readValue(QStringLiteral("fmeAccountDetailnxGrid"), QStringLiteral("PassType")).toString(), 0),
             0.1);
}

void TestGridFactories::checkBoxClickToggles()
{
    GridView grid(nullptr);
    gridFactoryRegistry().applyFactory(&grid, gridFactoryClass<BetLinesGridFactory>());
    grid.addRow(2);
    grid.resize(400, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QList<QPair<int, int>> clicks;
    // A QVERIFY that fails in here leaves only the lambda, but the test is still recorded as
    // failed. The clicks are collected to check that one press reports one click.
    connect(&grid, &GridView::cellClicked, this, [&](int col, int row) {
        clicks.append({col, row});
        // The box has already changed when the click is reported.
        QVERIFY(grid.cellChecked(3, 1));
    });
    // The grid's own calls take the column first and then the row, so this is column 3 of the
    // second row. The rectangle is in viewport coordinates, which is why the click goes to the
    // viewport.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.cellRect(3, 1).center());
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(clicks.first(), qMakePair(3, 1));
    // The row above stays unticked: a click changes its own cell only.
    QVERIFY(!grid.cellChecked(3, 0));
    // A text column is not editable and does not toggle anything.
    disconnect(&grid, &GridView::cellClicked, this, nullptr);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.cellRect(2, 0).center());
    // The model takes the row first, the reverse of the grid's calls: this is row 0, column 2.
    QVERIFY(!(grid.model()->flags(grid.model()->index(0, 2)) & Qt::ItemIsEditable));
    QVERIFY(grid.model()->flags(grid.model()->index(0, 0)) & Qt::ItemIsEnabled);
}

void TestGridFactories::sortingWhereAsked()
{
    GridView grid(nullptr);
    gridFactoryRegistry().applyFactory(&grid, gridFactoryClass<BetLinesGridFactory>());
    grid.addRow(3);
    // The values 2, 10, 1 tell numeric from text order: as numbers they sort to 1, 2, 10, as text
    // to 1, 10, 2.
    grid.setCell(0, 0, 2);
    grid.setCell(0, 1, 10);
    grid.setCell(0, 2, 1);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // Sorting is off unless the screen switches it on.
    QTest::mouseClick(grid.horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(grid.horizontalHeader()->sectionPosition(0) + 5, 5));
    // The 2 is still on top, so the click on the header moved nothing.
    QCOMPARE(grid.cell(0, 0).toInt(), 2);
    // The flag is set on the grid's own column and takes effect at the next click, without
    // applying the factory again.
    grid.column(0).sorting = true;
    QTest::mouseClick(grid.horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(grid.horizontalHeader()->sectionPosition(0) + 5, 5));
    QCOMPARE(grid.cell(0, 0).toInt(), 1);
    QCOMPARE(grid.cell(0, 2).toInt(), 10); // numbers compare as numbers
    // The second argument false sorts downwards, which brings the 10 to the top.
    grid.sortColumn(0, false);
    QCOMPARE(grid.cell(0, 0).toInt(), 10);
}

QTEST_MAIN(TestGridFactories)
#include "tst_gridfactories.moc"
