#pragma once

#include "TicketFile.h"
#include "TopBarDialog.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QString>

#include <atomic>
#include <memory>

class IUserInteraction;
class IWaitIndicator;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QTableView;
class QThread;
class QTimer;
class ClientFacade;
class GroupBuySettings;
class CodeMappingPanel;
class AppUrlManager;
class Game;

// The ticket grid over the compact ticket table: "序号" (the ticket's line in the file), then one column per
// ticket code, "1" … "15".
class TicketGridModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TicketGridModel)

public:
    explicit TicketGridModel(QObject* parent = nullptr);
    ~TicketGridModel() override;

    const TicketTable& table() const { return m_table; }
    void setTable(TicketTable table);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    TicketTable m_table;
};

// What the upload dialog reaches outside itself; the references must outlive the dialog.
struct UploadServices
{
    ClientFacade& service;
    IUserInteraction& ui;
    IWaitIndicator& wait;
    // The group-buy agreement page; null: the link does nothing.
    AppUrlManager* urls = nullptr;
};

// "单式上传": bets with tickets prepared in a text file. The user sets the codes of the options, opens the file,
// gives each ticket column a match number, chooses the multiple and the disclosure, and bets alone or starts a
// group buy. The file is read on a worker thread; the wait dialog shows the progress, and closing the dialog
// during a load stops it.
class TicketUploadDialog final : public TopBarDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TicketUploadDialog)

public:
    static QString guideText();
    static QString startSummary();

    TicketUploadDialog(const UploadServices& services, QWidget* owner = nullptr);
    ~TicketUploadDialog() override;

    // Set by the opener before the dialog is shown: the game and the issue of the bet slip.
    void setLotto(Game* lotto);
    void setIssue(const QString& issue) { m_issue = issue; }
    // The teams of the issue's matches by match number ("主队 VS 客队"), named when the user confirms a bet.
    void setMatchCaptions(const QHash<int, QString>& captions) { m_matchCaptions = captions; }
    // The question asked before a bet: the matches, the pass mode and the money; empty before a file.
    QString confirmText(qint64 money);

    Game* lotto() const { return m_lotto; }
    int codeLength() const { return m_codeLength; }
    const TicketTable& tickets() const { return m_model->table(); }
    bool isLoading() const { return m_thread != nullptr; }
    // The summary as composed, with its "\r\n".
    const QString& betInfoText() const { return m_betInfo; }
    const QString& passMode() const { return m_passMode; }
    const GroupBuySettings& togetherSetting() const { return *m_togetherSetting; }

    // The commands, callable by tests as a click would.
    void onOpenClicked();
    void onClearClicked();
    void onBetClicked();
    void onGroupBuyClicked();
    // Loads the file the open command would (the size check and the load, on the worker thread).
    void openTicketFile(const QString& fileName);

    QString getGameNoList();
    QString getColumnGameNos() const;
    int getMultiple() const;
    int getOrderOpenDepth() const;
    bool checkInput();
    bool checkGameNos();
    void updateBetInfo();

    QScrollArea* m_formScroll = nullptr;
    QWidget* m_form = nullptr;
    CodeMappingPanel* m_codePanel = nullptr;
    QGroupBox* m_codesBox = nullptr;
    QGroupBox* m_fileBox = nullptr;
    QGroupBox* m_multipleBox = nullptr;
    QGroupBox* m_betBox = nullptr;
    QPushButton* m_openButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QLabel* m_gameNosLabel = nullptr;
    QWidget* m_gameNoPanel = nullptr;
    QList<QLineEdit*> m_gameNoEdits; // Edit1 … Edit15
    QTableView* m_ticketView = nullptr;
    QWidget* m_multiplePanel = nullptr;
    QList<QRadioButton*> m_multipleButtons; // "1" … "50", then "其他倍数" (m_otherMultipleButton)
    QRadioButton* m_otherMultipleButton = nullptr;
    QSpinBox* m_multiple = nullptr;
    QLabel* m_betInfoLabel = nullptr;
    QRadioButton* m_publicButton = nullptr;
    QRadioButton* m_afterStartButton = nullptr;
    QRadioButton* m_afterPrizeButton = nullptr;
    QRadioButton* m_followersOnlyButton = nullptr;
    QRadioButton* m_secretButton = nullptr;
    QPushButton* m_betButton = nullptr;
    QPushButton* m_groupBuyButton = nullptr;

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    void onCodePanelResized();
    void onGameNoEdited(QLineEdit* edit);
    void loadFinished();
    void stopLoad();
    // Formats the tickets and uploads them; false (message shown) when that failed.
    bool uploadTickets(QString& fileName, int& lines);
    // Money of the current tickets and multiple, or -1 (message shown) when it passes a bet's range.
    qint64 schemeMoney();
    // The input checks, then the money: what both ways of betting start with; -1 after a message.
    qint64 checkedMoney();

    UploadServices m_services;
    Game* m_lotto = nullptr;
    QString m_issue;
    QHash<int, QString> m_matchCaptions;
    int m_codeLength = 1;
    QString m_passMode = QStringLiteral("无");
    std::unique_ptr<GroupBuySettings> m_togetherSetting;
    TicketGridModel* m_model = nullptr;
    QString m_betInfo;

    // The load in progress.
    QThread* m_thread = nullptr;
    std::shared_ptr<TicketLoadResult> m_loadResult;
    std::shared_ptr<std::atomic_int> m_loadPercent;
    std::shared_ptr<std::atomic_bool> m_loadCancel;
    QString m_loadFile;
    QTimer* m_progressTimer = nullptr;
};
