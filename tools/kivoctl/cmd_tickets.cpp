/*
 * Loads a ticket upload file for one game and prints its row count, usable columns, pass mode and
 * price as JSON, plus the upload lines when columns are assigned to matches. runTickets() settles
 * the code mapping first, since loading the file depends on it, then passes table, mapping and
 * checked columns to a TicketFormatter. Output is written in one step at the end, so an error
 * thrown on the way leaves standard output empty.
 */
#include "Command.h"
#include "DelimitedText.h"
#include "Game.h"
#include "JsonText.h"
#include "KivoException.h"
#include "TicketFile.h"

namespace {

// --columns "1=5,2=12": column=match items; refused unless every item is a ticket column 1..15 with a match
// number, each column and each match once.
QStringList checkedColumns(const QString& text)
{
    QStringList items = kivo::splitCommaText(text);
    QList<int> columns;
    QList<int> matches;
    for (QString& item : items) {
        const qsizetype eq = item.indexOf(u'=');
        bool colOk = false;
        bool noOk = false;
        // eq > 0 turns away both a missing '=' (-1) and an empty column part (0). The flags then
        // stay false, and the test below refuses the item.
        const int col = eq > 0 ? item.left(eq).trimmed().toInt(&colOk) : 0;
        const int no = eq > 0 ? item.mid(eq + 1).trimmed().toInt(&noOk) : 0;
        if (!colOk || !noOk || col < 1 || col > MaxTicketColumns || no < 1)
            throw kivoctl::UsageError {QStringLiteral("bad --columns item '%1' (expected column=match)").arg(item)};
        // Compared with the items accepted so far: "1=5,2=5" fails on match 5 and "1=5,1=6" on
        // column 1.
        if (columns.contains(col) || matches.contains(no))
            throw KivoException(QStringLiteral("输入的场次有重复!"));
        columns << col;
        matches << no;
        // item is a reference into the list, so this replaces the typed text by a plain form: " 01
        // = 5" becomes "1=5".
        item = QStringLiteral("%1=%2").arg(col).arg(no);
    }
    return items;
}

int runTickets(const QStringList& args, kivoctl::Io& io)
{
    const kivoctl::Args parsed(args, {QStringLiteral("game"), QStringLiteral("codes"), QStringLiteral("columns")});
    if (!parsed.has(QStringLiteral("game")))
        throw kivoctl::UsageError {QStringLiteral("--game is required")};
    if (parsed.positional().size() != 1)
        throw kivoctl::UsageError {QStringLiteral("one ticket file is required")};
    bool ok = false;
    const int game = parsed.option(QStringLiteral("game")).toInt(&ok);
    // Checked before the lookups below, which therefore see just the ids 44 to 48.
    if (!ok || game < 44 || game > 48)
        throw kivoctl::UsageError {QStringLiteral("unknown game '%1'").arg(parsed.option(QStringLiteral("game")))};
    const Game* lotto = gameById(game);
    const UploadCodeLayout& layout = uploadCodeLayout(game);

    QString mapping = buildCodeMapping(layout.defaultCodes, lotto->titleList());
    // A given --codes replaces the default mapping as a whole. The parsed pairs serve to check it;
    // the text itself is what the loader and the formatter receive.
    if (parsed.has(QStringLiteral("codes"))) {
        mapping = parsed.option(QStringLiteral("codes"));
        QStringList codes;
        for (const auto& [code, title] : parseCodeMapping(mapping)) {
            if (!lotto->titleList().contains(title))
                throw KivoException(QStringLiteral("unknown option title '%1' for game %2").arg(title).arg(game));
            for (QChar c : code) {
                // A range comparison, because QChar::isDigit() would also accept digits of other
                // scripts, such as full-width ones.
                if (c < u'0' || c > u'9')
                    throw KivoException(QStringLiteral("code '%1' is not made of digits").arg(code));
            }
            codes << code;
        }
        // The codes are checked together once they have passed one by one; an empty message means
        // they are accepted.
        const QString message = checkUploadCodes(codes);
        if (!message.isEmpty())
            throw KivoException(message);
    }

    const QString fileName = parsed.positional().first();
    const TicketLoadResult loaded = loadTicketFile(fileName, TicketCodes::fromMapping(mapping, layout.codeLength));
    if (loaded.status == TicketLoadStatus::TooLarge)
        throw KivoException(QStringLiteral("打开文件不能大于10M!"));
    if (loaded.status != TicketLoadStatus::Loaded)
        throw KivoException(QStringLiteral("cannot read %1: %2").arg(fileName, loaded.error));
    // Refers into loaded, so loaded must live as long as table and the formatter's Grid pointer
    // are in use.
    const TicketTable& table = loaded.table;

    QStringList columns;
    if (parsed.has(QStringLiteral("columns")))
        columns = checkedColumns(parsed.option(QStringLiteral("columns")));
    // The pass mode follows from the number of assigned columns, which is 0 without --columns.
    // Money is 2 per row, so 150 rows give 300; the count is widened to 64 bits before the
    // multiplication.
    QStringList fields {
        QStringLiteral("\"rows\": %1").arg(table.rowCount()),
        QStringLiteral("\"columns\": %1").arg(table.enabledColumns()),
        QStringLiteral("\"pass_mode\": ") + kivo::jsonQuote(uploadPassMode(static_cast<int>(columns.size()))),
        QStringLiteral("\"money_per_multiple\": %1").arg(qint64(table.rowCount()) * 2),
    };
    // Asks whether the option was given, not whether the list has items, so "lines" appears
    // exactly when --columns is used.
    if (parsed.has(QStringLiteral("columns"))) {
        TicketFormatter formater;
        formater.ColumnGameNos = columns.join(u',');
        formater.CodeMapping = mapping;
        formater.Grid = &table;
        // Needs the three fields above, and has to run before tickets() is read.
        formater.formatTickets();
        fields << QStringLiteral("\"lines\": ") + kivo::jsonStringArray(formater.tickets());
    }
    io.out << "{\n  " << fields.join(QStringLiteral(",\n  ")) << "\n}\n";
    return 0;
}

} // namespace

KIVOCTL_COMMAND(kivoctl::Command {
    QStringLiteral("tickets"),
    QStringLiteral("tickets --game ID [--codes MAPPING] [--columns LIST] FILE\n"
                   "         load a ticket upload file as the upload dialog does; print rows, usable columns, pass\n"
                   "         mode, money per multiple and, with --columns (1=5,2=12), the upload lines as JSON"),
    runTickets});
