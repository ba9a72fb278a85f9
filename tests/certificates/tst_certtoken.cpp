/*
 * Checks how OpenSslCertEnvironment lists, signs with and handles the PIN of a key on a software
 * token, which initTestCase fills once with a certificate from a throwaway CA. Each test builds
 * its own environment over the same folder, and those that use the key scan before they ask for
 * its container or token serial. The token itself is shared, so a PIN left changed by one test
 * would carry into the next.
 */
#include "CertTestKit.h"
#include "OpenSslCertEnvironment.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kivo::cert;

// The key side of the environment against a SoftHSM2 token the test initialises in its own folder.
class TestCertToken : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    X509Ptr m_ca;
    const QString m_label = QStringLiteral("kivokey");
    // The PIN the token has between tests; pinChange puts it back before it ends.
    const QString m_pin = QStringLiteral("1234");

    std::unique_ptr<OpenSslCertEnvironment> makeEnv()
    {
        return std::make_unique<OpenSslCertEnvironment>(
            OpenSslCertEnvironment::Options {m_dir.filePath(QStringLiteral("store")), certkit::SoftToken::module()});
    }

    // Scans, then cuts the container id out of the key list, whose entry reads name||container:
    // carol|| is 7 characters, so mid(7) leaves the part from K on. Empty when no key is found or
    // the list starts with another name.
    QString keyContainer(OpenSslCertEnvironment& env)
    {
        if (env.scanKeys() < 1)
            return {};
        const QString list = env.readKeyCertList();
        if (!list.startsWith(QStringLiteral("carol||")))
            return {};
        return list.mid(7);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Skipping inside initTestCase skips the whole class, so the tests need no check of their
        // own.
        if (!QFileInfo::exists(certkit::SoftToken::module()))
            QSKIP("SoftHSM2 is not installed");
        const QString dir = m_dir.path();
        QVERIFY(certkit::makeCa(dir, QStringLiteral("Kivo Test CA")));
        QVERIFY(certkit::makeUserCert(dir, QStringLiteral("carol"), QStringLiteral("0xC0")));
        QVERIFY(certkit::SoftToken::init(dir, m_label, m_pin));
        QVERIFY(certkit::SoftToken::putKeyAndCert(dir, QStringLiteral("carol"), m_label, m_pin, QStringLiteral("01")));
        m_ca = certkit::loadPem(dir + QStringLiteral("/ca.pem"));
    }

    void listsTheKeyCertificates()
    {
        auto env = makeEnv();
        const QString id = keyContainer(*env);
        QVERIFY(id.startsWith(QLatin1Char('K')));
        // mid(7) keeps the whole rest of the list, so the exact length also shows that there was
        // just one entry.
        QCOMPARE(id.size(), 40);
        QCOMPARE(env->queryKeyItem(id, 8), ProviderKey);
        QCOMPARE(env->queryKeyItem(id, 10), QStringLiteral("1"));
        QVERIFY(!env->queryKeyItem(id, 14).isEmpty());
        QCOMPARE(env->queryKeyItem(id, 15), m_label);
        QCOMPARE(env->queryContainerItem(id, 8), ProviderKey);
        // The same key gives the same container on the next scan.
        QCOMPARE(keyContainer(*env), id);
        // readCertAttribute takes no certificate argument; it answers for the one selected here.
        QCOMPARE(env->selectCert(id, 6, env->queryKeyItem(id, 14)), 0);
        QCOMPARE(env->readCertAttribute(2), QStringLiteral("C0"));
        QCOMPARE(env->readCertAttribute(4), QStringLiteral("Kivo Test CA"));
        // Certificates on a key are neither backed up nor deleted from here.
        QCOMPARE(env->saveCertToFile(id, m_dir.filePath(QStringLiteral("k.cbi"))), ErrorText);
        QCOMPARE(env->removeCert(id), ErrorText);
    }

    void pinTestRetriesAndSigning()
    {
        auto env = makeEnv();
        const QString id = keyContainer(*env);
        QVERIFY(!id.isEmpty());
        const QString token = env->queryKeyItem(id, 14);
        QCOMPARE(env->readPinRetries(QStringLiteral("Temp")), 3);
        // SoftHSM2 raises "count low" after a wrong PIN and clears it after a right one.
        QCOMPARE(env->testKeyPin(token, QStringLiteral("0000")), 1);
        QCOMPARE(env->readPinRetries(QStringLiteral("Temp")), 2);
        QCOMPARE(env->testKeyPin(token, m_pin), 0);
        QCOMPARE(env->readPinRetries(QStringLiteral("Temp")), 3);
        QCOMPARE(env->testCertPassword(id, QStringLiteral("9999")), ErrorText);
        QCOMPARE(env->testCertPassword(id, m_pin), QString());

        QCOMPARE(env->selectCert(id, 6, token), 0);
        // signText takes no PIN, so the key is bound with it beforehand.
        QCOMPARE(env->bindCrypto(1, token, QStringLiteral("Temp"), m_pin), 0);
        // The text holds non-ASCII characters, so the check below passes only if signText signs
        // its UTF-8 bytes.
        const QString text = QStringLiteral("45|2001:0,1|单关|2|2");
        const QString signature = env->signText(text, id);
        QVERIFY(!signature.isEmpty());
        X509Ptr signer = verifyDetached(signature, text.toUtf8(), m_ca.get());
        QVERIFY(signer);
        QCOMPARE(serialText(signer.get()), QStringLiteral("C0"));
        // A key arriving again (rescan) keeps the bound key usable.
        QVERIFY(env->scanKeys() >= 1);
        QVERIFY(verifyDetached(env->signText(text, id), text.toUtf8(), m_ca.get()));
    }

    void pinChange()
    {
        auto env = makeEnv();
        const QString id = keyContainer(*env);
        const QString token = env->queryKeyItem(id, 14);
        QCOMPARE(env->testKeyPin(token, m_pin), 0);
        // A wrong old PIN must leave the PIN as it was, or the next change from m_pin would fail.
        QVERIFY(env->alterKeyPin(QString(), QString(), QStringLiteral("0000"), QStringLiteral("5678")) != 0);
        QCOMPARE(env->alterKeyPin(QString(), QString(), m_pin, QStringLiteral("5678")), 0);
        QCOMPARE(env->testKeyPin(token, m_pin), 1);
        QCOMPARE(env->testKeyPin(token, QStringLiteral("5678")), 0);
        // Restores the original PIN, because the token outlives this test.
        QCOMPARE(env->alterKeyPin(QString(), QString(), QStringLiteral("5678"), m_pin), 0);
    }

    void absentTokenIsNotInserted()
    {
        // No scanKeys call here: both an unknown serial and an environment without a scanned key
        // must answer PinCardNotInserted, not the 1 of a wrong PIN or a retry count.
        auto env = makeEnv();
        QCOMPARE(env->testKeyPin(QStringLiteral("no-such-serial"), m_pin), PinCardNotInserted);
        QCOMPARE(env->readPinRetries(QStringLiteral("Temp")), PinCardNotInserted);
    }
};

// No application object is created, so code under these tests cannot count on an event loop.
QTEST_APPLESS_MAIN(TestCertToken)
#include "tst_certtoken.moc"
