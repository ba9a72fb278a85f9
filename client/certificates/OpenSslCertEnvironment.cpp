/*
 * Keeps certificates as password-protected files in one private folder, reads further ones from
 * PKCS#11 tokens, and signs with either. Store operations take a container id, check it, and go
 * through the file of that id, so the folder is the state and nothing of it is cached. Three
 * things are remembered between calls: the selected certificate, the bound keys by container id,
 * and the backup file whose password was last tested. They impose an order: select a key
 * certificate before binding its token key, bind before signing, and test a backup's password
 * before loading it. Failures come back as error text, an empty string or a nonzero code,
 * depending on the method.
 */
#include "OpenSslCertEnvironment.h"

#include "Pkcs11Keys.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace kivo::cert;

ICertEnvironment::~ICertEnvironment() = default;

namespace {

const QString OrderFile = QStringLiteral("order.lst");
const QString StoreSuffix = QStringLiteral(".cbi");
// Store names are one of these prefixes plus the container id. queryContainerItem hands them out
// and containerOfName takes the prefix off again, so the two must stay in step.
const QString CertName = QStringLiteral("cert:");
const QString SignName = QStringLiteral("sign:");
const QString EncName = QStringLiteral("enc:");
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// A backup or certificate file larger than this is not one.
constexpr qint64 MaxFileSize = 1024 * 1024;

// The modes differ in how selectCert reads its name: the two key modes expect a bare container id,
// the other two a prefixed store name.
enum SelectMode
{
    SelectStore = 3,
    SelectKeyEncrypt = 5,
    SelectKeySign = 6,
    SelectWithPassword = 8
};
enum BindMode
{
    BindContainer = 1,
    BindStore = 3
};
enum Attribute
{
    AttrSubject = 1,
    AttrSerial = 2,
    AttrSubjectCn = 3,
    AttrIssuerCn = 4,
    AttrNotBefore = 5,
    AttrNotAfter = 6
};

// Container ids become file names: letters, digits, '-' and '_' only.
bool isSafeContainerId(const QString& id)
{
    // The length is checked first, so an empty id, which containerOfName gives for an unprefixed
    // name, is refused here too.
    if (id.size() < 10 || id.size() > 64)
        return false;
    for (QChar c : id) {
        const char16_t u = c.unicode();
        const bool safe = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_'
            || u == u'-';
        if (!safe)
            return false;
    }
    return true;
}

QByteArray readSmallFile(const QString& fileName)
{
    QFile file(fileName);
    // An unreadable or oversized file gives the same empty result as an empty one, so callers see
    // one kind of failure. A file of exactly 1048576 bytes is still read.
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > MaxFileSize)
        return {};
    return file.readAll();
}

QByteArray sha256(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

// The name a certificate carries: its subject common name.
QString certName(const QByteArray& certDer)
{
    return subjectCommonName(certFromDer(certDer).get());
}

// Derives the id from the file's bytes, so importing the same file twice replaces the first copy
// instead of adding a second. "P12" plus 40 hex digits makes 43 characters, within the 10 to 64
// that isSafeContainerId accepts.
QString bareContainerId(const QByteArray& der)
{
    return QStringLiteral("P12") + QString::fromLatin1(sha256(der).toHex().left(40));
}

} // namespace

OpenSslCertEnvironment::OpenSslCertEnvironment(Options options)
    : m_folder(options.storeFolder)
    , m_keys(std::make_unique<Pkcs11Keys>(options.pkcs11Module))
{
    if (m_folder.isEmpty())
        m_folder = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                       .filePath(QStringLiteral("certificates"));
    // mkpath also succeeds when the folder already exists. An exception here means that no
    // environment object comes into being.
    if (!QDir().mkpath(m_folder))
        throw std::runtime_error("the certificate store folder cannot be made");
    // The folder holds private keys, so only its owner may list, enter or change it.
    QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

OpenSslCertEnvironment::~OpenSslCertEnvironment()
{
    // Keys bound from a token point into the module's slots: free them before the module.
    m_bound.clear();
    m_selected = {};
}

QString OpenSslCertEnvironment::moduleSettingKey()
{
    return QStringLiteral("Pkcs11Module");
}

QString OpenSslCertEnvironment::defaultPkcs11Module()
{
    // p11-kit's proxy reaches every module the system has registered.
    return QStringLiteral("p11-kit-proxy.so");
}

QString OpenSslCertEnvironment::storePath(const QString& containerId) const
{
    return QDir(m_folder).filePath(containerId + StoreSuffix);
}

// The one way into the store: the id is checked before it becomes part of a path, and a damaged
// file counts as absent.
std::optional<CbiFile> OpenSslCertEnvironment::readStored(const QString& containerId) const
{
    if (!isSafeContainerId(containerId))
        return std::nullopt;
    auto file = readCbi(readSmallFile(storePath(containerId)));
    // The header must name the container the file is stored under. A file copied to another name
    // in the folder is therefore ignored rather than showing up as a second certificate.
    if (!file || file->containerId != containerId)
        return std::nullopt;
    return file;
}

bool OpenSslCertEnvironment::writeStored(const CbiFile& file)
{
    if (!isSafeContainerId(file.containerId))
        return false;
    return writePrivateFile(storePath(file.containerId), writeCbi(file));
}

// Merges the saved order with what is really in the folder. For a list of B, A, B with files A, B
// and C present, the result is B, A, C: the repeat is dropped and the unlisted file is added.
QStringList OpenSslCertEnvironment::storeOrder() const
{
    QStringList ids;
    const QList<QByteArray> lines = readSmallFile(QDir(m_folder).filePath(OrderFile)).split('\n');
    for (const QByteArray& line : lines) {
        const QString id = QString::fromLatin1(line.trimmed());
        if (isSafeContainerId(id) && !ids.contains(id) && QFileInfo::exists(storePath(id)))
            ids << id;
    }
    // Files put into the folder by hand come last, by name.
    // Suffix compared by hand: a name filter would start the regular-expression engine for one listing at start.
    const QStringList files = QDir(m_folder).entryList(QDir::Files, QDir::Name);
    for (const QString& f : files) {
        if (!f.endsWith(StoreSuffix))
            continue;
        const QString id = f.chopped(StoreSuffix.size());
        if (isSafeContainerId(id) && !ids.contains(id))
            ids << id;
    }
    return ids;
}

// The list carries only the order. A container missing from it is still found by storeOrder
// through its file.
void OpenSslCertEnvironment::writeStoreOrder(const QStringList& ids) const
{
    writePrivateFile(QDir(m_folder).filePath(OrderFile), ids.join(QLatin1Char('\n')).toLatin1());
}

// "sign:" plus an id gives that id, and the other two prefixes lead to the same container. A name
// without a prefix gives an empty id, which readStored turns down.
QString OpenSslCertEnvironment::containerOfName(const QString& name)
{
    for (const QString& prefix : {CertName, SignName, EncName})
        if (name.startsWith(prefix))
            return name.mid(prefix.size());
    return {};
}

// Tries the .cbi form first and bare PKCS#12 second. The answer can change for the same file:
// before testFilePassword it rests on what is readable without the password, afterwards also on
// the certificate inside.
std::optional<CbiFile> OpenSslCertEnvironment::readBackup(const QString& fileName) const
{
    const QByteArray data = readSmallFile(fileName);
    if (auto cbi = readCbi(data)) {
        // The header is believed only where it is the certificate's: the name is the header certificate's, and
        // once the password has opened the PKCS#12 data, that certificate is the one inside.
        if (!isSafeContainerId(cbi->containerId) || cbi->userName != certName(cbi->certDer))
            return std::nullopt;
        // Empty until the password has been tested, and then the comparison below is skipped.
        const QByteArray inside = testedCert(fileName, cbi->pkcs12);
        if (!inside.isEmpty() && inside != cbi->certDer)
            return std::nullopt;
        return cbi;
    }
    if (!looksLikePkcs12(data))
        return std::nullopt;
    // A bare PKCS#12 file: its certificate is known once the password has opened it.
    CbiFile file;
    file.containerId = bareContainerId(data);
    file.provider = ProviderSoftware;
    file.pkcs12 = data;
    file.certDer = testedCert(fileName, data);
    // Before the password is known the name comes from the unencrypted part of the file and may be
    // empty. An empty name passes the check below, so such a file can still go on to its password
    // test.
    file.userName = file.certDer.isEmpty() ? pkcs12PublicName(data) : certName(file.certDer);
    if (!file.userName.isEmpty() && !isCertListName(file.userName))
        return std::nullopt;
    return file;
}

QByteArray OpenSslCertEnvironment::testedCert(const QString& fileName, const QByteArray& pkcs12) const
{
    // The digest ties the result to the bytes that were tested. If the file is replaced under the
    // same name, the digests differ and it counts as untested.
    if (m_tested.fileName.isEmpty() || fileName != m_tested.fileName || sha256(pkcs12) != m_tested.pkcs12Digest)
        return {};
    return m_tested.certDer;
}

// ---- keys

int OpenSslCertEnvironment::scanKeys()
{
    return m_keys->scan();
}

// Answers only for certificates found on a token; items outside this list give an empty text, as
// an unknown container does.
QString OpenSslCertEnvironment::queryKeyItem(const QString& containerId, int item)
{
    const Pkcs11Keys::KeyCert* key = m_keys->find(containerId);
    if (!key)
        return {};
    switch (item) {
    case 8:
        return ProviderKey;
    case 10:
        return QStringLiteral("1");
    case 14:
        return key->tokenSerial;
    case 15:
        return key->tokenLabel;
    default:
        return {};
    }
}

// Entries have the form name||id and are joined by &&&, the same form as readStoreCertList, so one
// parser can serve both lists.
QString OpenSslCertEnvironment::readKeyCertList()
{
    QStringList entries;
    for (const Pkcs11Keys::KeyCert& key : m_keys->certs())
        if (isCertListName(key.name))
            entries << key.name + QStringLiteral("||") + key.containerId;
    return entries.join(QStringLiteral("&&&"));
}

// ---- store management

QString OpenSslCertEnvironment::testCertPassword(const QString& containerId, const QString& password)
{
    // The store is asked first and the token only when no stored file has this id. For a token
    // certificate the password is the token's PIN, and a successful test leaves the token logged
    // in.
    if (const auto stored = readStored(containerId))
        return readPkcs12(stored->pkcs12, password) ? QString() : ErrorText;
    if (const Pkcs11Keys::KeyCert* key = m_keys->find(containerId))
        return m_keys->login(key->tokenSerial, password) == 0 ? QString() : ErrorText;
    return ErrorText;
}

QString OpenSslCertEnvironment::removeCert(const QString& containerId)
{
    // Certificates on a key are not deleted from here.
    if (!readStored(containerId) || !QFile::remove(storePath(containerId)))
        return ErrorText;
    QStringList order = storeOrder();
    order.removeAll(containerId);
    writeStoreOrder(order);
    // Drops the bound key as well; otherwise signText could go on signing with a certificate that
    // is no longer stored.
    m_bound.remove(containerId);
    return {};
}

QString OpenSslCertEnvironment::saveCertToFile(const QString& containerId, const QString& fileName)
{
    // The stored file is the backup: header and PKCS#12 under the certificate's own password.
    const auto stored = readStored(containerId);
    if (!stored || !writePrivateFile(fileName, writeCbi(*stored)))
        return ErrorText;
    return {};
}

QString OpenSslCertEnvironment::readFileUserName(const QString& fileName)
{
    const auto file = readBackup(fileName);
    return file ? file->userName : QString();
}

QString OpenSslCertEnvironment::readFileContainer(const QString& fileName)
{
    const auto file = readBackup(fileName);
    return file ? file->containerId : QString();
}

QString OpenSslCertEnvironment::testFilePassword(const QString& fileName, const QString& password)
{
    // Forgotten before the file is read, so that readBackup does not compare against an earlier
    // test and a wrong password leaves nothing that loadCertFromFile would accept.
    m_tested = {};
    // Only whether the password opens the PKCS#12 data. Whether the header describes what the data holds is
    // told afterwards by readFileContainer and readFileUserName, which then know the certificate inside.
    const auto file = readBackup(fileName);
    if (!file)
        return ErrorText;
    const auto content = readPkcs12(file->pkcs12, password);
    if (!content)
        return ErrorText;
    m_tested = {fileName, sha256(file->pkcs12), certToDer(content->cert.get())};
    return {};
}

QString OpenSslCertEnvironment::loadCertFromFile(const QString& fileName)
{
    // Only what passed testFilePassword, unchanged since.
    auto file = readBackup(fileName);
    const bool tested = file && !testedCert(fileName, file->pkcs12).isEmpty();
    // Cleared whatever the outcome, after the check has used it: one password test allows one
    // import attempt.
    m_tested = {};
    if (!tested || !isCertListName(file->userName))
        return ErrorText;
    // The copy goes into the software store, so its provider is set to that whatever the file's
    // header says. A usage other than 1 or 2 becomes 1.
    file->provider = ProviderSoftware;
    if (file->usage != QStringLiteral("1") && file->usage != QStringLiteral("2"))
        file->usage = QStringLiteral("1");
    if (!writeStored(*file))
        return ErrorText;
    // An imported certificate goes to the end of the list, also when it replaces one.
    QStringList order = storeOrder();
    order.removeAll(file->containerId);
    order << file->containerId;
    writeStoreOrder(order);
    // When the import replaces a container, the key bound from the old file must go, or signText
    // would keep using it for the new certificate.
    m_bound.remove(file->containerId);
    return {};
}

// ---- the selected certificate

int OpenSslCertEnvironment::selectCert(const QString& name, int mode, const QString& text)
{
    // Cleared first, so a failed selection leaves no certificate selected and later reads cannot
    // answer for the previous one.
    m_selected = {};
    switch (mode) {
    case SelectStore: {
        // Only a "cert:" name is accepted here, while SelectWithPassword takes all three prefixes.
        // The certificate comes from the readable header, so no password is needed.
        const auto stored = name.startsWith(CertName) ? readStored(containerOfName(name)) : std::nullopt;
        if (!stored)
            return -1;
        m_selected = {stored->containerId, certFromDer(stored->certDer)};
        return 0;
    }
    case SelectWithPassword: {
        const auto stored = readStored(containerOfName(name));
        if (!stored)
            return -1;
        // Here text is the password, and the certificate is taken from inside the PKCS#12 data
        // rather than from the header. 1 tells the caller that the data did not open, -1 that
        // there is no such container.
        auto content = readPkcs12(stored->pkcs12, text);
        if (!content)
            return 1;
        m_selected = {stored->containerId, std::move(content->cert)};
        return 0;
    }
    case SelectKeyEncrypt:
    case SelectKeySign: {
        // Tokens come before the store. Selecting a token certificate here is also what bindCrypto
        // needs before it can bind that token's key.
        if (const Pkcs11Keys::KeyCert* key = m_keys->find(name)) {
            m_selected = {key->containerId, certFromDer(key->certDer)};
            return 0;
        }
        if (const auto stored = readStored(name)) {
            m_selected = {stored->containerId, certFromDer(stored->certDer)};
            return 0;
        }
        return -1;
    }
    default:
        return -1;
    }
}

QString OpenSslCertEnvironment::readCertBody(int format, const QString&)
{
    // Format 1 is the DER certificate as Base64 without line breaks; other formats give an empty
    // text.
    if (format != 1 || !m_selected.cert)
        return {};
    return QString::fromLatin1(certToDer(m_selected.cert.get()).toBase64());
}

QString OpenSslCertEnvironment::readCertAttribute(int number)
{
    X509* cert = m_selected.cert.get();
    if (!cert)
        return {};
    switch (number) {
    case AttrSubject: {
        // With a null buffer OpenSSL allocates the text itself, so it has to be released with
        // OPENSSL_free once it has been copied.
        char* line = X509_NAME_oneline(X509_get_subject_name(cert), nullptr, 0);
        const QString text = QString::fromUtf8(line);
        OPENSSL_free(line);
        return text;
    }
    case AttrSerial:
        return serialText(cert);
    case AttrSubjectCn:
        return subjectCommonName(cert);
    case AttrIssuerCn:
        return issuerCommonName(cert);
    case AttrNotBefore:
        return notBefore(cert).toString(DateTimeFormat);
    case AttrNotAfter:
        return notAfter(cert).toString(DateTimeFormat);
    default:
        return {};
    }
}

// Gives 1 when the selected certificate is valid at that time, 0 when it is not, and -1 when none
// is selected or the text does not match the date format.
int OpenSslCertEnvironment::testValidity(const QString& dateTime)
{
    if (!m_selected.cert)
        return -1;
    // The caller writes local time.
    const QDateTime when = QDateTime::fromString(dateTime, DateTimeFormat);
    if (!when.isValid())
        return -1;
    // The comparison is made in UTC: on a computer two hours ahead of UTC, 10:00:00 is tested as
    // 08:00:00.
    return validAt(m_selected.cert.get(), when.toUTC()) ? 1 : 0;
}

int OpenSslCertEnvironment::alterContainerPassword(const QString& name, const QString& oldPassword,
                                                   const QString& newPassword)
{
    auto stored = readStored(containerOfName(name));
    if (!stored)
        return -1;
    const QByteArray repacked = repackPkcs12(stored->pkcs12, oldPassword, newPassword);
    if (repacked.isEmpty())
        return 1;
    // Only the protected data changes. The container id stays even where it was derived from the
    // original file's bytes, so the file keeps its name and its place in the list.
    stored->pkcs12 = repacked;
    return writeStored(*stored) ? 0 : -1;
}

// ---- signing

int OpenSslCertEnvironment::bindCrypto(int mode, const QString& a, const QString& b, const QString& c)
{
    QString containerId;
    QString password;
    if (mode == BindStore) {
        containerId = containerOfName(a);
        password = b;
    } else if (mode == BindContainer && readStored(b)) {
        containerId = b;
        password = c;
    } else if (mode == BindContainer && !m_selected.containerId.isEmpty() && m_keys->find(m_selected.containerId)) {
        // The key certificate just selected, on the token the PIN opens.
        const Pkcs11Keys::KeyCert* key = m_keys->find(m_selected.containerId);
        if (m_keys->login(key->tokenSerial, c) != 0)
            return 1;
        std::shared_ptr<void> lease;
        // Needs the login above. Earlier bindings are still untouched at this point, so a wrong
        // PIN or a missing key leaves them usable.
        PKeyPtr pkey = m_keys->privateKey(key->containerId, &lease);
        if (!pkey)
            return 1;
        // One key login at a time: earlier key bindings end, so their slots may be listed again.
        for (auto it = m_bound.begin(); it != m_bound.end();)
            it = it.value()->lease ? m_bound.erase(it) : std::next(it);
        // Only token bindings carry a lease, so the loop above has left the keys bound from the
        // store in place.
        auto bound = std::make_shared<Bound>();
        bound->lease = std::move(lease);
        bound->key = std::move(pkey);
        bound->cert = certFromDer(key->certDer);
        m_bound.insert(key->containerId, bound);
        return 0;
    } else {
        return -1;
    }
    const auto stored = readStored(containerId);
    if (!stored)
        return -1;
    auto content = readPkcs12(stored->pkcs12, password);
    if (!content)
        return 1;
    // Binding the same container again replaces its entry; other stored containers stay bound
    // beside it.
    auto bound = std::make_shared<Bound>();
    bound->key = std::move(content->key);
    bound->cert = std::move(content->cert);
    m_bound.insert(containerId, bound);
    return 0;
}

QString OpenSslCertEnvironment::signText(const QString& data, const QString& containerId)
{
    // An unbound container yields a null pointer here and so an empty signature. The text is
    // signed as its UTF-8 bytes.
    const auto bound = m_bound.value(containerId);
    if (!bound)
        return {};
    return signDetached(bound->key.get(), bound->cert.get(), data.toUtf8());
}

// ---- key PIN

int OpenSslCertEnvironment::testKeyPin(const QString& key, const QString& pin)
{
    // The key is named by its token serial, the value queryKeyItem gives as item 14.
    return m_keys->login(key, pin);
}

int OpenSslCertEnvironment::alterKeyPin(const QString&, const QString&, const QString& oldPin, const QString& newPin)
{
    // The provider and library texts name no token here: the change goes to the token last used.
    if (m_keys->currentToken().isEmpty())
        return PinCardNotInserted;
    return m_keys->changePin(m_keys->currentToken(), oldPin, newPin);
}

int OpenSslCertEnvironment::readPinRetries(const QString&)
{
    // The manager passes "Temp": the token of the last PIN test.
    if (m_keys->currentToken().isEmpty())
        return PinCardNotInserted;
    return m_keys->retries(m_keys->currentToken());
}

// ---- store list and items

QString OpenSslCertEnvironment::readStoreCertList()
{
    QStringList entries;
    // A file that cannot be read is left out of the list, though its id keeps its place in the
    // order.
    for (const QString& id : storeOrder())
        if (const auto stored = readStored(id))
            entries << stored->userName + QStringLiteral("||") + id;
    return entries.join(QStringLiteral("&&&"));
}

QString OpenSslCertEnvironment::queryContainerItem(const QString& name, int item)
{
    // For item 14 the name is a provider, not a container, so these two cases come before the
    // store lookup.
    if (item == 14 && name == ProviderSoftware)
        return QStringLiteral("Kivo software store");
    if (item == 14 && name == ProviderKey)
        return m_keys->currentToken();
    if (const auto stored = readStored(name)) {
        switch (item) {
        case 8:
            return ProviderSoftware;
        case 10:
            return stored->usage;
        // Items 17 to 19 build the prefixed names that selectCert, bindCrypto and
        // alterContainerPassword take apart again.
        case 17:
            return CertName + name;
        case 18:
            return EncName + name;
        case 19:
            return SignName + name;
        default:
            return {};
        }
    }
    // Token certificates have no prefixed store names, so only the provider and the usage are
    // answered.
    if (m_keys->find(name)) {
        if (item == 8)
            return ProviderKey;
        if (item == 10)
            return QStringLiteral("1");
    }
    return {};
}
