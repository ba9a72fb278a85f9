/*
 * Reads certificates and private keys from PKCS#11 tokens through libp11. scan() loads the module
 * once, lists the slots and fills m_certs; the other calls work on that listing, finding a token
 * by its serial and a certificate by its container id. Keys handed out point into the slot list,
 * so privateKey() also hands out a copy of m_lease, and refreshSlots() does not list again while
 * such a copy exists. OpenSSL's error queue is emptied after libp11 calls so that old entries are
 * not taken for errors of later ones.
 */
#include "Pkcs11Keys.h"

#include "CertEnvironment.h"

#include <QCryptographicHash>

#include <libp11.h>
#include <openssl/err.h>

namespace {

// Null gives an empty string. Padding blanks are cut off, so that a serial kept by scan() and the
// one read again in slotOf() compare equal.
QString fixedText(const char* text)
{
    return text ? QString::fromUtf8(text).trimmed() : QString();
}

// The id depends only on serial and object id, so it stays the same from scan to scan. Serial A1
// with object id bytes 01 02 hashes "A1:0102"; the result is K and the first 39 of 64 hex digits,
// 40 characters in all.
QString keyContainerId(const QString& serial, const QByteArray& objectId)
{
    const QByteArray digest
        = QCryptographicHash::hash(serial.toUtf8() + ':' + objectId.toHex(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("K") + QString::fromLatin1(digest.left(39));
}

// Tries left, read from the token's PIN flags (PKCS#11 gives no count): locked 0, final try 1, count low 2,
// none of these 3 (the key has not reported a wrong PIN).
int triesFromFlags(const PKCS11_TOKEN* token)
{
    // The gravest flag is tested first: a token that sets both count-low and final-try must give
    // 1, not 2.
    if (token->userPinLocked)
        return 0;
    if (token->userPinFinalTry)
        return 1;
    if (token->userPinCountLow)
        return 2;
    return 3;
}

} // namespace

struct Pkcs11Keys::Context
{
    PKCS11_CTX* ctx = nullptr;
    PKCS11_SLOT* slotList = nullptr;
    unsigned int count = 0;
    bool loaded = false;

    // The order matters: the slots are released while the module is still loaded, and the context
    // goes last because both earlier calls use it.
    ~Context()
    {
        if (slotList)
            PKCS11_release_all_slots(ctx, slotList, count);
        if (loaded)
            PKCS11_CTX_unload(ctx);
        if (ctx)
            PKCS11_CTX_free(ctx);
    }
};

Pkcs11Keys::Pkcs11Keys(QString modulePath)
    : m_module(std::move(modulePath))
{ }

// Defined here because unique_ptr needs the complete Context to delete it.
Pkcs11Keys::~Pkcs11Keys() = default;

bool Pkcs11Keys::ensureLoaded()
{
    // A failed load is final for this object: m_ctx stays set with loaded false, and later calls
    // return false without trying again.
    if (m_ctx)
        return m_ctx->loaded;
    m_ctx = std::make_unique<Context>();
    if (m_module.isEmpty())
        return false;
    m_ctx->ctx = PKCS11_CTX_new();
    if (!m_ctx->ctx)
        return false;
    m_ctx->loaded = PKCS11_CTX_load(m_ctx->ctx, m_module.toLocal8Bit().constData()) == 0;
    ERR_clear_error();
    return m_ctx->loaded;
}

// The result points into the slot list and is good only until refreshSlots() releases it.
void* Pkcs11Keys::slotOf(const QString& tokenSerial) const
{
    if (!m_ctx || !m_ctx->slotList)
        return nullptr;
    for (unsigned int i = 0; i < m_ctx->count; ++i) {
        PKCS11_SLOT* slot = &m_ctx->slotList[i];
        if (slot->token && slot->token->initialized && fixedText(slot->token->serialnr) == tokenSerial)
            return slot;
    }
    return nullptr;
}

bool Pkcs11Keys::refreshSlots()
{
    if (!ensureLoaded())
        return false;
    // Listing the slots again frees the old ones and closes their sessions; a key bound for signing points
    // into them, so while one is leased the slots stay as they are (a key arriving later is seen after that
    // login ends).
    if (m_ctx->slotList && m_lease.use_count() > 1)
        return true;
    if (m_ctx->slotList)
        PKCS11_release_all_slots(m_ctx->ctx, m_ctx->slotList, m_ctx->count);
    // Cleared before listing, so that a failed listing leaves no released slots for slotOf() or
    // the destructor.
    m_ctx->slotList = nullptr;
    m_ctx->count = 0;
    const int rc = PKCS11_enumerate_slots(m_ctx->ctx, &m_ctx->slotList, &m_ctx->count);
    ERR_clear_error();
    return rc == 0;
}

int Pkcs11Keys::scan()
{
    // On failure the certificates of the last scan stay. Past this point the list is rebuilt, and
    // pointers from find() are no longer valid.
    if (!refreshSlots())
        return -1;
    m_certs.clear();
    int tokens = 0;
    for (unsigned int i = 0; i < m_ctx->count; ++i) {
        PKCS11_SLOT* slot = &m_ctx->slotList[i];
        if (!slot->token || !slot->token->initialized)
            continue;
        ++tokens;
        const QString serial = fixedText(slot->token->serialnr);
        if (m_currentToken.isEmpty())
            m_currentToken = serial;
        PKCS11_CERT* certs = nullptr;
        unsigned int n = 0;
        if (PKCS11_enumerate_certs(slot->token, &certs, &n) != 0) {
            ERR_clear_error();
            continue;
        }
        for (unsigned int c = 0; c < n; ++c) {
            KeyCert entry;
            entry.objectId
                = QByteArray(reinterpret_cast<const char*>(certs[c].id), static_cast<qsizetype>(certs[c].id_len));
            entry.tokenSerial = serial;
            entry.tokenLabel = fixedText(slot->token->label);
            entry.certDer = kivo::cert::certToDer(certs[c].x509);
            entry.name = kivo::cert::subjectCommonName(certs[c].x509);
            if (entry.name.isEmpty())
                entry.name = fixedText(certs[c].label);
            entry.containerId = keyContainerId(serial, entry.objectId);
            if (!entry.name.isEmpty() && !entry.certDer.isEmpty())
                m_certs.push_back(entry);
        }
    }
    return tokens;
}

const Pkcs11Keys::KeyCert* Pkcs11Keys::find(const QString& containerId) const
{
    for (const KeyCert& c : m_certs)
        if (c.containerId == containerId)
            return &c;
    return nullptr;
}

int Pkcs11Keys::login(const QString& tokenSerial, const QString& pin)
{
    m_currentToken = tokenSerial;
    auto* slot = static_cast<PKCS11_SLOT*>(slotOf(tokenSerial));
    if (!slot)
        return kivo::cert::PinCardNotInserted;
    int loggedIn = 0;
    if (PKCS11_is_logged_in(slot, 0, &loggedIn) == 0 && loggedIn)
        PKCS11_logout(slot); // test the PIN, not an earlier login
    const int rc = PKCS11_login(slot, 0, pin.toUtf8().constData());
    ERR_clear_error();
    return rc == 0 ? 0 : 1;
}

int Pkcs11Keys::retries(const QString& tokenSerial)
{
    // The flags are read when the slots are listed.
    if (!refreshSlots())
        return kivo::cert::PinCardOperationFailed;
    const auto* slot = static_cast<PKCS11_SLOT*>(slotOf(tokenSerial));
    return slot ? triesFromFlags(slot->token) : kivo::cert::PinCardNotInserted;
}

int Pkcs11Keys::changePin(const QString& tokenSerial, const QString& oldPin, const QString& newPin)
{
    auto* slot = static_cast<PKCS11_SLOT*>(slotOf(tokenSerial));
    if (!slot)
        return kivo::cert::PinCardNotInserted;
    // PKCS#11 allows a PIN change only in a read/write session, which the 1 asks for.
    if (PKCS11_open_session(slot, 1) != 0) {
        ERR_clear_error();
        return kivo::cert::PinCardOperationFailed;
    }
    const int rc = PKCS11_change_pin(slot, oldPin.toUtf8().constData(), newPin.toUtf8().constData());
    ERR_clear_error();
    return rc == 0 ? 0 : 1;
}

kivo::cert::PKeyPtr Pkcs11Keys::privateKey(const QString& containerId, std::shared_ptr<void>* lease)
{
    const KeyCert* entry = find(containerId);
    if (!entry)
        return nullptr;
    auto* slot = static_cast<PKCS11_SLOT*>(slotOf(entry->tokenSerial));
    if (!slot)
        return nullptr;
    PKCS11_KEY* keys = nullptr;
    unsigned int n = 0;
    if (PKCS11_enumerate_keys(slot->token, &keys, &n) != 0) {
        ERR_clear_error();
        return nullptr;
    }
    for (unsigned int i = 0; i < n; ++i) {
        const QByteArray id(reinterpret_cast<const char*>(keys[i].id), static_cast<qsizetype>(keys[i].id_len));
        // By convention a certificate and its private key carry the same object id on the token;
        // this pairs them.
        if (id == entry->objectId) {
            kivo::cert::PKeyPtr key(PKCS11_get_private_key(&keys[i]));
            ERR_clear_error();
            // The copy raises m_lease's use count above 1, which makes refreshSlots() keep the
            // slots. Without a key the caller's lease is left alone.
            if (key && lease)
                *lease = m_lease;
            return key;
        }
    }
    return nullptr;
}
