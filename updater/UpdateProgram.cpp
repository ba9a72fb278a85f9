/*
 * Takes the updater from its arguments to a visible wizard, and supplies the real desktop behind
 * IUpdateEnvironment. startUpdateProgram completes an interrupted install, checks the arguments
 * and asks checkForUpdate whether the manifest's version is newer; the wizard then fetches the
 * manifest again in prepare() and works from that copy. A null result at any stage tells the
 * caller to end the program. SystemUpdateEnvironment serves two threads: message boxes belong to
 * the GUI thread, while wait() and the process list are also used by the wizard's worker.
 */
#include "UpdateProgram.h"

#include "AppLook.h"
#include "Downloader.h"
#include "InstallJournal.h"
#include "ProgramNames.h"
#include "UpdateManifest.h"

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QThread>

void kivoupdate::prepareUpdaterApplication(QApplication& app)
{
    kivo::prepareApplicationLook(app);
}

bool kivoupdate::argumentIsTrue(const QString& text)
{
    const QString t = text.trimmed();
    // A text that parses as an integer is settled by its value, so " 2 " and "-1" are true and
    // "00" is false. "1.5" does not parse and, not being the word true, is false.
    bool isNumber = false;
    const qlonglong number = t.toLongLong(&isNumber);
    if (isNumber)
        return number != 0;
    return t.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

Q_LOGGING_CATEGORY(lcUpdateCheck, "kivo.update.check", QtWarningMsg)

bool kivoupdate::checkForUpdate(QNetworkAccessManager& network, const QString& url, const QString& clientVersion,
                                const DownloadLimits& limits, bool* failed)
{
    QByteArray text;
    QString error;
    TextFetcher fetcher(network, limits);
    UpdateManifest list;
    // The || keeps readManifest from running after a failed fetch, so error holds the reason of
    // the step that failed.
    if (!fetcher.fetch(QUrl(url), text, &error) || !readManifest(text, list, &error)) {
        qCWarning(lcUpdateCheck) << "the update list" << url << "cannot be read, so there is no update:" << error;
        // failed is written only here, so a caller must set it to false beforehand to tell an
        // unreadable manifest from one that is not newer.
        if (failed)
            *failed = true;
        return false;
    }
    const bool newer = isNewerVersion(list.NewVer, clientVersion);
    qCInfo(lcUpdateCheck) << "the update list offers" << list.NewVer << "for" << clientVersion
                          << (newer ? "(newer)" : "(not newer)");
    return newer;
}

QString kivoupdate::updaterIniPath(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("KivoUpdate.ini"));
}

std::unique_ptr<UpdateWizard> kivoupdate::startUpdateProgram(const QStringList& arguments, const QString& programFolder,
                                                             IUpdateEnvironment& environment,
                                                             QNetworkAccessManager& network)
{
    // Comes before the argument check, so even a wrong call completes what an earlier run left
    // behind.
    finishInterruptedInstall(programFolder);
    if (arguments.size() < 3) {
        environment.showInformation(nullptr, QStringLiteral("Kivo网"), QStringLiteral("调用方式错误!"));
        return nullptr;
    }
    const QString url = arguments[0];
    const QString clientVersion = arguments[2];
    const DownloadLimits limits = DownloadLimits::fromIni(updaterIniPath(programFolder));
    bool failed = false;
    if (!checkForUpdate(network, url, clientVersion, limits, &failed)) {
        // With the fourth argument true the user gets the same message whether the manifest was
        // unreadable or simply not newer. Without it, a version that is not newer ends quietly.
        if (arguments.size() > 3 && argumentIsTrue(arguments[3])) {
            environment.showInformation(nullptr, QString(), QStringLiteral("目前没有更新!"));
        } else if (failed) {
            // The client ended to make way for this update. It comes back and goes on without it, rather than
            // both programs ending without a word; the variable keeps it from handing over again.
            environment.startProgram(QDir(programFolder).filePath(clientProgramName()), {}, programFolder,
                                     {QString::fromLatin1(unreadableUpdateVariable()) + QLatin1Char('=') + url});
        }
        return nullptr;
    }
    auto wizard = std::make_unique<UpdateWizard>(
        UpdateWizard::Options {programFolder, url, clientVersion, &environment, &network, limits});
    // Out of sight while it is prepared.
    wizard->move(-2000, -2000);
    if (!wizard->prepare())
        return nullptr;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        wizard->move(screen->availableGeometry().center() - wizard->rect().center());
    // With no display name set Qt falls back to the application name, here the wizard's title.
    QApplication::setApplicationDisplayName(QString());
    QApplication::setApplicationName(wizardTitle());
    wizard->show();
    QApplication::processEvents();
    return wizard;
}

kivoupdate::SystemUpdateEnvironment::SystemUpdateEnvironment(const QString& scopeFolder)
    : m_processes(createProcessControl(scopeFolder))
{
    m_timer.start();
}

kivoupdate::SystemUpdateEnvironment::~SystemUpdateEnvironment() = default;

namespace {

void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    // An empty title would show the program's name in its place: a blank keeps the title bar without words.
    QMessageBox box(icon, caption.isEmpty() ? QStringLiteral(" ") : caption, text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace

void kivoupdate::SystemUpdateEnvironment::showInformation(QWidget* parent, const QString& caption, const QString& text)
{
    showBox(parent, QMessageBox::Information, caption, text);
}

void kivoupdate::SystemUpdateEnvironment::showError(QWidget* parent, const QString& caption, const QString& text)
{
    showBox(parent, QMessageBox::Critical, caption, text);
}

bool kivoupdate::SystemUpdateEnvironment::startProgram(const QString& program, const QStringList& arguments,
                                                       const QString& workingDirectory, const QStringList& environment)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    if (!environment.isEmpty()) {
        // setProcessEnvironment replaces the child's whole environment, so the entries are laid
        // over a copy of this process's own.
        QProcessEnvironment values = QProcessEnvironment::systemEnvironment();
        // Only the first "=" divides name from value: "A=b=c" gives A the value "b=c", so an
        // address with a query arrives whole.
        for (const QString& entry : environment)
            values.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        process.setProcessEnvironment(values);
    }
    return process.startDetached();
}

void kivoupdate::SystemUpdateEnvironment::wait(int ms)
{
    // Off the GUI thread (the client being closed) there are no windows to keep alive.
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        QThread::msleep(static_cast<unsigned long>(qMax(ms, 0)));
        return;
    }
    QElapsedTimer waited;
    waited.start();
    // A wait of 0 or less returns at once. Each pass handles events for up to about 10 ms and then
    // sleeps 10 ms, so the real wait can run somewhat past ms.
    while (waited.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
}
