/*
 * Turns a configuration key into an opened web page. Each page method looks up its address by key
 * and passes it to openUrl, which refuses anything that is not a web address and then chooses
 * between the program's browser window and the user's browser. The configuration is held as a
 * function and called for every lookup, so either a live source or a fixed list can stand behind
 * it.
 */
#include "AppUrlManager.h"

#include "Clock.h"
#include "DesktopUtils.h"
#include "IBrowserHost.h"
#include "IUserInteraction.h"

#include <QTime>

QString kivo::nameValue(const QStringList& lines, const QString& name)
{
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

AppUrlManager::AppUrlManager(IUserInteraction& ui, IClock& clock, IBrowserHost* browser)
    : m_ui(ui)
    , m_clock(clock)
    , m_browser(browser)
{ }

void AppUrlManager::setClientConfig(const QStringList& nameValueLines)
{
    // The function holds its own copy of the lines and replaces a source set earlier.
    m_config = [nameValueLines] { return nameValueLines; };
}

QString AppUrlManager::configValue(const QString& key) const
{
    // Before a source is set the function is empty, and calling it would throw.
    return m_config ? kivo::nameValue(m_config(), key) : QString();
}

void AppUrlManager::openUrl(const QString& address, bool useDefaultBrowser)
{
    // The addresses come from the service over a channel without integrity: only web pages are opened.
    if (!kivo::isWebAddress(address)) {
        m_ui.showInfo(kivo::notWebAddressText(address));
        return;
    }
    if (useDefaultBrowser || !m_browser)
        openDocument(m_ui, address.trimmed());
    else
        m_browser->openInBrowser(address.trimmed());
}

void AppUrlManager::openHomePage()
{
    openUrl(configValue(QStringLiteral("HomePageUrl")), false);
}

void AppUrlManager::openForum()
{
    openUrl(configValue(QStringLiteral("BBSUrl")), false);
}

void AppUrlManager::openCertComponentPage()
{
    openUrl(configValue(QStringLiteral("CertComponentUrl")), false);
}

void AppUrlManager::openPrizePage()
{
    openUrl(configValue(QStringLiteral("PrizeUrl")), true);
}

void AppUrlManager::openTogetherAgreement()
{
    openUrl(configValue(QStringLiteral("TogetherLic")), true);
}

void AppUrlManager::openCustomerService()
{
    openUrl(fillTemplate(configValue(QStringLiteral("QQServiceUrl")), getServiceCode().trimmed()), true);
}

QString AppUrlManager::getServiceCode() const
{
    static const QTime opens(8, 10, 0);
    static const QTime closes(21, 10, 0);
    const QTime now = m_clock.now().time();
    // Both limits are excluded: at 08:10:00.000 the second code still applies, one millisecond
    // later the first.
    const bool daytime = now > opens && now < closes;
    return configValue(daytime ? QStringLiteral("svcCode1") : QStringLiteral("svcCode2"));
}

QString AppUrlManager::fillTemplate(const QString& urlTemplate, const QString& value)
{
    QString out = urlTemplate;
    return out.replace(QStringLiteral("%s"), value);
}
