/*
 * Opens web pages for the program, in an embedded browser window where one can start and otherwise
 * in the user's own browser. The first openInBrowser() runs the factory; by default that goes
 * through webEngineUsable(), which checks the helper process and the sandbox settings before
 * browserModule() loads the library, and then asks the library for a window. The outcome is
 * remembered, so the factory runs once at most. Home and forum handlers are kept in the host, so
 * they may be set before or after the window exists.
 */
#include "BrowserHost.h"

#include "DesktopUtils.h"
#include "IUserInteraction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLibraryInfo>
#include <QOpenGLContext>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

void kivo::prepareWebEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

QString kivo::browserModuleFile()
{
    const QString named = qEnvironmentVariable("KIVO_BROWSER_MODULE");
    if (!named.isEmpty())
        return named;
    // No prefix or suffix is given: QLibrary tries the platform's own, such as libKivoBrowser.so
    // on Linux.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("KivoBrowser"));
}

namespace {

#ifdef KIVO_HAVE_WEBENGINE
// The browser module, loaded once and kept for the life of the process (its windows' code lives in it). Loading
// it starts the web engine, which makes the OpenGL context its pages share; null when either failed.
QLibrary* browserModule()
{
    static QLibrary module;
    static bool tried = false;
    if (!tried) {
        // Set before loading, so a failed load is logged once and not tried again on later calls.
        tried = true;
        module.setFileName(kivo::browserModuleFile());
        if (!module.load())
            qWarning("embedded browser module not loaded: %s", qPrintable(module.errorString()));
    }
    if (!module.isLoaded() || !QOpenGLContext::globalShareContext())
        return nullptr;
    return &module;
}
#endif

} // namespace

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
    // Only now, with a page to show, the module and its web engine are loaded.
    return browserModule() != nullptr;
#else
    return false;
#endif
}

std::unique_ptr<IBrowserWindow> kivo::createEmbeddedBrowser(IUserInteraction& ui)
{
#ifdef KIVO_HAVE_WEBENGINE
    if (!webEngineUsable())
        return nullptr;
    // Not null here: webEngineUsable() has just returned true, which it does only with a loaded
    // module.
    QLibrary& module = *browserModule();
    using Create = IBrowserWindow* (*)();
    const auto create = reinterpret_cast<Create>(module.resolve("kivoCreateBrowserWindow"));
    if (!create)
        return nullptr;
    std::unique_ptr<IBrowserWindow> window(create());
    // The lambda keeps a reference to ui, so ui must outlive the window.
    if (window)
        window->setNewWindowHandler([&ui](const QString& url) { kivo::openWebAddress(ui, url); });
    return window;
#else
    Q_UNUSED(ui)
    return nullptr;
#endif
}

BrowserHost::BrowserHost(IUserInteraction& ui, WindowFactory factory)
    : m_ui(ui)
    , m_factory(std::move(factory))
{
    if (!m_factory)
        m_factory = [this] { return kivo::createEmbeddedBrowser(m_ui); };
}

BrowserHost::~BrowserHost() = default;

void BrowserHost::openInBrowser(const QString& url)
{
    if (!m_window && !m_unavailable) {
        m_window = m_factory();
        if (m_window) {
            // Handlers set before this first page are passed on here; without this the buttons
            // would do nothing until a setter ran again.
            m_window->setHomeHandler(m_home);
            m_window->setForumHandler(m_forum);
        } else {
            m_unavailable = true;
        }
    }
    if (!m_window) {
        openDocument(m_ui, url);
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
