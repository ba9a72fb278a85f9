#include "BrowserHost.h"

#include "IUserInteraction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>

#ifdef KIVO_HAVE_WEBENGINE
#include "BrowserParent.h"
#endif

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

void kivo::prepareWebEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

bool kivo::webEngineUsable()
{
#ifdef KIVO_HAVE_WEBENGINE
    QString helper = qEnvironmentVariable("QTWEBENGINE_PROCESS_PATH");
    if (helper.isEmpty())
        helper = QDir(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath))
                     .filePath(QStringLiteral("QtWebEngineProcess"));
    if (!QFileInfo(helper).isExecutable())
        return false;
#ifdef Q_OS_UNIX
    if (geteuid() == 0) {
        const bool sandboxOff = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")
            || qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QStringLiteral("--no-sandbox"));
        if (!sandboxOff)
            return false;
    }
#endif
    return true;
#else
    return false;
#endif
}

std::unique_ptr<IBrowserWindow> kivo::createEmbeddedBrowser(IUserInteraction& ui)
{
#ifdef KIVO_HAVE_WEBENGINE
    if (webEngineUsable())
        return std::make_unique<TfrmBrowser>(ui);
#else
    Q_UNUSED(ui)
#endif
    return nullptr;
}

BrowserHost::BrowserHost(IUserInteraction& ui, WindowFactory factory)
    : m_ui(ui)
    , m_factory(std::move(factory))
{
    if (!m_factory)
        m_factory = [this] { return kivo::createEmbeddedBrowser(m_ui); };
}

BrowserHost::~BrowserHost() = default;

void BrowserHost::OpenInBrowser(const QString& url)
{
    if (!m_window && !m_unavailable) {
        m_window = m_factory();
        if (m_window) {
            m_window->setHomeHandler(m_home);
            m_window->setForumHandler(m_forum);
        } else {
            m_unavailable = true;
        }
    }
    if (!m_window) {
        m_ui.openDocument(url);
        return;
    }
    m_window->navigate(url);
    m_window->showWindow();
}

void BrowserHost::setHomeHandler(std::function<void()> handler)
{
    m_home = std::move(handler);
    if (m_window)
        m_window->setHomeHandler(m_home);
}

void BrowserHost::setForumHandler(std::function<void()> handler)
{
    m_forum = std::move(handler);
    if (m_window)
        m_window->setForumHandler(m_forum);
}
