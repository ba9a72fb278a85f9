/*
 * Keeps the list of certificates the environment reports and runs login, password change,
 * deletion, backup and import on it, showing results through the prompter. The factory builds the
 * manager and loads the list; if that fails it returns a manager without an environment, whose
 * user operations stop at checkInstalled. Names coming from callers are resolved to container ids
 * through the list. A successful certLogin records the current container, which signing and login
 * data depend on. Deletion and import reload the list once they have succeeded.
 */
#include "CertificateManager.h"

#include "CertFormats.h"
#include "Clock.h"
#include "Prompter.h"
#include "WaitIndicator.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>
#include <QThread>

#include <exception>
#include <optional>

using namespace kivo::cert;

ICertSupport::~ICertSupport() = default;

namespace {

const QString MsgNotInstalled = QStringLiteral("您还没有安装证书环境,请先安装证书环境!");
const QString MsgWrongPassword = QStringLiteral("证书密码错误请重新输入");
const QString MsgKeyOperationFailed = QStringLiteral("智能卡操作失败");
const QString MsgKeyNotInserted = QStringLiteral("未正确插入智能卡");
const QString MsgKeySelectFailed = QStringLiteral("口令错误或未正确插入智能卡");
const QString MsgPasswordChanged = QStringLiteral("修改密码成功!");
const QString MsgChangeFailed = QStringLiteral("修改失败,请检查原密码是否正确!");
const QString MsgDeleteFailed = QStringLiteral("删除失败!");
const QString MsgDeleted = QStringLiteral("指定证书已成功删除!");
const QString MsgBackedUp = QStringLiteral("指定证书已成功备份!");
const QString MsgBackupFailed = QStringLiteral("备份失败!");
const QString MsgDamaged = QStringLiteral("该证书备份文件已经被损坏,不能被导入!");
const QString MsgAlreadyPresent = QStringLiteral("要导入的证书在当前计算机中已经存在,是否继续?");
const QString MsgImportFailed = QStringLiteral("导入失败!");
const QString MsgImported = QStringLiteral("指定证书已成功导入!");
const QString MsgNameTaken = QStringLiteral("本机已安装同名证书,请先删除原证书再导入!");
const QString MsgOpeningFile = QStringLiteral("正在打开证书文件,请稍候......");

// The key provider and library the password change of a key names; the environment picks the token itself.
const QString KeyCspName = QStringLiteral("EnterSafe CSP (ePass2000-FT11) v1.0 for BJCA");
const QString KeyCspLibrary = QStringLiteral("BjcaKey_FT11.dll");

constexpr int MaxContainerLength = 50;

QString configError(int n)
{
    return QStringLiteral("配置文件错误%1").arg(n);
}

// Encodes one name for the list text that splitCertNames reads back. A name with a comma, quote,
// space or control character is put in quotes and its own quotes are doubled: Li "A" becomes "Li
// ""A""". An empty name is quoted too, since a bare empty text would read back as no name at all.
QString quoteName(const QString& name)
{
    bool needs = name.isEmpty();
    for (const QChar c : name)
        if (c.unicode() <= 0x20 || c == QLatin1Char(',') || c == QLatin1Char('"'))
            needs = true;
    if (!needs)
        return name;
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Runs work on a thread of its own while this thread keeps its windows painted under the wait panel (input
// waits), and returns its result. The caller touches nothing work uses until it returns.
template<typename Work>
auto runOffGuiThread(IWaitIndicator* wait, const QString& text, Work work) -> decltype(work())
{
    // Without an event loop to keep running there is nothing to keep answering.
    if (QCoreApplication::instance() == nullptr)
        return work();
    // The scope object exists only when there is an indicator, and its destructor also runs when
    // the function leaves by an exception.
    std::optional<WaitingScope> waiting;
    if (wait)
        waiting.emplace(*wait, text);
    // The work must return a default-constructible type, because the result is created here and
    // assigned from the other thread.
    decltype(work()) result {};
    std::exception_ptr failure;
    const std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            result = work();
        } catch (...) {
            // An exception must not leave the thread function, which would end the program. It is
            // carried over and thrown again on the calling thread.
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    // A quick job may finish before the loop starts, and a direct quit would then be lost, leaving
    // the loop waiting for good. Queued, the quit is delivered once the loop runs.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    // Clicks and keys stay in the queue, so the user cannot start a second operation while this
    // one is running.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The finished signal comes shortly before the thread has really ended. Waiting here makes
    // sure of that before the result is read and the thread object destroyed.
    thread->wait();
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

} // namespace

// Reverses the joining done by getCertNames: the text a,"b,c" gives the two names a and b,c. An
// empty text gives no names, while a pair of quotes gives one empty name.
QStringList kivo::cert::splitCertNames(const QString& text)
{
    QStringList names;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        QString name;
        if (text.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text.at(i) == QLatin1Char('"')) {
                    // Two quotes in a row stand for one quote inside the name; a single one ends
                    // the name.
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        name += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                name += text.at(i++);
            }
            // Anything between the closing quote and the next comma is dropped.
            while (i < n && text.at(i) != QLatin1Char(','))
                ++i;
        } else {
            while (i < n && text.at(i) != QLatin1Char(','))
                name += text.at(i++);
        }
        // A comma at the very end adds no empty name: for "a," the index moves past the comma and
        // the loop stops.
        names << name;
        ++i; // the comma
    }
    return names;
}

// Takes over the environment but only refers to the prompter and the clock, which must outlive the
// manager. The wait indicator may be null, as may the environment.
CertificateManager::CertificateManager(std::unique_ptr<ICertEnvironment> environment, IPrompter& prompter,
                                       IClock& clock, IWaitIndicator* wait)
    : m_env(std::move(environment))
    , m_prompter(prompter)
    , m_clock(clock)
    , m_wait(wait)
{ }

CertificateManager::~CertificateManager() = default;

std::unique_ptr<CertificateManager>
CertificateManager::create(const std::function<std::unique_ptr<ICertEnvironment>()>& make, IPrompter& prompter,
                           IClock& clock, IWaitIndicator* wait)
{
    try {
        auto manager = std::make_unique<CertificateManager>(make ? make() : nullptr, prompter, clock, wait);
        // A missing factory and one that returns null take the same path as a factory that throws:
        // the handler below.
        if (!manager->m_env)
            throw std::runtime_error("no certificate environment");
        // A failed list read counts as an empty list, but an error while examining a single
        // certificate does leave loadCerts and ends in the handler. The installed flag is
        // therefore set afterwards.
        manager->loadCerts(false);
        manager->m_installed = true;
        return manager;
    } catch (...) {
        return std::make_unique<CertificateManager>(nullptr, prompter, clock, wait);
    }
}

// Uses the environment without testing it, so callers must have made sure there is one.
QString CertificateManager::item(const QString& containerId, int n)
{
    return m_env->queryContainerItem(containerId, n);
}

void CertificateManager::inform(const QString& text)
{
    // The wait panel is told first, so that it can make way for the message.
    if (m_wait)
        m_wait->hideForMessage();
    m_prompter.showInfo(text);
}

bool CertificateManager::ask(const QString& text)
{
    if (m_wait)
        m_wait->hideForMessage();
    return m_prompter.askYesNo(text);
}

// Compares without regard to case and returns the first match. The entry belongs to the list: the
// pointer must not be used after a reload from the store, which clears the list.
CertificateInfo* CertificateManager::findEntry(const QString& name) const
{
    for (const auto& info : m_certs)
        if (info->name.compare(name, Qt::CaseInsensitive) == 0)
            return info.get();
    return nullptr;
}

const CertificateInfo* CertificateManager::findCert(const QString& name) const
{
    return findEntry(name);
}

int CertificateManager::getCertKind(const QString& name)
{
    const CertificateInfo* info = findEntry(name);
    if (!info || !m_env)
        return -2;
    // The result is one lower than the container's kind: 3 for a key becomes 2. A container that
    // is not recognised gives -1 - 1 = -2, the same as an unknown name.
    return kindOfContainer(info->containerId) - 1;
}

QString CertificateManager::getCertNames() const
{
    QStringList parts;
    for (const auto& info : m_certs)
        parts << quoteName(info->name);
    return parts.join(QLatin1Char(','));
}

// Expects the lowered numbers of getCertKind: a software certificate not from the virtual issuer
// is 2 in kindOfContainer, arrives here as 1 and gets 255, 128, 64. Any number without a case,
// negative ones included, is red.
KindColor CertificateManager::getKindColor(int kind) const
{
    switch (kind) {
    case 1:
        return {255, 128, 64};
    case 2:
        return {255, 255, 0};
    case 3:
        return {0, 128, 0};
    default:
        return {255, 0, 0};
    }
}

QString CertificateManager::signData(const QString& data)
{
    // Without a successful login there is no current container and the answer is an empty text,
    // which callers must take as not signed.
    if (m_currentContainer.isEmpty() || !m_env)
        return {};
    return m_env->signText(data, m_currentContainer);
}

void CertificateManager::refreshFromKey()
{
    loadCerts(true);
}

void CertificateManager::loadCerts(bool fromKey)
{
    QString raw;
    try {
        if (m_env) {
            if (fromKey) {
                (void)m_env->scanKeys();
                raw = m_env->readKeyCertList();
            } else {
                raw = m_env->readStoreCertList();
            }
        }
    } catch (...) {
        // A list that cannot be read is treated as an empty one, so a store reload then leaves no
        // certificates.
        raw.clear();
    }
    // A store reload starts afresh, while a key scan adds to what is already listed.
    if (!fromKey)
        m_certs.clear();
    if (raw.isEmpty())
        return;
    // Entries are separated by three ampersands, cut to one so that a single character can split
    // them. A||c1&&&B||c2 becomes two pieces, each with the name before the bars and the container
    // id after them.
    raw.replace(QStringLiteral("&&&"), QStringLiteral("&"));
    const QStringList pieces = raw.split(QLatin1Char('&'));
    // Runs from the last piece to the first, so the list ends up in reverse order: B before A in
    // that example.
    for (qsizetype i = pieces.size() - 1; i >= 0; --i) {
        const QString& piece = pieces.at(i);
        if (piece.isEmpty())
            continue;
        auto info = std::make_shared<CertificateInfo>();
        const qsizetype bars = piece.indexOf(QStringLiteral("||"));
        info->name = bars < 0 ? piece : piece.left(bars);
        // A piece without bars is all name and has an empty id. Longer ids are cut to 50
        // characters.
        info->containerId = bars < 0 ? QString() : piece.mid(bars + 2, MaxContainerLength);
        info->kind = static_cast<qint8>(kindOfContainer(info->containerId) - 1);
        info->certIdent = readCertItem(info->containerId);
        // After a key scan this also keeps the entry already listed when the key carries a
        // certificate of the same name.
        if (findEntry(info->name))
            continue; // the later raw entry of a name wins
        m_certs.push_back(std::move(info));
    }
}

// Tells where a container's certificate lives: 1 for software from the virtual issuer, 2 for other
// software, 3 for a key and -1 if no provider is known. For software it selects the certificate in
// the environment, which replaces the earlier selection.
int CertificateManager::kindOfContainer(const QString& containerId)
{
    QString provider = item(containerId, 8);
    if (provider == ProviderSoftware) {
        const int r = m_env->selectCert(item(containerId, 17), 3, QString());
        if (r != 0)
            return r;
        // The attribute call names no container and reads from the current selection, hence the
        // select just before it.
        return m_env->readCertAttribute(4) == VirtualIssuer ? 1 : 2;
    }
    try {
        // The key is asked only when the store does not say software; its answer replaces the
        // store's, even if it is empty.
        provider = m_env->queryKeyItem(containerId, 8);
    } catch (...) {
        // keeps the store's answer
    }
    return !provider.isEmpty() && provider != ProviderSoftware ? 3 : -1;
}

// Tries the key first and falls back to the store, both when the key has no item 14 and when
// asking it throws. Either way a certificate is selected and its body read before the attribute is
// fetched, as that call depends on the selection.
QString CertificateManager::readCertItem(const QString& containerId)
{
    try {
        const QString k14 = m_env->queryKeyItem(containerId, 14);
        if (k14.isEmpty()) {
            selectStoreCert(containerId);
        } else {
            (void)m_env->selectCert(containerId, 6, k14);
            (void)m_env->readCertBody(1, QString());
        }
    } catch (...) {
        selectStoreCert(containerId);
    }
    return m_env->readCertAttribute(2);
}

void CertificateManager::selectStoreCert(const QString& containerId)
{
    const QString provider = item(containerId, 8);
    // Software and CSP containers are addressed through their item 17; others are selected by
    // container id together with item 14 of the provider.
    if (provider == ProviderSoftware || provider == ProviderCsp)
        (void)m_env->selectCert(item(containerId, 17), 3, QString());
    else
        (void)m_env->selectCert(containerId, 6, m_env->queryContainerItem(provider, 14));
    (void)m_env->readCertBody(1, QString());
}

int CertificateManager::checkValidityAt(const QDateTime& when)
{
    if (!when.isValid())
        return -1;
    // The text carries no time zone, so the moment is converted to local time first. An invalid
    // date never gets here and yields -1, which the caller's test for more than 0 rejects.
    return m_env->testValidity(when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// Checks the password in the way the provider demands, binds the crypto functions to the container
// and finally tests the validity period. In the software and CSP branches the select call does the
// password check and comes before the bind, so a refused password is never bound.
bool CertificateManager::verifyContainerPassword(const QString& containerId, const QString& password)
{
    const QString provider = item(containerId, 8);
    QString usage = item(containerId, 10);
    // Usage 1 leads to item 19 and usage 2 to item 18. Any other usage gives an empty target, and
    // both callers report a configuration error before using it.
    const auto usageTarget = [&]() -> QString {
        if (usage == QStringLiteral("1"))
            return item(containerId, 19);
        if (usage == QStringLiteral("2"))
            return item(containerId, 18);
        return {};
    };
    if (provider == ProviderSoftware) {
        const QString target = usageTarget();
        if (usage != QStringLiteral("1") && usage != QStringLiteral("2")) {
            inform(configError(6));
            return false;
        }
        if (m_env->selectCert(target, 8, password) != 0) {
            inform(MsgWrongPassword);
            return false;
        }
        (void)m_env->bindCrypto(3, target, password, QString());
    } else if (provider == ProviderCsp) {
        const QString cryptoName = m_env->queryContainerItem(provider, 14);
        const QString target = usageTarget();
        if (usage != QStringLiteral("1") && usage != QStringLiteral("2")) {
            inform(configError(7));
            return false;
        }
        if (m_env->selectCert(target, 8, password) != 0) {
            inform(MsgWrongPassword);
            return false;
        }
        (void)m_env->bindCrypto(1, cryptoName, containerId, password);
    } else {
        // For a key, the names and the usage are read from the key itself, so the usage taken from
        // the store above is replaced.
        const QString k14 = m_env->queryKeyItem(containerId, 14);
        QString k15 = m_env->queryKeyItem(containerId, 15);
        usage = m_env->queryKeyItem(containerId, 10);
        if (!k15.isEmpty())
            k15 = QStringLiteral("Temp");
        if (m_env->testKeyPin(k14, password) != 0) {
            const int n = m_env->readPinRetries(k15);
            if (n == PinCardOperationFailed) {
                inform(MsgKeyOperationFailed);
            } else if (n == PinCardNotInserted) {
                inform(MsgKeyNotInserted);
            } else {
                // Here the number read back is the count of attempts left, since the two special
                // codes were sorted out before.
                inform(QStringLiteral("证书密码错误请重新输入 重试还剩下 %1 次").arg(n));
                return false;
            }
        }
        int selected = 0;
        if (usage == QStringLiteral("1")) {
            selected = m_env->selectCert(containerId, 6, k14);
        } else if (usage == QStringLiteral("2")) {
            selected = m_env->selectCert(containerId, 5, k14);
        } else {
            inform(configError(8));
            return false;
        }
        if (selected != 0) {
            inform(MsgKeySelectFailed);
            return false;
        }
        (void)m_env->bindCrypto(1, k14, k15, password);
    }
    // An expired or not yet valid certificate fails without a message of its own.
    return checkValidityAt(m_clock.now()) > 0;
}

bool CertificateManager::checkInstalled()
{
    if (m_installed)
        return true;
    inform(MsgNotInstalled);
    return false;
}

bool CertificateManager::certLogin(const QString& name, const QString& password)
{
    if (!checkInstalled())
        return false;
    const CertificateInfo* info = findEntry(name);
    const bool ok = info && verifyContainerPassword(info->containerId, password);
    // A failed login also clears the container of an earlier one, so nothing can be signed under
    // the previous certificate afterwards.
    m_currentContainer = ok ? info->containerId : QString();
    return ok;
}

// Returns the environment's code, where 0 means changed, or -1 when the usage is neither 1 nor 2.
// The caller turns the code into the message on the change itself.
int CertificateManager::changeContainerPassword(const QString& containerId, const QString& oldPassword,
                                                const QString& newPassword)
{
    const QString provider = item(containerId, 8);
    const QString usage = item(containerId, 10);
    int r = -1;
    if (provider == ProviderSoftware || provider == ProviderCsp) {
        // Software and CSP containers change their password the same way; they differ in the
        // configuration error number, 4 or 5, and in how the crypto functions are bound again.
        const bool soft = provider == ProviderSoftware;
        QString target;
        if (usage == QStringLiteral("1")) {
            target = item(containerId, 19);
            r = m_env->alterContainerPassword(target, oldPassword, newPassword);
        } else if (usage == QStringLiteral("2")) {
            // The encryption and the signing name address the container's one key file: changed once, and that
            // change decides (a second one would fail on the old password and report a done change as failed).
            target = item(containerId, 18);
            r = m_env->alterContainerPassword(target, oldPassword, newPassword);
        } else {
            inform(configError(soft ? 4 : 5));
            return -1;
        }
        if (soft)
            (void)m_env->bindCrypto(3, target, newPassword, QString());
        else
            (void)m_env->bindCrypto(1, m_env->queryContainerItem(provider, 14), containerId, newPassword);
    } else {
        r = m_env->alterKeyPin(KeyCspName, KeyCspLibrary, oldPassword, newPassword);
        (void)m_env->bindCrypto(1, KeyCspName, KeyCspLibrary, newPassword);
    }
    return r;
}

bool CertificateManager::changeCertPassword(const QString& name, const QString& oldPassword, const QString& newPassword)
{
    if (!checkInstalled())
        return false;
    const CertificateInfo* info = findEntry(name);
    // An unknown name counts as a failed change and gets the same message as a wrong old password.
    const int r = info ? changeContainerPassword(info->containerId, oldPassword, newPassword) : -1;
    if (r == 0) {
        inform(MsgPasswordChanged);
        return true;
    }
    inform(MsgChangeFailed);
    return false;
}

bool CertificateManager::deleteCert(const QString& name, const QString& password)
{
    if (!checkInstalled())
        return false;
    const CertificateInfo* info = findEntry(name);
    if (!info)
        return false;
    // The id is copied, so it does not depend on the list entry, which the reload further down
    // discards.
    const QString containerId = info->containerId;
    // The password has to be tested here because removeCert is not given one.
    if (m_env->testCertPassword(containerId, password) == ErrorText)
        return false;
    if (m_env->removeCert(containerId) == ErrorText) {
        inform(MsgDeleteFailed);
        return false;
    }
    // Reloading before the message means the list is already up to date while the message is on
    // screen.
    loadCerts(false);
    inform(MsgDeleted);
    return true;
}

bool CertificateManager::backupCert(const QString& name, const QString& password, const QString& fileName)
{
    if (!checkInstalled())
        return false;
    const CertificateInfo* info = findEntry(name);
    // The entry is tested before it is used. As in deleteCert, the password check must come first,
    // since saving takes no password.
    if (!info || m_env->testCertPassword(info->containerId, password) == ErrorText)
        return false;
    if (m_env->saveCertToFile(info->containerId, fileName) != ErrorText) {
        inform(MsgBackedUp);
        return true;
    }
    inform(MsgBackupFailed);
    return false;
}

// Runs from reading to asking to loading: the file's claims are read, the password is tried, the
// claims are read again and the user confirms. Refusing either question ends the import before the
// file is loaded into the store.
bool CertificateManager::importCert(const QString& password, const QString& fileName)
{
    if (!checkInstalled())
        return false;
    const QString userName = m_env->readFileUserName(fileName);
    const QString fileContainer = m_env->readFileContainer(fileName);
    // An id shorter than ten characters, an empty one included, marks the file as damaged, so no
    // password is tried on it.
    if (fileContainer.size() < 10) {
        inform(MsgDamaged);
        return false;
    }
    if (indexOfContainer(fileContainer) >= 0 && !ask(MsgAlreadyPresent))
        return false;
    // Opening the file derives its key from the password, which takes a while and longer on a busy machine: the
    // window keeps answering meanwhile. A password that does not open it is said to be wrong.
    const QString opened
        = runOffGuiThread(m_wait, MsgOpeningFile, [&] { return m_env->testFilePassword(fileName, password); });
    if (opened == ErrorText) {
        inform(MsgWrongPassword);
        return false;
    }
    QString certName;
    // Has to follow the password test, because it relies on what the environment learned from
    // opening the file; it also supplies the name shown in the confirmation.
    if (!checkImportedName(fileName, userName, fileContainer, &certName))
        return false;
    const QString confirm = QStringLiteral("请您确认要导入的证书信息:\r\n用户名:") + certName
        + QStringLiteral("\r\n\r\n继续导入请点击‘是’按钮,退出操作请点击‘否’按钮!");
    if (!ask(confirm))
        return false;
    if (m_env->loadCertFromFile(fileName) == ErrorText) {
        inform(MsgImportFailed);
        return false;
    }
    // Only a reload makes the new certificate known to findEntry; a dialog can then fill its
    // picker from the list.
    loadCerts(false);
    inform(MsgImported);
    return true;
}

bool CertificateManager::checkImportedName(const QString& fileName, const QString& headerName,
                                           const QString& fileContainer, QString* userName)
{
    // Read again now that the environment knows the certificate inside: a header that claimed another name or
    // another certificate is damaged. A bare PKCS#12 file claims no name before its password is known.
    *userName = m_env->readFileUserName(fileName);
    // Three things must hold: the container id is the one read at first, the name is fit for the
    // list, and it equals the first name unless that one was empty.
    if (m_env->readFileContainer(fileName) != fileContainer || !isCertListName(*userName)
        || (!headerName.isEmpty() && headerName != *userName)) {
        inform(MsgDamaged);
        return false;
    }
    // The list holds one certificate per name: a second one of an installed name would hide the first.
    const CertificateInfo* present = findEntry(*userName);
    // The same container under this name may pass, which lets the user import again a certificate
    // already present. Since names are compared without case, Anna and ANNA with different
    // containers count as a clash.
    if (present && present->containerId != fileContainer) {
        inform(MsgNameTaken);
        return false;
    }
    return true;
}

// Unlike names, container ids must match exactly, case included. The result is the list position,
// or -1 if absent.
int CertificateManager::indexOfContainer(const QString& containerId) const
{
    for (qsizetype i = 0; i < m_certs.size(); ++i)
        if (m_certs.at(i)->containerId == containerId)
            return static_cast<int>(i);
    return -1;
}

QString CertificateManager::loginCertData(const QString& name)
{
    const CertificateInfo* info = findEntry(name);
    // Proof is given only for the certificate that is logged in: the name must lead to the current
    // container, otherwise the answer is empty.
    if (!info || m_currentContainer.isEmpty() || info->containerId != m_currentContainer)
        return {};
    // The same UTC text goes into the signed data and the result, so a receiver can rebuild what
    // was signed whatever its time zone.
    const QString time = m_clock.now().toUTC().toString(Qt::ISODate);
    const QString signature
        = m_env->signText(QString::fromUtf8(loginProofText(info->name, info->certIdent, time)), m_currentContainer);
    if (signature.isEmpty())
        return {};
    // Three parts joined by semicolons: the format mark, the time and the signature. The name is
    // not among them, so a receiver has to learn it another way.
    return QStringLiteral("KIVO-CERT-LOGIN-1;") + time + QLatin1Char(';') + signature;
}

// Hands out the values in an entry of its own rather than the list pointer, so a later reload does
// not affect the caller. An unknown name gives no entry.
std::optional<CertificateSignEntry> CertificateManagerSigner::findCert(const QString& name) const
{
    const CertificateInfo* info = m_manager->findCert(name);
    if (!info)
        return std::nullopt;
    return CertificateSignEntry {info->containerId, info->certData};
}
