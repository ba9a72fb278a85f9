#pragma once

#include "BetSlipColumns.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class IAppConfig;
class IUserInteraction;
class IWaitIndicator;
class KivoAppContext;
class QAction;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;
class QToolButton;
class PrizeByHitsTable;
class ClientFacade;
class SpHistoryStore;
class SpHistoryView;
class GroupBuySettings;
class BetSlipPage;
class AppUrlManager;
class Game;
class BetScheme;
class HandicapResultMatrix;
class MatchList;
class MatchTrendList;
class SlipLines;
class ScheduleRefresher;

// What a bet slip reaches outside itself. The references must outlive the bet slip.
struct BetSlipServices
{
    ClientFacade& service;
    IUserInteraction& ui;
    IWaitIndicator& wait;
    // Column widths; null: the global configuration when one is open.
    IAppConfig* config = nullptr;
    // The group-buy agreement page; null: the link does nothing.
    AppUrlManager* urls = nullptr;
    // The schedule stream of a game; empty: the facade's getCurrentMatch.
    std::function<bool(int gameId, QByteArray& stream)> matchSource;
    // Runs the ticket upload dialog for the slip; empty: the upload dialog of the slip's game and issue.
    std::function<void(BetSlipPage& slip)> runUpload;
    // Where the SP values seen are recorded; null: no history and no sparkline column.
    SpHistoryStore* spHistory = nullptr;
};

// The bet slip of one game: the match grid with an option column per outcome, the bet lines, the pass
// modes, the multiple, the disclosure choice, the summary and the bet commands. The arithmetic is the bet
// scheme's; this frame wires the widgets to it.
class BetSlipPage final : public GridPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BetSlipPage)

public:
    static constexpr int FirstOptionColumn = 5;
    static constexpr int MinOptionColumnWidth = 49;
    static constexpr int RefreshInterval = 60000;
    static const QColor chosenColor; // sky blue
    static const QColor roseColor;
    static const QColor fellColor;

    BetSlipPage(Game* lotto, const BetSlipServices& services, QWidget* parent = nullptr);
    ~BetSlipPage() override;

    bool hasMatches() const;
    void updateBetActions();

    void refreshSchedule();
    void showSchedule();
    void rebuildOrders();
    void showOrders();
    void fillPassList();
    void recount();
    // The "理论奖金:" line from the counted modes, the multiple and the current SP values; empty without bets.
    void showPrizeRange();
    // What m_refreshTimer runs every minute.
    void onRefreshTimer() { refreshSchedule(); }

    void buyOrder();
    void createTogether();
    void upload();
    void clear();
    void exportToExcel();
    // Writes the schedule as a spreadsheet; false when the file could not be written.
    bool writeExcel(const QString& fileName) const;
    // The name the spreadsheet is written under: a name ending ".xls" or without extension gets ".xlsx", the
    // format the file really has, so that spreadsheet programs open it without a warning.
    static QString excelFileName(const QString& chosen);

    // Summary text with four zeros, as after clearing.
    static QString emptySummary();

    Game* lotto() const { return m_lotto; }
    HandicapResultMatrix& logic() const { return *m_logic; }
    SlipLines& orders() const { return *m_orders; }
    const MatchTrendList& schedule() const;
    const MatchList& baseline() const;
    BetScheme& scheme() const { return *m_scheme; }
    const GroupBuySettings& togetherSetting() const { return *m_togetherSetting; }
    const QString& editText() const { return m_editText; }
    // The banner and summary texts as composed (with their "\r\n").
    const QString& bannerText() const { return m_banner; }
    QString checkedPassModes() const;
    // Row of the match grid holding the match number; -1 when absent.
    int rowOfMatch(int id) const;
    // The sparklines and charts of the SP history; null without a history.
    SpHistoryView* spHistoryView() const { return m_spHistory.get(); }

    QLabel* m_bannerLabel = nullptr;
    QWidget* m_bannerPanel = nullptr;
    QToolButton* m_moreButton = nullptr;
    QWidget* m_sidePanel = nullptr;
    QGroupBox* m_ordersBox = nullptr;
    GridView* m_betLines = nullptr;
    QGroupBox* m_passBox = nullptr;
    QListWidget* m_passModes = nullptr;
    QLabel* m_multipleLabel = nullptr;
    QSpinBox* m_multiple = nullptr;
    QLabel* m_timesLabel = nullptr;
    QGroupBox* m_summaryBox = nullptr;
    QLabel* m_figuresLabel = nullptr;
    QLabel* m_prizeLabel = nullptr;
    PrizeByHitsTable* m_prizeByHits = nullptr;
    QToolButton* m_clearButton = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QToolButton* m_buyButton = nullptr;
    QToolButton* m_groupBuyButton = nullptr;
    QToolButton* m_uploadButton = nullptr;
    QWidget* m_disclosurePanel = nullptr;
    QRadioButton* m_publicButton = nullptr;
    QRadioButton* m_afterStartButton = nullptr;
    QRadioButton* m_afterPrizeButton = nullptr;
    QRadioButton* m_followersOnlyButton = nullptr;
    QRadioButton* m_secretButton = nullptr;
    QTimer* m_refreshTimer = nullptr;
    QMenu* m_moreMenu = nullptr;

    QAction* m_buyAction = nullptr;
    QAction* m_groupBuyAction = nullptr;
    QAction* m_uploadAction = nullptr;
    QAction* m_clearAction = nullptr;
    QAction* m_exportAction = nullptr;

    void frameResize() override;

private:
    void buildForm();
    void createLogic();
    void seedColumnWidths(GridView& grid, const QList<double>& ratios);
    void onMatchCellClicked(int col, int row);
    void onMatchColumnResized(int col);
    // Widens cut SP values always, and cut team names and texts as far as the grid's width allows.
    void fitMatchColumns();
    void drawMatchCell(QPainter& painter, const QRect& rect, int col, int row);
    void onOrderCellClicked(int col, int row);
    void editOrderOptions(int row);
    void onPassModesChanged();
    void onMultipleChanged();
    QString disclosureCaption() const;
    void showSummary(const QString& text);

    Game* m_lotto;
    BetSlipServices m_services;
    std::unique_ptr<HandicapResultMatrix> m_logic;
    std::unique_ptr<SlipLines> m_orders;
    std::unique_ptr<ScheduleRefresher> m_refresher; // the schedule shown and its baseline
    std::unique_ptr<GroupBuySettings> m_togetherSetting;
    class SchemePrompter;
    // The scheme's messages go to the user through it; held quiet while a change of the lines recounts.
    std::unique_ptr<SchemePrompter> m_schemePrompter;
    std::unique_ptr<BetScheme> m_scheme; // m_ticketCount, m_preEndMinutes and the counting
    std::unique_ptr<SpHistoryView> m_spHistory;
    QString m_editText;
    bool m_suppressRebuild = false;
    bool m_filling = false;
    bool m_fittingColumns = false;
    QString m_banner;
    // Per grid row, the SP values and trends its option cells were last drawn with.
    QStringList m_shownSp;
};

namespace kivo {
// The text with every number of four digits or more grouped by thousands, as the summary shows its counts.
QString withThousandsSeparators(const QString& text);
} // namespace kivo

// The main window's bet-slip hook: the bet slip of a game, or none (the slip is freed) when it has no
// matches. The services must outlive every slip made.
std::function<QWidget*(int gameId, QWidget* parent)> makeBetSlipFactory(BetSlipServices services);
// The main window's privilege hook: updateBetActions on a bet slip.
void applyBetSlipPrivilege(QWidget* betSlip);
