/*
 * Prints the registered games as a JSON array, one object per game in order of id. The ids are
 * gathered first, then each is used to fetch the game's own data and a selection matrix, which
 * supplies the pass modes.
 */
#include "Command.h"
#include "Games.h"
#include "JsonText.h"
#include "SelectionMatrix.h"

#include <algorithm>

namespace {

int runGames(const QStringList& args, kivoctl::Io& io)
{
    // No options are declared and any positional word is refused, so a stray argument is reported
    // instead of ignored.
    const kivoctl::Args parsed(args, {});
    if (!parsed.positional().isEmpty())
        throw kivoctl::UsageError {QStringLiteral("unexpected argument '%1'").arg(parsed.positional().first())};

    QList<int> ids;
    GameRegistry& list = gameRegistry();
    for (int i = 0; i < list.count(); ++i)
        ids << list.items(i)->lottoID();
    // Makes the output independent of the registry's order: ids held as 3, 1, 2 are printed as 1,
    // 2, 3.
    std::sort(ids.begin(), ids.end());

    QStringList games;
    for (int id : ids) {
        const Game* lotto = gameById(id);
        // The matrix is created only to reach its list of pass modes; nothing is selected in it.
        const auto logic = createSelectionMatrix(id);
        const QStringList fields {
            QStringLiteral("\"id\": %1").arg(id),
            QStringLiteral("\"LottoName\": ") + kivo::jsonQuote(lotto->lottoName()),
            QStringLiteral("\"ActionCaption\": ") + kivo::jsonQuote(gameActionCaption(id)),
            QStringLiteral("\"SelectCount\": %1").arg(lotto->selectCount()),
            QStringLiteral("\"OptionCount\": %1").arg(lotto->optionCount()),
            QStringLiteral("\"OptionTitles\": ") + kivo::jsonStringArray(lotto->titleList()),
            QStringLiteral("\"OptionCodes\": ") + kivo::jsonStringArray(lotto->optionList()),
            QStringLiteral("\"PassModes\": ") + kivo::jsonStringArray(logic->betPass()->modes()),
        };
        games << QStringLiteral("  {\n    ") + fields.join(QStringLiteral(",\n    ")) + QStringLiteral("\n  }");
    }
    io.out << "[\n" << games.join(QStringLiteral(",\n")) << "\n]\n";
    return 0;
}

} // namespace

KIVOCTL_COMMAND(kivoctl::Command {QStringLiteral("games"), QStringLiteral("games    print the five games as JSON"),
                                  runGames});
