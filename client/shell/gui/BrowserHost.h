#pragma once

#include "IBrowserHost.h"

#include <functional>
#include <memory>

class IUserInteraction;
class QWidget;

// The program's browser window as the host drives it.
class IBrowserWindow
{
public:
    virtual ~IBrowserWindow() = default;
    virtual void navigate(const QString& url) = 0;
    virtual void showWindow() = 0;
    virtual QWidget* widget() = 0;
    // What the window's home-page and forum buttons do.
    virtual void setHomeHandler(std::function<void()> handler) = 0;
    virtual void setForumHandler(std::function<void()> handler) = 0;
    // What a page's request for a window of its own does with the address.
    virtual void setNewWindowHandler(std::function<void(const QString&)> handler) { Q_UNUSED(handler) }
};

namespace kivo {
// Makes the application object create the shared OpenGL context at once (call before it exists). Not needed:
// the browser module's web engine makes that context when it is loaded, and making it at start-up would load
// the OpenGL driver (tens of megabytes) into every run; only a test that starts no X server uses it.
void prepareWebEngine();
// Whether the embedded browser is built and can start here (its helper process present; as the
// administrator only with its sandbox switched off, which it otherwise refuses; its module loaded with an
// OpenGL context for its pages). Loads the module on the first call.
bool webEngineUsable();
// The embedded browser lives in a module of its own ("KivoBrowser" next to the program, or the file that
// KIVO_BROWSER_MODULE names), loaded when the first page opens, so the program starts without it.
QString browserModuleFile();
// The embedded browser window, or none where it cannot start; its pages' new-window requests open in the
// user's browser, web pages only.
std::unique_ptr<IBrowserWindow> createEmbeddedBrowser(IUserInteraction& ui);
} // namespace kivo

// Holds the one browser window of the program, created the first time a page is opened in it so start-up
// stays light, and hidden rather than closed afterwards. Where no embedded browser can start, pages open in
// the user's browser instead.
class BrowserHost final : public IBrowserHost
{
public:
    using WindowFactory = std::function<std::unique_ptr<IBrowserWindow>()>;

    // Without a factory the embedded browser is used where it can start.
    explicit BrowserHost(IUserInteraction& ui, WindowFactory factory = WindowFactory());
    ~BrowserHost() override;

    void openInBrowser(const QString& url) override;

    void setHomeHandler(std::function<void()> handler);
    void setForumHandler(std::function<void()> handler);

    // The window once created; none before the first page or where it cannot start.
    IBrowserWindow* window() const { return m_window.get(); }

private:
    IUserInteraction& m_ui;
    WindowFactory m_factory;
    std::unique_ptr<IBrowserWindow> m_window;
    std::function<void()> m_home;
    std::function<void()> m_forum;
    bool m_unavailable = false;
};
