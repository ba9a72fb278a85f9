#include "UpdateProgram.h"

#include "Downloader.h"
#include "OVUpdateFileInfo.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QThread>

bool kivoupdate::argumentIsTrue(const QString& text)
{
    const QString t = text.trimmed();
    bool isNumber = false;
    const qlonglong number = t.toLongLong(&isNumber);
    if (isNumber)
        return number != 0;
    return t.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

bool kivoupdate::CheckForUpdate(QNetworkAccessManager& network, const QString& url, const QString& clientVersion)
{
    QByteArray text;
    TextFetcher fetcher(network);
    if (!fetcher.fetch(QUrl(url), text) || text.isEmpty())
        return false;
    TOvFileList list;
    if (!ReadManifest(text, list))
        return false;
    return isNewerVersion(list.NewVer, clientVersion);
}

std::unique_ptr<TfrmMain> kivoupdate::startUpdateProgram(const QStringList& arguments, const QString& programFolder,
                                                         IUpdateEnvironment& environment,
                                                         QNetworkAccessManager& network)
{
    if (arguments.size() < 3) {
        environment.showInformation(nullptr, QStringLiteral("Kivo网"), QStringLiteral("调用方式错误!"));
        return nullptr;
    }
    const QString url = arguments[0];
    const QString clientVersion = arguments[2];
    if (!CheckForUpdate(network, url, clientVersion)) {
        if (arguments.size() > 3 && argumentIsTrue(arguments[3]))
            environment.showInformation(nullptr, QString(), QStringLiteral("目前没有更新!"));
        return nullptr;
    }
    auto wizard
        = std::make_unique<TfrmMain>(TfrmMain::Options {programFolder, url, clientVersion, &environment, &network});
    // Out of sight while it is prepared.
    wizard->move(-2000, -2000);
    if (!wizard->prepare())
        return nullptr;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        wizard->move(screen->availableGeometry().center() - wizard->rect().center());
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

void kivoupdate::SystemUpdateEnvironment::showInformation(QWidget* parent, const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

bool kivoupdate::SystemUpdateEnvironment::startProgram(const QString& program, const QStringList& arguments,
                                                       const QString& workingDirectory)
{
    return QProcess::startDetached(program, arguments, workingDirectory);
}

void kivoupdate::SystemUpdateEnvironment::wait(int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
}
