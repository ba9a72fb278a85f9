#include "AppUrlManager.h"

#include "Clock.h"
#include "IBrowserHost.h"
#include "IUserInteraction.h"
#include "ovUtils.h"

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

TovAppUrlManager::TovAppUrlManager(IUserInteraction& ui, IClock& clock, IBrowserHost* browser)
    : m_ui(ui)
    , m_clock(clock)
    , m_browser(browser)
{ }

void TovAppUrlManager::setClientConfig(const QStringList& nameValueLines)
{
    m_config = [nameValueLines] { return nameValueLines; };
}

QString TovAppUrlManager::configValue(const QString& key) const
{
    return m_config ? kivo::nameValue(m_config(), key) : QString();
}

void TovAppUrlManager::OpenUrl(const QString& address, bool useDefaultBrowser)
{
    // The addresses come from the service over a channel without integrity: only web pages are opened.
    if (!kivo::isWebAddress(address)) {
        m_ui.showInfo(kivo::notWebAddressText(address));
        return;
    }
    if (useDefaultBrowser || !m_browser)
        OpenDocument(m_ui, address.trimmed());
    else
        m_browser->OpenInBrowser(address.trimmed());
}

void TovAppUrlManager::OpenHomePage()
{
    OpenUrl(configValue(QStringLiteral("HomePageUrl")), false);
}

void TovAppUrlManager::OpenForum()
{
    OpenUrl(configValue(QStringLiteral("BBSUrl")), false);
}

void TovAppUrlManager::OpenCertComponentPage()
{
    OpenUrl(configValue(QStringLiteral("CertComponentUrl")), false);
}

void TovAppUrlManager::OpenPrizePage()
{
    OpenUrl(configValue(QStringLiteral("PrizeUrl")), true);
}

void TovAppUrlManager::OpenTogetherAgreement()
{
    OpenUrl(configValue(QStringLiteral("TogetherLic")), true);
}

void TovAppUrlManager::OpenCustomerService()
{
    OpenUrl(fillTemplate(configValue(QStringLiteral("QQServiceUrl")), GetServiceCode().trimmed()), true);
}

QString TovAppUrlManager::GetServiceCode() const
{
    static const QTime opens(8, 10, 0);
    static const QTime closes(21, 10, 0);
    const QTime now = m_clock.now().time();
    const bool daytime = now > opens && now < closes;
    return configValue(daytime ? QStringLiteral("svcCode1") : QStringLiteral("svcCode2"));
}

QString TovAppUrlManager::fillTemplate(const QString& urlTemplate, const QString& value)
{
    QString out = urlTemplate;
    return out.replace(QStringLiteral("%s"), value);
}
