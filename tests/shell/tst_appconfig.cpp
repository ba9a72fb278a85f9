/*
 * Tests the program's ini settings from finding the file to using its values. Most tests write ini
 * text into a temporary folder, open IniAppConfig on it, and then compare either the values it
 * returns or the raw bytes on disk. Values are read and written in memory, and the disk changes
 * only at updateFile, so tests that care about persistence open the file a second time. The
 * conversion helpers are checked on plain text with a default that shows when parsing was given
 * up. The last test covers the process-wide configuration and the secrets derived from it, which
 * follow nested scopes.
 */
#include "AppConfig.h"
#include "AppSecrets.h"
#include "KivoException.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The tests build their own IniAppConfig and leave the process-wide one alone, except for
// scopedConfigRestores. That test expects none to be installed when it starts, so a new test must
// not leave one behind.
class TestAppConfig : public QObject
{
    Q_OBJECT

private slots:
    void location_data();
    void location();
    void firstStartCopiesTemplate();
    void missingTemplateNamesTheFile();
    void readTrimsAndIgnoresCase();
    void writeStaysInMemoryUntilUpdateFile();
    void writeConversions();
    void writeRefusesLineBreaks();
    void updateFileKeepsOtherLines();
    void updateFileFailureKeepsOldFile();
    void boolConversion_data();
    void boolConversion();
    void numberConversion_data();
    void numberConversion();
    void debugWithBlanksIsTrue();
    void userNameListRoundTrip_data();
    void userNameListRoundTrip();
    void userNameListOldForm_data();
    void userNameListOldForm();
    void userNameListThroughTheFile();
    void programSettings();
    void scopedConfigRestores();
};

namespace {

// Replaces any earlier content. The file is closed when the helper returns, so the bytes are on
// disk before the caller opens it. QVERIFY leaves only this helper when it fails; the calling test
// is marked as failed but runs on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened and an empty file both give empty bytes, so tests that care about
// the difference ask QFile::exists.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace

void TestAppConfig::location_data()
{
    QTest::addColumn<QString>("appData");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("templ");
    QTest::newRow("APPDATA set") << QStringLiteral("/home/u/AppData") << QStringLiteral("/opt/kivo/KivoClient")
                                 << QStringLiteral("/home/u/AppData/KivoClient")
                                 << QStringLiteral("/home/u/AppData/KivoClient/KivoClient.ini")
                                 << QStringLiteral("/opt/kivo/KivoClient.ini");
    // Blanks around the variable and a slash at its end must not get into the path, so the result
    // equals that of the row above.
    QTest::newRow("APPDATA with blanks and slash")
        << QStringLiteral(" /home/u/AppData/ ") << QStringLiteral("/opt/kivo/KivoClient")
        << QStringLiteral("/home/u/AppData/KivoClient") << QStringLiteral("/home/u/AppData/KivoClient/KivoClient.ini")
        << QStringLiteral("/opt/kivo/KivoClient.ini");
    // Without the variable the folder falls back to the second argument of resolve, here
    // /home/u/.config. A value made only of blanks counts as unset, as the next row shows.
    QTest::newRow("APPDATA unset") << QString() << QStringLiteral("/opt/kivo/KivoClient")
                                   << QStringLiteral("/home/u/.config/KivoClient")
                                   << QStringLiteral("/home/u/.config/KivoClient/KivoClient.ini")
                                   << QStringLiteral("/opt/kivo/KivoClient.ini");
    QTest::newRow("blank APPDATA") << QStringLiteral("   ") << QStringLiteral("/opt/kivo/KivoClient")
                                   << QStringLiteral("/home/u/.config/KivoClient")
                                   << QStringLiteral("/home/u/.config/KivoClient/KivoClient.ini")
                                   << QStringLiteral("/opt/kivo/KivoClient.ini");
    // The extension stays in the name, and the folder keeps its name whatever the program is called.
    QTest::newRow("other.exe") << QStringLiteral("/data") << QStringLiteral("/opt/x/other.exe")
                               << QStringLiteral("/data/KivoClient") << QStringLiteral("/data/KivoClient/other.exe.ini")
                               << QStringLiteral("/opt/x/other.exe.ini");
}

void TestAppConfig::location()
{
    QFETCH(QString, appData);
    QFETCH(QString, program);
    QFETCH(QString, folder);
    QFETCH(QString, file);
    QFETCH(QString, templ);
    // Three paths come from three inputs. The user's file lies in a KivoClient folder below the
    // settings folder, the template lies beside the program, and both are named after the program
    // with .ini added.
    const auto l = kivo::ConfigLocation::resolve(appData, QStringLiteral("/home/u/.config"), program);
    QCOMPARE(l.folder, folder);
    QCOMPARE(l.fileName, file);
    QCOMPARE(l.templateFileName, templ);
}

void TestAppConfig::firstStartCopiesTemplate()
{
    QTemporaryDir dir;
    const QString programDir = dir.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(programDir));
    const QByteArray templ = "[Common]\nDebug=False\nMainServiceAddress=abc\n";
    writeFile(programDir + QStringLiteral("/other.exe.ini"), templ);
    // The appdata folder does not exist yet, so prepareConfigFile has to create the folders as
    // well as copy the template.
    const auto location = kivo::ConfigLocation::resolve(dir.filePath(QStringLiteral("appdata")), QString(),
                                                        programDir + QStringLiteral("/other.exe"));
    kivo::prepareConfigFile(location);
    QCOMPARE(readFile(location.fileName), templ);

    IniAppConfig config(location.fileName);
    config.writeValue(kivo::ini::Common, kivo::ini::Debug, true);
    config.updateFile();
    // Settings are saved to the user's copy; the template beside the program must keep its bytes.
    QCOMPARE(readFile(location.templateFileName), templ);
    QVERIFY(readFile(location.fileName).contains("Debug=True"));

    // A later start keeps the copy.
    kivo::prepareConfigFile(location);
    // The template still says Debug=False, so copying it again would have lost the saved True.
    QVERIFY(readFile(location.fileName).contains("Debug=True"));
}

// With no template to copy, the start must fail with a message that gives the template's path in
// the platform's own notation, so the user can see which file is absent.
void TestAppConfig::missingTemplateNamesTheFile()
{
    QTemporaryDir dir;
    const auto location = kivo::ConfigLocation::resolve(dir.filePath(QStringLiteral("appdata")), QString(),
                                                        dir.filePath(QStringLiteral("KivoClient")));
    try {
        kivo::prepareConfigFile(location);
        QFAIL("no exception");
    } catch (const KivoException& e) {
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(location.templateFileName)), qPrintable(e.message()));
        // The class name tells a file that could not be opened from one that could not be created,
        // which is EFCreateError further down.
        QCOMPARE(e.className(), QStringLiteral("EFOpenError"));
    }
    // The failed attempt must not leave an empty file, which a later start would take for a valid
    // copy. Opening the configuration on the missing file throws too, rather than starting empty.
    QVERIFY(!QFile::exists(location.fileName));
    QVERIFY_THROWS_EXCEPTION(KivoException, IniAppConfig(location.fileName));
}

void TestAppConfig::readTrimsAndIgnoresCase()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    // The text combines a byte order mark, a comment before the first section, Windows line ends,
    // blanks around a value and an equals sign inside one.
    writeFile(path,
              "\xEF\xBB\xBF; comment\r\n[Common]\r\nMatchServiceAddress =  abc=  \r\nUserIndex=张三\r\n"
              "Empty=\r\n[fmeAccountnxGrid]\r\ncolDate=0.25\r\n");
    IniAppConfig config(path);
    // Only the first equals sign separates key and value, so "abc=" keeps its last character while
    // the blanks around it go. Section and key are found whatever their case.
    QCOMPARE(config.readValue(QStringLiteral("common"), QStringLiteral("matchserviceaddress")).toString(),
             QStringLiteral("abc="));
    QCOMPARE(config.readValue(QStringLiteral("Common"), QStringLiteral("UserIndex")).toString(),
             QStringLiteral("张三"));
    QCOMPARE(config.readValue(QStringLiteral("Common"), QStringLiteral("Empty")).toString(), QString());
    QCOMPARE(config.readValue(QStringLiteral("Common"), QStringLiteral("Missing")).toString(), QString());
    QCOMPARE(config.readValue(QStringLiteral("Nothing"), QStringLiteral("Debug")).toString(), QString());
    // An absent value is an empty string and not an invalid variant, so callers get the same type
    // whether the key exists or not.
    QCOMPARE(config.readValue(QStringLiteral("Nothing"), QStringLiteral("Debug")).typeId(), QMetaType::QString);
    QCOMPARE(kivo::configDouble(config, QStringLiteral("fmeAccountnxGrid"), QStringLiteral("colDate"), 0.4), 0.25);
    QCOMPARE(kivo::configDouble(config, QStringLiteral("fmeAccountnxGrid"), QStringLiteral("colOther"),
                                kivo::ini::DefaultColumnFraction),
             0.4);
    // Names keep the case used in the file, and asking for the unknown section above has not
    // created it.
    QCOMPARE(config.sectionNames(), (QStringList {QStringLiteral("Common"), QStringLiteral("fmeAccountnxGrid")}));
}

void TestAppConfig::writeStaysInMemoryUntilUpdateFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    const QByteArray original = "[Common]\nSaveUser=False\n";
    writeFile(path, original);
    IniAppConfig config(path);
    config.writeValue(kivo::ini::Common, kivo::ini::SaveUser, true);
    config.writeValue(QStringLiteral("New"), QStringLiteral("Key"), QStringLiteral("v"));
    QCOMPARE(config.readValue(kivo::ini::Common, kivo::ini::SaveUser).toString(), QStringLiteral("True"));
    // The new values can already be read back from the object, but the file is untouched until
    // updateFile.
    QCOMPARE(readFile(path), original);
    config.updateFile();
    // An existing key is changed in its place, while a new section goes to the end of the file.
    QCOMPARE(readFile(path), QByteArray("[Common]\nSaveUser=True\n[New]\nKey=v\n"));
    QCOMPARE(IniAppConfig(path).readValue(QStringLiteral("new"), QStringLiteral("KEY")).toString(),
             QStringLiteral("v"));
}

void TestAppConfig::writeConversions()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    writeFile(path, "");
    IniAppConfig config(path);
    const QString s = QStringLiteral("S");
    config.writeValue(s, QStringLiteral("T"), true);
    config.writeValue(s, QStringLiteral("F"), false);
    config.writeValue(s, QStringLiteral("I"), 42);
    // The shortest text is wanted here: 0.1 must be stored as "0.1" and not as a long run of
    // digits.
    config.writeValue(s, QStringLiteral("D"), 0.1);
    // One third has no finite decimal form, so its text must carry enough digits to read back as
    // the same number within the small tolerance QCOMPARE allows for doubles.
    config.writeValue(s, QStringLiteral("Third"), 1.0 / 3);
    config.writeValue(s, QStringLiteral("Text"), QStringLiteral("中文 text"));
    QCOMPARE(config.readValue(s, QStringLiteral("T")).toString(), QStringLiteral("True"));
    QCOMPARE(config.readValue(s, QStringLiteral("F")).toString(), QStringLiteral("False"));
    QCOMPARE(config.readValue(s, QStringLiteral("I")).toString(), QStringLiteral("42"));
    QCOMPARE(config.readValue(s, QStringLiteral("D")).toString(), QStringLiteral("0.1"));
    QCOMPARE(kivo::configDouble(config, s, QStringLiteral("Third"), 0), 1.0 / 3);
    config.updateFile();
    // Read through a second object, so the Chinese text has really passed through the file's
    // encoding.
    QCOMPARE(IniAppConfig(path).readValue(s, QStringLiteral("Text")).toString(), QStringLiteral("中文 text"));
}

void TestAppConfig::writeRefusesLineBreaks()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    writeFile(path, "[Common]\nUserNameList=a\n");
    IniAppConfig config(path);
    // A line break would end the ini line early and turn the rest of the value into a line of its
    // own. The write is refused before anything changes, so the old value is still there
    // afterwards.
    QVERIFY_THROWS_EXCEPTION(
        KivoConvertError, config.writeValue(kivo::ini::Common, kivo::ini::UserNameList, QStringLiteral("a\r\nb\r\n")));
    QCOMPARE(config.readValue(kivo::ini::Common, kivo::ini::UserNameList).toString(), QStringLiteral("a"));
}

void TestAppConfig::updateFileKeepsOtherLines()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    const QByteArray text = "; shipped by the distributor\n[Common]\nDebug=False\n\n[Grid]\nc=0.5\n";
    writeFile(path, text);
    IniAppConfig config(path);
    // Saving without a change must give back the same bytes, with the comment and the blank line.
    config.updateFile();
    QCOMPARE(readFile(path), text);
    // The new key belongs after the last key of its section and before the blank line, so the gap
    // between the sections stays where it was.
    config.writeValue(kivo::ini::Common, kivo::ini::SaveUser, false);
    config.updateFile();
    QCOMPARE(readFile(path),
             QByteArray("; shipped by the distributor\n[Common]\nDebug=False\nSaveUser=False\n\n"
                        "[Grid]\nc=0.5\n"));
}

void TestAppConfig::updateFileFailureKeepsOldFile()
{
    QTemporaryDir dir;
    const QString sub = dir.filePath(QStringLiteral("sub"));
    QVERIFY(QDir().mkpath(sub));
    const QString path = sub + QStringLiteral("/a.ini");
    writeFile(path, "[Common]\nDebug=False\n");
    IniAppConfig config(path);
    config.writeValue(kivo::ini::Common, kivo::ini::Debug, true);
    // A folder that refuses new files: the temporary file cannot be made, the old file stays whole.
    QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Some accounts, such as root, can write despite the folder's permissions, and the failure
    // cannot be provoked there. The probe finds this out, and the test is skipped instead of
    // failing.
    if (QFile probe(sub + QStringLiteral("/probe")); probe.open(QIODevice::WriteOnly)) {
        // Write permission is given back before leaving, because the temporary folder cannot
        // remove its contents without it. The same call stands before QFAIL, since that macro
        // returns from the test.
        QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QSKIP("running with rights that ignore folder permissions");
    }
    try {
        config.updateFile();
        QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFAIL("no exception");
    } catch (const KivoException& e) {
        // The error must come from creating the temporary file, which shows that the old file was
        // not opened for writing first.
        QCOMPARE(e.className(), QStringLiteral("EFCreateError"));
    }
    QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(readFile(path), QByteArray("[Common]\nDebug=False\n"));
}

// In rows with readable text the default is the opposite of the expected result, so a parser that
// merely returned the default would fail: "0" has default true and must give false.
void TestAppConfig::boolConversion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");
    QTest::newRow("True") << QStringLiteral("True") << false << true;
    QTest::newRow("TRUE") << QStringLiteral("TRUE") << false << true;
    QTest::newRow("false") << QStringLiteral("false") << true << false;
    QTest::newRow("blanks") << QStringLiteral(" true ") << false << true;
    QTest::newRow("1") << QStringLiteral("1") << false << true;
    // Numbers count as true when they are not zero, so -1 is true as well as 1.
    QTest::newRow("-1") << QStringLiteral("-1") << false << true;
    QTest::newRow("0") << QStringLiteral("0") << true << false;
    // Only true, false and numbers are understood here. Other words, and empty text, give back the
    // default, whichever it is.
    QTest::newRow("yes is unparsable") << QStringLiteral("yes") << false << false;
    QTest::newRow("unparsable keeps default") << QStringLiteral("maybe") << true << true;
    QTest::newRow("empty keeps default") << QString() << true << true;
}

void TestAppConfig::boolConversion()
{
    QFETCH(QString, text);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);
    QCOMPARE(kivo::textToBool(text, defaultValue), expected);
}

void TestAppConfig::numberConversion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("point") << QStringLiteral("0.25") << 0.25;
    // A comma is accepted as the decimal sign, so "0,25" reads as 0.25. With "1,2,3" no single
    // number results, and the default is returned.
    QTest::newRow("comma") << QStringLiteral("0,25") << 0.25;
    QTest::newRow("blanks") << QStringLiteral(" 0.5 ") << 0.5;
    QTest::newRow("integer") << QStringLiteral("1") << 1.0;
    QTest::newRow("garbage") << QStringLiteral("wide") << 0.4;
    QTest::newRow("two commas") << QStringLiteral("1,2,3") << 0.4;
    QTest::newRow("empty") << QString() << 0.4;
}

void TestAppConfig::numberConversion()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    // The default 0.4 is not the value of any readable row, so a result of 0.4 means that the text
    // was rejected.
    QCOMPARE(kivo::textToDouble(text, 0.4), expected);
}

void TestAppConfig::debugWithBlanksIsTrue()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    // Debug has blanks around its value and SaveUser has no value at all. The first must still
    // read as true, and the second must take the default false.
    writeFile(path, "[Common]\nDebug= true \nSaveUser=\n");
    IniAppConfig config(path);
    QVERIFY(kivo::configBool(config, kivo::ini::Common, kivo::ini::Debug, false));
    QVERIFY(!kivo::configBool(config, kivo::ini::Common, kivo::ini::SaveUser, false));
}

void TestAppConfig::userNameListRoundTrip_data()
{
    QTest::addColumn<QStringList>("names");
    // No names at all and a list holding one empty name among others, as in the last row, must
    // both survive, so an empty name needs a visible form in the text.
    QTest::newRow("empty list") << QStringList();
    QTest::newRow("one") << QStringList {QStringLiteral("alice")};
    QTest::newRow("several") << QStringList {QStringLiteral("alice"), QStringLiteral("张三"), QStringLiteral("bob")};
    QTest::newRow("blank inside") << QStringList {QStringLiteral("John Smith"), QStringLiteral("x")};
    QTest::newRow("comma and quote") << QStringList {QStringLiteral("a,b"), QStringLiteral("say \"hi\"")};
    // The ini reader trims values, so blanks at the edge of a name have to be protected by the
    // text form itself.
    QTest::newRow("edge blanks") << QStringList {QStringLiteral(" lead"), QStringLiteral("trail ")};
    // Line breaks have to be written in another form because writeValue refuses them. The
    // backslash must then survive too: the last name is four plain characters that look like an
    // escape and must not be turned into one letter.
    QTest::newRow("line break and backslash")
        << QStringList {QStringLiteral("a\r\nb"), QStringLiteral("c\\d"), QStringLiteral("\\x41")};
    QTest::newRow("empty name") << QStringList {QString(), QStringLiteral("z")};
}

void TestAppConfig::userNameListRoundTrip()
{
    QFETCH(QStringList, names);
    const QString text = kivo::userNameListToText(names);
    // Checked apart from the round trip, since a text with a line break could be read back
    // correctly here and still be refused by writeValue.
    QVERIFY(!text.contains(u'\n') && !text.contains(u'\r'));
    QCOMPARE(kivo::userNameListFromText(text), names);
}

void TestAppConfig::userNameListOldForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    // The old form kept the first line of the list's text; it holds one name.
    QTest::newRow("old single") << QStringLiteral("alice") << QStringList {QStringLiteral("alice")};
    // A blank does not separate names, so an old entry with a first and last name stays one user.
    QTest::newRow("old with blank") << QStringLiteral("John Smith") << QStringList {QStringLiteral("John Smith")};
    QTest::newRow("old empty") << QString() << QStringList();
    // Commas separate names, and quotes around a part are removed while the blank inside them is
    // kept.
    QTest::newRow("comma text") << QStringLiteral("a,\"b c\",d")
                                << QStringList {QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral("d")};
}

void TestAppConfig::userNameListOldForm()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QCOMPARE(kivo::userNameListFromText(text), names);
}

void TestAppConfig::userNameListThroughTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    writeFile(path, "[Common]\n");
    // These names have the awkward parts for the whole path: blanks at the edges, a comma, and
    // characters outside ASCII.
    const QStringList names {QStringLiteral("alice"), QStringLiteral(" 空格 "), QStringLiteral("a,b")};
    {
        // The first object goes out of scope before the file is opened again, so whatever is read
        // below can only come from the disk.
        IniAppConfig config(path);
        config.writeValue(kivo::ini::Common, kivo::ini::UserNameList, kivo::userNameListToText(names));
        config.writeValue(kivo::ini::Common, kivo::ini::UserIndex, QStringLiteral("alice"));
        config.updateFile();
    }
    IniAppConfig config(path);
    QCOMPARE(kivo::userNameListFromText(config.readValue(kivo::ini::Common, kivo::ini::UserNameList).toString()),
             names);
    // Keys are listed in the order they were written.
    QCOMPARE(config.keyNames(kivo::ini::Common), (QStringList {kivo::ini::UserNameList, kivo::ini::UserIndex}));
}

void TestAppConfig::programSettings()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    // One setting is overridden with blanks around it, one is present but empty, and others are
    // absent. Only the first replaces its built-in value, and it is trimmed; an empty entry counts
    // as not set.
    writeFile(path, "[Program]\nCipherKey= OtherKey \nMerchantFileKey=\n");
    IniAppConfig config(path);
    const AppSecrets secrets = AppSecrets::load(config);
    QCOMPARE(secrets.cipherKey, QStringLiteral("OtherKey"));
    QCOMPARE(secrets.merchantFileKey, QStringLiteral("grey moth"));
    QCOMPARE(secrets.certLoginPassword, QStringLiteral("580"));
    // The caller's own default comes back for a key that the file does not contain.
    QCOMPARE(kivo::programSetting(config, QStringLiteral("ChannelSendKey"), QStringLiteral("dflt")),
             QStringLiteral("dflt"));
}

void TestAppConfig::scopedConfigRestores()
{
    QVERIFY(!kivo::hasAppConfig());
    // Without an installed configuration, appConfig throws and does not return an empty object, so
    // hasAppConfig is the way to ask first.
    QVERIFY_THROWS_EXCEPTION(KivoException, appConfig());
    QTemporaryDir dir;
    const QString templ = dir.filePath(QStringLiteral("t.ini"));
    writeFile(templ, "[Program]\nCipherKey=Scoped\n[Common]\nDebug=True\n");
    {
        // Neither the ini file nor its folders exist yet; they are made from the template given as
        // the second argument.
        kivo::ScopedAppConfig scoped(dir.filePath(QStringLiteral("appdata/KivoClient/KivoClient.ini")), templ);
        QVERIFY(kivo::configBool(appConfig(), kivo::ini::Common, kivo::ini::Debug, false));
        QCOMPARE(appSecrets().cipherKey, QStringLiteral("Scoped"));
        {
            // The inner scope has no template and its file has no settings, so defaults apply.
            // Nothing shines through from the outer scope, neither Debug nor the secret.
            kivo::ScopedAppConfig inner(dir.filePath(QStringLiteral("empty.ini")));
            QVERIFY(!kivo::configBool(appConfig(), kivo::ini::Common, kivo::ini::Debug, false));
            QCOMPARE(appSecrets().cipherKey, QStringLiteral("6F0E93C7"));
        }
        // Addresses are compared to show that the same outer object is current again and not a
        // reloaded one. The secrets must switch back together with it.
        QCOMPARE(&appConfig(), &scoped.config());
        QCOMPARE(appSecrets().cipherKey, QStringLiteral("Scoped"));
    }
    QVERIFY(!kivo::hasAppConfig());
    // Outside any scope the secrets are still available with their built-in values, although
    // appConfig itself would throw here.
    QCOMPARE(appSecrets().cipherKey, QStringLiteral("6F0E93C7"));
}

QTEST_APPLESS_MAIN(TestAppConfig)
#include "tst_appconfig.moc"
