/*
 * Runs kivo::openAppConfig against real files. The template is the program's own path plus ".ini",
 * and the copy is expected in KivoClient below APPDATA. Qt Test calls init before and cleanup
 * after each test function, so the process-wide config, secrets and environment variable don't
 * leak from one test into the next.
 */
#include "AppConfig.h"
#include "AppSecrets.h"
#include "KivoException.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The start-up path with the real program file: APPDATA points at a temporary folder, the template is
// written next to this test program and removed afterwards.
class TestAppConfigStart : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void exeNameIsTheProgramFile();
    void missingTemplateStopsStart();
    void firstStartCopiesTemplateAndReadsSettings();

private:
    QString templatePath() const { return QCoreApplication::applicationFilePath() + QStringLiteral(".ini"); }
    std::unique_ptr<QTemporaryDir> m_appData;
};

void TestAppConfigStart::init()
{
    m_appData = std::make_unique<QTemporaryDir>();
    qputenv("APPDATA", QFile::encodeName(m_appData->path()));
    QFile::remove(templatePath());
}

void TestAppConfigStart::cleanup()
{
    // The config and the secrets are global, and the first-start test puts 999 into the secrets,
    // so both go back to their defaults here.
    kivo::setAppConfig(nullptr);
    setAppSecrets(AppSecrets());
    QFile::remove(templatePath());
    qunsetenv("APPDATA");
}

void TestAppConfigStart::exeNameIsTheProgramFile()
{
    QCOMPARE(kivo::exeName(), QStringLiteral("tst_appconfigstart"));
}

void TestAppConfigStart::missingTemplateStopsStart()
{
    try {
        kivo::openAppConfig();
        QFAIL("no exception");
    } catch (const KivoException& e) {
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(templatePath())), qPrintable(e.message()));
    }
    QVERIFY(!kivo::hasAppConfig());
}

void TestAppConfigStart::firstStartCopiesTemplateAndReadsSettings()
{
    {
        QFile templ(templatePath());
        QVERIFY(templ.open(QIODevice::WriteOnly));
        // The inner block closes the file, which flushes these lines to disk before openAppConfig
        // reads them.
        templ.write("[Common]\nDebug=True\n[Program]\nCertLoginPassword=999\n");
    }
    kivo::openAppConfig();
    const QString copy = m_appData->filePath(QStringLiteral("KivoClient/tst_appconfigstart.ini"));
    QVERIFY(QFile::exists(copy));
    QVERIFY(kivo::configBool(appConfig(), kivo::ini::Common, kivo::ini::Debug, false));
    QCOMPARE(appSecrets().certLoginPassword, QStringLiteral("999"));
    // The template has no entry for this key, so the default must survive the load.
    QCOMPARE(appSecrets().cipherKey, QStringLiteral("6F0E93C7"));
}

// templatePath needs the QCoreApplication that this macro creates.
QTEST_GUILESS_MAIN(TestAppConfigStart)
#include "tst_appconfigstart.moc"
