#pragma once

#include <QByteArray>
#include <QString>

namespace rpc {

// Message encryption settings of a channel. Method 0 sends messages in clear; method 1 is two-key triple
// DES in CBC mode: the send key enciphers what the client sends, the receive key what it receives.
struct Encryption
{
    enum Method
    {
        None = 0,
        TripleDes = 1,
    };

    int EncryptionMethod = None;
    QString EncryptionSendKey;
    QString EncryptionRecvKey;
    // Compression inside the encryption layer; kept off (messages compress before they are enciphered).
    bool useCompression = false;
};

// Built-in settings of the match endpoint; start-up may replace them from its own settings.
struct MatchEncryptionSettings
{
    int method = Encryption::TripleDes;
    QString sendKey = QStringLiteral("5C8E2F7A19D4B06E3A7C5F8120E9D4B3");
    QString receiveKey = QStringLiteral("C3E1907B5DA2F48E61B7C09D2E5A38F4");
};

// Two-key triple DES (EDE, CBC) with a fresh random 8-byte IV in front of the ciphertext and PKCS#7 padding.
// The key is 32 hexadecimal digits. Failures raise Exception.
QByteArray encrypt3Des(const QByteArray& plain, const QString& hexKey);
QByteArray decrypt3Des(const QByteArray& data, const QString& hexKey);

} // namespace rpc
