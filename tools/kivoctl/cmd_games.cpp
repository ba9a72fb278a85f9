#include "Command.h"
#include "GladmereLottoGame.h"
#include "ovTicketList.h"

#include <algorithm>

namespace {

// Keys come out in a fixed, readable order, so the text is written by hand rather than through QJsonObject
// (which sorts them).
QString jsonString(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
            else
                out += c;
        }
    }
    return out + u'"';
}

QString jsonStringArray(const QStringList& items)
{
    QStringList quoted;
    for (const QString& item : items)
        quoted << jsonString(item);
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}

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
            QStringLiteral("\"LottoName\": ") + jsonString(lotto->LottoName()),
            QStringLiteral("\"ActionCaption\": ") + jsonString(GameActionCaption(id)),
            QStringLiteral("\"SelectCount\": %1").arg(lotto->SelectCount()),
            QStringLiteral("\"OptionCount\": %1").arg(lotto->OptionCount()),
            QStringLiteral("\"OptionTitles\": ") + jsonStringArray(lotto->TitleList()),
            QStringLiteral("\"OptionCodes\": ") + jsonStringArray(lotto->OptionList()),
            QStringLiteral("\"PassModes\": ") + jsonStringArray(logic->BetPass()->Modes()),
        };
        games << QStringLiteral("  {\n    ") + fields.join(QStringLiteral(",\n    ")) + QStringLiteral("\n  }");
    }
    io.out << "[\n" << games.join(QStringLiteral(",\n")) << "\n]\n";
    return 0;
}

} // namespace

KIVOCTL_COMMAND(kivoctl::Command {QStringLiteral("games"), QStringLiteral("games    print the five games as JSON"),
                                  runGames});
