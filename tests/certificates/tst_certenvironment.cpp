#include "CertTestKit.h"
#include "OpenSslCertEnvironment.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/pem.h>

using namespace kivo::cert;

class TestCertEnvironment : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_material;
    QString m_aliceP12;
    QString m_bobP12;
    X509Ptr m_ca;

    struct World
    {
        QTemporaryDir store;
        std::unique_ptr<OpenSslCertEnvironment> env;
        World()
            : env(std::make_unique<OpenSslCertEnvironment>(OpenSslCertEnvironment::Options {store.path(), {}}))
        { }
    };

    QString importBare(World& w, const QString& p12, const QString& password)
    {
        const QString id = w.env->ReadFileContainer(p12);
        if (w.env->TestFilePassword(p12, password) != QString() || w.env->LoadCertFromFile(p12) != QString())
            return {};
        return id;
    }

    // Alice's key and certificate exported anew, into a folder of its own (the shared file stays as it is).
    QString exportAlice(const QTemporaryDir& dir, const QString& password, const QStringList& options) const
    {
        for (const QString& suffix : {QStringLiteral(".key"), QStringLiteral(".pem")})
            if (!QFile::copy(m_material.filePath(QStringLiteral("alice") + suffix),
                             dir.filePath(QStringLiteral("alice") + suffix)))
                return {};
        return certkit::exportP12(dir.path(), QStringLiteral("alice"), password, options);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_material.isValid());
        const QString dir = m_material.path();
        QVERIFY(certkit::makeCa(dir, VirtualIssuer));
        QVERIFY(certkit::makeUserCert(dir, QStringLiteral("alice"), QStringLiteral("0x1A2B")));
        QVERIFY(certkit::makeUserCert(dir, QStringLiteral("bob"), QStringLiteral("0x77")));
        m_aliceP12 = certkit::exportP12(dir, QStringLiteral("alice"), QStringLiteral("alice-pw"));
        m_bobP12 = certkit::exportP12(dir, QStringLiteral("bob"), QStringLiteral("bob-pw"),
                                      {QStringLiteral("-certpbe"), QStringLiteral("NONE")});
        QVERIFY(!m_aliceP12.isEmpty() && !m_bobP12.isEmpty());
        m_ca = certkit::loadPem(dir + QStringLiteral("/ca.pem"));
        QVERIFY(m_ca);
    }

    void containerIdsAreRandomLettersAndDigits()
    {
        static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]{32,50}$"));
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const QString id = randomContainerId();
            QVERIFY2(pattern.match(id).hasMatch(), qPrintable(id));
            seen.insert(id);
        }
        QCOMPARE(seen.size(), 200);
    }

    void importsOpensslPkcs12()
    {
        World w;
        const QString id = w.env->ReadFileContainer(m_aliceP12);
        QVERIFY(id.startsWith(QStringLiteral("P12")));
        QCOMPARE(id.size(), 43);
        // Encrypted certificate bags: the name needs the password.
        QCOMPARE(w.env->ReadFileUserName(m_aliceP12), QString());
        QCOMPARE(w.env->TestFilePassword(m_aliceP12, QStringLiteral("wrong")), ErrorText);
        // Without a passed password test the certificate cannot be read.
        QCOMPARE(w.env->LoadCertFromFile(m_aliceP12), ErrorText);
        QCOMPARE(w.env->TestFilePassword(m_aliceP12, QStringLiteral("alice-pw")), QString());
        QCOMPARE(w.env->LoadCertFromFile(m_aliceP12), QString());
        QCOMPARE(w.env->ReadStoreCertList(), QStringLiteral("alice||") + id);

        QCOMPARE(w.env->QueryContainerItem(id, 8), ProviderSoftware);
        QCOMPARE(w.env->QueryContainerItem(id, 10), QStringLiteral("1"));
        QCOMPARE(w.env->SelectCert(w.env->QueryContainerItem(id, 17), 3, QString()), 0);
        QCOMPARE(w.env->ReadCertAttribute(2), QStringLiteral("1A2B"));
        QCOMPARE(w.env->ReadCertAttribute(3), QStringLiteral("alice"));
        QCOMPARE(w.env->ReadCertAttribute(4), VirtualIssuer);
        QVERIFY(!w.env->ReadCertBody(1, QString()).isEmpty());
        // The store file is readable by its owner only.
        QCOMPARE(QFile::permissions(w.store.filePath(id + QStringLiteral(".cbi")))
                     & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }

    void clearCertificateBagsGiveTheNameWithoutPassword()
    {
        World w;
        QCOMPARE(w.env->ReadFileUserName(m_bobP12), QStringLiteral("bob"));
    }

    void backupRoundTrip()
    {
        World w;
        const QString id = importBare(w, m_aliceP12, QStringLiteral("alice-pw"));
        QVERIFY(!id.isEmpty());
        const QString backup = m_material.filePath(QStringLiteral("alice-backup.cbi"));
        QCOMPARE(w.env->SaveCertToFile(id, backup), QString());
        QCOMPARE(w.env->ReadFileUserName(backup), QStringLiteral("alice"));
        QCOMPARE(w.env->ReadFileContainer(backup), id);
        QCOMPARE(w.env->SaveCertToFile(QStringLiteral("NoSuchContainer123"), backup), ErrorText);

        World other;
        QCOMPARE(other.env->TestFilePassword(backup, QStringLiteral("nope")), ErrorText);
        QCOMPARE(other.env->TestFilePassword(backup, QStringLiteral("alice-pw")), QString());
        QCOMPARE(other.env->LoadCertFromFile(backup), QString());
        QCOMPARE(other.env->ReadStoreCertList(), QStringLiteral("alice||") + id);
        // The backup keeps the certificate's own password.
        QCOMPARE(other.env->TestCertPassword(id, QStringLiteral("alice-pw")), QString());
        QCOMPARE(other.env->TestCertPassword(id, QStringLiteral("x")), ErrorText);
    }

    void damagedBackupHasNoContainer_data()
    {
        QTest::addColumn<int>("damage");
        QTest::newRow("pkcs12 byte changed") << 0;
        QTest::newRow("cut short") << 1;
        QTest::newRow("no magic line") << 2;
        QTest::newRow("not a certificate file at all") << 3;
    }

    void damagedBackupHasNoContainer()
    {
        QFETCH(int, damage);
        World w;
        const QString cbi = certkit::makeCbi(m_material.path(), m_aliceP12, QStringLiteral("alice-pw"),
                                             QStringLiteral("alice"), randomContainerId());
        QByteArray data = certkit::readAll(cbi);
        QCOMPARE(w.env->ReadFileContainer(cbi).size() >= 32, true);
        switch (damage) {
        case 0:
            data[data.size() - 20] = static_cast<char>(data[data.size() - 20] ^ 0x55);
            break;
        case 1:
            data.chop(100);
            break;
        case 2:
            data.remove(0, 4);
            break;
        default:
            data = "just some text\r\n\r\nmore";
        }
        const QString broken = m_material.filePath(QStringLiteral("broken.cbi"));
        QVERIFY(certkit::writeAll(broken, data));
        QVERIFY(w.env->ReadFileContainer(broken).size() < 10);
        QCOMPARE(w.env->TestFilePassword(broken, QStringLiteral("alice-pw")), ErrorText);
        QCOMPARE(w.env->LoadCertFromFile(broken), ErrorText);
        QCOMPARE(w.env->ReadFileContainer(m_material.filePath(QStringLiteral("missing.cbi"))), QString());
    }

    void containerIdCannotLeaveTheStore()
    {
        World w;
        const QString cbi = certkit::makeCbi(m_material.path(), m_aliceP12, QStringLiteral("alice-pw"),
                                             QStringLiteral("alice"), QStringLiteral("../../outside-the-store"));
        QVERIFY(w.env->ReadFileContainer(cbi).size() < 10);
        QCOMPARE(w.env->TestFilePassword(cbi, QStringLiteral("alice-pw")), ErrorText);
        QCOMPARE(w.env->LoadCertFromFile(cbi), ErrorText);
        QVERIFY(!QFileInfo::exists(w.store.filePath(QStringLiteral("../../outside-the-store.cbi"))));
    }

    void headerMustDescribeTheCertificateInside()
    {
        // Bob's header over Alice's PKCS#12: the password opens the data, and from then on the file reads as
        // damaged and is not loaded.
        World w;
        const QByteArray aliceDer = certkit::readAll(m_aliceP12);
        auto bob = readPkcs12(certkit::readAll(m_bobP12), QStringLiteral("bob-pw"));
        QVERIFY(bob);
        CbiFile file;
        file.userName = QStringLiteral("bob");
        file.containerId = randomContainerId();
        file.provider = ProviderSoftware;
        file.certDer = certToDer(bob->cert.get());
        file.pkcs12 = aliceDer;
        const QString path = m_material.filePath(QStringLiteral("mixed.cbi"));
        QVERIFY(certkit::writeAll(path, writeCbi(file)));
        QCOMPARE(w.env->ReadFileContainer(path), file.containerId);
        QCOMPARE(w.env->TestFilePassword(path, QStringLiteral("alice-pw")), QString());
        QCOMPARE(w.env->ReadFileContainer(path), QString());
        QCOMPARE(w.env->ReadFileUserName(path), QString());
        QCOMPARE(w.env->LoadCertFromFile(path), ErrorText);
        QCOMPARE(w.env->ReadStoreCertList(), QString());
    }

    // The header's user name must be the name of the header's certificate, and one the certificate lists can
    // hold; a store file that breaks the second is not listed.
    void headerNameMustBeTheCertificates_data()
    {
        QTest::addColumn<QString>("userName");
        QTest::addColumn<bool>("readable");
        QTest::newRow("the certificate's") << "alice" << true;
        QTest::newRow("another name") << "bob" << false;
        QTest::newRow("other case") << "Alice" << false;
        QTest::newRow("list separators") << "alice&bob||SomeContainer01" << false;
        QTest::newRow("line break") << "alice\r\n" << false;
    }

    void headerNameMustBeTheCertificates()
    {
        QFETCH(QString, userName);
        QFETCH(bool, readable);
        World w;
        const QString id = randomContainerId();
        const QString cbi = certkit::makeCbi(m_material.path(), m_aliceP12, QStringLiteral("alice-pw"), userName, id);
        QVERIFY(!cbi.isEmpty());
        QCOMPARE(w.env->ReadFileContainer(cbi), readable ? id : QString());
        QCOMPARE(w.env->ReadFileUserName(cbi), readable ? userName : QString());
        QCOMPARE(w.env->TestFilePassword(cbi, QStringLiteral("alice-pw")), readable ? QString() : ErrorText);
        QCOMPARE(w.env->LoadCertFromFile(cbi), readable ? QString() : ErrorText);
        // Put into the store by hand.
        QVERIFY(certkit::writeAll(w.store.filePath(QStringLiteral("HandPlaced0001.cbi")),
                                  certkit::readAll(cbi).replace(id.toLatin1(), "HandPlaced0001")));
        QCOMPARE(w.env->ReadStoreCertList().contains(QStringLiteral("HandPlaced0001")), isCertListName(userName));
    }

    void bareFileIsNamedByItsCertificate()
    {
        // The friendly name says otherwise: the certificate's common name counts.
        QTemporaryDir dir;
        const QString p12 = exportAlice(
            dir, QStringLiteral("alice-pw"),
            {QStringLiteral("-name"), QStringLiteral("demo"), QStringLiteral("-certpbe"), QStringLiteral("NONE")});
        World w;
        QCOMPARE(w.env->ReadFileUserName(p12), QStringLiteral("alice"));
        QCOMPARE(w.env->TestFilePassword(p12, QStringLiteral("alice-pw")), QString());
        QCOMPARE(w.env->ReadFileUserName(p12), QStringLiteral("alice"));
        QCOMPARE(w.env->LoadCertFromFile(p12), QString());
        QVERIFY(w.env->ReadStoreCertList().startsWith(QStringLiteral("alice||P12")));
    }

    // New key files: at least 600,000 PBKDF2-HMAC-SHA256 iterations for the key and as many for the SHA-256 MAC;
    // written by the format, and by a password change in the store.
    void keyFilesAreStronglyProtected_data()
    {
        QTest::addColumn<bool>("viaPasswordChange");
        QTest::newRow("written") << false;
        QTest::newRow("password changed in the store") << true;
    }

    void keyFilesAreStronglyProtected()
    {
        QFETCH(bool, viaPasswordChange);
        QByteArray der;
        if (viaPasswordChange) {
            World w;
            const QString id = importBare(w, m_aliceP12, QStringLiteral("alice-pw"));
            QCOMPARE(w.env->AlterContainerPassword(w.env->QueryContainerItem(id, 19), QStringLiteral("alice-pw"),
                                                   QStringLiteral("new-pw")),
                     0);
            der = readCbi(certkit::readAll(w.store.filePath(id + QStringLiteral(".cbi"))))->pkcs12;
        } else {
            auto content = readPkcs12(certkit::readAll(m_aliceP12), QStringLiteral("alice-pw"));
            der = writePkcs12(content->key.get(), content->cert.get(), QStringLiteral("alice"),
                              QStringLiteral("new-pw"));
        }
        const certkit::Pkcs12Protection p = certkit::pkcs12Protection(m_material.path(), der, QStringLiteral("new-pw"));
        QVERIFY2(p.keyIterations >= 600000, qPrintable(QString::number(p.keyIterations)));
        QCOMPARE(p.keyPrf, QStringLiteral("hmacWithSHA256"));
        QVERIFY2(p.macIterations >= 600000, qPrintable(QString::number(p.macIterations)));
        QCOMPARE(p.macDigest, QStringLiteral("sha256"));
        QVERIFY(readPkcs12(der, QStringLiteral("new-pw")));
        QVERIFY(!readPkcs12(der, QStringLiteral("alice-pw")));
    }

    // Key files made with fewer iterations, as this client and OpenSSL made them before, still open; a password
    // change protects them anew.
    void oldKeyFilesStillOpen_data()
    {
        QTest::addColumn<QStringList>("exportOptions");
        QTest::newRow("OpenSSL 3 defaults, 2,048 iterations") << QStringList();
        QTest::newRow("3DES and a SHA-1 MAC") << QStringList {
            QStringLiteral("-keypbe"),       QStringLiteral("PBE-SHA1-3DES"), QStringLiteral("-certpbe"),
            QStringLiteral("PBE-SHA1-3DES"), QStringLiteral("-macalg"),       QStringLiteral("sha1"),
            QStringLiteral("-iter"),         QStringLiteral("2048")};
    }

    void oldKeyFilesStillOpen()
    {
        QFETCH(QStringList, exportOptions);
        QTemporaryDir dir;
        const QString p12 = exportAlice(dir, QStringLiteral("old-pw"), exportOptions);
        QVERIFY(!p12.isEmpty());
        QVERIFY(
            certkit::pkcs12Protection(m_material.path(), certkit::readAll(p12), QStringLiteral("old-pw")).macIterations
            < 600000);
        const QString cbi
            = certkit::makeCbi(dir.path(), p12, QStringLiteral("old-pw"), QStringLiteral("alice"), randomContainerId());
        World w;
        const QString id = w.env->ReadFileContainer(cbi);
        QCOMPARE(w.env->TestFilePassword(cbi, QStringLiteral("old-pw")), QString());
        QCOMPARE(w.env->LoadCertFromFile(cbi), QString());
        const QString sign = w.env->QueryContainerItem(id, 19);
        QCOMPARE(w.env->SelectCert(sign, 8, QStringLiteral("old-pw")), 0);
        QCOMPARE(w.env->BindCrypto(3, sign, QStringLiteral("old-pw"), QString()), 0);
        QVERIFY(verifyDetached(w.env->SignText(QStringLiteral("bet"), id), "bet", m_ca.get()));
        QCOMPARE(w.env->AlterContainerPassword(sign, QStringLiteral("old-pw"), QStringLiteral("new-pw")), 0);
        const QByteArray der = readCbi(certkit::readAll(w.store.filePath(id + QStringLiteral(".cbi"))))->pkcs12;
        QVERIFY(certkit::pkcs12Protection(m_material.path(), der, QStringLiteral("new-pw")).keyIterations >= 600000);
    }

    // Backups hold the key: owner only, also where a readable file stood before.
    void backupsAreOwnerOnly_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("new file") << false;
        QTest::newRow("over a file readable by all") << true;
    }

    void backupsAreOwnerOnly()
    {
        QFETCH(bool, overwrite);
        World w;
        const QString id = importBare(w, m_aliceP12, QStringLiteral("alice-pw"));
        QTemporaryDir out;
        const QString backup = out.filePath(QStringLiteral("backup.cbi"));
        if (overwrite) {
            QVERIFY(certkit::writeAll(backup, "old"));
            QVERIFY(QFile::setPermissions(backup,
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                              | QFileDevice::ReadOther));
        }
        QCOMPARE(w.env->SaveCertToFile(id, backup), QString());
        QVERIFY(certkit::ownerOnly(backup));
        QVERIFY(certkit::ownerOnly(w.store.filePath(id + QStringLiteral(".cbi"))));
        QCOMPARE(w.env->ReadFileContainer(backup), id);
    }

    void storeListKeepsImportOrder()
    {
        World w;
        const QString alice = importBare(w, m_aliceP12, QStringLiteral("alice-pw"));
        const QString bob = importBare(w, m_bobP12, QStringLiteral("bob-pw"));
        QCOMPARE(w.env->ReadStoreCertList(), QStringLiteral("alice||%1&&&bob||%2").arg(alice, bob));
        // Importing again moves the certificate to the end.
        QCOMPARE(importBare(w, m_aliceP12, QStringLiteral("alice-pw")), alice);
        QCOMPARE(w.env->ReadStoreCertList(), QStringLiteral("bob||%1&&&alice||%2").arg(bob, alice));
        QCOMPARE(w.env->RemoveCert(bob), QString());
        QCOMPARE(w.env->RemoveCert(bob), ErrorText);
        QCOMPARE(w.env->ReadStoreCertList(), QStringLiteral("alice||") + alice);
    }

    void passwordChange()
    {
        World w;
        const QString id = importBare(w, m_aliceP12, QStringLiteral("alice-pw"));
        const QString sign = w.env->QueryContainerItem(id, 19);
        QCOMPARE(w.env->AlterContainerPassword(sign, QStringLiteral("wrong"), QStringLiteral("new-pw-1")), 1);
        QCOMPARE(w.env->TestCertPassword(id, QStringLiteral("alice-pw")), QString());
        QCOMPARE(w.env->AlterContainerPassword(sign, QStringLiteral("alice-pw"), QStringLiteral("new-pw-1")), 0);
        QCOMPARE(w.env->TestCertPassword(id, QStringLiteral("alice-pw")), ErrorText);
        QCOMPARE(w.env->TestCertPassword(id, QStringLiteral("new-pw-1")), QString());
        QCOMPARE(w.env->SelectCert(sign, 8, QStringLiteral("alice-pw")), 1);
        QCOMPARE(w.env->SelectCert(sign, 8, QStringLiteral("new-pw-1")), 0);
    }

    void signsDetachedCmsWithTheSignerCertificate()
    {
        World w;
        const QString id = importBare(w, m_aliceP12, QStringLiteral("alice-pw"));
        const QString text = QStringLiteral("44|1001:3,1|2串1|1|4");
        QCOMPARE(w.env->SignText(text, id), QString()); // nothing bound yet
        const QString sign = w.env->QueryContainerItem(id, 19);
        QCOMPARE(w.env->BindCrypto(3, sign, QStringLiteral("wrong"), QString()), 1);
        QCOMPARE(w.env->SignText(text, id), QString());
        QCOMPARE(w.env->BindCrypto(3, sign, QStringLiteral("alice-pw"), QString()), 0);
        const QString signature = w.env->SignText(text, id);
        QVERIFY(!signature.isEmpty());
        X509Ptr signer = verifyDetached(signature, text.toUtf8(), m_ca.get());
        QVERIFY(signer);
        QCOMPARE(serialText(signer.get()), QStringLiteral("1A2B"));
        QVERIFY(!verifyDetached(signature, text.toUtf8() + "0", m_ca.get()));
        // A signature from another authority does not verify.
        QTemporaryDir otherCa;
        QVERIFY(certkit::makeCa(otherCa.path(), QStringLiteral("Other CA")));
        QVERIFY(!verifyDetached(signature, text.toUtf8(),
                                certkit::loadPem(otherCa.filePath(QStringLiteral("ca.pem"))).get()));
    }

    void validityFromTheCertificateDates()
    {
        World w;
        const QString id = importBare(w, m_aliceP12, QStringLiteral("alice-pw"));
        QCOMPARE(w.env->TestValidity(QStringLiteral("2026-01-01 00:00:00")), -1); // nothing selected
        QCOMPARE(w.env->SelectCert(w.env->QueryContainerItem(id, 17), 3, QString()), 0);
        const QString fmt = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        const QDateTime now = QDateTime::currentDateTime();
        QCOMPARE(w.env->TestValidity(now.toString(fmt)), 1);
        QCOMPARE(w.env->TestValidity(now.addDays(40).toString(fmt)), 0);
        QCOMPARE(w.env->TestValidity(now.addDays(-2).toString(fmt)), 0);
        QCOMPARE(w.env->TestValidity(QStringLiteral("not a date")), -1);
    }

    void unknownNamesAnswerNothing()
    {
        World w;
        QCOMPARE(w.env->ReadStoreCertList(), QString());
        QCOMPARE(w.env->QueryContainerItem(QStringLiteral("NoSuchContainer123"), 8), QString());
        QCOMPARE(w.env->SelectCert(QStringLiteral("cert:NoSuchContainer123"), 3, QString()), -1);
        QCOMPARE(w.env->TestCertPassword(QStringLiteral("NoSuchContainer123"), QString()), ErrorText);
        QCOMPARE(w.env->RemoveCert(QStringLiteral("../x")), ErrorText);
        // No module: no keys, and the PIN questions say the key is not there.
        QCOMPARE(w.env->ScanKeys(), -1);
        QCOMPARE(w.env->ReadKeyCertList(), QString());
        QCOMPARE(w.env->ReadPinRetries(QStringLiteral("Temp")), PinCardNotInserted);
    }
};

QTEST_APPLESS_MAIN(TestCertEnvironment)
#include "tst_certenvironment.moc"
