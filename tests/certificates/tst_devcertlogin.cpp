/*
 * Runs the reference service on a store in a temporary folder, lets its authority issue a
 * certificate for demo, imports that into a real CertificateManager, then logs in and bets through
 * the client interface. init builds this chain afresh for each test function and data row, and
 * cleanup takes it down. A login carries the proof from loginCertData; a bet carries a signature
 * made by the manager that init logged in. Refusals are told apart by the code in StrTag.
 */
#include "CertTestKit.h"
#include "CertificateManager.h"
#include "Clock.h"
#include "DevCertAuthority.h"
#include "DevServiceFixture.h"
#include "DevStore.h"
#include "OpenSslCertEnvironment.h"
#include "TextCodec.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace MainContract;
using namespace kivo::cert;

// Certificate logins and signed bets against the reference back end: the certificate comes from its own
// authority, the client side is the real environment and manager.
class TestDevCertLogin : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the class; cleanup empties and recreates the folder, so its path stays the
    // same for each test.
    QTemporaryDir m_dir;
    std::unique_ptr<dev::DevService> m_service;
    std::unique_ptr<rpc::Endpoint> m_main;
    std::unique_ptr<IClientService> m_betting;
    ScriptedPrompter m_prompter;
    std::unique_ptr<CertificateManager> m_manager;
    QString m_issue;

    // Imports backup bytes into a new manager with its own store. The file lies beside the store,
    // so the sibling stores share one issued.cbi and each call overwrites it. Gives null when the
    // import fails.
    std::unique_ptr<CertificateManager> managerWith(const QString& store, const QByteArray& cbi,
                                                    const QString& password)
    {
        // The file path goes through store/.., which on Unix-like systems resolves only once the
        // store folder exists.
        QDir().mkpath(store);
        const QString file = store + QStringLiteral("/../issued.cbi");
        certkit::writeAll(file, cbi);
        auto manager = CertificateManager::create(
            [store] {
                return std::make_unique<OpenSslCertEnvironment>(OpenSslCertEnvironment::Options {store, {}});
            },
            m_prompter, SystemClock::instance());
        m_prompter.queueAnswer(true);
        if (!manager->importCert(password, file))
            return nullptr;
        return manager;
    }

    // Logs in with a certificate proof; the password field carries a fixed text. code must not be
    // null: it receives StrTag on success and refusal alike. A refused login gives 0, whatever
    // loginId was set to.
    qint64 certLogin(const QString& user, const QString& certId, const QString& certData, QString* code)
    {
        LoginInfo info;
        info.aUserName = user;
        info.aPassword = devtest::encipher(QStringLiteral("certificate"));
        info.aCertId = certId;
        info.aCertData = certData;
        qint64 loginId = 0;
        auto r = m_betting->login(&info, loginId);
        *code = r->StrTag;
        return r->Result ? loginId : 0;
    }

    // Fills r with a bet on match 1 and signs it. A null signText signs the bet's own text: the
    // contents joined by commas, then 1, then preEndMinutes, so a single content C with 5 minutes
    // gives C,1,5. Another string, even an empty one that is not null, is signed instead while the
    // scheme stays the same.
    void signedBet(devtest::BetRequest& r, qint64 loginId, const QString& signText)
    {
        const auto bet = devtest::compose(44, {{1, {QStringLiteral("胜")}}}, {QStringLiteral("单关")}, 1);
        devtest::fillRequest(r, devtest::refresh(*m_betting, loginId), 44, m_issue, bet, 1);
        const QString text = signText.isNull()
            ? bet.contents.join(QLatin1Char(',')) + QStringLiteral(",1,") + QString::number(bet.preEndMinutes)
            : signText;
        r.sign.CertId = m_manager->findCert(QStringLiteral("demo"))->containerId;
        // OriginalData and the signed text are the same string, so a signature over another text
        // is valid in itself and can be refused only by comparing it with the scheme.
        r.sign.OriginalData = text;
        r.sign.SignedData = m_manager->signData(text);
    }

    static void clearSign(CASignInfo& sign)
    {
        sign.CertId.clear();
        sign.CertData.clear();
        sign.OriginalData.clear();
        sign.SignedData.clear();
    }

private slots:
    // The order follows the dependencies: the service holds the store the authority issues into,
    // and the client works over the endpoint's channel. The manager is logged in last, so tests
    // can sign straight away.
    void init()
    {
        DEVTEST_REQUIRE_STORE();
        m_service = devtest::startService(m_dir);
        m_main = devtest::mainCompose(*m_service);
        m_betting = createClientService(m_main->message(), m_main->channel());
        auto match = devtest::matchCompose(*m_service);
        m_issue = MatchContract::createMatchService(match->message(), match->channel())
                      ->getCurrentIssue(QStringLiteral("44"));
        dev::DevCertAuthority authority(m_service->store(), SystemClock::instance());
        const auto issued = authority.issue(QStringLiteral("demo"), false, QStringLiteral("cert-pw"));
        m_manager = managerWith(m_dir.filePath(QStringLiteral("store")), issued.cbi, QStringLiteral("cert-pw"));
        QVERIFY(m_manager);
        QCOMPARE(m_manager->findCert(QStringLiteral("demo"))->certIdent, issued.serial);
        QVERIFY(m_manager->certLogin(QStringLiteral("demo"), QStringLiteral("cert-pw")));
    }

    // Client, endpoint and service go in the reverse order of init, and the folder is removed
    // after the service that keeps its store there. mkpath is needed because QTemporaryDir makes
    // its folder just once.
    void cleanup()
    {
        m_manager.reset();
        m_betting.reset();
        m_main.reset();
        m_service.reset();
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void signedLoginAndBet()
    {
        const QString ident = m_manager->findCert(QStringLiteral("demo"))->certIdent;
        const QString proof = m_manager->loginCertData(QStringLiteral("demo"));
        QString code;
        const qint64 loginId = certLogin(QStringLiteral("demo"), ident, proof, &code);
        QCOMPARE(code, QString());
        QVERIFY(loginId > 0);
        // The same proof again is a replay.
        QCOMPARE(certLogin(QStringLiteral("demo"), ident, proof, &code), 0);
        QCOMPARE(code, QStringLiteral("User0012"));

        devtest::BetRequest good;
        signedBet(good, loginId, QString());
        auto result = devtest::personalBet(*m_betting, good);
        QCOMPARE(result->StrTag, QString());
        QVERIFY(result->Result);

        devtest::BetRequest tampered;
        signedBet(tampered, loginId, QString());
        QByteArray sig = QByteArray::fromBase64(tampered.sign.SignedData.toLatin1());
        // Flips the lowest bit of one byte near the end, so 0x41 would become 0x40. The length
        // stays and the bytes are encoded again as proper base64, so the refusal does not come
        // from the encoding.
        sig[sig.size() - 10] = static_cast<char>(sig[sig.size() - 10] ^ 1);
        tampered.sign.SignedData = QString::fromLatin1(sig.toBase64());
        QCOMPARE(devtest::personalBet(*m_betting, tampered)->StrTag, QStringLiteral("Bet501"));

        // A valid signature over another text is refused too.
        devtest::BetRequest otherText;
        signedBet(otherText, loginId, QStringLiteral("1:[负]；单关,1,5"));
        QCOMPARE(devtest::personalBet(*m_betting, otherText)->StrTag, QStringLiteral("Bet501"));

        devtest::BetRequest unsigned_;
        signedBet(unsigned_, loginId, QString());
        clearSign(unsigned_.sign);
        QCOMPARE(devtest::personalBet(*m_betting, unsigned_)->StrTag, QStringLiteral("Bet501"));

        // A password session's bet must not carry a signature.
        const qint64 passwordLogin = devtest::login(*m_betting, QStringLiteral("demo"), QStringLiteral("kivo2026"));
        devtest::BetRequest passwordBet;
        signedBet(passwordBet, passwordLogin, QString());
        QCOMPARE(devtest::personalBet(*m_betting, passwordBet)->StrTag, QStringLiteral("Bet501"));
        // The same request goes out again with only the signature fields emptied, which ties the
        // refusal above to them.
        clearSign(passwordBet.sign);
        QVERIFY(devtest::personalBet(*m_betting, passwordBet)->Result);
    }

    // Each row is a way to resend a used proof. The spelling names must match the comparisons in
    // the test, where an unknown name resends the proof unchanged.
    void proofIsTakenOnceHoweverSpelt_data()
    {
        QTest::addColumn<QString>("spelling");
        QTest::addColumn<bool>("restart");
        QTest::newRow("unchanged") << "unchanged" << false;
        QTest::newRow("trailing space") << "space" << false;
        QTest::newRow("trailing newline") << "newline" << false;
        QTest::newRow("CR LF inside the base64") << "crlf" << false;
        QTest::newRow("'!' inside the base64") << "bang" << false;
        QTest::newRow("unchanged after a restart") << "unchanged" << true;
        QTest::newRow("newline after a restart") << "newline" << true;
    }

    void proofIsTakenOnceHoweverSpelt()
    {
        QFETCH(QString, spelling);
        QFETCH(bool, restart);
        const QString ident = m_manager->findCert(QStringLiteral("demo"))->certIdent;
        const QString proof = m_manager->loginCertData(QStringLiteral("demo"));
        QString code;
        QVERIFY(certLogin(QStringLiteral("demo"), ident, proof, &code) > 0);
        // A new service starts on the same folder, so used proofs must have been kept in the
        // store: remembered in memory alone, the unchanged proof would log in again.
        if (restart) {
            m_betting.reset();
            m_main.reset();
            m_service.reset();
            m_service = devtest::startService(m_dir);
            m_main = devtest::mainCompose(*m_service);
            m_betting = createClientService(m_main->message(), m_main->channel());
        }
        QString resent = proof;
        // The signature is the last field of the proof, so counting from the end stays inside it:
        // 2000 characters give index 1980.
        const qsizetype inside = proof.size() - 20; // within the signature's base64
        if (spelling == QStringLiteral("space"))
            resent += u' ';
        else if (spelling == QStringLiteral("newline"))
            resent += u'\n';
        else if (spelling == QStringLiteral("crlf"))
            resent.insert(inside, QStringLiteral("\r\n"));
        else if (spelling == QStringLiteral("bang"))
            resent.insert(inside, u'!');
        QCOMPARE(certLogin(QStringLiteral("demo"), ident, resent, &code), 0);
        QCOMPARE(code, QStringLiteral("User0012"));
    }

    // For an uploaded ticket file the signed text is the match numbers directly followed by the
    // file name: 1,2 and a name a.txt give 1,2a.txt, while 1,2,a.txt is refused.
    void signedUploadBet()
    {
        QString code;
        const qint64 loginId = certLogin(QStringLiteral("demo"), m_manager->findCert(QStringLiteral("demo"))->certIdent,
                                         m_manager->loginCertData(QStringLiteral("demo")), &code);
        QVERIFY(loginId > 0);
        QString name;
        // The upload comes first because it fills in name, which both the scheme and the signed
        // text use.
        QVERIFY(
            m_betting->uploadTickets(kivo::toGbk(QStringLiteral("1:[胜]/2:[负]\r\n1:[平]/2:[负]\r\n")), name)->Result);
        devtest::BetRequest r;
        devtest::fillRequest(r, devtest::refresh(*m_betting, loginId), 44, m_issue, devtest::ComposedBet {}, 1);
        r.scheme.BetSchemeForm = 5;
        r.scheme.UploadFilename = name;
        r.scheme.GameNoList = QStringLiteral("1,2");
        r.scheme.PassMode = QStringLiteral("2串1");
        r.scheme.Money = 4;
        // Signed over the match numbers and a file name with something between: refused.
        r.sign.OriginalData = r.scheme.GameNoList + QLatin1Char(',') + name;
        r.sign.SignedData = m_manager->signData(r.sign.OriginalData);
        QCOMPARE(devtest::personalBet(*m_betting, r)->StrTag, QStringLiteral("Bet501"));
        r.sign.OriginalData = r.scheme.GameNoList + name;
        // Signed anew, since the earlier signature covers the text with the extra comma.
        r.sign.SignedData = m_manager->signData(r.sign.OriginalData);
        QCOMPARE(devtest::personalBet(*m_betting, r)->StrTag, QString());
    }

    // The number picks the branch in forgedLogins. 6 has no case of its own and lands in default,
    // so a new number needs its own case.
    void forgedLogins_data()
    {
        QTest::addColumn<int>("forgery");
        QTest::addColumn<QString>("code");
        QTest::newRow("no proof, as the fixed password text alone") << 0 << "User0007";
        QTest::newRow("proof text of no format") << 1 << "User0012";
        QTest::newRow("signature of another text") << 2 << "User0012";
        QTest::newRow("proof from ten minutes ago") << 3 << "User0012";
        QTest::newRow("unknown certificate identifier") << 4 << "User0016";
        QTest::newRow("a user name that does not exist") << 5 << "User0010";
        QTest::newRow("a certificate of another authority") << 6 << "User0012";
        QTest::newRow("a fresh proof whose base64 is not canonical") << 7 << "User0012";
    }

    void forgedLogins()
    {
        QFETCH(int, forgery);
        QFETCH(QString, code);
        QString user = QStringLiteral("demo");
        QString ident = m_manager->findCert(user)->certIdent;
        QString proof;
        // Taken once, so the time written in a proof and the time signed in it are the same
        // string.
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        switch (forgery) {
        case 0:
            break;
        case 1:
            proof = QStringLiteral("signed by me");
            break;
        case 2:
            // Format, time and signer are right; the signature covers hello in place of
            // loginProofText.
            proof = QStringLiteral("KIVO-CERT-LOGIN-1;%1;%2").arg(now, m_manager->signData(QStringLiteral("hello")));
            break;
        case 3: {
            // 600 seconds back, so 12:10:00 becomes 12:00:00. The old time is both written and
            // signed, which leaves its age as the reason for refusal.
            const QString old = QDateTime::currentDateTimeUtc().addSecs(-600).toString(Qt::ISODate);
            proof = QStringLiteral("KIVO-CERT-LOGIN-1;%1;%2")
                        .arg(old, m_manager->signData(QString::fromUtf8(loginProofText(user, ident, old))));
            break;
        }
        case 4:
            // The proof itself is genuine, so the code shows that an unknown identifier is
            // reported apart from a bad proof.
            ident = QStringLiteral("ABCDEF");
            proof = m_manager->loginCertData(user);
            break;
        case 5:
            user = QStringLiteral("someone");
            proof = m_manager->loginCertData(QStringLiteral("demo"));
            break;
        case 7:
            // Unlike the proofs in proofIsTakenOnceHoweverSpelt, this one was not sent before, so
            // the refusal comes from its spelling and not from reuse.
            proof = m_manager->loginCertData(user) + QStringLiteral("\r\n");
            break;
        default: {
            // The same serial in a certificate made by a CA of the attacker's own.
            QTemporaryDir own;
            QVERIFY(certkit::makeCa(own.path(), QStringLiteral("Kivo Dev Certificate Authority")));
            // ident is the serial in hex without a prefix, so 0x goes in front. User, serial, time
            // and signed text all match, which leaves the issuer as the difference.
            QVERIFY(certkit::makeUserCert(own.path(), user, QStringLiteral("0x") + ident));
            const QString p12 = certkit::exportP12(own.path(), user, QStringLiteral("x"));
            auto forged = readPkcs12(certkit::readAll(p12), QStringLiteral("x"));
            QVERIFY(forged);
            proof
                = QStringLiteral("KIVO-CERT-LOGIN-1;%1;%2")
                      .arg(now, signDetached(forged->key.get(), forged->cert.get(), loginProofText(user, ident, now)));
        }
        }
        QString got;
        QCOMPARE(certLogin(user, ident, proof, &got), 0);
        QCOMPARE(got, code);
    }

    // Passing true to issue gives certificate kind 0; the command in issueCertCommand yields kind
    // 1. A separate store keeps this certificate apart from the one init imported for the same
    // user.
    void virtualCertificates()
    {
        dev::DevCertAuthority authority(m_service->store(), SystemClock::instance());
        const auto issued = authority.issue(QStringLiteral("demo"), true, QStringLiteral("virt-pw"));
        auto manager = managerWith(m_dir.filePath(QStringLiteral("store2")), issued.cbi, QStringLiteral("virt-pw"));
        QVERIFY(manager);
        QCOMPARE(manager->getCertKind(QStringLiteral("demo")), 0);
        QVERIFY(manager->certLogin(QStringLiteral("demo"), QStringLiteral("virt-pw")));
        QString code;
        QVERIFY(certLogin(QStringLiteral("demo"), issued.serial, manager->loginCertData(QStringLiteral("demo")), &code)
                > 0);
        QVERIFY_THROWS_EXCEPTION(KivoException, authority.issue(QStringLiteral("nobody"), false, QStringLiteral("p")));
    }

    // Runs the issue-cert command on the store of the service that init started, first into a
    // backup file, then onto a token. For an unknown user the command must fail, which run reports
    // as false.
    void issueCertCommand()
    {
        const QString db = devtest::storeLocation(m_dir);
        const QString out = m_dir.filePath(QStringLiteral("cli.cbi"));
        QByteArray output;
        QVERIFY(certkit::run(QStringLiteral(KIVO_DEVSERVICE),
                             {QStringLiteral("issue-cert"), QStringLiteral("--db"), db, QStringLiteral("--user"),
                              QStringLiteral("demo"), QStringLiteral("--password"), QStringLiteral("cli-pw"),
                              QStringLiteral("--out"), out},
                             &output));
        QVERIFY(output.startsWith("serial="));
        // The backup holds the key: owner only, the key file strongly protected.
        QVERIFY(certkit::ownerOnly(out));
        // Reads the iteration counts from the PKCS#12 data inside the backup; the key encryption
        // and the integrity check must each reach 600000.
        const certkit::Pkcs12Protection protection
            = certkit::pkcs12Protection(m_dir.path(), readCbi(certkit::readAll(out))->pkcs12, QStringLiteral("cli-pw"));
        QVERIFY(protection.keyIterations >= 600000);
        QVERIFY(protection.macIterations >= 600000);
        auto manager
            = managerWith(m_dir.filePath(QStringLiteral("store3")), certkit::readAll(out), QStringLiteral("cli-pw"));
        QVERIFY(manager);
        QCOMPARE(manager->getCertKind(QStringLiteral("demo")), 1);
        // An unknown user gets nothing.
        QVERIFY(!certkit::run(QStringLiteral(KIVO_DEVSERVICE),
                              {QStringLiteral("issue-cert"), QStringLiteral("--db"), db, QStringLiteral("--user"),
                               QStringLiteral("nobody"), QStringLiteral("--password"), QStringLiteral("p"),
                               QStringLiteral("--out"), out}));

        // Onto a SoftHSM2 token, then read back by the environment.
        if (!QFileInfo::exists(certkit::SoftToken::module()))
            QSKIP("SoftHSM2 is not installed");
        const QString tokenDir = m_dir.filePath(QStringLiteral("token"));
        // The token must exist before the command runs, which is given its label and PIN.
        QVERIFY(certkit::SoftToken::init(tokenDir, QStringLiteral("devkey"), QStringLiteral("1234")));
        QVERIFY(
            certkit::run(QStringLiteral(KIVO_DEVSERVICE),
                         {QStringLiteral("issue-cert"), QStringLiteral("--db"), db, QStringLiteral("--user"),
                          QStringLiteral("demo"), QStringLiteral("--password"), QStringLiteral("cli-pw"),
                          QStringLiteral("--pkcs11-module"), certkit::SoftToken::module(), QStringLiteral("--token"),
                          QStringLiteral("devkey"), QStringLiteral("--pin"), QStringLiteral("1234")},
                         &output));
        // The store is new, so the one key found comes from the token. Its list entry has the form
        // name||container, as in TestCertToken.
        OpenSslCertEnvironment env({m_dir.filePath(QStringLiteral("store4")), certkit::SoftToken::module()});
        QCOMPARE(env.scanKeys(), 1);
        QVERIFY(env.readKeyCertList().startsWith(QStringLiteral("demo||K")));
    }
};

// Creates a QCoreApplication, so Qt code that needs an event loop can run without a GUI.
QTEST_GUILESS_MAIN(TestDevCertLogin)
#include "tst_devcertlogin.moc"
