#pragma once

#include "Downloader.h"
#include "UpdateManifest.h"
#include "UpdatePaths.h"

#include <QWidget>
#include <functional>
#include <memory>

class IUpdateEnvironment;
class QAction;
class QLabel;
class QNetworkAccessManager;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QThread;
class UpdateWaitWindow;

namespace kivoupdate {

// The wizard's fixed texts.
QString wizardTitle();
QString callErrorText(); // "调用错误!"
QString twoFailuresText();
QString updatedText();
QString updateFailedText();
QString badPathText(const QString& path);
QString badAddressText(const QString& url);
QString downloadStoppedText();
// The waiting window while the running clients are closed, and while the files go into place.
QString closingClientsText();
QString installingText();

class InstallFileOps;

} // namespace kivoupdate

// The update wizard: introduction, file list with the download, done; then the install and the restart.
class UpdateWizard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateWizard)

public:
    struct Options
    {
        QString programFolder; // where the client lives and the files go; the tmp folder is inside it
        QString manifestUrl; // argument 1
        QString clientVersion; // argument 3
        IUpdateEnvironment* environment = nullptr;
        QNetworkAccessManager* network = nullptr;
        kivoupdate::DownloadLimits limits = {};
        // How long "更新成功,正在重新启动客户端..." stays before the window closes, so that it can be read.
        int restartNoticeMs = 1500;
        // The install's file operations; null: the real ones. Not owned.
        kivoupdate::InstallFileOps* installOps = nullptr;
    };

    explicit UpdateWizard(Options options);
    ~UpdateWizard() override;

    // Creates the tmp folder, reads the manifest again and checks its paths. False after a message when the
    // wizard cannot go on; the program then ends.
    bool prepare();

    void showPage(int page);
    int page() const { return m_page; }
    QString tmpDir() const { return m_tmpDir; }
    const UpdateManifest& fileList() const { return m_fileList; }
    bool isDownloading() const { return m_running; }
    // Between "重启客户端" and its end: the clients are closed and the files installed off the GUI thread.
    bool isApplying() const { return m_applying; }
    kivoupdate::FileDownloader& downloader() { return *m_downloader; }
    UpdateWaitWindow& waiting() { return *m_waiting; }

    // The actions behind the buttons.
    void onNext();
    void onPrevious();
    void onUpdate();
    void onReset();

signals:
    // The download run ended: all files verified (ok), or failed or stopped.
    void downloadRunEnded(bool ok);
    // "重启客户端" has done its work: the client was started again (restarted) and the window closes, or the
    // install failed, or a client would not end.
    void applyEnded(bool restarted);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildUi();
    void fillFileList();
    void information(const QString& text);
    void startCurrentFile();
    void onWorkBegin(qint64 expected);
    void onWork(qint64 received);
    void onFileFinished(bool ok, const QString& md5, const QString& error);
    void endRun(bool ok);
    void setCurrentProgress(qint64 position);
    void resetProgress();
    // Runs work on a thread of its own; done follows on the GUI thread. One at a time.
    void runInBackground(std::function<void()> work, std::function<void()> done);
    void onClientsClosed(const QList<qint64>& stillRunning);
    void onInstalled(bool installed, const QString& failed);

    Options m_options;
    QString m_tmpDir;
    UpdateManifest m_fileList;
    QList<kivoupdate::PlannedFile> m_plan;
    int m_page = 0;
    bool m_stopRequested = false;
    bool m_running = false;
    bool m_applying = false;
    bool m_closing = false;
    qint64 m_doneBytes = 0;
    qint64 m_curMax = 0;
    qint64 m_curPos = 0;
    qint64 m_totalMax = 0;
    qsizetype m_index = 0;
    int m_attempt = 0;
    std::unique_ptr<kivoupdate::FileDownloader> m_downloader;
    std::unique_ptr<UpdateWaitWindow> m_waiting;
    std::unique_ptr<QThread> m_worker;

    QStackedWidget* m_pages = nullptr;
    QPlainTextEdit* m_infoText = nullptr;
    QTableWidget* m_fileTable = nullptr;
    QLabel* m_fileProgressLabel = nullptr;
    QLabel* m_bytesLabel = nullptr;
    QLabel* m_totalProgressLabel = nullptr;
    QProgressBar* m_fileProgress = nullptr;
    QProgressBar* m_totalProgress = nullptr;
    QPushButton* m_downloadButton = nullptr;
    QPushButton* m_resetButton = nullptr;
    QPushButton* m_previousButton = nullptr;
    QPushButton* m_nextButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QAction* m_updateAction = nullptr;
};
