/*
 * Checks what the certificate manager lists, refuses, signs and says. Most tests use a fake
 * environment whose store list, key list and results are set beforehand, and then compare the
 * return value, the messages in order and the calls the environment received. The last ones put
 * the manager on the OpenSSL environment with certificates made on the spot, to go through a whole
 * life cycle and to try backup files with forged headers. Prompter and clock are shared members,
 * so init() renews the prompter before each test, while a test that depends on the time sets the
 * clock itself.
 */
#include "CertTestKit.h"
#include "CertificateManager.h"
#include "Clock.h"
#include "FakeCertEnvironment.h"
#include "OpenSslCertEnvironment.h"
#include "Prompter.h"
#include "RecordingWaitIndicator.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kivo::cert;

namespace {
// The expected texts are spelled out here instead of being taken from the manager, so a change of
// its wording fails the tests.
const QString NotInstalled = QStringLiteral("您还没有安装证书环境,请先安装证书环境!");
const QString WrongPassword = QStringLiteral("证书密码错误请重新输入");
// Covers a file that cannot be read as well as one whose header does not match its contents.
const QString Damaged = QStringLiteral("该证书备份文件已经被损坏,不能被导入!");
// Meant for a name that is installed under another container. The same container under its own
// name is a replacement and brings AlreadyPresent instead.
const QString NameTaken = QStringLiteral("本机已安装同名证书,请先删除原证书再导入!");
const QString AlreadyPresent = QStringLiteral("要导入的证书在当前计算机中已经存在,是否继续?");
const QString Imported = QStringLiteral("指定证书已成功导入!");

// Gives the question for one user name; line breaks are \r\n and must match exactly.
QString importConfirmation(const QString& userName)
{
    return QStringLiteral("请您确认要导入的证书信息:\r\n用户名:") + userName
        + QStringLiteral("\r\n\r\n继续导入请点击‘是’按钮,退出操作请点击‘否’按钮!");
}

// Notes for every message and question whether the wait dialog was up when it came.
class WaitWatchingPrompter final : public ScriptedPrompter
{
public:
    // Keeps only a reference, so the indicator has to be declared before the prompter.
    explicit WaitWatchingPrompter(const RecordingWaitIndicator& wait)
        : m_wait(wait)
    { }
    void showInfo(const QString& text) override
    {
        // Noted before the base class records the text, so entry n of waitUp belongs to entry n of
        // texts().
        waitUp << m_wait.isShown();
        ScriptedPrompter::showInfo(text);
    }
    // Questions are noted in the same list as messages; the answer still comes from the queue of
    // the base class.
    bool askYesNo(const QString& text) override
    {
        waitUp << m_wait.isShown();
        return ScriptedPrompter::askYesNo(text);
    }
    QList<bool> waitUp;

private:
    // Only read here; the manager under test is the one that hides and shows it.
    const RecordingWaitIndicator& m_wait;
};

// A backup file with the header as given, over the PKCS#12 file's bytes.
QString forgeCbi(const QString& path, const QString& userName, const QByteArray& headerCertDer, const QString& p12File)
{
    // The name and the certificate in the header are written as given, with no look into the
    // PKCS#12 data. That allows a header which contradicts its contents.
    CbiFile file;
    file.userName = userName;
    file.containerId = randomContainerId();
    file.provider = ProviderSoftware;
    file.certDer = headerCertDer;
    file.pkcs12 = certkit::readAll(p12File);
    // An empty path tells the caller that the file could not be written.
    return certkit::writeAll(path, writeCbi(file)) ? path : QString();
}
} // namespace

class TestCertificateManager : public QObject
{
    Q_OBJECT

private:
    // Shared by makeFake and the tests with a real store; it has to outlive the managers, which
    // are locals of the tests.
    ScriptedPrompter m_prompter;
    // Stands still until a test moves it, so that a certificate's expiry can be reached without
    // waiting.
    ManualClock m_clock;

    // env points into the environment that the manager owns, so it is good only as long as the
    // manager lives. It lets a test change results and read the calls afterwards.
    struct Fake
    {
        FakeCertEnvironment* env = nullptr;
        std::unique_ptr<CertificateManager> manager;
    };

    // Builds a manager over a fake environment prepared by setUp. The preparation has to come
    // first, because the manager reads the store list while it is being created.
    Fake makeFake(const std::function<void(FakeCertEnvironment&)>& setUp)
    {
        auto env = std::make_unique<FakeCertEnvironment>();
        setUp(*env);
        Fake f;
        // Taken while the local still owns the environment; after create() the local is empty.
        f.env = env.get();
        // The factory moves the local away by reference, so it serves a single call made before
        // this function returns.
        f.manager = CertificateManager::create([&env] { return std::move(env); }, m_prompter, m_clock);
        // Whatever was said during creation is dropped, so a test sees only the messages of its
        // own calls.
        m_prompter.clear();
        return f;
    }

    // A container on a key, with the PIN 1234 as its password. Containers left at their defaults
    // open with "secret", as the login tests show.
    static FakeCertEnvironment::Container key()
    {
        FakeCertEnvironment::Container c;
        c.provider = ProviderKey;
        c.password = QStringLiteral("1234");
        return c;
    }

private slots:
    // Runs before each test and each data row. It also drops queued answers that a refused import
    // did not use.
    void init() { m_prompter = ScriptedPrompter(); }

    void notInstalled_data()
    {
        // A factory can fail by returning null or by throwing; both must give a manager that
        // exists but is not installed.
        QTest::addColumn<bool>("throws");
        QTest::newRow("no environment") << false;
        QTest::newRow("environment fails") << true;
    }

    void notInstalled()
    {
        QFETCH(bool, throws);
        auto manager = CertificateManager::create(
            [throws]() -> std::unique_ptr<ICertEnvironment> {
                if (throws)
                    throw std::runtime_error("not registered");
                return nullptr;
            },
            m_prompter, m_clock);
        QVERIFY(!manager->installed());
        // Listing is silent: it gives an empty text and shows no message.
        QCOMPARE(manager->getCertNames(), QString());
        QVERIFY(!manager->certLogin(QStringLiteral("a"), QStringLiteral("b")));
        QVERIFY(!manager->deleteCert(QStringLiteral("a"), QStringLiteral("b")));
        QVERIFY(!manager->backupCert(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("f")));
        QVERIFY(!manager->importCert(QStringLiteral("b"), QStringLiteral("f")));
        QVERIFY(!manager->changeCertPassword(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")));
        // Login, delete, backup, import and password change each say once that the environment is
        // not installed, which makes five equal texts.
        QCOMPARE(m_prompter.texts(), QStringList(5, NotInstalled));
        // Signing gives an empty string instead of a message, and callers take that as no
        // signature.
        QCOMPARE(manager->signData(QStringLiteral("x")), QString());
        manager->refreshFromKey(); // nothing to read, nothing breaks
        QCOMPARE(manager->count(), 0);
    }

    // The raw list holds name||container entries joined by &&&. The manager walks it from the end,
    // skips empty entries, keeps the first of names that differ only in case, and cuts container
    // names to 50 characters.
    void rawEntriesComeOutReversedAndCut()
    {
        // Ten characters longer than a container name may be.
        const QString longId = QString(60, QLatin1Char('L'));
        auto f = makeFake([&](FakeCertEnvironment& e) {
            e.containers[QStringLiteral("C000000001")] = {};
            // The container is stored under its cut name, so the entry can be found only if the
            // manager cuts the listed name the same way.
            e.containers[longId.left(50)] = {};
            // The six ampersands are two separators with an empty entry between them. Read
            // backwards, this gives First, second and first, and the last of these is dropped as a
            // repeat.
            e.storeList = QStringLiteral("first||C000000001&&&&&&second||") + longId + QStringLiteral("&&&First||X");
        });
        QVERIFY(f.manager->installed());
        // "First" comes last in the raw list, so it wins over "first" and stands first.
        QCOMPARE(f.manager->getCertNames(), QStringLiteral("First,second"));
        QCOMPARE(f.manager->at(1).containerId, longId.left(50));
        QCOMPARE(f.manager->indexOfContainer(longId.left(50)), 1);
        // The lookup does not cut its argument, so the full 60 characters match nothing.
        QCOMPARE(f.manager->indexOfContainer(longId), -1);
        // Names are looked up without regard to case, and X shows that the later raw entry won.
        QCOMPARE(f.manager->findCert(QStringLiteral("FIRST"))->containerId, QStringLiteral("X"));
        QCOMPARE(f.manager->findCert(QStringLiteral("nobody")), nullptr);
        // No container named X exists in the fake, and -2 is the kind for that.
        QCOMPARE(f.manager->at(0).kind, qint8(-2));
    }

    // Names are quoted as in a CSV line: only those with a space, a comma or a quote get quotes,
    // and inner quotes are doubled. Splitting the text must give the same names back.
    void namesAreQuotedWhenNeeded()
    {
        auto f = makeFake([](FakeCertEnvironment& e) {
            e.storeList = QStringLiteral("plain||C1&&&with space||C2&&&a,b||C3&&&say \"hi\"||C4");
        });
        const QString text = f.manager->getCertNames();
        // The order is the reverse of the raw list, so C4 comes first and C1 last.
        QCOMPARE(text, QStringLiteral("\"say \"\"hi\"\"\",\"a,b\",\"with space\",plain"));
        QCOMPARE(splitCertNames(text),
                 (QStringList {QStringLiteral("say \"hi\""), QStringLiteral("a,b"), QStringLiteral("with space"),
                               QStringLiteral("plain")}));
        // An empty text means no names, not one empty name.
        QCOMPARE(splitCertNames(QString()), QStringList());
    }

    // The kind comes from the container: VirtualIssuer gives 0, another issuer 1, a key provider 2
    // and an unknown container -2.
    void kindsAndColours()
    {
        auto f = makeFake([](FakeCertEnvironment& e) {
            e.containers[QStringLiteral("V000000001")].issuer = VirtualIssuer;
            e.containers[QStringLiteral("R000000001")] = {};
            e.containers[QStringLiteral("K000000001")] = key();
            e.storeList = QStringLiteral("virtual||V000000001&&&real||R000000001&&&key||K000000001&&&none||N1");
        });
        QCOMPARE(f.manager->getCertKind(QStringLiteral("virtual")), 0);
        QCOMPARE(f.manager->getCertKind(QStringLiteral("real")), 1);
        QCOMPARE(f.manager->getCertKind(QStringLiteral("key")), 2);
        QCOMPARE(f.manager->getCertKind(QStringLiteral("none")), -2);
        QCOMPARE(f.manager->getKindColor(0), (KindColor {255, 0, 0}));
        QCOMPARE(f.manager->getKindColor(1), (KindColor {255, 128, 64}));
        QCOMPARE(f.manager->getKindColor(2), (KindColor {255, 255, 0}));
        // No certificate above has kind 3, so its colour is asked for directly.
        QCOMPARE(f.manager->getKindColor(3), (KindColor {0, 128, 0}));
        // An unknown kind shares the red of kind 0.
        QCOMPARE(f.manager->getKindColor(-2), (KindColor {255, 0, 0}));
        // The kind is asked anew each time.
        f.env->containers[QStringLiteral("R000000001")].issuer = VirtualIssuer;
        QCOMPARE(f.manager->getCertKind(QStringLiteral("real")), 0);
        // The list entry still holds 1 from the time it was read, while getCertKind has just
        // answered 0 from the container.
        QCOMPARE(f.manager->findCert(QStringLiteral("real"))->kind, qint8(1));
    }

    // Certificates found on a key are added behind those of the store, and a name that is already
    // listed is left alone.
    void refreshFromKeyMergesOnce()
    {
        auto f = makeFake([](FakeCertEnvironment& e) {
            e.containers[QStringLiteral("S000000001")] = {};
            e.containers[QStringLiteral("K000000001")] = key();
            e.storeList = QStringLiteral("alice||S000000001");
            // ALICE equals the store's alice apart from case and is skipped although its container
            // differs; bob is new and is added.
            e.keyList = QStringLiteral("ALICE||K000000002&&&bob||K000000001");
        });
        f.manager->refreshFromKey();
        QCOMPARE(f.manager->getCertNames(), QStringLiteral("alice,bob"));
        // The single scan belongs to the call above, so creating the manager did not look for
        // keys.
        QCOMPARE(f.env->calls.count(QStringLiteral("ScanKeys")), 1);
        f.manager->refreshFromKey();
        // A second refresh finds bob already listed and does not add him twice.
        QCOMPARE(f.manager->getCertNames(), QStringLiteral("alice,bob"));
        // A reload from the store drops the key's entries until the key is seen again.
        f.manager->loadCerts(false);
        QCOMPARE(f.manager->getCertNames(), QStringLiteral("alice"));
    }

    // Signing is bound to the last login: it works after a success and yields an empty string
    // before the first login and after any failed one.
    void signDataNeedsASuccessfulLogin()
    {
        auto f = makeFake([](FakeCertEnvironment& e) {
            e.containers[QStringLiteral("S000000001")] = {};
            e.storeList = QStringLiteral("alice||S000000001");
        });
        QCOMPARE(f.manager->signData(QStringLiteral("bet")), QString());
        QVERIFY(!f.manager->certLogin(QStringLiteral("alice"), QStringLiteral("wrong")));
        QCOMPARE(m_prompter.texts(), QStringList {WrongPassword});
        QCOMPARE(f.manager->signData(QStringLiteral("bet")), QString());
        QVERIFY(f.manager->certLogin(QStringLiteral("alice"), QStringLiteral("secret")));
        // The fake writes the container and the data into its signature, which shows that the
        // container of the login did the signing.
        QCOMPARE(f.manager->signData(QStringLiteral("bet")), QStringLiteral("SIG(S000000001,bet)"));
        // Signing goes to the container under its sign: name.
        QVERIFY(f.env->calls.contains(QStringLiteral("BindCrypto 3 sign:S000000001")));
        // A failed login afterwards ends signing.
        QVERIFY(!f.manager->certLogin(QStringLiteral("alice"), QStringLiteral("wrong")));
        QCOMPARE(f.manager->signData(QStringLiteral("bet")), QString());
    }

    // The password is right, so only the validity can stop the login. The manager shows no message
    // here; the caller learns of it from the return value.
    void expiredCertificateFailsSilently()
    {
        auto f = makeFake([](FakeCertEnvironment& e) {
            e.containers[QStringLiteral("S000000001")].valid = false;
            e.storeList = QStringLiteral("alice||S000000001");
        });
        QVERIFY(!f.manager->certLogin(QStringLiteral("alice"), QStringLiteral("secret")));
        QCOMPARE(m_prompter.texts(), QStringList());
        // A refused login must not leave a container behind that signData could use.
        QCOMPARE(f.manager->currentContainer(), QString());
    }

    // Usage codes 1 and 2 are known and 3 is not. Each provider has its own error number, and
    // login and password change have different ones.
    void usageCodeErrors()
    {
        auto f = makeFake([](FakeCertEnvironment& e) {
            e.containers[QStringLiteral("S000000001")].usage = QStringLiteral("3");
            e.containers[QStringLiteral("C000000001")].usage = QStringLiteral("3");
            e.containers[QStringLiteral("C000000001")].provider = ProviderCsp;
            e.containers[QStringLiteral("K000000001")] = key();
            e.containers[QStringLiteral("K000000001")].usage = QStringLiteral("3");
            e.storeList = QStringLiteral("soft||S000000001&&&csp||C000000001&&&key||K000000001");
        });
        QVERIFY(!f.manager->certLogin(QStringLiteral("soft"), QStringLiteral("secret")));
        QVERIFY(!f.manager->certLogin(QStringLiteral("csp"), QStringLiteral("secret")));
        // The PIN is correct, so the usage code is the only reason left for the refusal.
        QVERIFY(!f.manager->certLogin(QStringLiteral("key"), QStringLiteral("1234")));
        QVERIFY(!f.manager->changeCertPassword(QStringLiteral("soft"), QStringLiteral("secret"), QStringLiteral("n")));
        QVERIFY(!f.manager->changeCertPassword(QStringLiteral("csp"), QStringLiteral("secret"), QStringLiteral("n")));
        const QString failed = QStringLiteral("修改失败,请检查原密码是否正确!");
        // Seven texts from five calls: the three logins give 6, 7 and 8, while each password
        // change gives its number, 4 or 5, followed by the general failure.
        QCOMPARE(m_prompter.texts(),
                 (QStringList {QStringLiteral("配置文件错误6"), QStringLiteral("配置文件错误7"),
                               QStringLiteral("配置文件错误8"), QStringLiteral("配置文件错误4"), failed,
                               QStringLiteral("配置文件错误5"), failed}));
    }

    void keyPin_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<int>("retries");
        QTest::addColumn<int>("select");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("right pin") << "1234" << 3 << 0 << true << QStringList();
        // The number in the message is what the environment reports after the wrong PIN, here 2.
        QTest::newRow("wrong pin, tries known")
            << "0000" << 2 << 0 << false << QStringList {QStringLiteral("证书密码错误请重新输入 重试还剩下 2 次")};
        QTest::newRow("not inserted goes on")
            << "0000" << -1010 << 0 << true << QStringList {QStringLiteral("未正确插入智能卡")};
        QTest::newRow("operation failed goes on")
            << "0000" << -1011 << 0 << true << QStringList {QStringLiteral("智能卡操作失败")};
        // The PIN is right, but a selection result other than 0 still ends the login.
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
        // The store list is empty in this test, so carol is known only after the key has been
        // read.
        f.manager->refreshFromKey();
        QCOMPARE(f.manager->certLogin(QStringLiteral("carol"), pin), ok);
        QCOMPARE(m_prompter.texts(), messages);
        // Every row with a wrong PIN sets a count other than 3, and for these the remaining tries
        // must have been asked for.
        if (retries != 3)
            QVERIFY(f.env->calls.contains(QStringLiteral("ReadPinRetries Temp")));
        // The container becomes current only when the login succeeds.
        QCOMPARE(f.manager->currentContainer(), ok ? QStringLiteral("K000000001") : QString());
    }

    // After the first change the PIN is 5678, so a second change that still gives 1234 as the old
    // PIN must fail.
    void keyPinChange()
    {
        auto f = makeFake([](FakeCertEnvironment& e) {
            e.containers[QStringLiteral("K000000001")] = key();
            e.keyList = QStringLiteral("carol||K000000001");
        });
        f.manager->refreshFromKey();
        QVERIFY(f.manager->changeCertPassword(QStringLiteral("carol"), QStringLiteral("1234"), QStringLiteral("5678")));
        QVERIFY(!f.manager->changeCertPassword(QStringLiteral("carol"), QStringLiteral("1234"), QStringLiteral("9")));
        QCOMPARE(m_prompter.texts(),
                 (QStringList {QStringLiteral("修改密码成功!"), QStringLiteral("修改失败,请检查原密码是否正确!")}));
        // A key's PIN has its own call; containers in the store go through AlterContainerPassword,
        // as passwordChangedOnce shows.
        QVERIFY(f.env->calls.contains(QStringLiteral("AlterKeyPin EnterSafe CSP (ePass2000-FT11) v1.0 for BJCA")));
    }

    // The encryption and the signing name of a usage-2 container reach one key file: one change, reported as
    // done, and the new password opens it.
    void passwordChangedOnce_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("usage");
        // The rows cross both software providers with both usage codes, since the provider and the
        // usage each choose a path.
        QTest::newRow("store, signing") << ProviderSoftware << "1";
        QTest::newRow("store, signing and encryption") << ProviderSoftware << "2";
        QTest::newRow("CSP, signing") << ProviderCsp << "1";
        QTest::newRow("CSP, signing and encryption") << ProviderCsp << "2";
    }

    void passwordChangedOnce()
    {
        QFETCH(QString, provider);
        QFETCH(QString, usage);
        auto f = makeFake([&](FakeCertEnvironment& e) {
            e.containers[QStringLiteral("S000000001")].provider = provider;
            e.containers[QStringLiteral("S000000001")].usage = usage;
            e.storeList = QStringLiteral("alice||S000000001");
        });
        QVERIFY(
            f.manager->changeCertPassword(QStringLiteral("alice"), QStringLiteral("secret"), QStringLiteral("new-pw")));
        QCOMPARE(m_prompter.texts(), QStringList {QStringLiteral("修改密码成功!")});
        // filter() matches part of a call's text, so changes under the signing name and under the
        // encryption name would both be counted.
        QCOMPARE(f.env->calls.filter(QStringLiteral("AlterContainerPassword")).size(), 1);
        // A login with the new password shows that the change took effect and was not merely
        // reported.
        QVERIFY(f.manager->certLogin(QStringLiteral("alice"), QStringLiteral("new-pw")));
        m_prompter.clear();
        // The old password must be dead by now, also as the starting point of another change.
        QVERIFY(!f.manager->changeCertPassword(QStringLiteral("alice"), QStringLiteral("secret"),
                                               QStringLiteral("other-pw")));
        QCOMPARE(m_prompter.texts(), QStringList {QStringLiteral("修改失败,请检查原密码是否正确!")});
    }

    // The login dialog runs the certificate login inside a wait: each message of the manager comes with the
    // wait dialog hidden.
    void messagesComeWithTheWaitHidden_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("wrong password") << "login" << QStringList {WrongPassword};
        QTest::newRow("wrong key PIN") << "key login"
                                       << QStringList {QStringLiteral("证书密码错误请重新输入 重试还剩下 2 次")};
        QTest::newRow("password change") << "change" << QStringList {QStringLiteral("修改失败,请检查原密码是否正确!")};
        // The import brings two questions and then a message, so the wait has to be hidden for
        // questions as well.
        QTest::newRow("import questions")
            << "import" << QStringList {AlreadyPresent, importConfirmation(QStringLiteral("alice")), Imported};
    }

    void messagesComeWithTheWaitHidden()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, messages);
        // Declared before the prompter and the manager, both of which refer to it.
        RecordingWaitIndicator wait;
        WaitWatchingPrompter prompter(wait);
        auto env = std::make_unique<FakeCertEnvironment>();
        env->containers[QStringLiteral("S000000001")] = {};
        env->containers[QStringLiteral("K000000001")] = key();
        env->storeList = QStringLiteral("alice||S000000001");
        env->keyList = QStringLiteral("carol||K000000001");
        // Matters to the key login only, where it is the 2 in the expected message.
        env->pinRetries = 2;
        // The file names alice's own container, which is what makes the import ask whether to go
        // on.
        env->fileContainer = QStringLiteral("S000000001");
        auto manager = CertificateManager::create([&env] { return std::move(env); }, prompter, m_clock, &wait);
        // Adds carol, who is on the key and not in the store.
        manager->refreshFromKey();
        // The two answers serve the import; the other operations leave them in the queue.
        prompter.queueAnswer(true);
        prompter.queueAnswer(true);
        {
            // Puts the wait dialog up around the whole operation, as the caller of a login does.
            // The manager has to take it down for each message by itself.
            WaitingScope waiting(wait, QStringLiteral("正在处理,请稍候..."));
            if (operation == QStringLiteral("login"))
                QVERIFY(!manager->certLogin(QStringLiteral("alice"), QStringLiteral("wrong")));
            else if (operation == QStringLiteral("key login"))
                QVERIFY(!manager->certLogin(QStringLiteral("carol"), QStringLiteral("0000")));
            else if (operation == QStringLiteral("change"))
                QVERIFY(!manager->changeCertPassword(QStringLiteral("alice"), QStringLiteral("wrong"),
                                                     QStringLiteral("new-pw")));
            else
                QVERIFY(manager->importCert(QStringLiteral("filepw"), QStringLiteral("alice.cbi")));
            // Hiding must be undone afterwards: the outer wait is still counted once, so its scope
            // can close it normally.
            QCOMPARE(wait.waitingDepth(), 1);
        }
        QCOMPARE(prompter.texts(), messages);
        // One false for each message. A missing entry or a true would mean a message that came
        // unnoticed or under the dialog.
        QCOMPARE(prompter.waitUp, QList<bool>(messages.size(), false));
    }

    // A wrong password makes delete and backup fail without a message. With the right one, both
    // say how the environment's work ended.
    void deleteAndBackup()
    {
        auto f = makeFake([](FakeCertEnvironment& e) {
            e.containers[QStringLiteral("S000000001")] = {};
            e.storeList = QStringLiteral("alice||S000000001");
        });
        QVERIFY(!f.manager->deleteCert(QStringLiteral("alice"), QStringLiteral("wrong")));
        QVERIFY(!f.manager->backupCert(QStringLiteral("alice"), QStringLiteral("wrong"), QStringLiteral("f.cbi")));
        QCOMPARE(m_prompter.texts(), QStringList());
        // An environment call reports failure as ErrorText and success as an empty string, hence
        // the clear() further down.
        f.env->saveResult = ErrorText;
        QVERIFY(!f.manager->backupCert(QStringLiteral("alice"), QStringLiteral("secret"), QStringLiteral("f.cbi")));
        f.env->saveResult.clear();
        QVERIFY(f.manager->backupCert(QStringLiteral("alice"), QStringLiteral("secret"), QStringLiteral("f.cbi")));
        f.env->removeResult = ErrorText;
        QVERIFY(!f.manager->deleteCert(QStringLiteral("alice"), QStringLiteral("secret")));
        f.env->removeResult.clear();
        // Emptied before the delete that succeeds, so a list read from the store afterwards has no
        // entry left.
        f.env->storeList.clear();
        QVERIFY(f.manager->deleteCert(QStringLiteral("alice"), QStringLiteral("secret")));
        QCOMPARE(f.manager->count(), 0);
        // Four messages for the four calls with the right password, in the order they were made.
        QCOMPARE(m_prompter.texts(),
                 (QStringList {QStringLiteral("备份失败!"), QStringLiteral("指定证书已成功备份!"),
                               QStringLiteral("删除失败!"), QStringLiteral("指定证书已成功删除!")}));
    }

    void import_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("shown");
        // Tells whether the import got as far as LoadCertFromFile, that is, whether the store was
        // touched at all.
        QTest::addColumn<bool>("loaded");
        const QString confirm = QStringLiteral(
            "请您确认要导入的证书信息:\r\n用户名:alice\r\n\r\n继续导入请点击‘是’按钮,退出操作请点击‘否’按钮!");
        const QString present = QStringLiteral("要导入的证书在当前计算机中已经存在,是否继续?");
        // A container name of nine characters is taken as damage and no question is asked; the
        // shortest name accepted here has ten.
        QTest::newRow("damaged") << "123456789"
                                 << "filepw" << QList<bool>() << false
                                 << QStringList {QStringLiteral("该证书备份文件已经被损坏,不能被导入!")} << false;
        QTest::newRow("new, confirmed") << "FileContainer0001"
                                        << "filepw" << QList<bool> {true} << true
                                        << QStringList {confirm, QStringLiteral("指定证书已成功导入!")} << true;
        // Declining ends the import without a further message and before anything is loaded.
        QTest::newRow("new, declined") << "FileContainer0001"
                                       << "filepw" << QList<bool> {false} << false << QStringList {confirm} << false;
        // The password is checked before the confirmation, so the queued yes is not used and the
        // only text is the error.
        QTest::newRow("wrong password") << "FileContainer0001"
                                        << "x" << QList<bool> {true} << false
                                        << QStringList {QStringLiteral("证书密码错误请重新输入")} << false;
        // The container is already installed, so a question about that comes before the usual
        // confirmation, and both need a yes.
        QTest::newRow("present, asked twice")
            << "S000000001"
            << "filepw" << QList<bool> {true, true} << true
            << QStringList {present, confirm, QStringLiteral("指定证书已成功导入!")} << true;
        // One no is enough: the confirmation is not asked any more.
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
            // The installed certificate is called zoe and the file's user alice, so the name
            // cannot clash and the rows depend on the container alone.
            e.storeList = QStringLiteral("zoe||S000000001");
            e.fileContainer = container;
        });
        // The answers must be queued before importCert, which asks while it runs.
        for (bool a : answers)
            m_prompter.queueAnswer(a);
        QCOMPARE(f.manager->importCert(password, QStringLiteral("alice.cbi")), ok);
        QCOMPARE(m_prompter.texts(), shown);
        QCOMPARE(f.env->calls.contains(QStringLiteral("LoadCertFromFile")), loaded);
    }

    // Confirmed by the user but refused by the environment. The confirmation is recorded too, so
    // only the last text is compared.
    void importFailureSaysSo()
    {
        auto f = makeFake([](FakeCertEnvironment& e) { e.loadResult = ErrorText; });
        m_prompter.queueAnswer(true);
        QVERIFY(!f.manager->importCert(QStringLiteral("filepw"), QStringLiteral("a.cbi")));
        QCOMPARE(m_prompter.lastText(), QStringLiteral("导入失败!"));
    }

    // Once the password is known the file is read again: the name and container it showed before must be the
    // ones of the certificate inside, and the name no other installed certificate's.
    void importChecksTheNameInside_data()
    {
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<QString>("insideName");
        QTest::addColumn<QString>("container");
        QTest::addColumn<QString>("insideContainer");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QStringList>("shown");
        // The password reveals a name other than the one in the header, and the file is refused
        // before the user is asked to confirm it.
        QTest::newRow("header names another certificate") << "bob"
                                                          << "mallory"
                                                          << "FileContainer0001"
                                                          << "" << QList<bool> {true} << QStringList {Damaged};
        // The names agree, but the container inside is not the one the header gave.
        QTest::newRow("header does not describe the data") << "bob"
                                                           << "bob"
                                                           << "FileContainer0001"
                                                           << "-" << QList<bool> {true} << QStringList {Damaged};
        // Written into the store list as it stands, this name could be read as an entry with the
        // container X000000001, so the separators are not allowed in names.
        QTest::newRow("name with the list's separators") << "bob&mallory||X000000001"
                                                         << ""
                                                         << "FileContainer0001"
                                                         << "" << QList<bool> {true} << QStringList {Damaged};
        // An empty inside name or container leaves nothing to disagree with the header, so this
        // row gets as far as the check for installed names.
        QTest::newRow("installed name, other container") << "alice"
                                                         << ""
                                                         << "FileContainer0001"
                                                         << "" << QList<bool> {true} << QStringList {NameTaken};
        // The manager finds names without regard to case, so two that differ only in case could
        // not be told apart.
        QTest::newRow("installed name in other case") << "ALICE"
                                                      << ""
                                                      << "FileContainer0001"
                                                      << "" << QList<bool> {true} << QStringList {NameTaken};
        // A file without a header name is no damage: the name is taken from the certificate inside
        // and appears in the confirmation.
        QTest::newRow("bare file, name known after the password")
            << ""
            << "bob"
            << "P12FileContainer1"
            << "" << QList<bool> {true} << QStringList {importConfirmation(QStringLiteral("bob")), Imported};
        // The name is installed, but in this very container, so the import counts as a replacement
        // and goes through after both questions.
        QTest::newRow("same container replaced under its name")
            << "alice"
            << ""
            << "S000000001"
            << "" << QList<bool> {true, true}
            << QStringList {AlreadyPresent, importConfirmation(QStringLiteral("alice")), Imported};
    }

    void importChecksTheNameInside()
    {
        QFETCH(QString, shownName);
        QFETCH(QString, insideName);
        QFETCH(QString, container);
        QFETCH(QString, insideContainer);
        QFETCH(QList<bool>, answers);
        QFETCH(QStringList, shown);
        auto f = makeFake([&](FakeCertEnvironment& e) {
            e.containers[QStringLiteral("S000000001")] = {};
            e.storeList = QStringLiteral("alice||S000000001");
            e.fileUserName = shownName;
            e.insideUserName = insideName;
            e.fileContainer = container;
            e.insideContainer = insideContainer;
        });
        for (bool a : answers)
            m_prompter.queueAnswer(a);
        // Success is read off the expected texts, so a row for an accepted import must end with
        // Imported.
        const bool imported = shown.endsWith(Imported);
        QCOMPARE(f.manager->importCert(QStringLiteral("filepw"), QStringLiteral("file.cbi")), imported);
        QCOMPARE(m_prompter.texts(), shown);
        // A refused file must not reach the store at all; an error message alone would not prove
        // that.
        QCOMPARE(f.env->calls.contains(QStringLiteral("LoadCertFromFile")), imported);
    }

    // The manager on the real environment: import, login, signature, login proof, password change, backup,
    // delete; for both usage codes.
    void realStore_data()
    {
        QTest::addColumn<QString>("usage");
        QTest::newRow("signing") << "1";
        QTest::newRow("signing and encryption") << "2";
    }

    void realStore()
    {
        QFETCH(QString, usage);
        QTemporaryDir dir;
        QVERIFY(certkit::makeCa(dir.path(), QStringLiteral("Kivo Test CA")));
        // The hexadecimal serial comes back below as the identifier D1, without the prefix.
        QVERIFY(certkit::makeUserCert(dir.path(), QStringLiteral("dave"), QStringLiteral("0xD1")));
        const QString p12 = certkit::exportP12(dir.path(), QStringLiteral("dave"), QStringLiteral("dave-pw"));
        const QString cbi = certkit::makeCbi(dir.path(), p12, QStringLiteral("dave-pw"), QStringLiteral("dave"),
                                             randomContainerId(), usage);
        // The signatures are verified against the authority's certificate directly, without help
        // from the manager.
        auto ca = certkit::loadPem(dir.filePath(QStringLiteral("ca.pem")));
        const QString store = dir.filePath(QStringLiteral("store"));
        auto manager = CertificateManager::create(
            [&] {
                return std::make_unique<OpenSslCertEnvironment>(OpenSslCertEnvironment::Options {store, {}});
            },
            m_prompter, m_clock);
        QVERIFY(manager->installed());
        // The certificates were made a moment ago, and their validity is judged by this clock and
        // not by the system's.
        m_clock.setNow(QDateTime::currentDateTime());

        m_prompter.queueAnswer(true);
        QVERIFY(manager->importCert(QStringLiteral("dave-pw"), cbi));
        QCOMPARE(manager->getCertNames(), QStringLiteral("dave"));
        QCOMPARE(manager->findCert(QStringLiteral("dave"))->certIdent, QStringLiteral("D1"));
        // The issuer is not VirtualIssuer and there is no key, which leaves kind 1.
        QCOMPARE(manager->getCertKind(QStringLiteral("dave")), 1);

        QVERIFY(!manager->certLogin(QStringLiteral("dave"), QStringLiteral("nope")));
        // No login proof is given out after a failed login.
        QCOMPARE(manager->loginCertData(QStringLiteral("dave")), QString());
        QVERIFY(manager->certLogin(QStringLiteral("dave"), QStringLiteral("dave-pw")));
        const QString bet = QStringLiteral("44|1001:3|单关|1|2");
        // The signature is detached, so the check needs the same UTF-8 bytes that were signed; the
        // bet contains Chinese characters.
        QVERIFY(verifyDetached(manager->signData(bet), bet.toUtf8(), ca.get()));

        const QString proof = manager->loginCertData(QStringLiteral("dave"));
        // The proof has three parts separated by semicolons: a fixed tag, the time and the
        // signature.
        const QStringList parts = proof.split(QLatin1Char(';'));
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts.at(0), QStringLiteral("KIVO-CERT-LOGIN-1"));
        // The proof gives the time in UTC and whole seconds, so the clock's milliseconds are taken
        // off first; 10:15:30.250 is compared as 10:15:30.
        QCOMPARE(QDateTime::fromString(parts.at(1), Qt::ISODate),
                 m_clock.now().toUTC().addMSecs(-m_clock.now().time().msec()));
        // The signed text joins the name, the identifier and the time as written in the proof, so
        // none of them can be exchanged afterwards.
        QVERIFY(verifyDetached(parts.at(2), loginProofText(QStringLiteral("dave"), QStringLiteral("D1"), parts.at(1)),
                               ca.get()));

        // An expired moment: the login fails without a message.
        m_prompter.clear();
        // Sixty days ahead lies beyond the life of the test certificate.
        m_clock.setNow(QDateTime::currentDateTime().addDays(60));
        QVERIFY(!manager->certLogin(QStringLiteral("dave"), QStringLiteral("dave-pw")));
        QCOMPARE(m_prompter.texts(), QStringList());
        // Back to the present, or the logins below would fail for the same reason.
        m_clock.setNow(QDateTime::currentDateTime());

        m_prompter.clear();
        QVERIFY(
            manager->changeCertPassword(QStringLiteral("dave"), QStringLiteral("dave-pw"), QStringLiteral("new-pw")));
        QCOMPARE(m_prompter.texts(), QStringList {QStringLiteral("修改密码成功!")});
        // Both directions are tried, since a change that only added a password would pass the
        // second check alone.
        QVERIFY(!manager->certLogin(QStringLiteral("dave"), QStringLiteral("dave-pw")));
        QVERIFY(manager->certLogin(QStringLiteral("dave"), QStringLiteral("new-pw")));

        const QString backup = dir.filePath(QStringLiteral("backup.cbi"));
        // Has to come before the delete, which removes the only other copy of the key.
        QVERIFY(manager->backupCert(QStringLiteral("dave"), QStringLiteral("new-pw"), backup));
        QVERIFY(manager->deleteCert(QStringLiteral("dave"), QStringLiteral("new-pw")));
        QCOMPARE(manager->count(), 0);
        // The backup comes back under the new password.
        m_prompter.queueAnswer(true);
        QVERIFY(manager->importCert(QStringLiteral("new-pw"), backup));
        QCOMPARE(manager->getCertNames(), QStringLiteral("dave"));
    }

    // Backup files whose header lies about the user name, on the real environment with the genuine "demo"
    // certificate installed: nothing is added and "demo" stays the genuine one.
    void forgedHeaders_data()
    {
        QTest::addColumn<QString>("forgery");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("separators in the name") << "separators" << QStringList {Damaged};
        QTest::newRow("demo over mallory's certificate") << "name" << QStringList {Damaged};
        // Name and certificate in the header fit each other, but the key inside belongs to someone
        // else, so comparing the names in the header would not be enough.
        QTest::newRow("demo's certificate over mallory's key") << "certificate" << QStringList {Damaged};
        // This file is consistent in itself and passes the damage checks. It is stopped because
        // demo is already installed under another container.
        QTest::newRow("a demo certificate of another authority") << "other CA" << QStringList {NameTaken};
    }

    void forgedHeaders()
    {
        QFETCH(QString, forgery);
        QFETCH(QStringList, shown);
        QTemporaryDir dir;
        QTemporaryDir otherCa;
        QVERIFY(certkit::makeCa(dir.path(), QStringLiteral("Kivo Test CA")));
        QVERIFY(certkit::makeCa(otherCa.path(), QStringLiteral("Mallory CA")));
        QVERIFY(certkit::makeUserCert(dir.path(), QStringLiteral("demo"), QStringLiteral("0xDE")));
        QVERIFY(certkit::makeUserCert(dir.path(), QStringLiteral("mallory"), QStringLiteral("0x66")));
        // The same user name as the genuine certificate but from another authority, which is what
        // the last row needs.
        QVERIFY(certkit::makeUserCert(otherCa.path(), QStringLiteral("demo"), QStringLiteral("0x67")));
        const QString demoP12 = certkit::exportP12(dir.path(), QStringLiteral("demo"), QStringLiteral("demo-pw"));
        const QString malloryP12 = certkit::exportP12(dir.path(), QStringLiteral("mallory"), QStringLiteral("evil-pw"));
        const QString otherDemoP12
            = certkit::exportP12(otherCa.path(), QStringLiteral("demo"), QStringLiteral("evil-pw"));
        const QString genuine = certkit::makeCbi(dir.path(), demoP12, QStringLiteral("demo-pw"), QStringLiteral("demo"),
                                                 randomContainerId());
        const QString store = dir.filePath(QStringLiteral("store"));
        auto manager = CertificateManager::create(
            [&] {
                return std::make_unique<OpenSslCertEnvironment>(OpenSslCertEnvironment::Options {store, {}});
            },
            m_prompter, m_clock);
        m_clock.setNow(QDateTime::currentDateTime());
        m_prompter.queueAnswer(true);
        QVERIFY(manager->importCert(QStringLiteral("demo-pw"), genuine));
        // Remembered to show afterwards that demo still means this container.
        const QString genuineId = manager->findCert(QStringLiteral("demo"))->containerId;
        m_prompter.clear();

        // The header wants the bare certificate in DER form, so it is taken out of the PKCS#12
        // file with that file's password.
        const QByteArray demoCert
            = certToDer(readPkcs12(certkit::readAll(demoP12), QStringLiteral("demo-pw"))->cert.get());
        const QByteArray malloryCert
            = certToDer(readPkcs12(certkit::readAll(malloryP12), QStringLiteral("evil-pw"))->cert.get());
        const QString forged = dir.filePath(QStringLiteral("forged.cbi"));
        // The first three forgeries use mallory's PKCS#12 data and change only the header. The
        // last is an ordinary backup file made by the other authority, copied to the same path.
        if (forgery == QStringLiteral("separators"))
            QVERIFY(!forgeCbi(forged, QStringLiteral("evil&mallory||") + genuineId, malloryCert, malloryP12).isEmpty());
        else if (forgery == QStringLiteral("name"))
            QVERIFY(!forgeCbi(forged, QStringLiteral("demo"), malloryCert, malloryP12).isEmpty());
        else if (forgery == QStringLiteral("certificate"))
            QVERIFY(!forgeCbi(forged, QStringLiteral("demo"), demoCert, malloryP12).isEmpty());
        else
            QVERIFY(!certkit::makeCbi(otherCa.path(), otherDemoP12, QStringLiteral("evil-pw"), QStringLiteral("demo"),
                                      randomContainerId())
                         .isEmpty()
                    && QFile::copy(otherCa.filePath(QStringLiteral("demo.cbi")), forged));
        // Two answers of yes are ready, so a refusal cannot be due to a question that was
        // declined.
        m_prompter.queueAnswer(true);
        m_prompter.queueAnswer(true);
        QVERIFY(!manager->importCert(QStringLiteral("evil-pw"), forged));
        // A single message and no question: the file is refused before the user is asked anything.
        QCOMPARE(m_prompter.texts(), shown);
        QCOMPARE(manager->getCertNames(), QStringLiteral("demo"));
        // The name alone would not show a swap, because a forged certificate may be called demo as
        // well.
        QCOMPARE(manager->findCert(QStringLiteral("demo"))->containerId, genuineId);
        // Asks the store itself and not the manager's list, so an entry written without the
        // manager noticing would be found.
        QCOMPARE(manager->environment()->readStoreCertList(), QStringLiteral("demo||") + genuineId);
        // The genuine key still opens with its own password, so it was not overwritten.
        QVERIFY(manager->certLogin(QStringLiteral("demo"), QStringLiteral("demo-pw")));
    }
};

// Nothing here needs widgets or an event loop, so the tests run without an application object.
QTEST_APPLESS_MAIN(TestCertificateManager)
#include "tst_certificatemanager.moc"
