/*
 * Keeps every setting of the service in one table and derives the rest from it: the defaults
 * written to the store, the check before a start, the command-line usage and the Markdown table. A
 * value is text throughout and is judged by the rule of its row. checkSettings() only reads, so it
 * can run before addDefaultSettings() and the writing of the given values. It must look at stored,
 * default and given values together, because some limits hold between settings and not just within
 * one.
 */
#include "DevSettings.h"

#include "DevClientAddress.h"
#include "DevStore.h"
#include "Encryption.h"
#include "PrizeRule.h"
#include "TicketFile.h"

#include <QUrl>

namespace dev {

namespace {

// Builds the rows afresh at each call; settingsTable() calls it once and keeps the result. The
// order of the rows is the order in the usage text, in the Markdown table and of the checks, so it
// also decides which of several bad values is reported.
QList<SettingRow> makeTable()
{
    // The default keys come from the RPC library's own settings object, which is also the fallback
    // when the match endpoint is set up, so the two cannot differ.
    const rpc::MatchEncryptionSettings keys;
    // Rows whose key starts with this prefix are lines of the client configuration. Their {base}
    // stands for an address known only once the server is bound and is filled in by expandBase().
    const QString c = devkey::ConfigPrefix;
    // Defaults are held as text like any stored value, so they pass through the same check as a
    // value given by hand.
    const auto n = [](qint64 value) { return QString::number(value); };
    const auto s = [](const char16_t* value) { return QString::fromUtf16(value); };
    // To add a setting: one row here (key, default, rule, meaning); the check, the usage text and the
    // document's table follow from it.
    return {
        {devkey::ClientVersion, s(u"1.90"), text(), s(u"client version handed out (GetClientVer(100))")},
        {devkey::CipherKey, s(u"6F0E93C7"), text(), s(u"key of the value cipher (passwords at login, web tokens)")},
        {devkey::MatchSendKey, keys.sendKey, text(), s(u"triple-DES key of the match endpoint, client to service")},
        {devkey::MatchReceiveKey, keys.receiveKey, text(),
         s(u"triple-DES key of the match endpoint, service to client")},
        {devkey::PasswordIterations, n(120000), integer(1, 10000000),
         s(u"PBKDF2 iterations of a new password hash (tests use 1000)")},
        {devkey::MaxLoginFailures, n(5), integer(1, 1000),
         s(u"wrong passwords in a row from one address that lock the name for that address")},
        {devkey::LockMinutes, n(30), integer(1, 1440),
         s(u"minutes of the first such lock; each further lock of the pair doubles it, up to a day")},
        {devkey::MaxUploadBytes, n(MaxUploadStreamBytes), integer(1, 1 << 30),
         s(u"largest ticket upload (a store made before this default keeps its value)")},
        {devkey::MaxRequestBytes, n(MaxUploadStreamBytes + 64 * 1024), integer(1024, 1 << 30),
         s(u"largest body on /bin; larger gets 413")},
        {devkey::MaxMatchRequestBytes, n(64 * 1024), integer(1024, 1 << 30), s(u"largest body on /match")},
        {devkey::MaxCallBytes, n(1024 * 1024), integer(1024, 1 << 30),
         s(u"largest body of a call on /bin once inflated, but for a ticket upload of a logged-in user; larger is "
           u"refused before it inflates further")},
        {devkey::MaxConnections, n(8192), integer(1, 1000000),
         s(u"connections open at once (lowered to what the open-file limit allows)")},
        {devkey::IoTimeoutSeconds, n(10), integer(1, 3600),
         s(u"seconds for each read or write to make progress, and for a new connection's first byte")},
        {devkey::MaxHeaderBytes, n(16 * 1024), integer(1024, 1 << 20), s(u"request line and headers; more gets 431")},
        {devkey::HeadTimeoutSeconds, n(10), integer(1, 3600), s(u"seconds for the whole head from its first byte")},
        {devkey::MinBytesPerSecond, n(4096), integer(1, 1 << 30),
         s(u"least rate of a body being read and of a reply being written over every RateWindowSeconds; slower "
           u"is cut off")},
        {devkey::RateWindowSeconds, n(20), integer(1, 3600),
         s(u"that window; also the longest wait for body memory or a large-body turn before 503")},
        {devkey::MaxBodyBytesInFlight, n(256 * 1024 * 1024), integer(64 * 1024, 0x7fffffff),
         s(u"request bodies held at once by all connections, counted as they arrive, with what compressed requests "
           u"announce; beyond, a request waits or gets 503")},
        {devkey::LargeBodiesAtOnce, n(1), integer(1, 1024),
         s(u"bodies of 1 MiB or more (uploads) read and served at once; the others wait their turn")},
        {devkey::MaxInflateRatio, n(1032), integer(2, 1032),
         s(u"a compressed request announcing more than 1 MiB may announce at most this many times its compressed "
           u"size; 1032, deflate's own ceiling, refuses only what deflate cannot make")},
        {devkey::KeepAliveSeconds, n(5), integer(1, 3600), s(u"seconds of silence that end a kept-alive connection")},
        {devkey::KeepAliveRequests, n(100), integer(1, 1000000), s(u"requests on one connection at most")},
        {devkey::MaxConnectionsPerAddress, n(256), integer(1, 1000000),
         s(u"connections open at once from one client address (a trusted proxy is not counted)")},
        {devkey::ListenBacklog, n(1024), integer(1, 65535), s(u"listen backlog (never less than 1024)")},
        {devkey::NetworkThreads, n(2), integer(1, 64), s(u"threads that read and write every connection")},
        {devkey::WorkerThreads, n(16), integer(1, 256),
         s(u"threads that run the calls, each with its store connection")},
        {devkey::PasswordThreads, n(2), integer(1, 64),
         s(u"password and certificate checks running at once (with PasswordQueue below WorkerThreads)")},
        {devkey::PasswordQueue, n(8), integer(0, 1024),
         s(u"logins waiting for a check; one more is answered User0027 at once")},
        {devkey::LoginsPerAddressPerMinute, n(60), integer(1, 1000000),
         s(u"logins from one client address per minute, on average; beyond, User0018 before any check")},
        {devkey::LoginBurstPerAddress, n(60), integer(1, 1000000),
         s(u"logins one client address may make at once before that rate applies")},
        {devkey::AccountGuessesPerHour, n(20), integer(1, 1000000),
         s(u"wrong passwords for one login name in an hour from all addresses; beyond, User0014 unchecked")},
        {devkey::TrustedProxies, QString(), SettingRule {SettingRule::Kind::AddressList},
         s(u"proxies whose Forwarded / X-Forwarded-For name the client; empty: none")},
        {devkey::PublicBaseUrl, QString(), SettingRule {SettingRule::Kind::BaseUrl},
         s(u"address handed out to clients; empty: the bound address")},
        {devkey::SessionIdleMinutes, n(30), integer(1, 1440), s(u"minutes without a call that end a session")},
        {devkey::SessionMaxHours, n(12), integer(1, 720),
         s(u"hours after its login that a session ends, however busy")},
        {devkey::RegistrationsPerAddressPerHour, n(10), integer(1, 1000000),
         s(u"registrations from one client address in an hour; beyond, User0018")},
        {devkey::UploadFilesPerDay, n(100), integer(1, 1000000), s(u"uploads of one user in 24 hours")},
        {devkey::UploadBytesPerDay, n(4 * MaxUploadStreamBytes), integer(1, Q_INT64_C(1) << 40),
         s(u"bytes uploaded by one user in 24 hours")},
        {devkey::UploadKeepHours, n(24), integer(1, 8760), s(u"hours an upload no bet used is kept")},
        {devkey::DropBetReplies, n(0), integer(0, 1000000),
         s(u"fault injection: replies of this many committed bets are dropped")},
        {devkey::MaxMultiple, n(99999), integer(1, 99999), s(u"largest multiple of a bet (Bet304 above)")},
        {devkey::CheckPreEndMinutes, n(1), integer(0, 1), s(u"1: check a bet's minutes before end of sale (Bet308)")},
        {devkey::DriftSeconds, n(60), integer(1, 86400), s(u"seconds between the SP moves of --drift")},
        {devkey::UpdateVersion, s(u"1.90"), text(), s(u"NewVer of the update manifest")},
        {devkey::UpdateMessage, s(u"Kivo 新版本"), text(), s(u"UpdateMessage of the update manifest")},
        {devkey::ReturnRate, QString(), SettingRule {SettingRule::Kind::Rate},
         s(u"return rate of the SP and prizes, handed out as client configuration; empty: 0.65")},
        {c + s(u"AutoLoginUrl"), s(u"{base}/web/autologin?token=%s&target=%s"), text(),
         s(u"client configuration line; {base} is the service's address")},
        {c + s(u"HomePageUrl"), s(u"{base}/web/home"), text(), s(u"client configuration line")},
        {c + s(u"BBSUrl"), s(u"{base}/web/bbs"), text(), s(u"client configuration line")},
        {c + s(u"CertComponentUrl"), s(u"{base}/web/cert"), text(), s(u"client configuration line")},
        {c + s(u"PrizeUrl"), s(u"{base}/web/prize"), text(), s(u"client configuration line")},
        {c + s(u"TogetherLic"), s(u"{base}/web/together-lic"), text(), s(u"client configuration line")},
        {c + s(u"QQServiceUrl"), s(u"{base}/web/service?code=%s"), text(), s(u"client configuration line")},
        {c + s(u"svcCode1"), s(u"800001"), text(), s(u"client configuration line")},
        {c + s(u"svcCode2"), s(u"800002"), text(), s(u"client configuration line")},
        {c + s(u"ToDepositUrl"), s(u"{base}/web/deposit"), text(), s(u"client configuration line")},
        {c + s(u"ToCashUrl"), s(u"{base}/web/cash"), text(), s(u"client configuration line")},
        {c + s(u"OrderDetailUrl"), s(u"{base}/web/order?order=%s&together=%s&lotto=%s"), text(),
         s(u"client configuration line")},
    };
}

// Digits only (no sign, blanks or exponent), compared as text first so that no width overflows.
bool inIntegerRange(const QString& value, qint64 low, qint64 high)
{
    // Eighteen digits are at most 999999999999999999, which fits a qint64, so the conversion below
    // cannot overflow. Longer text is refused even if it is only padded with zeros, and empty text
    // is no number.
    if (value.isEmpty() || value.size() > 18)
        return false;
    // Compared with the ASCII digits, so a minus sign, a blank or a digit of another script is
    // refused. Leading zeros pass: 007 counts as 7.
    for (const QChar ch : value)
        if (ch < u'0' || ch > u'9')
            return false;
    const qint64 n = value.toLongLong();
    // Both ends belong to the range: for 1..65535, the values 1 and 65535 pass while 0 and 65536
    // do not.
    return n >= low && n <= high;
}

} // namespace

// The table is made at the first call, once even if several threads arrive together, and then
// lives until the program ends. References and row pointers taken from it therefore stay valid.
const QList<SettingRow>& settingsTable()
{
    static const QList<SettingRow> table = makeTable();
    return table;
}

// Finds a row by its exact key, upper and lower case being distinct. Null means the key is
// unknown, which checkSettings() turns into an error; a caller with a key from outside must test
// for it.
const SettingRow* findSetting(const QString& key)
{
    for (const SettingRow& row : settingsTable())
        if (row.key == key)
            return &row;
    return nullptr;
}

// The wording of a rule for people, shared by the error messages, the usage text and the Markdown
// table. A new kind of rule needs a case here and one in settingProblem().
QString allowedValues(const SettingRule& rule)
{
    switch (rule.kind) {
    case SettingRule::Kind::Text:
        return QStringLiteral("text");
    case SettingRule::Kind::Integer:
        return QStringLiteral("%1..%2").arg(rule.low).arg(rule.high);
    case SettingRule::Kind::Rate:
        return QStringLiteral("decimal above 0, at most 1");
    case SettingRule::Kind::AddressList:
        return QStringLiteral("addresses and CIDR ranges, comma separated");
    case SettingRule::Kind::BaseUrl:
        return QStringLiteral("http:// or https:// URL");
    }
    // Reached only for a kind without a case above.
    return {};
}

// Tells what is wrong with a value under its row's rule; an empty result means the value holds. It
// reads nothing from the store, so the caller chooses which value to judge.
QString settingProblem(const SettingRow& row, const QString& value)
{
    // Made up front because several cases return it. The three texts are filled in by one arg()
    // call, so a place marker such as %3 inside the value is left as it is and not replaced in
    // turn.
    const QString outside
        = QStringLiteral("setting %1=%2 is out of range (%3)").arg(row.key, value, allowedValues(row.rule));
    switch (row.rule.kind) {
    case SettingRule::Kind::Text:
        // Free text holds whatever it is, even when empty.
        return {};
    case SettingRule::Kind::Integer:
        return inIntegerRange(value, row.rule.low, row.rule.high) ? QString() : outside;
    case SettingRule::Kind::Rate: {
        // Empty is allowed and stands for the built-in rate, as the row's meaning says.
        if (value.isEmpty())
            return {};
        const std::optional<kivo::ExactDecimal> rate = kivo::ExactDecimal::parse(value);
        // Above 0 and up to 1 inclusive: 0.65 and 1 pass, 0 fails as zero, and 1.01 fails because
        // 1 is less than it. The comparison is on exact decimals, so a value just above 1 is not
        // rounded down to it.
        return rate && !rate->isZero() && !(kivo::ExactDecimal::fromInteger(1) < *rate) ? QString() : outside;
    }
    case SettingRule::Kind::AddressList: {
        QString error;
        // Only the error matters here and the ranges are dropped; the service parses the text
        // again when it sets up its proxies. The parser's own message is appended, since the
        // rule's wording alone would not show which part is bad.
        parseAddressRanges(value, &error);
        return error.isEmpty() ? QString() : outside + QStringLiteral(": ") + error;
    }
    case SettingRule::Kind::BaseUrl:
        // publicBaseUrl() returns an empty string for an address it does not accept, so empty
        // input, which means the bound address, has to be let through first. The service start
        // uses the same function, so what passes here also counts as an address there.
        return value.isEmpty() || !publicBaseUrl(value).isEmpty() ? QString() : outside;
    }
    // A kind without a case is refused, so a forgotten one shows up at the first start.
    return outside;
}

QString settingsMarkdown()
{
    // A bare pipe would end the table cell, so a|b is written as a\|b. The parameter is a copy
    // because replace() changes the string in place.
    const auto cell = [](QString text) { return text.replace(u'|', QStringLiteral("\\|")); };
    QString out = QStringLiteral("| Key | Default | Allowed | Meaning |\n|---|---|---|---|\n");
    // An empty default is shown as (empty), to tell it from a missing cell. The allowed values
    // need no escaping because none of those texts contains a pipe.
    for (const SettingRow& row : settingsTable())
        out += QStringLiteral("| `%1` | %2 | %3 | %4 |\n")
                   .arg(row.key, row.defaultValue.isEmpty() ? QStringLiteral("(empty)") : cell(row.defaultValue),
                        allowedValues(row.rule), cell(row.meaning));
    return out;
}

// The same rows as in settingsMarkdown(), for a terminal: one line per setting and no escaping of
// pipes.
QString settingsUsage()
{
    QString out = QStringLiteral("       settings (--setting KEY=VALUE), with default and allowed values:\n");
    for (const SettingRow& row : settingsTable())
        out += QStringLiteral("         %1 = %2 (%3): %4\n")
                   .arg(row.key, row.defaultValue.isEmpty() ? QStringLiteral("(empty)") : row.defaultValue,
                        allowedValues(row.rule), row.meaning);
    return out;
}

// The defaults worth storing. Rows with an empty default, such as the trusted proxies, the public
// address and the return rate, are left out, so the store gets no entry for them from here and
// their readers must cope with a missing value.
QList<QPair<QString, QString>> defaultSettings()
{
    QList<QPair<QString, QString>> out;
    for (const SettingRow& row : settingsTable())
        if (!row.defaultValue.isEmpty())
            out.append({row.key, row.defaultValue});
    return out;
}

// Uses addSetting() and not setSetting(), because a store made with older defaults is meant to
// keep its values. Given values are written afterwards by the service start, which makes them win.
void addDefaultSettings(DevStore& store)
{
    for (const auto& [key, value] : defaultSettings())
        store.addSetting(key, value);
}

// Checks the settings as they would stand after the start and throws SettingError at the first
// problem, writing nothing. Unknown keys come first, then each value by its rule, then the limit
// between settings: with the defaults, 2 password threads and 8 waiting logins make 10, below 16
// workers, which leaves 6 for other calls. With 8 and 8 the sum is 16 and the start is refused.
void checkSettings(DevStore& store, const QList<QPair<QString, QString>>& overrides)
{
    for (const auto& [key, value] : overrides)
        if (findSetting(key) == nullptr)
            throw SettingError(QStringLiteral("unknown setting %1=%2").arg(key, value));
    // The value a setting will have: the given one, else the stored one, else the default. If a
    // key is given twice the last one counts, just as the last write wins when the service stores
    // them in order. A good given value thus also replaces a bad stored one.
    const auto effective = [&](const SettingRow& row) {
        QString value = store.setting(row.key, row.defaultValue);
        for (const auto& [key, given] : overrides)
            if (key == row.key)
                value = given;
        return value;
    };
    // Goes over the whole table and not only the given keys, so a bad value already in the store
    // stops the start as well. It must precede the sums below, which convert the texts to numbers
    // without testing them again.
    for (const SettingRow& row : settingsTable())
        if (const QString problem = settingProblem(row, effective(row)); !problem.isEmpty())
            throw SettingError(problem);
    // A login waiting for its check holds a worker: some must stay free for everybody else's calls.
    const auto number = [&](const QString& key) { return effective(*findSetting(key)).toLongLong(); };
    // A single worker serves one call at a time whatever it is: nothing can be kept free there.
    if (number(devkey::WorkerThreads) > 1
        && number(devkey::PasswordThreads) + number(devkey::PasswordQueue) >= number(devkey::WorkerThreads))
        throw SettingError(QStringLiteral("settings PasswordThreads=%1 and PasswordQueue=%2 must stay below "
                                          "WorkerThreads=%3")
                               .arg(number(devkey::PasswordThreads))
                               .arg(number(devkey::PasswordQueue))
                               .arg(number(devkey::WorkerThreads)));
}

// Fills in the service's address wherever {base} occurs; a value without it comes back unchanged.
// The base should have no slash at its end, since the configured lines go on with one, as in
// {base}/web/home.
QString expandBase(const QString& value, const QString& baseUrl)
{
    // A copy, because replace() works in place and the caller's value must stay as it is.
    QString out = value;
    return out.replace(QStringLiteral("{base}"), baseUrl);
}

} // namespace dev
