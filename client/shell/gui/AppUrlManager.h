#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class IBrowserHost;
class IClock;
class IUserInteraction;

// Opens the service's web pages, whose addresses come from the client configuration the service hands out
// (name=value lines): some in the program's own browser window, the others in the user's browser.
class AppUrlManager final
{
public:
    using ConfigSource = std::function<QStringList()>;

    // Without a browser host, pages meant for the own window open in the user's browser.
    AppUrlManager(IUserInteraction& ui, IClock& clock, IBrowserHost* browser = nullptr);

    // Read anew on every call, so a configuration loaded later is seen.
    void setClientConfigSource(ConfigSource source) { m_config = std::move(source); }
    void setClientConfig(const QStringList& nameValueLines);
    void setBrowserHost(IBrowserHost* browser) { m_browser = browser; }

    // The value of the first line named key (names compare without case); empty when missing.
    QString configValue(const QString& key) const;

    void openUrl(const QString& address, bool useDefaultBrowser);
    void openHomePage();
    void openForum();
    void openCertComponentPage();
    void openPrizePage();
    void openTogetherAgreement();
    void openCustomerService();
    // "svcCode1" strictly between 08:10 and 21:10 local time, otherwise "svcCode2"; that key's value.
    QString getServiceCode() const;

    // Every "%s" of the template replaced by the value; nothing else of the template is interpreted.
    static QString fillTemplate(const QString& urlTemplate, const QString& value);

private:
    IUserInteraction& m_ui;
    IClock& m_clock;
    IBrowserHost* m_browser;
    ConfigSource m_config;
};

namespace kivo {
// The value of the first line "name=value" whose name matches (without case) in name-value lines.
QString nameValue(const QStringList& lines, const QString& name);
} // namespace kivo
