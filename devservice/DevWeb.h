#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>

class HttpServer;
class DevStore;

namespace dev {

class BettingService;

// Raw query of a request target: items split at "&", each at its first "=", values percent-decoded ("+"
// stays "+"; tokens use it). An item named last takes the rest of the target whole, "&" included.
std::map<QString, QString> parseQuery(const QString& target, const QString& restKey = {});

// The small web pages the client configuration names (home, forum, prizes, group-buy agreement, customer
// service, automatic login, deposit and withdrawal behind the login token, order detail) and the update
// manifest with its files (sent a piece at a time).
void installWebRoutes(HttpServer& server, DevStore& store, BettingService& betting, std::function<QString()> baseUrl);

// The manifest XML of the update files in the store.
QByteArray updateManifest(DevStore& store, const QString& baseUrl);
// Adds or replaces a file the manifest lists.
void addUpdateFile(DevStore& store, const QString& name, const QString& caption, const QString& destDir,
                   const QByteArray& content);

} // namespace dev
