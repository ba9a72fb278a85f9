#include "Command.h"
#include "GladmereLottoGame.h"
#include "JsonText.h"
#include "ovTicketList.h"

#include <algorithm>

namespace {

int runGames(const QStringList& args, kivoctl::Io& io)
{
    const kivoctl::Args parsed(args, {});
    if (!parsed.positional().isEmpty())
        throw kivoctl::UsageError {QStringLiteral("unexpected argument '%1'").arg(parsed.positional().first())};

    QList<int> ids;
    TovLottoList& list = LottoList();
    for (int i = 0; i < list.Count(); ++i)
        ids << list.Items(i)->LottoID();
    std::sort(ids.begin(), ids.end());

    QStringList games;
    for (int id : ids) {
        const TovBaseLotto* lotto = GetLottoByID(id);
        const auto logic = CreateDrawTicketLogic(id);
        const QStringList fields {
            QStringLiteral("\"id\": %1").arg(id),
            QStringLiteral("\"LottoName\": ") + kivo::jsonQuote(lotto->LottoName()),
            QStringLiteral("\"ActionCaption\": ") + kivo::jsonQuote(GameActionCaption(id)),
            QStringLiteral("\"SelectCount\": %1").arg(lotto->SelectCount()),
            QStringLiteral("\"OptionCount\": %1").arg(lotto->OptionCount()),
            QStringLiteral("\"OptionTitles\": ") + kivo::jsonStringArray(lotto->TitleList()),
            QStringLiteral("\"OptionCodes\": ") + kivo::jsonStringArray(lotto->OptionList()),
            QStringLiteral("\"PassModes\": ") + kivo::jsonStringArray(logic->BetPass()->Modes()),
        };
        games << QStringLiteral("  {\n    ") + fields.join(QStringLiteral(",\n    ")) + QStringLiteral("\n  }");
    }
    io.out << "[\n" << games.join(QStringLiteral(",\n")) << "\n]\n";
    return 0;
}

} // namespace

KIVOCTL_COMMAND(kivoctl::Command {QStringLiteral("games"), QStringLiteral("games    print the five games as JSON"),
                                  runGames});
