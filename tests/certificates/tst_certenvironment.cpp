/*
 * Runs the OpenSSL certificate environment against real key files and real store folders. One CA
 * and two users, alice and bob, are made once and shared; a test that needs a store builds a
 * World, which starts with an empty one. A certificate enters the store in a fixed order:
 * testFilePassword has to pass for a file before loadCertFromFile accepts it. Signing likewise
 * needs a successful bindCrypto first. Text answers are empty on success and ErrorText on failure,
 * while the numeric calls give 0 for success and other values for refusals, except testValidity,
 * where 1 means valid.
 */
#include "CertTestKit.h"
#include "OpenSslCertEnvironment.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/pem.h>

using namespace kivo::cert;

// Qt Test runs the private slots in the order they are declared; a slot whose name ends in _data
// supplies the rows for the slot of the same name and is not a test itself.
class TestCertEnvironment : public QObject
{
    Q_OBJECT

private:
    // The folder is deleted when this object is destroyed, so it is a member and lasts for all
    // tests. Several tests also write their own files into it, each under a name of its own or
    // rewritten before use.
    QTemporaryDir m_material;
    QString m_aliceP12;
    QString m_bobP12;
    // The authority that signatures are verified against; the tests pass it on as a bare pointer
    // and ownership stays here.
    X509Ptr m_ca;

    // An environment on a store folder of its own, so that nothing imported by one test shows up
    // in the list of another. The folder is declared before the environment because members are
    // built in that order and destroyed in reverse: the path exists when the environment receives
    // it, and the folder outlives it.
    struct World
    {
        QTemporaryDir store;
        std::unique_ptr<OpenSslCertEnvironment> env;
        World()
            : env(std::make_unique<OpenSslCertEnvironment>(OpenSslCertEnvironment::Options {store.path(), {}}))
        { }
    };

    // Brings a key file into the store and gives back its container id, or an empty string if a
    // step fails, so callers can compare or check the id. QString treats null and empty as equal,
    // which makes any empty answer count as success.
    QString importBare(World& w, const QString& p12, const QString& password)
    {
        const QString id = w.env->readFileContainer(p12);
        // The order matters, since loading needs a passed password test; the short circuit also
        // keeps a file with a refused password from being loaded.
        if (w.env->testFilePassword(p12, password) != QString() || w.env->loadCertFromFile(p12) != QString())
            return {};
        return id;
    }

    // Alice's key and certificate exported anew, into a folder of its own (the shared file stays as it is).
    QString exportAlice(const QTemporaryDir& dir, const QString& password, const QStringList& options) const
    {
        // QFile::copy does not overwrite, so a second call with the same folder returns an empty
        // string. Use a fresh folder for each export.
        for (const QString& suffix : {QStringLiteral(".key"), QStringLiteral(".pem")})
            if (!QFile::copy(m_material.filePath(QStringLiteral("alice") + suffix),
                             dir.filePath(QStringLiteral("alice") + suffix)))
                return {};
        return certkit::exportP12(dir.path(), QStringLiteral("alice"), password, options);
    }

private slots:
    // Runs once before the other tests; if a check fails here, Qt Test skips them all. The CA
    // comes first because it issues both users' certificates, and it bears the name VirtualIssuer
    // because the import test expects that as the issuer.
    void initTestCase()
    {
        QVERIFY(m_material.isValid());
        const QString dir = m_material.path();
        QVERIFY(certkit::makeCa(dir, VirtualIssuer));
        QVERIFY(certkit::makeUserCert(dir, QStringLiteral("alice"), QStringLiteral("0x1A2B")));
        QVERIFY(certkit::makeUserCert(dir, QStringLiteral("bob"), QStringLiteral("0x77")));
        m_aliceP12 = certkit::exportP12(dir, QStringLiteral("alice"), QStringLiteral("alice-pw"));
        // With NONE the certificate bags stay unencrypted and only the key needs the password, so
        // Bob's name can be read at once. Alice's export keeps the default, where the name stays
        // hidden until the password has passed.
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
        // With 62 possible characters and at least 32 places, a repeat among 200 ids would point
        // to a broken generator, not to chance. The set drops duplicates, so its size shows
        // whether there was one.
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
        const QString id = w.env->readFileContainer(m_aliceP12);
        QVERIFY(id.startsWith(QStringLiteral("P12")));
        // The prefix takes 3 characters and leaves 40 for the rest. The id depends on the file and
        // is not drawn at random: storeListKeepsImportOrder imports the same file twice and gets
        // the same id.
        QCOMPARE(id.size(), 43);
        // Encrypted certificate bags: the name needs the password.
        QCOMPARE(w.env->readFileUserName(m_aliceP12), QString());
        QCOMPARE(w.env->testFilePassword(m_aliceP12, QStringLiteral("wrong")), ErrorText);
        // Without a passed password test the certificate cannot be read.
        QCOMPARE(w.env->loadCertFromFile(m_aliceP12), ErrorText);
        QCOMPARE(w.env->testFilePassword(m_aliceP12, QStringLiteral("alice-pw")), QString());
        QCOMPARE(w.env->loadCertFromFile(m_aliceP12), QString());
        // An entry is the user name, two bars and the container id; further entries are joined
        // with &&&.
        QCOMPARE(w.env->readStoreCertList(), QStringLiteral("alice||") + id);

        QCOMPARE(w.env->queryContainerItem(id, 8), ProviderSoftware);
        QCOMPARE(w.env->queryContainerItem(id, 10), QStringLiteral("1"));
        // The attribute readers speak about the selected certificate, so this has to come before
        // them. Mode 3 succeeds here without a password. The serial given as 0x1A2B reads back
        // without its prefix.
        QCOMPARE(w.env->selectCert(w.env->queryContainerItem(id, 17), 3, QString()), 0);
        QCOMPARE(w.env->readCertAttribute(2), QStringLiteral("1A2B"));
        QCOMPARE(w.env->readCertAttribute(3), QStringLiteral("alice"));
        QCOMPARE(w.env->readCertAttribute(4), VirtualIssuer);
        QVERIFY(!w.env->readCertBody(1, QString()).isEmpty());
        // The store file is readable by its owner only.
        QCOMPARE(QFile::permissions(w.store.filePath(id + QStringLiteral(".cbi")))
                     & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }

    void clearCertificateBagsGiveTheNameWithoutPassword()
    {
        World w;
        QCOMPARE(w.env->readFileUserName(m_bobP12), QStringLiteral("bob"));
    }

    void backupRoundTrip()
    {
        World w;
        const QString id = importBare(w, m_aliceP12, QStringLiteral("alice-pw"));
        QVERIFY(!id.isEmpty());
        const QString backup = m_material.filePath(QStringLiteral("alice-backup.cbi"));
        QCOMPARE(w.env->saveCertToFile(id, backup), QString());
        QCOMPARE(w.env->readFileUserName(backup), QStringLiteral("alice"));
        QCOMPARE(w.env->readFileContainer(backup), id);
        // The refused save names the same target path on purpose: the backup is read again below,
        // so a failed save must leave the file already there intact.
        QCOMPARE(w.env->saveCertToFile(QStringLiteral("NoSuchContainer123"), backup), ErrorText);

        // A second, empty store: whatever it lists after the import can only have come from the
        // backup file.
        World other;
        QCOMPARE(other.env->testFilePassword(backup, QStringLiteral("nope")), ErrorText);
        QCOMPARE(other.env->testFilePassword(backup, QStringLiteral("alice-pw")), QString());
        QCOMPARE(other.env->loadCertFromFile(backup), QString());
        QCOMPARE(other.env->readStoreCertList(), QStringLiteral("alice||") + id);
        // The backup keeps the certificate's own password.
        QCOMPARE(other.env->testCertPassword(id, QStringLiteral("alice-pw")), QString());
        QCOMPARE(other.env->testCertPassword(id, QStringLiteral("x")), ErrorText);
    }

    void damagedBackupHasNoContainer_data()
    {
        // The numbers pick the branch of the switch in the test; a new kind of damage needs a row
        // here and a branch there, or it falls into the default.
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
        // The intact file has to give a full id first, otherwise the short answers below would
        // prove nothing about the damage. 32 is the shortest length randomContainerId may produce.
        QCOMPARE(w.env->readFileContainer(cbi).size() >= 32, true);
        switch (damage) {
        case 0:
            // XOR with a value other than zero changes the byte whatever it was: 0x00 becomes 0x55
            // and 0x55 becomes 0x00. The length stays the same, so the damage has to be noticed
            // from the content.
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
        // Any answer under 10 characters counts as no container here, while the missing file at
        // the end must give exactly an empty one.
        QVERIFY(w.env->readFileContainer(broken).size() < 10);
        // The password is the right one, so the refusal comes from the damage alone.
        QCOMPARE(w.env->testFilePassword(broken, QStringLiteral("alice-pw")), ErrorText);
        QCOMPARE(w.env->loadCertFromFile(broken), ErrorText);
        QCOMPARE(w.env->readFileContainer(m_material.filePath(QStringLiteral("missing.cbi"))), QString());
    }

    void containerIdCannotLeaveTheStore()
    {
        World w;
        // Store files are named by container id plus .cbi, so this id would lead two folders above
        // the store if it were used as it stands. It has to be turned down while reading, even
        // though the password is right.
        const QString cbi = certkit::makeCbi(m_material.path(), m_aliceP12, QStringLiteral("alice-pw"),
                                             QStringLiteral("alice"), QStringLiteral("../../outside-the-store"));
        QVERIFY(w.env->readFileContainer(cbi).size() < 10);
        QCOMPARE(w.env->testFilePassword(cbi, QStringLiteral("alice-pw")), ErrorText);
        QCOMPARE(w.env->loadCertFromFile(cbi), ErrorText);
        // filePath joins the names without resolving the dots, so this looks at the very place
        // such an id would have pointed to.
        QVERIFY(!QFileInfo::exists(w.store.filePath(QStringLiteral("../../outside-the-store.cbi"))));
    }

    void headerMustDescribeTheCertificateInside()
    {
        // Bob's header over Alice's PKCS#12: the password opens the data, and from then on the file reads as
        // damaged and is not loaded.
        World w;
        const QByteArray aliceDer = certkit::readAll(m_aliceP12);
        // Bob's own file is opened only to get his certificate for the header; the result is
        // checked before it is used, since a failed read gives nothing to take it from.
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
        // Before the password is known the file looks sound: the name and the certificate in the
        // header are both Bob's. Only the opened PKCS#12 shows Alice's certificate, so the same
        // question gets an empty answer after the password test.
        QCOMPARE(w.env->readFileContainer(path), file.containerId);
        QCOMPARE(w.env->testFilePassword(path, QStringLiteral("alice-pw")), QString());
        QCOMPARE(w.env->readFileContainer(path), QString());
        QCOMPARE(w.env->readFileUserName(path), QString());
        QCOMPARE(w.env->loadCertFromFile(path), ErrorText);
        QCOMPARE(w.env->readStoreCertList(), QString());
    }

    // The header's user name must be the name of the header's certificate, and one the certificate lists can
    // hold; a store file that breaks the second is not listed.
    void headerNameMustBeTheCertificates_data()
    {
        // The second and third names differ from the certificate's but could stand in a list; the
        // last two could not. readable tells whether the file as a whole is accepted.
        QTest::addColumn<QString>("userName");
        QTest::addColumn<bool>("readable");
        QTest::newRow("the certificate's") << "alice" << true;
        QTest::newRow("another name") << "bob" << false;
        QTest::newRow("other case") << "Alice" << false;
        // The list puts || between name and id, so a reader of the list would take this name to
        // end at its own bars and SomeContainer01 for the container.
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
        // One flag decides all four answers: a header with a wrong name gives no id, no name, no
        // passed password and no import, although the password itself is right.
        QCOMPARE(w.env->readFileContainer(cbi), readable ? id : QString());
        QCOMPARE(w.env->readFileUserName(cbi), readable ? userName : QString());
        QCOMPARE(w.env->testFilePassword(cbi, QStringLiteral("alice-pw")), readable ? QString() : ErrorText);
        QCOMPARE(w.env->loadCertFromFile(cbi), readable ? QString() : ErrorText);
        // Put into the store by hand.
        QVERIFY(certkit::writeAll(w.store.filePath(QStringLiteral("HandPlaced0001.cbi")),
                                  certkit::readAll(cbi).replace(id.toLatin1(), "HandPlaced0001")));
        // Expected here is the rule for list names, not readable: the listing turns a name away
        // for what it contains, not for differing from the certificate.
        QCOMPARE(w.env->readStoreCertList().contains(QStringLiteral("HandPlaced0001")), isCertListName(userName));
    }

    void bareFileIsNamedByItsCertificate()
    {
        // The friendly name says otherwise: the certificate's common name counts.
        QTemporaryDir dir;
        // The friendly name is demo and the certificate bags are unencrypted, so the name can be
        // asked for both before and after the password test and has to be alice each time.
        const QString p12 = exportAlice(
            dir, QStringLiteral("alice-pw"),
            {QStringLiteral("-name"), QStringLiteral("demo"), QStringLiteral("-certpbe"), QStringLiteral("NONE")});
        World w;
        QCOMPARE(w.env->readFileUserName(p12), QStringLiteral("alice"));
        QCOMPARE(w.env->testFilePassword(p12, QStringLiteral("alice-pw")), QString());
        QCOMPARE(w.env->readFileUserName(p12), QStringLiteral("alice"));
        QCOMPARE(w.env->loadCertFromFile(p12), QString());
        QVERIFY(w.env->readStoreCertList().startsWith(QStringLiteral("alice||P12")));
    }

    // New key files: at least 600,000 PBKDF2-HMAC-SHA256 iterations for the key and as many for the SHA-256 MAC;
    // written by the format, and by a password change in the store.
    void keyFilesAreStronglyProtected_data()
    {
        // Both rows end in the same checks, so the two ways of writing a key file cannot drift
        // apart in strength.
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
            QCOMPARE(w.env->alterContainerPassword(w.env->queryContainerItem(id, 19), QStringLiteral("alice-pw"),
                                                   QStringLiteral("new-pw")),
                     0);
            // Taken from the file on disk and not from the environment, so the check sees what was
            // really stored after the change.
            der = readCbi(certkit::readAll(w.store.filePath(id + QStringLiteral(".cbi"))))->pkcs12;
        } else {
            auto content = readPkcs12(certkit::readAll(m_aliceP12), QStringLiteral("alice-pw"));
            // The bare pointers belong to content, which has to stay alive until the call returns.
            der = writePkcs12(content->key.get(), content->cert.get(), QStringLiteral("alice"),
                              QStringLiteral("new-pw"));
        }
        const certkit::Pkcs12Protection p = certkit::pkcs12Protection(m_material.path(), der, QStringLiteral("new-pw"));
        // The key and the MAC are derived separately, and a password guess can be tried against
        // either, so the lower count sets the cost. Both are checked for that reason; the count
        // found is printed on failure.
        QVERIFY2(p.keyIterations >= 600000, qPrintable(QString::number(p.keyIterations)));
        QCOMPARE(p.keyPrf, QStringLiteral("hmacWithSHA256"));
        QVERIFY2(p.macIterations >= 600000, qPrintable(QString::number(p.macIterations)));
        QCOMPARE(p.macDigest, QStringLiteral("sha256"));
        QVERIFY(readPkcs12(der, QStringLiteral("new-pw")));
        // The former password must be refused, which shows the data was encrypted anew and not
        // just given a new header.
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
        // Makes sure the export really is below today's limit; otherwise the test would pass
        // without ever opening an old file.
        QVERIFY(
            certkit::pkcs12Protection(m_material.path(), certkit::readAll(p12), QStringLiteral("old-pw")).macIterations
            < 600000);
        // Wrapped into the .cbi format, so that old PKCS#12 data is also tried inside the client's
        // own file type.
        const QString cbi
            = certkit::makeCbi(dir.path(), p12, QStringLiteral("old-pw"), QStringLiteral("alice"), randomContainerId());
        World w;
        const QString id = w.env->readFileContainer(cbi);
        QCOMPARE(w.env->testFilePassword(cbi, QStringLiteral("old-pw")), QString());
        QCOMPARE(w.env->loadCertFromFile(cbi), QString());
        // Item 19 gives the name that the password check, the binding and the password change take
        // below.
        const QString sign = w.env->queryContainerItem(id, 19);
        QCOMPARE(w.env->selectCert(sign, 8, QStringLiteral("old-pw")), 0);
        QCOMPARE(w.env->bindCrypto(3, sign, QStringLiteral("old-pw"), QString()), 0);
        // Signing comes before the password change, so it is the old protection that has to open
        // the key here.
        QVERIFY(verifyDetached(w.env->signText(QStringLiteral("bet"), id), "bet", m_ca.get()));
        QCOMPARE(w.env->alterContainerPassword(sign, QStringLiteral("old-pw"), QStringLiteral("new-pw")), 0);
        // Read back from the store file, where the change must have replaced the few iterations by
        // the current number.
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
            // Writing over an existing file normally keeps its permissions, so a plain overwrite
            // would leave the key readable by group and others. The save has to narrow them
            // itself, which the first row alone would not show.
            QVERIFY(QFile::setPermissions(backup,
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                              | QFileDevice::ReadOther));
        }
        QCOMPARE(w.env->saveCertToFile(id, backup), QString());
        QVERIFY(certkit::ownerOnly(backup));
        // The copy in the store holds the same key and is held to the same rule.
        QVERIFY(certkit::ownerOnly(w.store.filePath(id + QStringLiteral(".cbi"))));
        QCOMPARE(w.env->readFileContainer(backup), id);
    }

    void storeListKeepsImportOrder()
    {
        World w;
        const QString alice = importBare(w, m_aliceP12, QStringLiteral("alice-pw"));
        const QString bob = importBare(w, m_bobP12, QStringLiteral("bob-pw"));
        QCOMPARE(w.env->readStoreCertList(), QStringLiteral("alice||%1&&&bob||%2").arg(alice, bob));
        // Importing again moves the certificate to the end.
        QCOMPARE(importBare(w, m_aliceP12, QStringLiteral("alice-pw")), alice);
        QCOMPARE(w.env->readStoreCertList(), QStringLiteral("bob||%1&&&alice||%2").arg(bob, alice));
        QCOMPARE(w.env->removeCert(bob), QString());
        // The container is gone after the first call, and removing something that is not there is
        // an error, not a silent success.
        QCOMPARE(w.env->removeCert(bob), ErrorText);
        QCOMPARE(w.env->readStoreCertList(), QStringLiteral("alice||") + alice);
    }

    void passwordChange()
    {
        World w;
        const QString id = importBare(w, m_aliceP12, QStringLiteral("alice-pw"));
        const QString sign = w.env->queryContainerItem(id, 19);
        // A wrong old password answers 1 and must change nothing, which the next line shows by
        // using the old password again.
        QCOMPARE(w.env->alterContainerPassword(sign, QStringLiteral("wrong"), QStringLiteral("new-pw-1")), 1);
        QCOMPARE(w.env->testCertPassword(id, QStringLiteral("alice-pw")), QString());
        QCOMPARE(w.env->alterContainerPassword(sign, QStringLiteral("alice-pw"), QStringLiteral("new-pw-1")), 0);
        QCOMPARE(w.env->testCertPassword(id, QStringLiteral("alice-pw")), ErrorText);
        QCOMPARE(w.env->testCertPassword(id, QStringLiteral("new-pw-1")), QString());
        // The password check in selectCert has to agree with testCertPassword after the change: 1
        // for the old password, 0 for the new one.
        QCOMPARE(w.env->selectCert(sign, 8, QStringLiteral("alice-pw")), 1);
        QCOMPARE(w.env->selectCert(sign, 8, QStringLiteral("new-pw-1")), 0);
    }

    void signsDetachedCmsWithTheSignerCertificate()
    {
        World w;
        const QString id = importBare(w, m_aliceP12, QStringLiteral("alice-pw"));
        // The text holds a character outside ASCII, so the test also fixes the encoding: the
        // signature covers the UTF-8 bytes, which are what verifyDetached is given.
        const QString text = QStringLiteral("44|1001:3,1|2串1|1|4");
        QCOMPARE(w.env->signText(text, id), QString()); // nothing bound yet
        const QString sign = w.env->queryContainerItem(id, 19);
        QCOMPARE(w.env->bindCrypto(3, sign, QStringLiteral("wrong"), QString()), 1);
        // A refused binding leaves nothing bound, so signing still gives an empty answer.
        QCOMPARE(w.env->signText(text, id), QString());
        QCOMPARE(w.env->bindCrypto(3, sign, QStringLiteral("alice-pw"), QString()), 0);
        const QString signature = w.env->signText(text, id);
        QVERIFY(!signature.isEmpty());
        // A detached signature does not carry the text, so the text is passed in again. The result
        // is the signer's certificate, or null if the check fails, and its serial shows that
        // Alice's key was used.
        X509Ptr signer = verifyDetached(signature, text.toUtf8(), m_ca.get());
        QVERIFY(signer);
        QCOMPARE(serialText(signer.get()), QStringLiteral("1A2B"));
        // A single added character has to be enough to break the signature.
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
        // Importing does not select, so even a well-formed date gets -1 until selectCert has been
        // called.
        QCOMPARE(w.env->testValidity(QStringLiteral("2026-01-01 00:00:00")), -1); // nothing selected
        QCOMPARE(w.env->selectCert(w.env->queryContainerItem(id, 17), 3, QString()), 0);
        const QString fmt = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        // The certificates are made at the start of the run, so the dates are reckoned from the
        // current time and not written down. The test needs user certificates that began less than
        // two days ago and end within 40 days.
        const QDateTime now = QDateTime::currentDateTime();
        QCOMPARE(w.env->testValidity(now.toString(fmt)), 1);
        QCOMPARE(w.env->testValidity(now.addDays(40).toString(fmt)), 0);
        QCOMPARE(w.env->testValidity(now.addDays(-2).toString(fmt)), 0);
        // A text that is not a date answers -1, apart from the 0 for a date outside the
        // certificate's period, so callers can tell the two cases apart.
        QCOMPARE(w.env->testValidity(QStringLiteral("not a date")), -1);
    }

    void unknownNamesAnswerNothing()
    {
        World w;
        QCOMPARE(w.env->readStoreCertList(), QString());
        QCOMPARE(w.env->queryContainerItem(QStringLiteral("NoSuchContainer123"), 8), QString());
        QCOMPARE(w.env->selectCert(QStringLiteral("cert:NoSuchContainer123"), 3, QString()), -1);
        QCOMPARE(w.env->testCertPassword(QStringLiteral("NoSuchContainer123"), QString()), ErrorText);
        // A name with a path in it gets the same answer as an unknown container.
        QCOMPARE(w.env->removeCert(QStringLiteral("../x")), ErrorText);
        // No module: no keys, and the PIN questions say the key is not there.
        QCOMPARE(w.env->scanKeys(), -1);
        QCOMPARE(w.env->readKeyCertList(), QString());
        QCOMPARE(w.env->readPinRetries(QStringLiteral("Temp")), PinCardNotInserted);
    }
};

// The class is declared in this .cpp, so the moc file has to be included below or its meta-object
// would be missing at link time. The main made here creates no application object, so tests added
// to the class cannot rely on one.
QTEST_APPLESS_MAIN(TestCertEnvironment)
#include "tst_certenvironment.moc"
