/*
 * Tests TCertManager through its public calls. Most tests run it on a FakeCertEnvironment, whose
 * containers, raw lists and result strings they set beforehand and whose call log they read
 * afterwards; the last test runs it on an OpenSslCertEnvironment with certificates made in a
 * temporary directory. A scripted prompter supplies the answers to the manager's questions and
 * records the texts it shows. Most tests compare that whole record, so a prompt too many, too few
 * or out of order fails them. The prompter and the clock belong to the test object and are shared
 * by all tests.
 */
#include "CaCertSupport.h"
#include "CertTestKit.h"
#include "Clock.h"
#include "FakeCertEnvironment.h"
#include "OpenSslCertEnvironment.h"
#include "Prompter.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kivo::cert;

namespace {
// Compared with the recorded prompts character by character, so a change of wording or punctuation
// in the manager has to be made here too.
const QString NotInstalled = QStringLiteral("您还没有安装证书环境,请先安装证书环境!");
const QString WrongPassword = QStringLiteral("证书密码错误请重新输入");
} // namespace

class TestCertManager : public QObject
{
    Q_OBJECT

private:
    // Handed to each manager and read by the tests afterwards, so it has to outlive the managers,
    // which are locals of the test functions.
    ScriptedPrompter m_prompter;
    // Not reset by init(), so a time set in one test would stay for the next. The one test that
    // sets it, realStore, is declared last and so runs last.
    ManualClock m_clock;

    struct Fake
    {
        // Borrowed pointer. Ownership has passed through the factory to the manager, so use it
        // only while the manager is alive.
        FakeCertEnvironment* env = nullptr;
        std::unique_ptr<TCertManager> manager;
    };

    // Builds a manager on a fake that setUp has already filled. The order matters: the tests read
    // names straight after this call without loading anything, so lists and containers must be in
    // place before create runs.
    Fake makeFake(const std::function<void(FakeCertEnvironment&)>& setUp)
    {
        auto env = std::make_unique<FakeCertEnvironment>();
        setUp(*env);
        Fake f;
        // Taken before create, because the factory moves the unique_ptr away and leaves env null.
        f.env = env.get();
        // The lambda captures a local by reference and empties it. It therefore works for one call
        // only, made while create is still running; a second call would return null.
        f.manager = TCertManager::create([&env] { return std::move(env); }, m_prompter, m_clock);
        // Drops whatever creation may have prompted, so the tests count only the texts of their
        // own calls. Tests queue their answers after makeFake for the same reason.
        m_prompter.clear();
        return f;
    }

    // A container on a key, opened with the PIN 1234. Containers left at their defaults open with
    // "secret", as the login tests show.
    static FakeCertEnvironment::Container key()
    {
        FakeCertEnvironment::Container c;
        c.provider = ProviderKey;
        c.password = QStringLiteral("1234");
        return c;
    }

private slots:
    // Runs before every test function and every data row. Without it an unused answer, such as the
    // one the "wrong password" import row leaves queued, would answer a question in a later row.
    void init() { m_prompter = ScriptedPrompter(); }

    void notInstalled_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::newRow("no environment") << false;
        QTest::newRow("environment fails") << true;
    }

    // A factory that returns null and one that throws must lead to the same result: a usable
    // manager that refuses work with false, an empty string or a count of 0, and lets no exception
    // out.
    void notInstalled()
    {
        QFETCH(bool, throws);
        auto manager = TCertManager::create(
            [throws]() -> std::unique_ptr<ICertEnvironment> {
                if (throws)
                    throw std::runtime_error("not registered");
                return nullptr;
            },
            m_prompter, m_clock);
        QVERIFY(!manager->Installed());
        QCOMPARE(manager->GetCertNames(), QString());
        QVERIFY(!manager->CertLogin(QStringLiteral("a"), QStringLiteral("b")));
        QVERIFY(!manager->DeleteCert(QStringLiteral("a"), QStringLiteral("b")));
        QVERIFY(!manager->BackupCert(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("f")));
        QVERIFY(!manager->ImportCert(QStringLiteral("b"), QStringLiteral("f")));
        QVERIFY(!manager->ChangeCertPassword(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")));
        // One text for each of the five refused calls: login, delete, backup, import and password
        // change. SignData and RefreshFromKey come after this check, so their prompts are not
        // covered by it.
        QCOMPARE(m_prompter.texts(), QStringList(5, NotInstalled));
        QCOMPARE(manager->SignData(QStringLiteral("x")), QString());
        manager->RefreshFromKey(); // nothing to read, nothing breaks
        QCOMPARE(manager->count(), 0);
    }

    void rawEntriesComeOutReversedAndCut()
    {
        // Ten characters longer than the 50 that the manager keeps of a container id.
        const QString longId = QString(60, QLatin1Char('L'));
        auto f = makeFake([&](FakeCertEnvironment& e) {
            e.containers[QStringLiteral("C000000001")] = {};
            e.containers[longId.left(50)] = {};
            // Entries are separated by &&& and name and container by ||. The six ampersands
            // enclose an empty entry, which must be skipped. Read from the end, the list gives
            // First, second, first; the last is dropped because names are compared without regard
            // to case.
            e.storeList = QStringLiteral("first||C000000001&&&&&&second||") + longId + QStringLiteral("&&&First||X");
        });
        QVERIFY(f.manager->Installed());
        // "First" comes last in the raw list, so it wins over "first" and stands first.
        QCOMPARE(f.manager->GetCertNames(), QStringLiteral("First,second"));
        QCOMPARE(f.manager->at(1).ContainerId, longId.left(50));
        QCOMPARE(f.manager->IndexOfContainer(longId.left(50)), 1);
        // The id being looked up is not cut, so the full 60 characters match nothing. Callers must
        // pass the id as the entry holds it.
        QCOMPARE(f.manager->IndexOfContainer(longId), -1);
        QCOMPARE(f.manager->FindCert(QStringLiteral("FIRST"))->ContainerId, QStringLiteral("X"));
        QCOMPARE(f.manager->FindCert(QStringLiteral("nobody")), nullptr);
        // Entry 0 is First with container X, which the fake does not have, hence -2. The cast is
        // needed because QCOMPARE wants the same type on both sides.
        QCOMPARE(f.manager->at(0).Kind, qint8(-2));
    }

    void namesAreQuotedWhenNeeded()
    {
        auto f = makeFake([](FakeCertEnvironment& e) {
            // Covers each case of the quoting rule: a plain name stays bare, while a space, a
            // comma or a quote puts the name in quotes. The expected text is in reverse order of
            // this list.
            e.storeList = QStringLiteral("plain||C1&&&with space||C2&&&a,b||C3&&&say \"hi\"||C4");
        });
        const QString text = f.manager->GetCertNames();
        // Quotes inside a name are doubled, so say "hi" becomes "say ""hi""". That is what lets
        // splitCertNames tell a comma inside a name from one between names.
        QCOMPARE(text, QStringLiteral("\"say \"\"hi\"\"\",\"a,b\",\"with space\",plain"));
        QCOMPARE(splitCertNames(text),
                 (QStringList {QStringLiteral("say \"hi\""), QStringLiteral("a,b"), QStringLiteral("with space"),
                               QStringLiteral("plain")}));
        // Empty text means no names, not a single empty name.
        QCOMPARE(splitCertNames(QString()), QStringList());
    }

    void kindsAndColours()
    {
        auto f = makeFake([](FakeCertEnvironment& e) {
            e.containers[QStringLiteral("V000000001")].issuer = VirtualIssuer;
            e.containers[QStringLiteral("R000000001")] = {};
            e.containers[QStringLiteral("K000000001")] = key();
            // One name for each outcome: the virtual issuer gives 0, a default container 1, a
            // container on a key 2, and N1, which has no container, -2.
            e.storeList = QStringLiteral("virtual||V000000001&&&real||R000000001&&&key||K000000001&&&none||N1");
        });
        QCOMPARE(f.manager->GetCertKind(QStringLiteral("virtual")), 0);
        QCOMPARE(f.manager->GetCertKind(QStringLiteral("real")), 1);
        QCOMPARE(f.manager->GetCertKind(QStringLiteral("key")), 2);
        QCOMPARE(f.manager->GetCertKind(QStringLiteral("none")), -2);
        QCOMPARE(f.manager->GetKindColor(0), (TKindColor {255, 0, 0}));
        QCOMPARE(f.manager->GetKindColor(1), (TKindColor {255, 128, 64}));
        QCOMPARE(f.manager->GetKindColor(2), (TKindColor {255, 255, 0}));
        // Kind 3 has a colour of its own although none of the containers here yields it. Kind -2
        // shares its red with kind 0.
        QCOMPARE(f.manager->GetKindColor(3), (TKindColor {0, 128, 0}));
        QCOMPARE(f.manager->GetKindColor(-2), (TKindColor {255, 0, 0}));
        // The kind is asked anew each time.
        f.env->containers[QStringLiteral("R000000001")].issuer = VirtualIssuer;
        QCOMPARE(f.manager->GetCertKind(QStringLiteral("real")), 0);
        // The stored entry still holds the kind found at loading. GetCertKind answers 0 by now but
        // does not write that back, so the two may differ.
        QCOMPARE(f.manager->FindCert(QStringLiteral("real"))->Kind, qint8(1));
    }

    void refreshFromKeyMergesOnce()
    {
        auto f = makeFake([](FakeCertEnvironment& e) {
            e.containers[QStringLiteral("S000000001")] = {};
            e.containers[QStringLiteral("K000000001")] = key();
            e.storeList = QStringLiteral("alice||S000000001");
            // ALICE differs from the store's alice only in case, so the store's entry stays and
            // just bob is added. The second refresh meets both names again and must add nothing.
            e.keyList = QStringLiteral("ALICE||K000000002&&&bob||K000000001");
        });
        f.manager->RefreshFromKey();
        QCOMPARE(f.manager->GetCertNames(), QStringLiteral("alice,bob"));
        // Creation and the first refresh together make a single scan.
        QCOMPARE(f.env->calls.count(QStringLiteral("ScanKeys")), 1);
        f.manager->RefreshFromKey();
        QCOMPARE(f.manager->GetCertNames(), QStringLiteral("alice,bob"));
        // A reload from the store drops the key's entries until the key is seen again.
        f.manager->LoadCerts(false);
        QCOMPARE(f.manager->GetCertNames(), QStringLiteral("alice"));
    }

    void signDataNeedsASuccessfulLogin()
    {
        auto f = makeFake([](FakeCertEnvironment& e) {
            e.containers[QStringLiteral("S000000001")] = {};
            e.storeList = QStringLiteral("alice||S000000001");
        });
        // Nobody has logged in yet, so there is nothing to sign with. The prompt list checked
        // below holds only the password error, so this refusal is silent.
        QCOMPARE(f.manager->SignData(QStringLiteral("bet")), QString());
        QVERIFY(!f.manager->CertLogin(QStringLiteral("alice"), QStringLiteral("wrong")));
        QCOMPARE(m_prompter.texts(), QStringList {WrongPassword});
        QCOMPARE(f.manager->SignData(QStringLiteral("bet")), QString());
        QVERIFY(f.manager->CertLogin(QStringLiteral("alice"), QStringLiteral("secret")));
        // The fake's signature spells out container and data, which proves that the container of
        // the login was used.
        QCOMPARE(f.manager->SignData(QStringLiteral("bet")), QStringLiteral("SIG(S000000001,bet)"));
        // contains matches a whole log entry, not a part of one, so the logged text must be
        // exactly this.
        QVERIFY(f.env->calls.contains(QStringLiteral("BindCrypto 3 sign:S000000001")));
        // A failed login afterwards ends signing.
        QVERIFY(!f.manager->CertLogin(QStringLiteral("alice"), QStringLiteral("wrong")));
        // The same certificate had logged in successfully just before. A failed login must clear
        // that state rather than leave the older login in force.
        QCOMPARE(f.manager->SignData(QStringLiteral("bet")), QString());
    }

    void expiredCertificateFailsSilently()
    {
        auto f = makeFake([](FakeCertEnvironment& e) {
            e.containers[QStringLiteral("S000000001")].valid = false;
            e.storeList = QStringLiteral("alice||S000000001");
        });
        // The password is right, so the validity flag alone causes the failure. Unlike a wrong
        // password it shows no text, and no container becomes current.
        QVERIFY(!f.manager->CertLogin(QStringLiteral("alice"), QStringLiteral("secret")));
        QCOMPARE(m_prompter.texts(), QStringList());
        QCOMPARE(f.manager->currentContainer(), QString());
    }

    void usageCodeErrors()
    {
        auto f = makeFake([](FakeCertEnvironment& e) {
            e.containers[QStringLiteral("S000000001")].usage = QStringLiteral("3");
            e.containers[QStringLiteral("C000000001")].usage = QStringLiteral("3");
            e.containers[QStringLiteral("C000000001")].provider = ProviderCsp;
            e.containers[QStringLiteral("K000000001")] = key();
            e.containers[QStringLiteral("K000000001")].usage = QStringLiteral("3");
            // The three containers share one usage code and differ in provider, because the number
            // at the end of the message depends on the provider and on the operation.
            e.storeList = QStringLiteral("soft||S000000001&&&csp||C000000001&&&key||K000000001");
        });
        // All passwords here are the right ones, so the usage code is what makes these calls fail.
        QVERIFY(!f.manager->CertLogin(QStringLiteral("soft"), QStringLiteral("secret")));
        QVERIFY(!f.manager->CertLogin(QStringLiteral("csp"), QStringLiteral("secret")));
        QVERIFY(!f.manager->CertLogin(QStringLiteral("key"), QStringLiteral("1234")));
        QVERIFY(!f.manager->ChangeCertPassword(QStringLiteral("soft"), QStringLiteral("secret"), QStringLiteral("n")));
        QVERIFY(!f.manager->ChangeCertPassword(QStringLiteral("csp"), QStringLiteral("secret"), QStringLiteral("n")));
        const QString failed = QStringLiteral("修改失败,请检查原密码是否正确!");
        // A failed login shows one text, ending in 6, 7 or 8. A failed password change shows two:
        // its own number, 4 or 5, and then the general failure text.
        QCOMPARE(m_prompter.texts(),
                 (QStringList {QStringLiteral("配置文件错误6"), QStringLiteral("配置文件错误7"),
                               QStringLiteral("配置文件错误8"), QStringLiteral("配置文件错误4"), failed,
                               QStringLiteral("配置文件错误5"), failed}));
    }

    void keyPin_data()
    {
        QTest::addColumn<QString>("pin");
        // What the fake reports as remaining tries. A count such as 2 is put into the message,
        // while -1010 and -1011 each select a message of their own.
        QTest::addColumn<int>("retries");
        QTest::addColumn<int>("select");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("right pin") << "1234" << 3 << 0 << true << QStringList();
        QTest::newRow("wrong pin, tries known")
            << "0000" << 2 << 0 << false << QStringList {QStringLiteral("证书密码错误请重新输入 重试还剩下 2 次")};
        QTest::newRow("not inserted goes on")
            << "0000" << -1010 << 0 << true << QStringList {QStringLiteral("未正确插入智能卡")};
        QTest::newRow("operation failed goes on")
            << "0000" << -1011 << 0 << true << QStringList {QStringLiteral("智能卡操作失败")};
        // The PIN is right here; the nonzero selection result alone makes the login fail.
        QTest::newRow("selection fails") << "1234" << 3 << 1 << false
                                         << QStringList {QStringLiteral("口令错误或未正确插入智能卡")};
    }

    void keyPin()
    {
        QFETCH(QString, pin);
        QFETCH(int, retries);
        QFETCH(int, select);
        QFETCH(bool, ok);
        QFETCH(QStringList, messages);
        auto f = makeFake([&](FakeCertEnvironment& e) {
            e.containers[QStringLiteral("K000000001")] = key();
            e.keyList = QStringLiteral("carol||K000000001");
            e.pinRetries = retries;
            e.keySelectResult = select;
        });
        // The certificate is only in the key's list, so the manager does not know the name carol
        // before this call.
        f.manager->RefreshFromKey();
        QCOMPARE(f.manager->CertLogin(QStringLiteral("carol"), pin), ok);
        QCOMPARE(m_prompter.texts(), messages);
        // The two rows with 3 tries use the right PIN, so this condition picks out the three rows
        // with a wrong one, where the tries must have been read.
        if (retries != 3)
            QVERIFY(f.env->calls.contains(QStringLiteral("ReadPinRetries Temp")));
        QCOMPARE(f.manager->currentContainer(), ok ? QStringLiteral("K000000001") : QString());
    }

    void keyPinChange()
    {
        auto f = makeFake([](FakeCertEnvironment& e) {
            e.containers[QStringLiteral("K000000001")] = key();
            e.keyList = QStringLiteral("carol||K000000001");
        });
        f.manager->RefreshFromKey();
        QVERIFY(f.manager->ChangeCertPassword(QStringLiteral("carol"), QStringLiteral("1234"), QStringLiteral("5678")));
        // The first change made 5678 the valid PIN, so giving 1234 as the old one must fail now.
        QVERIFY(!f.manager->ChangeCertPassword(QStringLiteral("carol"), QStringLiteral("1234"), QStringLiteral("9")));
        QCOMPARE(m_prompter.texts(),
                 (QStringList {QStringLiteral("修改密码成功!"), QStringLiteral("修改失败,请检查原密码是否正确!")}));
        QVERIFY(f.env->calls.contains(QStringLiteral("AlterKeyPin EnterSafe CSP (ePass2000-FT11) v1.0 for BJCA")));
    }

    void deleteAndBackup()
    {
        auto f = makeFake([](FakeCertEnvironment& e) {
            e.containers[QStringLiteral("S000000001")] = {};
            e.storeList = QStringLiteral("alice||S000000001");
        });
        // With a wrong password, delete and backup return false without a text. Messages appear
        // only once the password has been accepted, as the list at the end shows.
        QVERIFY(!f.manager->DeleteCert(QStringLiteral("alice"), QStringLiteral("wrong")));
        QVERIFY(!f.manager->BackupCert(QStringLiteral("alice"), QStringLiteral("wrong"), QStringLiteral("f.cbi")));
        QCOMPARE(m_prompter.texts(), QStringList());
        // ErrorText makes the fake's operation report failure; clearing the result lets the same
        // call succeed next. Removal is tested the same way below.
        f.env->saveResult = ErrorText;
        QVERIFY(!f.manager->BackupCert(QStringLiteral("alice"), QStringLiteral("secret"), QStringLiteral("f.cbi")));
        f.env->saveResult.clear();
        QVERIFY(f.manager->BackupCert(QStringLiteral("alice"), QStringLiteral("secret"), QStringLiteral("f.cbi")));
        f.env->removeResult = ErrorText;
        QVERIFY(!f.manager->DeleteCert(QStringLiteral("alice"), QStringLiteral("secret")));
        f.env->removeResult.clear();
        // Emptied before the successful delete, so that reading the store again afterwards finds
        // no alice.
        f.env->storeList.clear();
        QVERIFY(f.manager->DeleteCert(QStringLiteral("alice"), QStringLiteral("secret")));
        QCOMPARE(f.manager->count(), 0);
        QCOMPARE(m_prompter.texts(),
                 (QStringList {QStringLiteral("备份失败!"), QStringLiteral("指定证书已成功备份!"),
                               QStringLiteral("删除失败!"), QStringLiteral("指定证书已成功删除!")}));
    }

    void import_data()
    {
        // The container id that the backup file claims to hold. Together with the store set up in
        // import() it decides whether the certificate counts as present.
        QTest::addColumn<QString>("container");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("shown");
        // Whether the file must have reached the environment's LoadCertFromFile. Each refused
        // import has to stop before that call.
        QTest::addColumn<bool>("loaded");
        const QString confirm = QStringLiteral(
            "请您确认要导入的证书信息:\r\n用户名:alice\r\n\r\n继续导入请点击‘是’按钮,退出操作请点击‘否’按钮!");
        const QString present = QStringLiteral("要导入的证书在当前计算机中已经存在,是否继续?");
        // The nine-character id is refused before any question is asked, while the ten characters
        // of S000000001 are accepted in the rows below.
        QTest::newRow("damaged") << "123456789"
                                 << "filepw" << QList<bool>() << false
                                 << QStringList {QStringLiteral("该证书备份文件已经被损坏,不能被导入!")} << false;
        QTest::newRow("new, confirmed") << "FileContainer0001"
                                        << "filepw" << QList<bool> {true} << true
                                        << QStringList {confirm, QStringLiteral("指定证书已成功导入!")} << true;
        QTest::newRow("new, declined") << "FileContainer0001"
                                       << "filepw" << QList<bool> {false} << false << QStringList {confirm} << false;
        // The answer stays unused: the password is checked before the confirmation, and the
        // failure shows no text.
        QTest::newRow("wrong password") << "FileContainer0001"
                                        << "x" << QList<bool> {true} << false << QStringList() << false;
        // A container already in the store brings one more question, asked before the
        // confirmation, so two answers are needed. Declining the first one ends the import at
        // once.
        QTest::newRow("present, asked twice")
            << "S000000001"
            << "filepw" << QList<bool> {true, true} << true
            << QStringList {present, confirm, QStringLiteral("指定证书已成功导入!")} << true;
        QTest::newRow("present, declined")
            << "S000000001"
            << "filepw" << QList<bool> {false} << false << QStringList {present} << false;
    }

    void import()
    {
        QFETCH(QString, container);
        QFETCH(QString, password);
        QFETCH(QList<bool>, answers);
        QFETCH(bool, ok);
        QFETCH(QStringList, shown);
        QFETCH(bool, loaded);
        auto f = makeFake([&](FakeCertEnvironment& e) {
            e.containers[QStringLiteral("S000000001")] = {};
            // alice is in the store for every row, yet the FileContainer0001 rows count as new.
            // Presence therefore goes by container, not by name.
            e.storeList = QStringLiteral("alice||S000000001");
            e.fileContainer = container;
        });
        for (bool a : answers)
            m_prompter.queueAnswer(a);
        QCOMPARE(f.manager->ImportCert(password, QStringLiteral("alice.cbi")), ok);
        QCOMPARE(m_prompter.texts(), shown);
        QCOMPARE(f.env->calls.contains(QStringLiteral("LoadCertFromFile")), loaded);
    }

    void importFailureSaysSo()
    {
        auto f = makeFake([](FakeCertEnvironment& e) { e.loadResult = ErrorText; });
        m_prompter.queueAnswer(true);
        QVERIFY(!f.manager->ImportCert(QStringLiteral("filepw"), QStringLiteral("a.cbi")));
        // Only the last text is checked, since the confirmation comes before it.
        QCOMPARE(m_prompter.lastText(), QStringLiteral("导入失败!"));
    }

    // The manager on the real environment: import, login, signature, login proof, password change, backup,
    // delete.
    void realStore()
    {
        // Declared first and so destroyed last: the directory is removed only after the manager
        // working in it is gone.
        QTemporaryDir dir;
        QVERIFY(certkit::makeCa(dir.path(), QStringLiteral("Kivo Test CA")));
        QVERIFY(certkit::makeUserCert(dir.path(), QStringLiteral("dave"), QStringLiteral("0xD1")));
        const QString p12 = certkit::exportP12(dir.path(), QStringLiteral("dave"), QStringLiteral("dave-pw"));
        // The random container id is not in the new store, so the import asks only for
        // confirmation and one queued answer is enough.
        const QString cbi
            = certkit::makeCbi(dir.path(), p12, QStringLiteral("dave-pw"), QStringLiteral("dave"), randomContainerId());
        auto ca = certkit::loadPem(dir.filePath(QStringLiteral("ca.pem")));
        const QString store = dir.filePath(QStringLiteral("store"));
        auto manager = TCertManager::create(
            [&] {
                return std::make_unique<OpenSslCertEnvironment>(OpenSslCertEnvironment::Options {store, {}});
            },
            m_prompter, m_clock);
        QVERIFY(manager->Installed());
        // The manager judges validity by this clock, and the certificates have just been made, so
        // it must show the real present.
        m_clock.setNow(QDateTime::currentDateTime());

        m_prompter.queueAnswer(true);
        QVERIFY(manager->ImportCert(QStringLiteral("dave-pw"), cbi));
        QCOMPARE(manager->GetCertNames(), QStringLiteral("dave"));
        // The serial number 0xD1 comes back as hexadecimal digits without the prefix.
        QCOMPARE(manager->FindCert(QStringLiteral("dave"))->CertIdent, QStringLiteral("D1"));
        QCOMPARE(manager->GetCertKind(QStringLiteral("dave")), 1);

        QVERIFY(!manager->CertLogin(QStringLiteral("dave"), QStringLiteral("nope")));
        // Like SignData, the login proof is empty unless a login has succeeded.
        QCOMPARE(manager->LoginCertData(QStringLiteral("dave")), QString());
        QVERIFY(manager->CertLogin(QStringLiteral("dave"), QStringLiteral("dave-pw")));
        const QString bet = QStringLiteral("44|1001:3|单关|1|2");
        // The signature covers the UTF-8 bytes, which matters because the text is not pure ASCII.
        // It is checked against the CA made above.
        QVERIFY(verifyDetached(manager->SignData(bet), bet.toUtf8(), ca.get()));

        const QString proof = manager->LoginCertData(QStringLiteral("dave"));
        // The proof has three parts joined by semicolons: a fixed format tag, the time and a
        // detached signature.
        const QStringList parts = proof.split(QLatin1Char(';'));
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts.at(0), QStringLiteral("KIVO-CERT-LOGIN-1"));
        // The time in the proof has whole seconds, so the clock's milliseconds are taken off: with
        // 12:00:05.250 on the clock, 250 ms are subtracted and 12:00:05 is expected.
        QCOMPARE(QDateTime::fromString(parts.at(1), Qt::ISODate),
                 m_clock.now().toUTC().addMSecs(-m_clock.now().time().msec()));
        // The signed text is rebuilt from the name, the serial number and the time exactly as it
        // stands in the proof. Formatting the time anew could change the bytes and break the
        // check.
        QVERIFY(verifyDetached(parts.at(2), loginProofText(QStringLiteral("dave"), QStringLiteral("D1"), parts.at(1)),
                               ca.get()));

        // An expired moment: the login fails without a message.
        m_prompter.clear();
        // The same password succeeded above, so only the date, 60 days on, can make this login
        // fail.
        m_clock.setNow(QDateTime::currentDateTime().addDays(60));
        QVERIFY(!manager->CertLogin(QStringLiteral("dave"), QStringLiteral("dave-pw")));
        QCOMPARE(m_prompter.texts(), QStringList());
        // Back to the present, or the logins after the password change would fail as expired.
        m_clock.setNow(QDateTime::currentDateTime());

        QVERIFY(
            manager->ChangeCertPassword(QStringLiteral("dave"), QStringLiteral("dave-pw"), QStringLiteral("new-pw")));
        QVERIFY(!manager->CertLogin(QStringLiteral("dave"), QStringLiteral("dave-pw")));
        QVERIFY(manager->CertLogin(QStringLiteral("dave"), QStringLiteral("new-pw")));

        const QString backup = dir.filePath(QStringLiteral("backup.cbi"));
        QVERIFY(manager->BackupCert(QStringLiteral("dave"), QStringLiteral("new-pw"), backup));
        QVERIFY(manager->DeleteCert(QStringLiteral("dave"), QStringLiteral("new-pw")));
        QCOMPARE(manager->count(), 0);
        // The backup comes back under the new password.
        m_prompter.queueAnswer(true);
        // One answer is enough again: the delete removed the container, so the question about a
        // certificate already present does not come up.
        QVERIFY(manager->ImportCert(QStringLiteral("new-pw"), backup));
        QCOMPARE(manager->GetCertNames(), QStringLiteral("dave"));
    }
};

// Runs the tests without creating an application object, so none of them may depend on one. The
// .moc include below is needed because the class with Q_OBJECT is defined in a source file.
QTEST_APPLESS_MAIN(TestCertManager)
#include "tst_certmanager.moc"
