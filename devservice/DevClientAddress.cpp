/*
 * Works out which client is behind a request and which base address the service hands out. Ranges,
 * peers and hops all pass through the same IPv4 normalisation, so comparisons agree whichever form
 * a proxy or socket uses, and clientAddress walks the hops of a header from right to left against
 * the ranges. The two URL functions stand apart: one checks a configured base address, the other
 * builds one from the bound host and port.
 */
#include "DevClientAddress.h"

#include <QUrl>

namespace dev {

namespace {

// The address in its plain form: an IPv4-mapped IPv6 address as IPv4, so a range of either form matches.
QHostAddress plain(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

// One hop as a proxy writes it: an address, an IPv4 address with a port, or an IPv6 address in brackets
// (with or without a port). Empty when it is none of these.
QString hopAddress(QString text)
{
    text = text.trimmed();
    if (text.startsWith(u'"') && text.endsWith(u'"') && text.size() >= 2)
        text = text.mid(1, text.size() - 2).trimmed();
    // The quotes go first because a Forwarded value in brackets is quoted: "[2001:db8::17]:4711"
    // ends as 2001:db8::17, the port being dropped with the closing bracket.
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return {};
        text = text.mid(1, close - 1);
    } else if (text.count(u':') == 1) {
        // Exactly one colon means a port, since a bare IPv6 address has at least two and is left
        // whole.
        text = text.left(text.indexOf(u':'));
    }
    QHostAddress address;
    if (text.isEmpty() || !address.setAddress(text))
        return {};
    return plain(address).toString();
}

} // namespace

QList<AddressRange> parseAddressRanges(const QString& text, QString* error)
{
    QList<AddressRange> ranges;
    for (const QString& raw : text.split(u',', Qt::SkipEmptyParts)) {
        const QString item = raw.trimmed();
        if (item.isEmpty())
            continue;
        AddressRange range;
        if (item.contains(u'/')) {
            range = QHostAddress::parseSubnet(item);
        } else if (QHostAddress address; address.setAddress(item)) {
            range = {address, address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128};
        }
        if (range.first.isNull()) {
            if (error != nullptr)
                *error = QStringLiteral("'%1' is no address or CIDR range").arg(item);
            // One bad item empties the whole list, so a caller never gets just a part of the
            // configured ranges.
            return {};
        }
        // A mapped range turned into IPv4 loses the 96 bits of the mapping prefix: 104 becomes 8,
        // and a single mapped address goes from 128 to 32.
        ranges.append({plain(range.first),
                       range.first.protocol() == QAbstractSocket::IPv6Protocol
                               && plain(range.first).protocol() == QAbstractSocket::IPv4Protocol
                           ? std::max(0, range.second - 96)
                           : range.second});
    }
    return ranges;
}

bool TrustedProxies::isTrusted(const QString& address) const
{
    const QHostAddress host = plain(QHostAddress(address));
    // Text that is no address, an empty hop included, is never trusted, however wide the ranges
    // are.
    if (host.isNull())
        return false;
    for (const AddressRange& range : m_ranges)
        if (host.isInSubnet(range.first, range.second))
            return true;
    return false;
}

QStringList forwardedForHops(const QString& xForwardedFor)
{
    QStringList hops;
    // A blank or unreadable entry stays in the list as an empty hop, which is where clientAddress
    // stops; dropping it would let the walk go on to entries further left.
    for (const QString& item : xForwardedFor.split(u','))
        hops << hopAddress(item);
    return hops;
}

QStringList forwardedHeaderHops(const QString& forwarded)
{
    // Forwarded: for=192.0.2.60;proto=http, for="[2001:db8::17]:4711"
    QStringList hops;
    for (const QString& element : forwarded.split(u',')) {
        QString hop;
        for (const QString& pair : element.split(u';')) {
            const qsizetype eq = pair.indexOf(u'=');
            if (eq > 0 && pair.left(eq).trimmed().compare(QLatin1String("for"), Qt::CaseInsensitive) == 0)
                hop = hopAddress(pair.mid(eq + 1));
        }
        hops << hop;
    }
    return hops;
}

QString TrustedProxies::clientAddress(const QString& peer,
                                      const std::vector<std::pair<std::string, std::string>>& headers) const
{
    if (!isTrusted(peer))
        return peer;
    // Every line of the header, in order: a proxy may add a line instead of extending the last one.
    const auto joined = [&headers](const char* name) {
        QStringList lines;
        for (const auto& [key, value] : headers)
            if (QString::fromStdString(key).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                lines << QString::fromStdString(value);
        return lines.join(u',');
    };
    const QString xff = joined("X-Forwarded-For");
    const QString forwarded = joined("Forwarded");
    // The two headers are never mixed. With neither present, splitting the empty text gives one
    // empty hop, so the walk ends at once and the peer is the client.
    const QStringList hops = !xff.isEmpty() ? forwardedForHops(xff) : forwardedHeaderHops(forwarded);
    QString client = peer;
    // With peer and C trusted and B not, the header A, B, C gives B: C is passed over, B ends the
    // walk and A is never read.
    for (qsizetype i = hops.size() - 1; i >= 0; --i) {
        // A hop the trusted proxy could not name ends the walk: nothing left of it can be believed.
        if (hops[i].isEmpty())
            break;
        client = hops[i];
        if (!isTrusted(client))
            break;
    }
    return client;
}

QString publicBaseUrl(const QString& value)
{
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return {};
    // The parsed URL only serves the checks; the text itself is returned, so a path survives and
    // just the trailing slashes go.
    QString out = value.trimmed();
    while (out.endsWith(u'/'))
        out.chop(1);
    return out;
}

QString boundBaseUrl(const QString& host, int port, QString* warning)
{
    QHostAddress address;
    if (!address.setAddress(host))
        return QStringLiteral("http://%1:%2").arg(host).arg(port);
    QString shown = host;
    if (address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6 || address == QHostAddress::Any) {
        const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
        shown = v6 ? QStringLiteral("::1") : QStringLiteral("127.0.0.1");
        if (warning != nullptr)
            *warning = QStringLiteral("bound to %1: the addresses handed out name %2, which only this machine can "
                                      "reach; set PublicBaseUrl for remote clients")
                           .arg(host, shown);
    }
    // Done after the wildcard is replaced, so that :: with port 80 ends as [::1]:80.
    if (QHostAddress(shown).protocol() == QAbstractSocket::IPv6Protocol)
        shown = u'[' + shown + u']';
    return QStringLiteral("http://%1:%2").arg(shown).arg(port);
}

} // namespace dev
