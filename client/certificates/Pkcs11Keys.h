#pragma once

#include "CertFormats.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

// The certificates and keys on the PKCS#11 tokens of one module, through libp11.
class Pkcs11Keys final
{
public:
    struct KeyCert
    {
        QString containerId;
        QString name;
        QString tokenSerial;
        QString tokenLabel;
        QByteArray objectId;
        QByteArray certDer;
    };

    explicit Pkcs11Keys(QString modulePath);
    ~Pkcs11Keys();
    Pkcs11Keys(const Pkcs11Keys&) = delete;
    Pkcs11Keys& operator=(const Pkcs11Keys&) = delete;

    // Loads the module on first use and looks at the slots again; the number of tokens, -1 on failure.
    int scan();
    // The certificates of every token seen by the last scan.
    const QList<KeyCert>& certs() const { return m_certs; }
    const KeyCert* find(const QString& containerId) const;

    // 0 when the PIN opens the token; PinCardNotInserted when the token is absent; 1 when refused.
    int login(const QString& tokenSerial, const QString& pin);
    // Tries left from the token's flags; PinCardNotInserted / PinCardOperationFailed.
    int retries(const QString& tokenSerial);
    // 0 on success.
    int changePin(const QString& tokenSerial, const QString& oldPin, const QString& newPin);
    // The private key of a certificate on a token the PIN has opened; none otherwise. Valid while this
    // object lives; the lease keeps the slots it points into while it is held.
    kivo::cert::PKeyPtr privateKey(const QString& containerId, std::shared_ptr<void>* lease);

    // The token of the last PIN test, or the first token seen.
    QString currentToken() const { return m_currentToken; }

private:
    struct Context;
    bool ensureLoaded();
    bool refreshSlots();
    void* slotOf(const QString& tokenSerial) const;

    QString m_module;
    std::unique_ptr<Context> m_ctx;
    QList<KeyCert> m_certs;
    QString m_currentToken;
    std::shared_ptr<void> m_lease = std::make_shared<int>(0);
};
