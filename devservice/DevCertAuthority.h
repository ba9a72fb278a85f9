#pragma once

#include "MainContract.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class DevStore;
class IClock;

namespace dev {

// The back end's certificate authority: two CAs made at first start (a real-name one and the "Virtual Trust
// Network CA" of virtual certificates), kept in the store with the table of certificates issued per user.
class DevCertAuthority
{
public:
    DevCertAuthority(DevStore& store, IClock& clock);

    // Makes the tables and both CAs when they are missing.
    void ensure();

    struct Issued
    {
        QString serial;
        QString containerId;
        QByteArray certDer;
        QByteArray pkcs12;
        QByteArray cbi;
    };
    // Issues a certificate to an existing user: a new key, the certificate, a PKCS#12 under the password and
    // the backup file. Raises KivoException when the user is unknown.
    Issued issue(const QString& userName, bool isVirtual, const QString& password, int days = 365);
    // Puts an issued certificate and its key on a PKCS#11 token; raises KivoException on failure.
    static void putOnToken(const Issued& issued, const QString& password, const QString& module,
                           const QString& tokenLabel, const QString& pin);

    // The refusal code of a certificate login, or empty when the proof holds (see docs/certificates.md).
    QString checkLogin(const QString& userName, const QString& certId, const QString& certData);
    // Whether the signature verifies over the text with the certificate of that serial.
    bool verifySignature(const QString& serial, const QString& text, const QString& signature);
    // The PEM of a CA ("real" or "virtual").
    QByteArray caPem(const QString& which);

private:
    DevStore& m_store;
    IClock& m_clock;
};

// Hooks of the betting service: a certificate login from a client address (refusal code or empty; sets the
// login ID) and the signature check of a bet (refusal code or empty).
QString certificateLogin(DevStore& store, IClock& clock, const MainContract::LoginInfo& info, const QString& address,
                         qint64& loginId);
QString checkBetSignature(DevStore& store, IClock& clock, qint64 loginId, int lottoId,
                          const MainContract::BetSchemeInfo* scheme, const MainContract::CASignInfo* sign);
// The text a certificate session signs for a bet on a game (CASignInfo.OriginalData): for a bet slip's bet the
// comma text of its contents, its ticket count (countTickets) and its minutes before end of sale; for an
// upload GameNoList followed directly by UploadFilename. Null when the game or a content does not read.
QString signedBetText(int lottoId, const MainContract::BetSchemeInfo& scheme);

// devservice issue-cert --db FILE --user NAME [--virtual] --password P (--out FILE.cbi | --pkcs11-module M
// --token T --pin PIN): the process's exit code.
int runIssueCert(const QStringList& args);

} // namespace dev
