#pragma once

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <string>
#include <utility>
#include <vector>

// Who the client is and where it reaches the service: the client address behind trusted proxies, and the base
// address handed out in start-up lines, manifests, configuration pages and web tokens.
namespace dev {

// An address or a CIDR range ("10.0.0.0/8", "::1").
using AddressRange = QPair<QHostAddress, int>;

// Addresses and ranges separated by commas (blanks around them allowed); an empty text is an empty list. On
// a bad item, error names it and the list is empty.
QList<AddressRange> parseAddressRanges(const QString& text, QString* error = nullptr);

// The client address of a request that reached the service from peer. Only when peer is one of the trusted
// proxies are the forwarding headers believed: the hops of X-Forwarded-For (or, without it, the for= of
// Forwarded), read from the right, the first that is not a trusted proxy being the client; when every hop is
// trusted, the left-most. Addresses come back in their plain text form (IPv4 for an IPv4-mapped IPv6).
class TrustedProxies
{
public:
    TrustedProxies() = default;
    explicit TrustedProxies(QList<AddressRange> ranges)
        : m_ranges(std::move(ranges))
    { }

    bool isEmpty() const { return m_ranges.isEmpty(); }
    bool isTrusted(const QString& address) const;
    QString clientAddress(const QString& peer, const std::vector<std::pair<std::string, std::string>>& headers) const;

private:
    QList<AddressRange> m_ranges;
};

// The hops a forwarding header names, left (the first client) to right; an entry that is no address (such as
// "unknown") is an empty text.
QStringList forwardedForHops(const QString& xForwardedFor);
QStringList forwardedHeaderHops(const QString& forwarded);

// PublicBaseUrl checked and without a trailing "/", or empty when it is no http:// or https:// address (no
// user, query or fragment).
QString publicBaseUrl(const QString& value);
// The base address of a service bound to host:port: IPv6 in brackets; an unspecified address (0.0.0.0, ::)
// becomes the loopback address of its family, and warning says that remote clients need PublicBaseUrl.
QString boundBaseUrl(const QString& host, int port, QString* warning = nullptr);

} // namespace dev
