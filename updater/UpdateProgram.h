#pragma once

#include "IUpdateEnvironment.h"
#include "UpdateWizard.h"

#include <QElapsedTimer>
#include <QStringList>
#include <functional>
#include <memory>

class QApplication;
class QNetworkAccessManager;

namespace kivoupdate {

// What every window of the program shares, set before the first: the client's font and Qt's Chinese texts, so
// that the buttons of the message boxes read as the client's.
void prepareUpdaterApplication(QApplication& app);

// Argument 4: "0" is false, any other integer true, the words true and false; anything else false.
bool argumentIsTrue(const QString& text);

// The start check: the manifest of url names a version above the client's. A request that fails or a
// manifest that does not read counts as no update; the reason is logged.
bool checkForUpdate(QNetworkAccessManager& network, const QString& url, const QString& clientVersion,
                    const DownloadLimits& limits = {}, bool* failed = nullptr);

// The updater's settings file beside the program: the download limits.
QString updaterIniPath(const QString& programFolder);

// The program's start up to the wizard: an install that a crash interrupted finished first, the argument
// checks, the start check and its messages, and the wizard prepared and shown. Null when the program is to end
// now.
std::unique_ptr<UpdateWizard> startUpdateProgram(const QStringList& arguments, const QString& programFolder,
                                                 IUpdateEnvironment& environment, QNetworkAccessManager& network);

// The desktop for real: message boxes, detached processes, the system's process list (only programs under
// scopeFolder when it is given), and a wait that keeps windows alive.
class SystemUpdateEnvironment : public IUpdateEnvironment
{
public:
    explicit SystemUpdateEnvironment(const QString& scopeFolder = QString());
    ~SystemUpdateEnvironment() override;

    void showInformation(QWidget* parent, const QString& caption, const QString& text) override;
    void showError(QWidget* parent, const QString& caption, const QString& text) override;
    bool startProgram(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                      const QStringList& environment) override;
    IProcessControl& processes() override { return *m_processes; }
    qint64 elapsedMs() override { return m_timer.elapsed(); }
    void wait(int ms) override;

private:
    std::unique_ptr<IProcessControl> m_processes;
    QElapsedTimer m_timer;
};

} // namespace kivoupdate
