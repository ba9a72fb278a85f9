/*
 * Checks how AppUrlManager turns "key=value" configuration lines into opened pages, and how
 * BrowserHost creates, reuses or does without a browser window. Each test scripts the user side
 * with ScriptedUserInteraction and sets the time with a ManualClock, so nothing is really opened.
 * A page can leave by two routes: to the user's browser, seen in ui.openedDocuments(), or to the
 * program's own window, seen through an IBrowserHost. The configuration has to be set before a
 * page is opened, and a test then compares what each route and the message list recorded.
 */
#include "AppUrlManager.h"
#include "BrowserHost.h"
#include "Clock.h"
#include "DesktopUtils.h"
#include "ScriptedUserInteraction.h"

#include <QTest>

namespace {

// Takes the place of the own-window route, so a test can tell pages sent there from those in
// ui.openedDocuments().
class RecordingBrowserHost final : public IBrowserHost
{
public:
    void openInBrowser(const QString& url) override { opened << url; }
    QStringList opened;
};

// The host owns the window, so the window writes to a list that belongs to the test. That list
// must outlive the host.
class FakeBrowserWindow final : public IBrowserWindow
{
public:
    explicit FakeBrowserWindow(QStringList& log)
        : m_log(log)
    { }
    void navigate(const QString& url) override { m_log << QStringLiteral("navigate ") + url; }
    void showWindow() override { m_log << QStringLiteral("show"); }
    QWidget* widget() override { return nullptr; }
    // Both handlers are kept public so that a test can press the window's buttons by calling them.
    void setHomeHandler(std::function<void()> handler) override { home = std::move(handler); }
    void setForumHandler(std::function<void()> handler) override { forum = std::move(handler); }
    std::function<void()> home;
    std::function<void()> forum;

private:
    QStringList& m_log;
};

// The order counts: the customer service tests take entry 5 by position. The blanks around 10001
// are deliberate, as they show where the code is trimmed and where it is not.
const QStringList kConfig {
    QStringLiteral("HomePageUrl=http://www.kivo.example/"),
    QStringLiteral("BBSUrl=http://bbs.kivo.example/"),
    QStringLiteral("CertComponentUrl=http://ca.kivo.example/setup"),
    QStringLiteral("PrizeUrl=http://www.kivo.example/prize"),
    QStringLiteral("TogetherLic=http://www.kivo.example/lic.htm"),
    QStringLiteral("QQServiceUrl=http://chat.example/wpa?uin=%s&site=kivo%E7%BD%91&menu=yes"),
    QStringLiteral("svcCode1= 10001 "),
    QStringLiteral("svcCode2=20002"),
};

} // namespace

class TestUrlManager final : public QObject
{
    Q_OBJECT

private slots:
    // svcCode1 holds strictly between 08:10:00 and 21:10:00, and both limits themselves belong to
    // svcCode2. The row one millisecond past 08:10:00 already expects the day code, so a
    // comparison cut to whole seconds would fail here.
    void serviceCodeAcrossTheDay_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("code");
        QTest::newRow("midnight") << QTime(0, 0) << QStringLiteral("20002");
        QTest::newRow("08:09:59") << QTime(8, 9, 59) << QStringLiteral("20002");
        QTest::newRow("08:10:00 exactly") << QTime(8, 10, 0) << QStringLiteral("20002");
        QTest::newRow("08:10:00.001") << QTime(8, 10, 0, 1) << QStringLiteral(" 10001 ");
        QTest::newRow("08:10:01") << QTime(8, 10, 1) << QStringLiteral(" 10001 ");
        QTest::newRow("noon") << QTime(12, 0) << QStringLiteral(" 10001 ");
        QTest::newRow("21:09:59") << QTime(21, 9, 59) << QStringLiteral(" 10001 ");
        QTest::newRow("21:10:00 exactly") << QTime(21, 10, 0) << QStringLiteral("20002");
        QTest::newRow("21:10:01") << QTime(21, 10, 1) << QStringLiteral("20002");
        QTest::newRow("23:59:59") << QTime(23, 59, 59) << QStringLiteral("20002");
    }

    void serviceCodeAcrossTheDay()
    {
        QFETCH(QTime, time);
        QFETCH(QString, code);
        ScriptedUserInteraction ui;
        // The date is the same for every row; only the time of day picks the code.
        ManualClock clock(QDateTime(QDate(2026, 12, 15), time));
        AppUrlManager urls(ui, clock);
        urls.setClientConfig(kConfig);
        // The code comes back as configured, blanks included. Trimming happens only when it goes
        // into an address.
        QCOMPARE(urls.getServiceCode(), code);
    }

    void customerServiceFillsTheTemplate_data()
    {
        QTest::addColumn<QString>("urlTemplate");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("opened");
        // mid(13) drops "QQServiceUrl=", which is 13 characters long, and leaves the bare
        // template. Its %E7%BD%91 must survive, so only the %s may be touched.
        QTest::newRow("day code, trimmed; percent escapes untouched")
            << kConfig.at(5).mid(13) << QTime(8, 10, 1)
            << QStringLiteral("http://chat.example/wpa?uin=10001&site=kivo%E7%BD%91&menu=yes");
        QTest::newRow("night code at 08:10:00")
            << QStringLiteral("http://c.example/%s") << QTime(8, 10, 0) << QStringLiteral("http://c.example/20002");
        QTest::newRow("no placeholder opens unchanged")
            << QStringLiteral("http://c.example/chat") << QTime(12, 0) << QStringLiteral("http://c.example/chat");
        // Only %s is replaced: "%d/%n/%s%%" becomes "%d/%n/10001%%". A printf-style formatter
        // would read the other directives too and turn %% into a single %.
        QTest::newRow("printf directives are plain text")
            << QStringLiteral("http://c.example/%d/%n/%s%%") << QTime(12, 0)
            << QStringLiteral("http://c.example/%d/%n/10001%%");
    }

    void customerServiceFillsTheTemplate()
    {
        QFETCH(QString, urlTemplate);
        QFETCH(QTime, time);
        QFETCH(QString, opened);
        ScriptedUserInteraction ui;
        RecordingBrowserHost browser;
        ManualClock clock(QDateTime(QDate(2026, 12, 15), time));
        AppUrlManager urls(ui, clock, &browser);
        QStringList config = kConfig;
        // The entry is replaced, not appended, because the first of two lines with the same key
        // wins and an added one would be ignored.
        config[5] = QStringLiteral("QQServiceUrl=") + urlTemplate;
        urls.setClientConfig(config);
        urls.openCustomerService();
        QCOMPARE(ui.openedDocuments(), QStringList {opened});
        // Customer service goes to the user's browser even though a browser host is present.
        QVERIFY(browser.opened.isEmpty());
    }

    // Home page, forum and certificate page belong to the own window; prize page and agreement go
    // to the user's browser. The lists are compared whole, so a page taking both routes fails as
    // well.
    void pagesGoToTheirBrowser()
    {
        ScriptedUserInteraction ui;
        RecordingBrowserHost browser;
        ManualClock clock;
        AppUrlManager urls(ui, clock, &browser);
        urls.setClientConfig(kConfig);
        urls.openHomePage();
        urls.openForum();
        urls.openCertComponentPage();
        urls.openPrizePage();
        urls.openTogetherAgreement();
        QCOMPARE(browser.opened,
                 (QStringList {QStringLiteral("http://www.kivo.example/"), QStringLiteral("http://bbs.kivo.example/"),
                               QStringLiteral("http://ca.kivo.example/setup")}));
        QCOMPARE(ui.openedDocuments(),
                 (QStringList {QStringLiteral("http://www.kivo.example/prize"),
                               QStringLiteral("http://www.kivo.example/lic.htm")}));
    }

    void missingKeyOpensEmptyAndNamesIgnoreCase()
    {
        ScriptedUserInteraction ui;
        RecordingBrowserHost browser;
        ManualClock clock;
        AppUrlManager urls(ui, clock, &browser);
        urls.setClientConfig({QStringLiteral("bbsurl=http://a/=b"), QStringLiteral("BBSUrl=http://second/"),
                              QStringLiteral("no equals sign")});
        urls.openForum();
        urls.openHomePage();
        QCOMPARE(browser.opened, QStringList {QStringLiteral("http://a/=b")});
        // A page without an address says so instead of doing nothing.
        QCOMPARE(ui.texts(), QStringList {QStringLiteral("没有这个网页的地址，不能打开!")});
    }

    void onlyWebPagesOpen_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        QTest::newRow("http") << QStringLiteral("http://www.kivo.example/prize") << true;
        // The scheme is compared without regard to case, but the address is still handed on
        // exactly as written.
        QTest::newRow("https, upper case") << QStringLiteral("HTTPS://www.kivo.example/prize") << true;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("local path") << QStringLiteral("/usr/bin/xterm") << false;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("ftp") << QStringLiteral("ftp://www.kivo.example/x") << false;
        // The right scheme is not enough: with an empty host the address is refused like the
        // others.
        QTest::newRow("no host") << QStringLiteral("http:///x") << false;
    }

    // Addresses from the service open only as web pages, in the user's browser and in the own window alike.
    void onlyWebPagesOpen()
    {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        ScriptedUserInteraction ui;
        RecordingBrowserHost browser;
        ManualClock clock;
        AppUrlManager urls(ui, clock, &browser);
        // The same address under two keys covers both routes in one run, since the prize page
        // leaves through the user's browser and the home page through the host.
        urls.setClientConfig({QStringLiteral("PrizeUrl=") + address, QStringLiteral("HomePageUrl=") + address});
        urls.openPrizePage();
        urls.openHomePage();
        if (opened) {
            QCOMPARE(ui.openedDocuments(), QStringList {address});
            QCOMPARE(browser.opened, QStringList {address});
            QVERIFY(ui.shown().isEmpty());
        } else {
            QVERIFY(ui.openedDocuments().isEmpty());
            QVERIFY(browser.opened.isEmpty());
            const QString refused = QStringLiteral("“%1”不是http或https网址，不能打开!").arg(address);
            // One refusal per attempt, with the same wording on either route.
            QCOMPARE(ui.texts(), (QStringList {refused, refused}));
        }
    }

    // When no program opens a page or a file, a message names it.
    void failedOpeningIsNamed()
    {
        ScriptedUserInteraction ui;
        ui.setOpenDocumentResult(false);
        ManualClock clock;
        AppUrlManager urls(ui, clock);
        urls.setClientConfig(kConfig);
        urls.openTogetherAgreement();
        QCOMPARE(ui.texts(),
                 QStringList {QStringLiteral("不能打开“http://www.kivo.example/lic.htm”，没有找到可以打开它的程序!")});
        // This empties the recorded messages but not the scripted failure, which the next two
        // openings still rely on.
        ui.clear();
        QVERIFY(!openDocument(ui, QStringLiteral("/tmp/单场.xlsx")));
        QCOMPARE(ui.texts(), QStringList {QStringLiteral("不能打开“/tmp/单场.xlsx”，没有找到可以打开它的程序!")});
        // The own browser window that cannot start falls back to the user's browser, and says so too.
        ui.clear();
        BrowserHost host(ui, []() -> std::unique_ptr<IBrowserWindow> { return nullptr; });
        host.openInBrowser(QStringLiteral("http://bbs.kivo.example/"));
        QCOMPARE(ui.texts(),
                 QStringList {QStringLiteral("不能打开“http://bbs.kivo.example/”，没有找到可以打开它的程序!")});
    }

    void configIsReadWhenUsed()
    {
        ScriptedUserInteraction ui;
        ManualClock clock;
        AppUrlManager urls(ui, clock);
        QStringList live;
        // The source is asked again at every lookup, so later changes to the list show without
        // another call. The lambda holds a reference, so the list must live as long as lookups are
        // made.
        urls.setClientConfigSource([&live] { return live; });
        // A key that is not there reads as an empty string.
        QVERIFY(urls.configValue(QStringLiteral("PrizeUrl")).isEmpty());
        live = kConfig;
        QCOMPARE(urls.configValue(QStringLiteral("PrizeUrl")), QStringLiteral("http://www.kivo.example/prize"));
    }

    // The browser host is optional: without one, a page meant for the own window goes the way of
    // the others.
    void withoutBrowserHostOwnWindowPagesUseTheUsersBrowser()
    {
        ScriptedUserInteraction ui;
        ManualClock clock;
        AppUrlManager urls(ui, clock);
        urls.setClientConfig(kConfig);
        urls.openHomePage();
        QCOMPARE(ui.openedDocuments(), QStringList {QStringLiteral("http://www.kivo.example/")});
    }

    void browserFallsBackWhenNoEmbeddedBrowserStarts()
    {
        ScriptedUserInteraction ui;
        int attempts = 0;
        // Returning null is how a factory reports that no embedded browser can start.
        BrowserHost host(ui, [&attempts]() -> std::unique_ptr<IBrowserWindow> {
            ++attempts;
            return nullptr;
        });
        host.openInBrowser(QStringLiteral("http://www.kivo.example/"));
        host.openInBrowser(QStringLiteral("http://bbs.kivo.example/"));
        QCOMPARE(
            ui.openedDocuments(),
            (QStringList {QStringLiteral("http://www.kivo.example/"), QStringLiteral("http://bbs.kivo.example/")}));
        // One failed start is enough to know.
        QCOMPARE(attempts, 1);
        QCOMPARE(host.window(), nullptr);
    }

    void browserWindowIsCreatedOnFirstUseAndReused()
    {
        ScriptedUserInteraction ui;
        QStringList log;
        int created = 0;
        // Only an observer, valid while the host keeps the window.
        FakeBrowserWindow* window = nullptr;
        BrowserHost host(ui, [&]() -> std::unique_ptr<IBrowserWindow> {
            ++created;
            auto w = std::make_unique<FakeBrowserWindow>(log);
            // The pointer must be taken before the return hands ownership to the host.
            window = w.get();
            return w;
        });
        ManualClock clock;
        AppUrlManager urls(ui, clock, &host);
        urls.setClientConfig(kConfig);
        // The handlers are set while no window exists, so the host has to keep them and pass them
        // on when it creates one. Otherwise the call to window->home() below would hit an empty
        // std::function and throw.
        host.setHomeHandler([&urls] { urls.openHomePage(); });
        host.setForumHandler([&urls] { urls.openForum(); });
        QCOMPARE(created, 0);

        urls.openForum();
        QCOMPARE(created, 1);
        // The window's own home button comes back through the URL manager to the same window.
        window->home();
        QCOMPARE(created, 1);
        // Every opening navigates first and then shows the window, also when the window is already
        // there.
        QCOMPARE(log,
                 (QStringList {QStringLiteral("navigate http://bbs.kivo.example/"), QStringLiteral("show"),
                               QStringLiteral("navigate http://www.kivo.example/"), QStringLiteral("show")}));
        QVERIFY(ui.openedDocuments().isEmpty());
    }

    void embeddedBrowserIsUsableOnlyWhereItCanStart()
    {
#ifndef KIVO_HAVE_WEBENGINE
        QVERIFY(!kivo::webEngineUsable());
#endif
        ScriptedUserInteraction ui;
        const auto window = kivo::createEmbeddedBrowser(ui);
        // Holds on machines with and without a working web engine: a window comes back exactly
        // when the engine is reported usable.
        QCOMPARE(window != nullptr, kivo::webEngineUsable());
    }
};

// The embedded browser test may create a real widget, which needs the application object this
// macro sets up.
QTEST_MAIN(TestUrlManager)
#include "tst_urlmanager.moc"
