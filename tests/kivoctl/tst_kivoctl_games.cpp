/*
 * Checks the JSON list that kivoctl games prints against the same data taken directly from the
 * linked game classes. One test parses the output and compares it field by field. Another looks at
 * the raw text for key order and unescaped Chinese, which parsing would hide. The last makes sure
 * that the command accepts no arguments.
 */
#include "Games.h"
#include "KivoctlRun.h"
#include "SelectionMatrix.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

using Result = KivoctlResult;

// Anything but an array becomes an empty list, so a missing field fails the comparison with the
// list from the game classes.
QStringList strings(const QJsonValue& value)
{
    QStringList out;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& v : array)
        out << v.toString();
    return out;
}

} // namespace

class TestKivoctlGames : public QObject
{
    Q_OBJECT
private slots:
    void printsTheFiveGames()
    {
        const Result r = kivoctl({QStringLiteral("games")});
        QCOMPARE(r.code, 0);
        QVERIFY(r.err.isEmpty());
        QJsonParseError error {};
        const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonArray games = doc.array();
        // The size is checked before the loop, so the indexes and the ids derived from them run
        // exactly from 44 to 48.
        QCOMPARE(games.size(), 5);
        for (int i = 0; i < games.size(); ++i) {
            const QJsonObject game = games[i].toObject();
            const int id = 44 + i;
            QCOMPARE(game.value(QStringLiteral("id")).toInt(), id);
            const Game* lotto = gameById(id);
            QCOMPARE(game.value(QStringLiteral("LottoName")).toString(), lotto->lottoName());
            QCOMPARE(game.value(QStringLiteral("ActionCaption")).toString(), gameActionCaption(id));
            QCOMPARE(game.value(QStringLiteral("SelectCount")).toInt(), 60);
            QCOMPARE(game.value(QStringLiteral("OptionCount")).toInt(), lotto->optionCount());
            QCOMPARE(strings(game.value(QStringLiteral("OptionTitles"))), lotto->titleList());
            QCOMPARE(strings(game.value(QStringLiteral("OptionCodes"))), lotto->optionList());
            // The pass modes come from a new selection matrix for the game, not from the game
            // object that supplies the titles and codes.
            QCOMPARE(strings(game.value(QStringLiteral("PassModes"))), createSelectionMatrix(id)->betPass()->modes());
        }
    }

    void keepsKeyOrderAndUnescapedText()
    {
        const Result r = kivoctl({QStringLiteral("games")});
        const QString text = QString::fromUtf8(r.out);
        QVERIFY(text.contains(QStringLiteral("\"LottoName\": \"单场胜平负\"")));
        QVERIFY(!text.contains(QStringLiteral("\\u")));
        const QStringList keys {
            QStringLiteral("\"id\""),          QStringLiteral("\"LottoName\""),   QStringLiteral("\"ActionCaption\""),
            QStringLiteral("\"SelectCount\""), QStringLiteral("\"OptionCount\""), QStringLiteral("\"OptionTitles\""),
            QStringLiteral("\"OptionCodes\""), QStringLiteral("\"PassModes\"")};
        // Within the first game every key follows the one before it.
        qsizetype at = -1;
        // Each search starts at the beginning and finds the first occurrence. A missing key gives
        // -1, which is never greater than the last position, so it fails as well, even for the
        // first key.
        for (const QString& key : keys) {
            const qsizetype next = text.indexOf(key);
            QVERIFY2(next > at, qPrintable(key));
            at = next;
        }
        // The last key must stand before the second game's id; otherwise a key absent from the
        // first game could have been found in a later one.
        QVERIFY(at < text.indexOf(QStringLiteral("\"id\": 45")));
    }

    void refusesArguments()
    {
        const Result r = kivoctl({QStringLiteral("games"), QStringLiteral("44")});
        QCOMPARE(r.code, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY(!r.err.isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestKivoctlGames)
#include "tst_kivoctl_games.moc"
