/*
 * Answers the certificate interface from memory, so that a caller can be driven through chosen
 * results. The public fields are the script: a test fills them, may alter them between calls, and
 * reads the log in calls afterwards. Data about one certificate comes from containers, keyed by
 * container id. State runs from selectCert, which notes the id it found, to the attribute and
 * validity readers, which answer for that id, and on to bindCrypto, which makes it the one id
 * signText signs for.
 */
#pragma once

#include "CertEnvironment.h"

#include <QHash>
#include <QStringList>

#include <functional>

// A scripted certificate environment: containers with their items, answers per operation, and a log of calls.
class FakeCertEnvironment final : public ICertEnvironment
{
public:
    // The provider decides which side a container is on: with anything but ProviderSoftware it
    // counts as lying on a key, and password then also serves as the PIN for testKeyPin and
    // alterKeyPin.
    struct Container
    {
        QString provider = kivo::cert::ProviderSoftware;
        QString usage = QStringLiteral("1");
        QString issuer = QStringLiteral("Kivo CA");
        QString serial = QStringLiteral("01");
        QString password = QStringLiteral("secret");
        bool valid = true;
    };

    // Both lists are returned as they stand and are not built from containers, so a test has to
    // keep the two in step itself.
    QString storeList;
    QString keyList;
    QHash<QString, Container> containers;
    int pinRetries = 3;
    int keySelectResult = 0;
    QString fileUserName = QStringLiteral("alice");
    QString fileContainer = QStringLiteral("FileContainer0001");
    QString filePassword = QStringLiteral("filepw");
    // What the file's readers answer once its password passed: empty, the same as before.
    QString insideUserName;
    QString insideContainer;
    // Returned unchanged by the load, remove and save calls, which touch neither containers nor
    // storeList. Empty stands for success, as in the password tests.
    QString loadResult;
    QString removeResult;
    QString saveResult;
    // Holds one line per logged call, in call order, for example "SelectCert sign:abc 8".
    // Passwords are left out, and some calls, such as signText and the list readers, are not
    // logged.
    QStringList calls;
    // Called inside testFilePassword, on the thread that runs it.
    std::function<void()> onFileTest;

    int scanKeys() override { return log(QStringLiteral("ScanKeys")), 1; }
    QString queryKeyItem(const QString& id, int item) override
    {
        // The contains check comes before the index because operator[] on a non-const QHash would
        // insert a container for an unknown id.
        if (!containers.contains(id) || containers[id].provider == kivo::cert::ProviderSoftware)
            return {};
        switch (item) {
        case 8:
            return containers[id].provider;
        case 10:
            return containers[id].usage;
        case 14:
            return QStringLiteral("token-1");
        case 15:
            return QStringLiteral("label");
        default:
            return {};
        }
    }
    QString readKeyCertList() override { return keyList; }
    QString testCertPassword(const QString& id, const QString& pw) override
    {
        log(QStringLiteral("TestCertPassword"));
        return containers.value(id).password == pw ? QString() : kivo::cert::ErrorText;
    }
    QString removeCert(const QString&) override { return log(QStringLiteral("RemoveCert")), removeResult; }
    QString saveCertToFile(const QString&, const QString& f) override
    {
        return log(QStringLiteral("SaveCertToFile ") + f), saveResult;
    }
    QString readFileUserName(const QString&) override
    {
        return m_fileTested && !insideUserName.isEmpty() ? insideUserName : fileUserName;
    }
    QString readFileContainer(const QString&) override
    {
        return m_fileTested && !insideContainer.isEmpty() ? insideContainer : fileContainer;
    }
    QString testFilePassword(const QString&, const QString& pw) override
    {
        log(QStringLiteral("TestFilePassword"));
        // The hook runs before the password is compared, so the file readers still give their
        // earlier answers inside it, and a change it makes to filePassword counts for this very
        // call.
        if (onFileTest)
            onFileTest();
        m_fileTested = pw == filePassword;
        return m_fileTested ? QString() : kivo::cert::ErrorText;
    }
    QString loadCertFromFile(const QString&) override { return log(QStringLiteral("LoadCertFromFile")), loadResult; }
    int selectCert(const QString& name, int mode, const QString& text) override
    {
        log(QStringLiteral("SelectCert %1 %2").arg(name).arg(mode));
        // Takes what follows the last colon: "sign:abc" gives "abc", and a bare "abc" comes back
        // whole.
        const QString id = name.section(QLatin1Char(':'), -1);
        if (!containers.contains(id))
            return -1;
        // Selected before the password is looked at, so a wrong password in mode 8 answers 1 but
        // still moves the selection. An unknown name leaves the selection alone.
        m_selected = id;
        if (mode == 8)
            return containers[id].password == text ? 0 : 1;
        if (mode == 5 || mode == 6)
            return keySelectResult;
        return 0;
    }
    QString readCertBody(int, const QString&) override { return {}; }
    QString readCertAttribute(int n) override
    {
        if (n == 2)
            return containers.value(m_selected).serial;
        if (n == 4)
            return containers.value(m_selected).issuer;
        return {};
    }
    int testValidity(const QString&) override { return containers.value(m_selected).valid ? 1 : 0; }
    int alterContainerPassword(const QString& name, const QString& o, const QString& n) override
    {
        log(QStringLiteral("AlterContainerPassword ") + name);
        Container& c = containers[name.section(QLatin1Char(':'), -1)];
        if (c.password != o)
            return 1;
        c.password = n;
        return 0;
    }
    int bindCrypto(int mode, const QString& a, const QString&, const QString&) override
    {
        log(QStringLiteral("BindCrypto %1 %2").arg(mode).arg(a));
        // Binds the container selected last, not the one named in the call, so selectCert has to
        // come first.
        m_bound = m_selected;
        return 0;
    }
    QString signText(const QString& data, const QString& id) override
    {
        // Readable on purpose of comparison: id abc and data bet give "SIG(abc,bet)". One arg call
        // fills both places, so a percent sequence in the data is not replaced again.
        return id == m_bound ? QStringLiteral("SIG(%1,%2)").arg(id, data) : QString();
    }
    int testKeyPin(const QString&, const QString& pin) override
    {
        log(QStringLiteral("TestKeyPin"));
        for (const Container& c : std::as_const(containers))
            if (c.provider != kivo::cert::ProviderSoftware && c.password == pin)
                return 0;
        return 1;
    }
    int alterKeyPin(const QString& p, const QString&, const QString& o, const QString& n) override
    {
        log(QStringLiteral("AlterKeyPin ") + p);
        // Stops at the first match, and QHash has no fixed order, so key containers in one test
        // need different PINs for a predictable result.
        for (Container& c : containers)
            if (c.provider != kivo::cert::ProviderSoftware && c.password == o) {
                c.password = n;
                return 0;
            }
        return 1;
    }
    int readPinRetries(const QString& key) override { return log(QStringLiteral("ReadPinRetries ") + key), pinRetries; }
    QString readStoreCertList() override { return storeList; }
    QString queryContainerItem(const QString& name, int item) override
    {
        if (!containers.contains(name))
            return {};
        const Container& c = containers[name];
        switch (item) {
        case 8:
            return c.provider;
        case 10:
            return c.usage;
        case 17:
            // Items 17 to 19 prefix the id; selectCert and alterContainerPassword cut the prefix
            // off again.
            return QStringLiteral("cert:") + name;
        case 18:
            return QStringLiteral("enc:") + name;
        case 19:
            return QStringLiteral("sign:") + name;
        default:
            return {};
        }
    }

private:
    void log(const QString& call) { calls << call; }
    QString m_selected;
    QString m_bound;
    bool m_fileTested = false;
};
