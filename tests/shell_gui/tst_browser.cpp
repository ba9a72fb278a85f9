/*
 * Drives the embedded browser window through BrowserHost with two small local pages, checking
 * history navigation, the Home action and reuse of the hidden window. The pages are written once
 * before the tests and loaded by file path, so no network is needed. Loading is asynchronous: the
 * tests wait for loadFinished and then poll the actions' state. Without the browser component only
 * the skipping set-up remains.
 */
#include "BrowserHost.h"
#include "ScriptedUserInteraction.h"

#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#ifdef KIVO_HAVE_WEBENGINE
#include "BrowserWindow.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWebEngineView>
#endif

// The real embedded browser window, driven with local pages. Skipped where the browser cannot start.
class TestBrowser final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
#ifndef KIVO_HAVE_WEBENGINE
        QSKIP("built without the embedded browser");
#else
        // Skipping in initTestCase skips all tests of the class.
        if (!kivo::webEngineUsable())
            QSKIP("the embedded browser cannot start here");
        QVERIFY(m_dir.isValid());
        for (const char* name : {"a", "b"}) {
            QFile page(m_dir.filePath(QString::fromLatin1(name) + QStringLiteral(".html")));
            QVERIFY(page.open(QIODevice::WriteOnly));
            page.write(QByteArray("<html><body>page ") + name + "</body></html>");
        }
#endif
    }

#ifdef KIVO_HAVE_WEBENGINE
    void backAndForwardFollowTheHistory()
    {
        ScriptedUserInteraction ui;
        BrowserHost host(ui);
        int homes = 0;
        host.setHomeHandler([&homes] { ++homes; });
        // The window is created on the first request, not together with the host.
        QCOMPARE(host.window(), nullptr);

        host.openInBrowser(m_dir.filePath(QStringLiteral("a.html")));
        auto* browser = dynamic_cast<BrowserWindow*>(host.window());
        QVERIFY(browser);
        QCOMPARE(browser->windowTitle(), QStringLiteral("Kivo浏览器"));
        QVERIFY(browser->isVisible());
        QVERIFY(browser->parentWidget() == nullptr);
        // The spy needs the window, so it is attached after loading was requested; the signal is
        // expected in the event loop that wait() runs.
        QSignalSpy loaded(browser->m_view, &QWebEngineView::loadFinished);
        QVERIFY(loaded.wait(60000));
        QVERIFY(!browser->m_backAction->isEnabled());
        QVERIFY(!browser->m_forwardAction->isEnabled());

        host.openInBrowser(m_dir.filePath(QStringLiteral("b.html")));
        QVERIFY(loaded.wait(60000));
        // Polled, as the action may be updated after loadFinished. The history is now a, b with b
        // current; going back makes a current, which enables Forward and disables Back.
        QTRY_VERIFY_WITH_TIMEOUT(browser->m_backAction->isEnabled(), 60000);
        QVERIFY(!browser->m_forwardAction->isEnabled());

        browser->m_backAction->trigger();
        QVERIFY(loaded.wait(60000));
        QTRY_VERIFY_WITH_TIMEOUT(browser->m_forwardAction->isEnabled(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!browser->m_backAction->isEnabled(), 60000);
        QVERIFY(browser->m_view->url().toString().endsWith(QStringLiteral("a.html")));

        // Home goes back through the URL manager's handler.
        browser->m_homeAction->trigger();
        QCOMPARE(homes, 1);
        QVERIFY(ui.openedDocuments().isEmpty());
    }

    void closingOnlyHidesAndTheSameWindowComesBack()
    {
        ScriptedUserInteraction ui;
        BrowserHost host(ui);
        host.openInBrowser(m_dir.filePath(QStringLiteral("a.html")));
        auto* browser = dynamic_cast<BrowserWindow*>(host.window());
        QVERIFY(browser);
        QSignalSpy loaded(browser->m_view, &QWebEngineView::loadFinished);
        QVERIFY(loaded.wait(60000));
        // close() returns false because the window refuses the close event and hides instead,
        // which keeps the page and its history.
        QVERIFY(!browser->close());
        QVERIFY(browser->isHidden());

        host.openInBrowser(m_dir.filePath(QStringLiteral("b.html")));
        QCOMPARE(dynamic_cast<BrowserWindow*>(host.window()), browser);
        QVERIFY(browser->isVisible());
        QVERIFY(loaded.wait(60000));
        // Back leads to page a, so the history from before the hiding is still there.
        QTRY_VERIFY_WITH_TIMEOUT(browser->m_backAction->isEnabled(), 60000);
    }

private:
    QTemporaryDir m_dir;
#endif
};

int main(int argc, char** argv)
{
    // Must run before the QApplication is constructed, since Qt WebEngine needs its preparation,
    // such as shared OpenGL contexts, by then. QTEST_MAIN creates the application itself, hence
    // the handwritten main.
    kivo::prepareWebEngine();
    QApplication app(argc, argv);
    TestBrowser test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_browser.moc"
