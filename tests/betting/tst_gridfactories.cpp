#include "KivoException.h"
#include "nxLib.h"
#include "ovConfig.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>

namespace {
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
    TovNxGrid grid(nullptr);
    GridFactoryList().ApplyFactory(&grid, MatchFactoryOfGame(game));
    QCOMPARE(grid.ColumnCount(), columns);
    const QStringList head {QStringLiteral("ID"), QStringLiteral("RobinName"), QStringLiteral("HostTeam"),
                            QStringLiteral("VisitTeam"), QStringLiteral("StopTime")};
    const QStringList headCaptions {QStringLiteral("场次"), QStringLiteral("赛事"), QStringLiteral("主队"),
                                    QStringLiteral("客队"), QStringLiteral("截至时间")};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(grid.Column(i).Name, head.at(i));
        QCOMPARE(grid.Column(i).Caption, headCaptions.at(i));
        QVERIFY(!grid.Column(i).Editing);
        QVERIFY(!grid.Column(i).Sorting);
    }
    QCOMPARE(grid.Column(0).Kind, TovColumnKind::Number);
    QCOMPARE(grid.Column(1).Kind, TovColumnKind::Text);
    for (int i = 5; i < columns - 2; ++i) {
        QCOMPARE(grid.Column(i).Kind, TovColumnKind::CheckBox);
        QVERIFY(grid.Column(i).Editing);
    }
    QCOMPARE(grid.Column(5).Name, firstOption);
    QCOMPARE(grid.Column(5).Caption, firstCaption);
    QCOMPARE(grid.Column(columns - 3).Name, lastOption);
    QCOMPARE(grid.Column(columns - 3).Caption, lastCaption);
    QCOMPARE(grid.Column(columns - 2).Name, QStringLiteral("Analyse"));
    QCOMPARE(grid.Column(columns - 2).Caption, QStringLiteral("分析"));
    QCOMPARE(grid.Column(columns - 1).Name, QStringLiteral("rq"));
    QCOMPARE(grid.Column(columns - 1).Caption, QStringLiteral("人气"));
    QCOMPARE(grid.model()->headerData(columns - 1, Qt::Horizontal).toString(), QStringLiteral("人气"));
}

void TestGridFactories::orderFactory()
{
    TovNxGrid grid(nullptr);
    GridFactoryList().ApplyFactory(&grid, gridFactoryClass<TovGmLottoOrderFactory>());
    QCOMPARE(grid.ColumnCount(), 4);
    QCOMPARE(grid.Column(2).Name, QStringLiteral("HostTeam"));
    QCOMPARE(grid.Column(2).Caption, QStringLiteral("投注内容"));
    QCOMPARE(grid.Column(3).Caption, QStringLiteral("设胆"));
    QCOMPARE(grid.Column(3).Kind, TovColumnKind::CheckBox);
    QVERIFY(grid.Column(3).Editing);
    QVERIFY(!grid.Column(2).Editing);

    TovNxGrid pass(nullptr);
    GridFactoryList().ApplyFactory(&pass, gridFactoryClass<TovGmLottoPassFactory>());
    QCOMPARE(pass.ColumnCount(), 3);
    QCOMPARE(pass.Column(1).Name, QStringLiteral("Mulitple"));
    QVERIFY(pass.Column(1).Editing);
    QCOMPARE(pass.Column(1).Kind, TovColumnKind::Number);

    TovNxGrid chips(nullptr);
    GridFactoryList().ApplyFactory(&chips, gridFactoryClass<TovGmLottoChipInfoFactory>());
    QCOMPARE(chips.ColumnCount(), 4);
    QCOMPARE(chips.Column(1).Name, QStringLiteral("PassType"));
    QCOMPARE(chips.Column(1).Caption, QStringLiteral("注数"));
}

void TestGridFactories::joinTogetherFactory()
{
    TovJoinTogetherFactory factory;
    TovNxGrid grid(nullptr);
    factory.ApplyToGrid(&grid);
    QCOMPARE(factory.Columns().count(), 10);
    QCOMPARE(factory.Columns().items(0)->FDataType, ushort(3));
    QCOMPARE(factory.Columns().items(3)->FDataType, ushort(4));
    QCOMPARE(factory.Columns().items(9)->FEditClass, QStringLiteral("TNxProgressColumn"));
    QCOMPARE(grid.Column(9).Kind, TovColumnKind::Progress);
    QCOMPARE(grid.Column(9).Caption, QStringLiteral("进度"));
    for (int i = 0; i < grid.ColumnCount(); ++i)
        QVERIFY(!grid.Column(i).Editing);
    // The progress kind paints a bar from its number.
    grid.AddRow();
    grid.SetCell(9, 0, 45);
    grid.resize(600, 100);
    QVERIFY(!grid.grab().isNull());
}

void TestGridFactories::columnClassByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::newRow("text") << "TNxTextColumn" << int(TovColumnKind::Text);
    QTest::newRow("lower case") << "tnxtextcolumn" << int(TovColumnKind::Text);
    QTest::newRow("check") << "TNxCheckBoxColumn" << int(TovColumnKind::CheckBox);
    QTest::newRow("progress") << "TNXPROGRESSCOLUMN" << int(TovColumnKind::Progress);
    QTest::newRow("number") << "TNxNumberColumn" << int(TovColumnKind::Number);
    QTest::newRow("combo") << "TNxComboBoxColumn" << int(TovColumnKind::ComboBox);
}

void TestGridFactories::columnClassByName()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QCOMPARE(int(ColumnClassByName(name)->kind), kind);
    QCOMPARE(ColumnClassNames().size(), 12);
}

void TestGridFactories::unknownColumnClass()
{
    try {
        ColumnClassByName(QStringLiteral("TNxMemoColumn"));
        QFAIL("no exception");
    } catch (const KivoException& e) {
        QCOMPARE(e.message(), QStringLiteral("Not Found ClassName TNxMemoColumn"));
    }
    // A factory naming an unknown kind fails while applying; the registry frees it all the same.
    TovGridFactory factory;
    factory.Columns().add(NewColumnItem(QStringLiteral("X"), QStringLiteral("x"), QStringLiteral("Bogus"), false, 3));
    TovNxGrid grid(nullptr);
    QVERIFY_THROWS_EXCEPTION(KivoException, factory.ApplyToGrid(&grid));
}

void TestGridFactories::registry()
{
    TovGridFactoryList list;
    // Never registered: nothing happens.
    list.UnregisterFactory(gridFactoryClass<TovGmLotto44Factory>());
    TovNxGrid grid(nullptr);
    try {
        list.ApplyFactory(&grid, gridFactoryClass<TovGmLotto44Factory>());
        QFAIL("no exception");
    } catch (const KivoException& e) {
        QCOMPARE(e.message(), QStringLiteral("Class TovGmLotto44Factory not found"));
    }
    QCOMPARE(grid.ColumnCount(), 0);
    RegisterBettingFactories(list);
    QVERIFY(list.IsRegistered(gridFactoryClass<TovJoinTogetherFactory>()));
    QCOMPARE(list.FindFactory(QStringLiteral("tovgmlotto47factory")), gridFactoryClass<TovGmLotto47Factory>());
    list.ApplyFactory(&grid, gridFactoryClass<TovGmLotto47Factory>());
    QCOMPARE(grid.ColumnCount(), 32);
    UnregisterBettingFactories(list);
    QVERIFY(!list.IsRegistered(gridFactoryClass<TovGmLotto47Factory>()));
    QVERIFY_THROWS_EXCEPTION(KivoException, list.FindFactory(gridFactoryClass<TovGmLotto47Factory>()));
}

void TestGridFactories::loadColumnWidths_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("width");
    QTest::newRow("stored ratio") << "0.25" << 150;
    QTest::newRow("missing") << "" << 240;
    QTest::newRow("not a number") << "wide" << 240;
}

void TestGridFactories::loadColumnWidths()
{
    QFETCH(QString, stored);
    QFETCH(int, width);
    QTemporaryDir dir;
    TIniAppConfig config(emptyFile(dir, QStringLiteral("k.ini")));
    QWidget owner;
    owner.setObjectName(QStringLiteral("fmeGmLottoBetSlip_44"));
    TovNxGrid grid(&owner, &owner);
    grid.setObjectName(QStringLiteral("nxGridOrder"));
    GridFactoryList().ApplyFactory(&grid, gridFactoryClass<TovGmLottoOrderFactory>());
    grid.resize(600, 200);
    QCOMPARE(ColumnWidthSection(grid), QStringLiteral("fmeGmLottoBetSlip_44nxGridOrder"));
    if (!stored.isEmpty())
        config.WriteValue(QStringLiteral("fmeGmLottoBetSlip_44nxGridOrder"), QStringLiteral("HostTeam"), stored);
    LoadColumnWidths(grid, config);
    QCOMPARE(grid.ColumnWidth(2), width);
    QCOMPARE(grid.ColumnWidth(0), 240);
}

void TestGridFactories::saveAndLoadColumnWidths()
{
    QTemporaryDir dir;
    const QString file = emptyFile(dir, QStringLiteral("k.ini"));
    {
        TIniAppConfig config(file);
        QWidget owner;
        owner.setObjectName(QStringLiteral("fme"));
        TovNxGrid grid(&owner, &owner);
        grid.setObjectName(QStringLiteral("nxGrid"));
        GridFactoryList().ApplyFactory(&grid, gridFactoryClass<TovGmLottoOrderFactory>());
        grid.resize(400, 200);
        grid.SetColumnWidth(1, 100);
        SaveColumnWidths(grid, config);
    }
    TIniAppConfig reread(file);
    QCOMPARE(
        kivo::textToDouble(reread.ReadValue(QStringLiteral("fmenxGrid"), QStringLiteral("RobinName")).toString(), 0),
        0.25);
    QWidget owner;
    owner.setObjectName(QStringLiteral("fme"));
    TovNxGrid grid(&owner, &owner);
    grid.setObjectName(QStringLiteral("nxGrid"));
    GridFactoryList().ApplyFactory(&grid, gridFactoryClass<TovGmLottoOrderFactory>());
    grid.resize(800, 200);
    LoadColumnWidths(grid, reread);
    QCOMPARE(grid.ColumnWidth(1), 200);

    // A grid that never had a width stores nothing rather than infinities.
    TIniAppConfig other(emptyFile(dir, QStringLiteral("o.ini")));
    TovNxGrid hidden(nullptr);
    hidden.setObjectName(QStringLiteral("g"));
    GridFactoryList().ApplyFactory(&hidden, gridFactoryClass<TovGmLottoOrderFactory>());
    hidden.resize(0, 0);
    SaveColumnWidths(hidden, other);
    QVERIFY(other.sectionNames().isEmpty() || other.keyNames(QStringLiteral("g")).isEmpty());
}

void TestGridFactories::frameSavesOnDestruction()
{
    QTemporaryDir dir;
    const QString file = emptyFile(dir, QStringLiteral("k.ini"));
    {
        TIniAppConfig config(file);
        {
            TfmeBaseNxGrid frame(nullptr, &config);
            frame.setObjectName(QStringLiteral("fmeAccountDetail"));
            GridFactoryList().ApplyFactory(frame.nxGrid, gridFactoryClass<TovGmLottoPassFactory>());
            frame.resize(500, 300);
            frame.nxGrid->resize(500, 300);
            // Resizing the frame loads the default fraction.
            frame.FrameResize();
            QCOMPARE(frame.nxGrid->ColumnWidth(0), 200);
            frame.nxGrid->SetColumnWidth(0, 50);
        }
    }
    TIniAppConfig reread(file);
    QCOMPARE(kivo::textToDouble(
                 reread.ReadValue(QStringLiteral("fmeAccountDetailnxGrid"), QStringLiteral("PassType")).toString(), 0),
             0.1);
}

void TestGridFactories::checkBoxClickToggles()
{
    TovNxGrid grid(nullptr);
    GridFactoryList().ApplyFactory(&grid, gridFactoryClass<TovGmLottoOrderFactory>());
    grid.AddRow(2);
    grid.resize(400, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QList<QPair<int, int>> clicks;
    connect(&grid, &TovNxGrid::cellClicked, this, [&](int col, int row) {
        clicks.append({col, row});
        // The box has already changed when the click is reported.
        QVERIFY(grid.CellChecked(3, 1));
    });
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(3, 1).center());
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(clicks.first(), qMakePair(3, 1));
    QVERIFY(!grid.CellChecked(3, 0));
    // A text column is not editable and does not toggle anything.
    disconnect(&grid, &TovNxGrid::cellClicked, this, nullptr);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(2, 0).center());
    QVERIFY(!(grid.model()->flags(grid.model()->index(0, 2)) & Qt::ItemIsEditable));
    QVERIFY(grid.model()->flags(grid.model()->index(0, 0)) & Qt::ItemIsEnabled);
}

void TestGridFactories::sortingWhereAsked()
{
    TovNxGrid grid(nullptr);
    GridFactoryList().ApplyFactory(&grid, gridFactoryClass<TovGmLottoOrderFactory>());
    grid.AddRow(3);
    grid.SetCell(0, 0, 2);
    grid.SetCell(0, 1, 10);
    grid.SetCell(0, 2, 1);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // Sorting is off unless the screen switches it on.
    QTest::mouseClick(grid.horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(grid.horizontalHeader()->sectionPosition(0) + 5, 5));
    QCOMPARE(grid.Cell(0, 0).toInt(), 2);
    grid.Column(0).Sorting = true;
    QTest::mouseClick(grid.horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(grid.horizontalHeader()->sectionPosition(0) + 5, 5));
    QCOMPARE(grid.Cell(0, 0).toInt(), 1);
    QCOMPARE(grid.Cell(0, 2).toInt(), 10); // numbers compare as numbers
    grid.SortColumn(0, false);
    QCOMPARE(grid.Cell(0, 0).toInt(), 10);
}

QTEST_MAIN(TestGridFactories)
#include "tst_gridfactories.moc"
