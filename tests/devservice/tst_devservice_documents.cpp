// The worked examples and checked tables of docs/protocol.md, run against the real devservice. The tables are
// read out of the document at run time (each follows a "<!-- checked: NAME -->" line), so a rule changed in
// the code or in the document alone fails here.

#include "BetPass.h"
#include "CertFormats.h"
#include "Clock.h"
#include "CookieChannel.h"
#include "DelimitedText.h"
#include "DevBetRules.h"
#include "DevCertAuthority.h"
#include "DevServiceFixture.h"
#include "MatchList.h"
#include "TextCodec.h"

#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>
#include <httplib.h>

#include <functional>
#include <map>
#include <set>

using namespace MainContract;

namespace {

// A missing or unreadable file gives the same empty text as an empty one. initTestCase turns that
// into a failure, and until then the table readers simply find nothing in it.
QString readDocument(const QString& name)
{
    QFile file(QStringLiteral(KIVO_DOCS_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

const QString& protocolText()
{
    // The document is read once, on first use, and kept for the whole run, so the references and
    // offsets taken by the readers below refer to one unchanging text.
    static const QString text = readDocument(QStringLiteral("protocol.md"));
    return text;
}

// The rows of the table that follows "<!-- checked: name -->", header and separator left out; each cell
// trimmed. Empty when the document has no such table.
QList<QStringList> checkedTable(const QString& name)
{
    const QString& doc = protocolText();
    // The name is matched together with the closing arrow, so a longer table name that begins the
    // same way is not taken for this one.
    const qsizetype at = doc.indexOf(QStringLiteral("<!-- checked: %1 -->").arg(name));
    if (at < 0)
        return {};
    QList<QStringList> rows;
    // Dropping the first piece removes the rest of the marker's own line, so the search for rows
    // starts on the line after it.
    const QStringList lines = doc.mid(at).split(u'\n').mid(1);
    for (const QString& line : lines) {
        const QString t = line.trimmed();
        // Blank lines between the marker and the table are passed over. Once a row has been read,
        // a blank line has no leading bar and ends the table like other text does.
        if (t.isEmpty() && rows.isEmpty())
            continue;
        if (!t.startsWith(u'|'))
            break;
        // The outer bars are cut off before splitting, so "| a | b |" gives the two cells "a" and
        // "b" and no empty ones at the ends. The split does not know about backticks, so a bar
        // inside a code span would also part a cell.
        QStringList cells = t.mid(1, t.size() - 2).split(u'|');
        for (QString& c : cells)
            c = c.trimmed();
        rows << cells;
    }
    // The first two rows are the header and its separator. A table with fewer rows gives an empty
    // list, which looks the same to a caller as a missing table.
    return rows.mid(2);
}

// The rows of a checked table when each has the given number of cells; empty when the document has no such table
// or a row has another number of cells (which goes to the log).
QList<QStringList> tableRows(const QString& name, qsizetype cells)
{
    // Callers index the cells of these rows without further tests, relying on the width checked
    // here. They must still check for an empty result, because one row of another width discards
    // the whole table and a test would otherwise run with no data rows.
    const auto rows = checkedTable(name);
    for (const QStringList& row : rows) {
        if (row.size() != cells) {
            qWarning().noquote() << name << "has a row of" << row.size() << "cells, not" << cells << ':'
                                 << row.join(u'|');
            return {};
        }
    }
    return rows;
}

// The texts in backticks of a cell, or the whole cell when it has none.
QStringList spans(const QString& cell)
{
    // An empty pair of backticks matches too and counts as one empty text. That lets a cell stand
    // for an empty value instead of falling back to the whole cell.
    static const QRegularExpression code(QStringLiteral("`([^`]*)`"));
    QStringList out;
    for (auto it = code.globalMatch(cell); it.hasNext();)
        out << it.next().captured(1);
    if (out.isEmpty())
        out << cell;
    return out;
}

// Several spans are joined with nothing between them, and the words outside the backticks are
// lost: a cell with the spans a and b reads as "ab". It suits cells that hold one name or one
// value.
QString plain(const QString& cell)
{
    return spans(cell).join(QString());
}

// A value as the tables write it: "x×N" is N times x, a text in double quotes is taken as it is.
QString valueText(QString v)
{
    // Exactly one character may stand before the sign: "p×21" becomes 21 times p, while "ab×3"
    // does not match and is returned as it stands.
    static const QRegularExpression repeat(QStringLiteral("^(.)×(\\d+)$"));
    if (const auto m = repeat.match(v); m.hasMatch())
        return m.captured(1).repeated(m.captured(2).toInt());
    // Quotes make an empty text or outer spaces visible in the document. The length test keeps a
    // single quote character from serving as both the opening and the closing one.
    if (v.size() >= 2 && v.startsWith(u'"') && v.endsWith(u'"'))
        return v.mid(1, v.size() - 2);
    return v;
}

// The name has to match the kind column of the record tables letter for letter. For an object
// field it is the class name of the held object, so the document is checked for the class of a
// nested record or list and not just for its being an object.
QString kindName(const rpc::FieldRef& f)
{
    switch (f.kind) {
    case rpc::FieldKind::Integer:
        return QStringLiteral("Integer");
    case rpc::FieldKind::Int64:
        return QStringLiteral("Int64");
    case rpc::FieldKind::Double:
        return QStringLiteral("Double");
    case rpc::FieldKind::Boolean:
        return QStringLiteral("Boolean");
    case rpc::FieldKind::DateTime:
        return QStringLiteral("DateTime");
    case rpc::FieldKind::String:
        return QStringLiteral("String");
    case rpc::FieldKind::Binary:
        return QStringLiteral("Binary");
    case rpc::FieldKind::Object:
        return QString::fromLatin1(static_cast<rpc::OwnedBase*>(f.ptr)->ensureObject()->className());
    }
    return {};
}

// The result points into the vector passed in, so that vector must outlive it. Names are compared
// with case, and a null result means the record has no such field.
const rpc::FieldRef* findField(const std::vector<rpc::FieldRef>& fields, const QString& name)
{
    for (const rpc::FieldRef& f : fields)
        if (QLatin1String(f.name) == name)
            return &f;
    return nullptr;
}

// Sets one field from its text in a table; false for a field the record does not have or a value that does not
// read as the field's kind. List fields take one item ("BetContents") or items separated by ",".
bool setField(rpc::Record& record, const QString& name, const QString& text)
{
    // The list is kept in a named local because f points into it until the end of the method. The
    // field pointers lead to the record itself, so the writes below change the record directly.
    const auto fields = record.declaredFields();
    const rpc::FieldRef* f = findField(fields, name);
    if (f == nullptr)
        return false;
    bool ok = true;
    switch (f->kind) {
    // A text that is not a number stores 0 before false is returned, so after a failure the field
    // no longer has its old value. The callers stop the test in that case.
    case rpc::FieldKind::Integer:
        *static_cast<qint32*>(f->ptr) = text.toInt(&ok);
        return ok;
    case rpc::FieldKind::Int64:
        *static_cast<qint64*>(f->ptr) = text.toLongLong(&ok);
        return ok;
    case rpc::FieldKind::Double:
    // A DateTime field is stored as a double like a Double field, so a table gives it as a number
    // and not as a written date.
    case rpc::FieldKind::DateTime:
        *static_cast<double*>(f->ptr) = text.toDouble(&ok);
        return ok;
    // The field becomes true for the exact text "True" and false for everything else, but the
    // return value accepts just the two spellings "True" and "False". A "true" in the document
    // therefore fails the test instead of quietly meaning false.
    case rpc::FieldKind::Boolean:
        *static_cast<bool*>(f->ptr) = text == QStringLiteral("True");
        return text == QStringLiteral("True") || text == QStringLiteral("False");
    case rpc::FieldKind::String:
        *static_cast<QString*>(f->ptr) = valueText(text);
        return true;
    // The tables have no notation for bytes, so a change to a binary field is reported as
    // unreadable.
    case rpc::FieldKind::Binary:
        return false;
    case rpc::FieldKind::Object: {
        // The cast lets string lists through and yields null for other object fields, which cannot
        // be written as one text in a table.
        auto* list = dynamic_cast<rpc::StringArray*>(static_cast<rpc::OwnedBase*>(f->ptr)->ensureObject());
        if (list == nullptr)
            return false;
        // A change replaces the whole list and does not add to it. With an empty text the list
        // stays empty, which is how a row expresses a bet without contents.
        list->clear();
        if (text.isEmpty())
            return true;
        // The text is taken whole, commas included, as the one item of the list. Splitting it as
        // below would break a single bet content into several.
        if (name == QStringLiteral("BetContents")) {
            list->add(valueText(text));
            return true;
        }
        // Empty parts are kept, so "a,,b" adds three items with an empty one in the middle. Each
        // part goes through valueText by itself and may use the repeat or the quoted form.
        for (const QString& item : text.split(u','))
            list->add(valueText(item));
        return true;
    }
    }
    return false;
}

// The records of one bet request by name, for "Record.Field=value" changes.
struct BetRecords
{
    // The betting calls receive the addresses of these members, so the instance has to outlive the
    // call it is used in. Tests keep it as a local and may change and reuse it for a second call.
    BetUserInfo user;
    BetWareInfo ware;
    BetSchemeInfo scheme;
    BetAutoBuySettings autoBuy;
    CASignInfo sign;
    BetTogetherInitiateSettings terms;

    // The map holds addresses of this instance's members and is built anew on every call. A static
    // map would keep pointing at the first instance. An unknown name gives null, which apply
    // reports as false.
    rpc::Record* record(const QString& name)
    {
        const std::map<QString, rpc::Record*> byName {
            {QStringLiteral("BetUserInfo"), &user},     {QStringLiteral("BetWareInfo"), &ware},
            {QStringLiteral("BetSchemeInfo"), &scheme}, {QStringLiteral("BetAutoBuySettings"), &autoBuy},
            {QStringLiteral("CASignInfo"), &sign},      {QStringLiteral("BetTogetherInitiateSettings"), &terms},
        };
        const auto it = byName.find(name);
        return it != byName.end() ? it->second : nullptr;
    }

    // "Field=value" or "Record.Field=value"; a bare field belongs to the default record.
    bool apply(const QString& change, const QString& defaultRecord)
    {
        // The first equals sign divides the change, so a value may itself contain one. A text
        // without the sign, or with nothing before it, is refused.
        const qsizetype eq = change.indexOf(u'=');
        if (eq <= 0)
            return false;
        QString field = change.left(eq);
        QString recordName = defaultRecord;
        // The dot is looked for in the part before the equals sign, so the decimal point of a
        // value is not mistaken for it. "BetUserInfo.UserID=7" goes to BetUserInfo with field
        // UserID and value 7, while "Money=2.5" stays with the default record.
        if (const qsizetype dot = field.indexOf(u'.'); dot > 0) {
            recordName = field.left(dot);
            field = field.mid(dot + 1);
        }
        rpc::Record* r = record(recordName);
        return r != nullptr && setField(*r, field, change.mid(eq + 1));
    }
};

// Puts the scheme of a row of a table of bets (see addBetColumns) in place of the bet's.
void setBetScheme(BetRecords& r, const QStringList& contents, int multiple, double money, int minutes)
{
    // The list may already hold the contents of the base bet, as in betExamples, which calls
    // fillBaseBet first. Without clearing it the row's contents would be added to those.
    r.scheme.betContents()->clear();
    for (const QString& c : contents)
        r.scheme.betContents()->add(c);
    r.scheme.multiple = multiple;
    r.scheme.Money = money;
    r.scheme.PreEndMinutesByTicket = minutes;
}

// The first bet example of the document, on game 44's issue on sale, for the given session.
void fillBaseBet(BetRecords& r, const devtest::Session& s, const QString& issue)
{
    // A missing table gives an empty row here, and the size test at the end then leaves the scheme
    // unfilled instead of reading cells that do not exist. The caller's comparison with the
    // service's answer has to show the failure.
    const QStringList first = checkedTable(QStringLiteral("bet examples")).value(0);
    r.user.UserID = s.userId;
    r.user.LoginID = s.loginId;
    r.user.UserName = s.userName;
    // The game must agree with the issue passed in: start reads m_issue for game 44 as well. The
    // rule text is taken from the same game's own name.
    r.ware.LotteryID = 44;
    r.ware.WareIssue = issue;
    r.ware.Rule = gameById(44)->lottoName();
    // With form 1 the bet's contents travel in the record. uploadLines starts from this base too,
    // but empties the contents and changes the form to 5.
    r.scheme.BetSchemeForm = 1;
    if (first.size() >= 4)
        setBetScheme(r, spans(first[0]), first[1].toInt(), first[2].toDouble(), first[3].toInt());
}

// The group buy of the document on top of the base bet's user and ware.
bool fillGroupBuy(BetRecords& r)
{
    // The contents of the base bet are dropped so that the bet consists of what the document's
    // table says. Its multiple, money and minutes remain unless a row sets them.
    r.scheme.betContents()->clear();
    const auto rows = checkedTable(QStringLiteral("group buy"));
    if (rows.isEmpty())
        return false;
    // Each row becomes a "Field=value" change, so it follows the same rules as the refusal
    // examples: a bare field is one of BetTogetherInitiateSettings, and one of another record is
    // written with that record's name. A row that cannot be applied makes the whole fill fail.
    for (const QStringList& row : rows)
        if (row.size() < 2
            || !r.apply(plain(row[0]) + u'=' + plain(row[1]), QStringLiteral("BetTogetherInitiateSettings")))
            return false;
    return true;
}

// The records stand in another order here than in placePersonal: the 9 comes second, not after the
// scheme, and the group buy's terms follow the scheme. The voucher is an output, which the tests
// expect to be filled on acceptance and null after a refusal.
std::unique_ptr<CommandResult> placeGroupBuy(IClientService& betting, BetRecords& r,
                                             std::unique_ptr<BetVoucherInfo>& voucher)
{
    return betting.togetherInitiateBet(&r.user, 9, &r.ware, &r.scheme, &r.terms, &r.autoBuy, &r.sign, voucher);
}

std::unique_ptr<CommandResult> placePersonal(IClientService& betting, BetRecords& r,
                                             std::unique_ptr<BetVoucherInfo>& voucher)
{
    return betting.personalBet(&r.user, &r.ware, &r.scheme, 9, &r.autoBuy, &r.sign, voucher);
}

// The columns a table of bets starts with: the contents, multiple, money and minutes before the end of sale.
void addBetColumns()
{
    // The order and types of these columns must stay in step with the values newBetRow streams,
    // because Qt Test assigns the values of a row by position and checks their types. Extra
    // columns are added after this call and before the first row.
    QTest::addColumn<QStringList>("contents");
    QTest::addColumn<int>("multiple");
    QTest::addColumn<double>("money");
    QTest::addColumn<int>("minutes");
}

// A row of a table of bets with its first four cells in the columns of addBetColumns; the caller adds the rest.
QTestData& newBetRow(const QString& name, const QStringList& row)
{
    // The first four cells are read without a size test, so the rows have to come from tableRows
    // with a width of at least four. The returned row is still open, and the caller must stream
    // one value for every further column.
    return QTest::newRow(qPrintable(name)) << spans(row[0]) << row[1].toInt() << row[2].toDouble() << row[3].toInt();
}

// The refusal rows of a table that carry an example change.
void addRefusalRows(const QString& table)
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("changes");
    const auto rows = checkedTable(table);
    // The check macros leave this helper and not the function that called it. The data functions
    // therefore call it as their one step, so nothing goes on after a failure.
    QVERIFY2(!rows.isEmpty(), qPrintable(table));
    std::map<QString, int> seen;
    for (const QStringList& row : rows) {
        QVERIFY(row.size() >= 3);
        // A dash in the third cell marks a refusal that is documented without an example, so there
        // is nothing to send for it.
        if (row[2] == QStringLiteral("—"))
            continue;
        // The running number keeps the row names apart when one code has several examples: its
        // rows are called "Bet607 1", "Bet607 2" and so on.
        const QString name = QStringLiteral("%1 %2").arg(row[0]).arg(++seen[row[0]]);
        QTest::newRow(qPrintable(name)) << row[0] << spans(row[2]);
    }
}

// The bytes of the code block that follows "<!-- checked: name -->": the two-digit hexadecimal words at the start
// of each line, up to the first word that is not one (the comment).
QByteArray checkedBytes(const QString& name)
{
    const QString& doc = protocolText();
    const qsizetype at = doc.indexOf(QStringLiteral("<!-- checked: %1 -->").arg(name));
    if (at < 0)
        return {};
    // The opening fence may be missing, which gives -1. The second search then starts at position
    // 2 without harm, and both results are tested together before either is used.
    const qsizetype open = doc.indexOf(QStringLiteral("```"), at);
    const qsizetype close = doc.indexOf(QStringLiteral("```"), open + 3);
    if (open < 0 || close < 0)
        return {};
    static const QRegularExpression word(QStringLiteral("^[0-9a-f]{2}$"));
    QByteArray out;
    // The rest of the opening fence's line is part of this text, but a language word there is not
    // a two-digit number and adds nothing.
    for (const QString& line : doc.mid(open + 3, close - open - 3).split(u'\n')) {
        for (const QString& w : line.split(u' ', Qt::SkipEmptyParts)) {
            // Just lower-case digits count as bytes: "4b 49 length" gives two bytes, while "4B"
            // would end its line at once. A remark in the block must not begin with a word such as
            // "12", which would be read as one more byte.
            if (!word.match(w).hasMatch())
                break;
            out += QByteArray::fromHex(w.toLatin1());
        }
    }
    return out;
}

// A channel that posts to /bin with the session cookie it was given and lets a test change the request bytes.
class RewritingChannel final : public rpc::Channel
{
public:
    explicit RewritingChannel(int port)
        : m_client("127.0.0.1", port)
    { }
    // Empty until a reply sets a cookie, after which it goes with every later request. That makes
    // the login and the calls after it one session without help from the test.
    std::string cookie;
    // Applied to every request while it is set. Without a function the request goes out unchanged,
    // which the login relies on.
    std::function<QByteArray(QByteArray)> rewrite;

protected:
    QByteArray post(const QByteArray& request) override
    {
        const QByteArray sent = rewrite ? rewrite(request) : request;
        httplib::Headers headers;
        if (!cookie.empty())
            headers.emplace("Cookie", cookie);
        // The size is passed explicitly because the message is binary and may contain zero bytes,
        // at which a plain C string would end.
        auto reply = m_client.Post("/bin", headers, sent.constData(), static_cast<std::size_t>(sent.size()),
                                   "application/octet-stream");
        // A failed connection and every status but 200 end in the same exception, so what is
        // returned below is the body of a successful reply.
        if (!reply || reply->status != 200)
            throw rpc::TransportError(QStringLiteral("no reply"));
        // Just the name and value up to the first semicolon are kept, since attributes such as
        // Path do not belong in a request's Cookie header. A reply that sets no cookie leaves the
        // earlier one in place.
        if (const std::string set = reply->get_header_value("Set-Cookie"); !set.empty())
            cookie = set.substr(0, set.find(';'));
        return QByteArray(reply->body.data(), static_cast<qsizetype>(reply->body.size()));
    }

private:
    httplib::Client m_client;
};

// The request with BetSchemeInfo.Money sent twice: first, then last. The body is small and travels in clear,
// uncompressed.
QByteArray withMoneyTwice(const QByteArray& request, double first, double last)
{
    // A field starts with the length of its name, here 5, then the name and one more byte. The
    // eight bytes of the double follow directly, so the value begins 7 bytes after the match.
    const QByteArray field = QByteArrayLiteral("\x05Money\x03");
    const qsizetype at = request.indexOf(field);
    // The length byte 0x0d, 13 for "BetSchemeInfo", is a literal of its own because B and e are
    // hexadecimal digits and would otherwise be read as part of the escape.
    const qsizetype cls = request.indexOf(QByteArrayLiteral("\x0d") + "BetSchemeInfo");
    // The edit is a plain byte search, so it must have exactly one Money field to work on. A
    // request without the field or the class, with a second Money field, or with a non-zero byte 5
    // gives an empty result. Byte 5 is read last, when the earlier matches have shown that the
    // request is long enough.
    if (at < 0 || cls < 0 || request.indexOf(field, at + 1) >= 0 || request.at(5) != 0)
        return {};
    // The wire form is little-endian whatever the machine running the test uses.
    const auto doubleBytes = [](double v) {
        QByteArray b(8, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    QByteArray out = request;
    // The first value overwrites the existing eight bytes and the second field goes in right
    // behind them. With the field found at offset 100, the value fills 107 to 114 and the new
    // field starts at 115.
    out.replace(at + field.size(), 8, doubleBytes(first));
    out.insert(at + field.size() + 8, field + doubleBytes(last));
    // The two-byte field count follows the class name, 1 length byte and 13 letters after the
    // match. It goes up by one so that the reader expects the extra field. The offset is still
    // right after the insertion because the class name stands before its fields.
    const qsizetype count = cls + 14;
    qToLittleEndian<quint16>(qFromLittleEndian<quint16>(out.constData() + count) + 1, out.data() + count);
    // Bytes 8 to 11 hold the length of what follows the 12-byte header. It is written last because
    // the message has grown by 15 bytes, 7 for the field's start and 8 for its value.
    qToLittleEndian<quint32>(static_cast<quint32>(out.size() - 12), out.data() + 8);
    return out;
}

// The demo user logged in with a certificate the service's own authority issued: the proof of
// docs/certificates.md made with the key, as a client would.
struct CertSession
{
    // The betting proxy works on the message and channel of this endpoint. It is declared after it
    // and so is destroyed before it.
    std::unique_ptr<rpc::Endpoint> main;
    std::unique_ptr<IClientService> betting;
    devtest::Session session;
    QString serial;
    // Stays empty when the issued certificate cannot be read back. sign uses it without a test, so
    // callers check it before they sign.
    std::optional<kivo::cert::Pkcs12Content> key;

    QString sign(const QString& text) const
    {
        // The signature covers the UTF-8 bytes of the text, so the same characters have to reach
        // the service for it to fit.
        return kivo::cert::signDetached(key->key.get(), key->cert.get(), text.toUtf8());
    }
};

// Failures are not reported here but left in the result: an unreadable certificate returns before
// the endpoint exists, with key empty, and a refused login leaves session unfilled. A caller
// therefore checks key first and then the login ID.
CertSession certLogin(dev::DevService& service, IClock& clock)
{
    CertSession c;
    // The authority works on the running service's own store and on the test's clock, so the
    // service knows the serial it issues and agrees with it about the time.
    dev::DevCertAuthority authority(service.store(), clock);
    const auto issued = authority.issue(QStringLiteral("demo"), false, QStringLiteral("cert-pw"));
    c.serial = issued.serial;
    c.key = kivo::cert::readPkcs12(issued.pkcs12, QStringLiteral("cert-pw"));
    if (!c.key)
        return c;
    // The time is read once because it appears twice, in the open part of aCertData and inside the
    // signed proof text. The two have to be the same string. It comes from the test's clock, on
    // which the service runs too.
    const QString time = clock.now().toUTC().toString(Qt::ISODate);
    LoginInfo info;
    info.aUserName = QStringLiteral("demo");
    info.aPassword = devtest::encipher(QStringLiteral("certificate"));
    info.aCertId = issued.serial;
    info.aCertData
        = QStringLiteral("KIVO-CERT-LOGIN-1;%1;%2")
              .arg(time,
                   c.sign(QString::fromUtf8(kivo::cert::loginProofText(QStringLiteral("demo"), issued.serial, time))));
    c.main = devtest::mainCompose(service);
    c.betting = createClientService(c.main->message(), c.main->channel());
    qint64 loginId = 0;
    if (c.betting->login(&info, loginId)->Result)
        c.session = devtest::refresh(*c.betting, loginId);
    return c;
}

} // namespace

// Every test runs against a service started afresh by init, with the demo user logged in and a
// clock that moves when the test moves it. The data functions turn the document's tables into
// rows, and the test of the same name sends each row to the service and compares the answer, often
// with the balance read back afterwards.
class TestDevServiceDocuments : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once before everything else, and init and cleanup around every
    // test and every data row. A row therefore does not see the bets or accounts left by the one
    // before it.
    void initTestCase();
    void init();
    void cleanup();
    void registeredClassesAreListed();
    void recordTablesMatchTheContract_data();
    void recordTablesMatchTheContract();
    void arrayTableMatchesTheContract();
    void passModeTableMatchesTheGames();
    void betExamples_data();
    void betExamples();
    void betRefusals_data();
    void betRefusals();
    void groupBuyExample();
    void groupBuyRefusals_data();
    void groupBuyRefusals();
    void togetherListParameters();
    void identitiesComeFromGetLoginVOAndUserVO();
    void passwordLengths_data();
    void passwordLengths();
    void malformedRequestIdIsRefusedOnEveryCall_data();
    void malformedRequestIdIsRefusedOnEveryCall();
    void malformedRequestIdCarriesNothingOut();
    void logOutAnswersWithAndWithoutASession();
    void sessionIdleMinutesAreMinutes();
    void webLoginCookieIsEmpty();
    void scheduleWareIdNamesTheIssue();
    void statementKindIsInChangeType();
    void signedBets_data();
    void signedBets();
    void uploadLines_data();
    void uploadLines();
    void depositAmounts_data();
    void depositAmounts();
    void registrationRefusals_data();
    void registrationRefusals();
    void modifyPasswordReplyIsTheDocumentedBytes();
    void clientConfiguration();
    void configurationAndManagerOperations();
    void lastOfARepeatedFieldCounts();
    void everyCallKeepsTheSessionAlive_data();
    void everyCallKeepsTheSessionAlive();
    void joiningIsNotInTheContract();

private:
    void start(QList<QPair<QString, QString>> settings = {});
    std::unique_ptr<IClientService> anonymous();

    // The order of these members matters at destruction. The service is started in this directory
    // and keeps to this clock, so both are declared before it. The clients are declared after it
    // and go first.
    QTemporaryDir m_dir;
    ManualClock m_clock;
    std::unique_ptr<dev::DevService> m_service;
    std::unique_ptr<rpc::Endpoint> m_anonymous;
    devtest::DemoClient m_demo;
    // The issue of game 44 on sale at the running service. start reads it again, since a new
    // service brings a new store.
    QString m_issue;
};

void TestDevServiceDocuments::initTestCase()
{
    DEVTEST_REQUIRE_STORE();
    QVERIFY(m_dir.isValid());
    // Checked here so that a wrong document path fails once and by name, and not as empty tables
    // in the tests that follow.
    QVERIFY2(!protocolText().isEmpty(), KIVO_DOCS_DIR "/protocol.md");
    // The data functions list rpc::registeredClasses, so the contract's classes must be registered
    // before the first of them runs.
    MainContract::ensureRegistered();
}

void TestDevServiceDocuments::start(QList<QPair<QString, QString>> settings)
{
    // The order is fixed: the client goes before the service it talks to, and the store is removed
    // once no service has it open. Tests call this again for a service with other settings, after
    // which login IDs read earlier are void and m_demo has to be read anew.
    m_demo = {};
    m_service.reset();
    devtest::removeStore(m_dir);
    m_service = devtest::startService(m_dir, std::move(settings), &m_clock);
    m_issue = devtest::currentIssue(*m_service, 44);
    m_demo = devtest::loginDemo(*m_service);
}

void TestDevServiceDocuments::init()
{
    // The clock is set before the start because the service and the demo login take their times
    // from it. This also undoes the advances of the previous test.
    m_clock.setNow(QDateTime::currentDateTime());
    start();
    // start has no result of its own, so a failed start or login shows here as a zero login ID.
    QVERIFY(m_demo.session.loginId != 0);
}

void TestDevServiceDocuments::cleanup()
{
    // Both clients are released while the service still exists.
    m_demo = {};
    m_anonymous.reset();
    m_service.reset();
}

std::unique_ptr<IClientService> TestDevServiceDocuments::anonymous()
{
    // The endpoint is kept in a member because the returned proxy uses its message and channel. A
    // second call replaces the endpoint, so a proxy from an earlier call must not be used after
    // it.
    m_anonymous = devtest::mainCompose(*m_service);
    return createClientService(m_anonymous->message(), m_anonymous->channel());
}

void TestDevServiceDocuments::registeredClassesAreListed()
{
    const QString& doc = protocolText();
    const qsizetype at = doc.indexOf(QStringLiteral("Registered classes, in registration order:"));
    QVERIFY(at >= 0);
    // The list is taken to end at the first full stop followed by a space, so the sentence must
    // hold no such pair before its last class name.
    const QString sentence = doc.mid(at, doc.indexOf(QStringLiteral(". "), at) - at);
    QStringList listed = spans(sentence);
    QStringList registered;
    for (const QByteArray& name : rpc::registeredClasses())
        registered << QString::fromLatin1(name);
    // The comparison includes the order, so moving a registration fails here just as adding or
    // removing one does.
    QCOMPARE(listed, registered);
    // The two lists can agree and still be wrong together. The fixed number makes a class added to
    // both the code and the document show up until it is changed here too.
    QCOMPARE(listed.size(), 20);
}

void TestDevServiceDocuments::recordTablesMatchTheContract_data()
{
    QTest::addColumn<QByteArray>("className");
    for (const QByteArray& name : rpc::registeredClasses()) {
        // The registry gives names without saying what they are, so an object of each class is
        // created and asked. Arrays are left to arrayTableMatchesTheContract.
        const auto object = rpc::createObject(name);
        if (dynamic_cast<rpc::Record*>(object.get()) != nullptr)
            QTest::newRow(name.constData()) << name;
    }
}

void TestDevServiceDocuments::recordTablesMatchTheContract()
{
    QFETCH(QByteArray, className);
    const auto object = rpc::createObject(className);
    auto* record = dynamic_cast<rpc::Record*>(object.get());
    QVERIFY(record != nullptr);
    QStringList expected;
    // This reads wireFields, the order in which the record is sent, and not the declaredFields
    // that setField searches.
    for (const rpc::FieldRef& f : record->wireFields())
        expected << QStringLiteral("%1 %2").arg(QLatin1String(f.name), kindName(f));
    QStringList documented;
    // value() gives an empty text for a cell that is not there, so a short row shows as a
    // difference in the comparison instead of an access out of range. A missing table compares as
    // an empty list.
    for (const QStringList& row : checkedTable(QStringLiteral("record ") + QString::fromLatin1(className)))
        documented << QStringLiteral("%1 %2").arg(plain(row.value(0)), plain(row.value(1)));
    // Every field, its kind and the wire order.
    QCOMPARE(documented, expected);
    for (const QStringList& row : checkedTable(QStringLiteral("record ") + QString::fromLatin1(className))) {
        // The third and fourth cells are prose that cannot be checked against the code, so they
        // are just required to be there.
        QVERIFY2(row.size() == 4 && !row[2].isEmpty() && !row[3].isEmpty(), qPrintable(row.join(u'|')));
    }
}

void TestDevServiceDocuments::arrayTableMatchesTheContract()
{
    QStringList expected;
    for (const QByteArray& name : rpc::registeredClasses()) {
        const auto object = rpc::createObject(name);
        if (!object->isArray())
            continue;
        // An element class is the array's name without "Array", registered as a record.
        QString element = QStringLiteral("String");
        // StringArray is the one array whose elements are plain texts. By the name rule used for
        // the others it would need a registered record called "String".
        if (name != rpc::StringArray::staticClassName()) {
            QVERIFY(name.endsWith("Array"));
            const QByteArray e = name.chopped(5);
            QVERIFY(rpc::registeredClasses().contains(e));
            element = QString::fromLatin1(e);
        }
        expected << QString::fromLatin1(name) + u' ' + element;
    }
    QStringList documented;
    for (const QStringList& row : checkedTable(QStringLiteral("arrays")))
        documented << plain(row.value(0)) + u' ' + plain(row.value(1));
    QCOMPARE(documented, expected);
}

void TestDevServiceDocuments::passModeTableMatchesTheGames()
{
    const QList<int> games {44, 45, 46, 47, 48};
    const QStringList oneTicket {QStringLiteral("二关"), QStringLiteral("三关")};
    std::set<QString> sold;
    // The set merges the games, so a mode sold by several of them counts once in the size
    // comparison at the end.
    for (const int g : games)
        for (const QString& m : dev::gameModes(g))
            sold.insert(m);
    std::set<QString> documented;
    // The width is nine: the mode, its number of matches, its pass sizes, its number of bets and
    // one mark for each of the five games, in the order of the list above.
    const auto rows = tableRows(QStringLiteral("pass modes"), 4 + games.size());
    QVERIFY(!rows.isEmpty());
    for (const QStringList& row : rows) {
        const QString mode = row[0];
        // The insertion fails for a mode that already has a row. Without this a duplicate would go
        // unnoticed in the set.
        QVERIFY2(documented.insert(mode).second, qPrintable(mode));
        const bool single = oneTicket.contains(mode);
        const int m = passMatchCount(mode);
        QCOMPARE(row[1].toInt(), m);
        QStringList sizes;
        BetCount bets = 0;
        for (const int s : getPassSizes(mode)) {
            sizes << QString::number(s);
            // The number of bets is the sum of the ways to choose s of the m matches over the
            // mode's pass sizes. With 3 matches and the sizes 2 and 3 it is 3 + 1 = 4.
            bets += kivo::binomial(m, s);
        }
        QCOMPARE(row[2], sizes.join(QStringLiteral(", ")));
        QCOMPARE(row[3].toLongLong(), static_cast<qint64>(bets));
        if (!single)
            QCOMPARE(row[3].toInt(), passBetCount(mode));
        // The marks are what the service accepts: M one-option lines (one more for a one-ticket form).
        dev::BetContent content;
        content.mode = mode;
        for (int i = 1; i <= m + (single ? 1 : 0); ++i)
            content.lines.push_back(dev::BetLine {i, {gameById(44)->titleList().value(0)}, false});
        for (int i = 0; i < games.size(); ++i) {
            dev::BetContent c = content;
            // The options differ from game to game, so each line gets the first title of the game
            // under test. Otherwise a refusal could come from the option and not from the mode.
            for (dev::BetLine& l : c.lines)
                l.titles = {gameById(games[i])->titleList().value(0)};
            const QString code = dev::checkMode(*gameById(games[i]), c);
            const QString mark = code.isEmpty() ? QStringLiteral("✓") : QStringLiteral("—");
            QVERIFY2(row[4 + i] == mark,
                     qPrintable(QStringLiteral("%1 game %2: %3").arg(mode).arg(games[i]).arg(code)));
            // This ties the mark to the rule as well as to the table. The two one-ticket forms are
            // accepted by every listed game but 47, and another mode by exactly those games whose
            // own list has it.
            QCOMPARE(code.isEmpty(), single ? games[i] != 47 : dev::gameModes(games[i]).contains(mode));
            // A count from the service's own counting, for M lines of one option each.
            if (code.isEmpty() && !single)
                QCOMPARE(static_cast<qint64>(dev::countBets(c)), row[3].toLongLong());
        }
    }
    for (const QString& m : sold)
        QVERIFY2(documented.count(m) == 1, qPrintable(m));
    for (const QString& m : oneTicket)
        QVERIFY2(documented.count(m) == 1, qPrintable(m));
    // Together with the two loops above, equal sizes rule out a documented mode that no game
    // sells. The 2 stands for the one-ticket forms, which are counted apart from the modes sold.
    QCOMPARE(documented.size(), sold.size() + 2);
}

void TestDevServiceDocuments::betExamples_data()
{
    addBetColumns();
    QTest::addColumn<QString>("answer");
    const auto rows = tableRows(QStringLiteral("bet examples"), 5);
    QVERIFY(!rows.isEmpty());
    // The name joins the contents and the multiple, so the same contents with different multiples
    // remain separate rows.
    for (const QStringList& row : rows)
        newBetRow(row[0] + u' ' + row[1], row) << row[4];
}

void TestDevServiceDocuments::betExamples()
{
    QFETCH(QStringList, contents);
    QFETCH(int, multiple);
    QFETCH(double, money);
    QFETCH(int, minutes);
    QFETCH(QString, answer);
    BetRecords r;
    fillBaseBet(r, m_demo.session, m_issue);
    setBetScheme(r, contents, multiple, money, minutes);
    std::unique_ptr<BetVoucherInfo> voucher;
    const auto result = placePersonal(*m_demo.betting, r, voucher);
    // The balance is read back from the service, so the test sees what was really booked and not
    // just what the reply claims.
    const double after = devtest::refresh(*m_demo.betting, m_demo.session.loginId).amount;
    if (answer == QStringLiteral("accepted")) {
        // The code is compared before the flag so that a failing row prints the refusal it met.
        QCOMPARE(result->StrTag, QString());
        QVERIFY(result->Result);
        QVERIFY(voucher && voucher->OrderId > 0);
        QCOMPARE(voucher->DecuctMoney, money);
        QCOMPARE(after, m_demo.session.amount - money);
    } else {
        QCOMPARE(result->StrTag, answer);
        QVERIFY(!result->Result);
        // A refusal must leave no trace: no voucher, and the same balance as at login.
        QVERIFY(!voucher);
        QCOMPARE(after, m_demo.session.amount);
    }
}

void TestDevServiceDocuments::betRefusals_data()
{
    addRefusalRows(QStringLiteral("bet refusals"));
}

void TestDevServiceDocuments::betRefusals()
{
    QFETCH(QString, code);
    QFETCH(QStringList, changes);
    BetRecords r;
    fillBaseBet(r, m_demo.session, m_issue);
    // The changes are made one after another to the document's first example bet, and a bare field
    // belongs to BetSchemeInfo. One row can hold several changes where a refusal needs them
    // together.
    for (const QString& change : changes)
        QVERIFY2(r.apply(change, QStringLiteral("BetSchemeInfo")), qPrintable(change));
    std::unique_ptr<BetVoucherInfo> voucher;
    const auto result = placePersonal(*m_demo.betting, r, voucher);
    QCOMPARE(result->StrTag, code);
    QVERIFY(!result->Result);
    QVERIFY(!voucher);
    QCOMPARE(devtest::refresh(*m_demo.betting, m_demo.session.loginId).amount, m_demo.session.amount);
}

void TestDevServiceDocuments::groupBuyExample()
{
    BetRecords r;
    fillBaseBet(r, m_demo.session, m_issue);
    QVERIFY(fillGroupBuy(r));
    std::unique_ptr<BetVoucherInfo> voucher;
    const auto result = placeGroupBuy(*m_demo.betting, r, voucher);
    QCOMPARE(result->StrTag, QString());
    QVERIFY(result->Result);
    QVERIFY(voucher && voucher->TogegherId > 0);
    std::unique_ptr<OrderTogetherArray> list;
    // The group buy is read back through a client without a login, so the row compared below is
    // what everyone can see.
    QVERIFY(anonymous()->getTogetherList(44, 0, QString(), list)->Result);
    // Points into list, which must stay alive until the last comparison.
    const OrderTogether* row = nullptr;
    for (int i = 0; i < list->count(); ++i)
        if (list->items(i)->ID == voucher->TogegherId)
            row = list->items(i);
    QVERIFY(row != nullptr);
    const auto expected = checkedTable(QStringLiteral("group buy reply"));
    QVERIFY(!expected.isEmpty());
    for (const QStringList& line : expected) {
        const QString field = plain(line.value(0));
        const QString value = plain(line.value(1));
        const rpc::Record* record = nullptr;
        if (field.startsWith(QStringLiteral("BetVoucherInfo.")))
            record = voucher.get();
        else if (field.startsWith(QStringLiteral("OrderTogether.")))
            record = row;
        // A field in the table must name one of the two records compared here. Another prefix
        // fails the test and is not skipped.
        QVERIFY2(record != nullptr, qPrintable(field));
        // The part after the first dot is the field's own name: "OrderTogether.ID" asks for ID. An
        // unknown field gives an invalid value, which is caught before the comparison.
        const QVariant actual = record->fieldValue(field.section(u'.', 1));
        QVERIFY2(actual.isValid(), qPrintable(field));
        // The table holds text, so the comparison follows the type of the field: truth values as
        // the words True and False, texts as they stand, and the rest as numbers, so that "5" and
        // "5.00" are equal.
        if (actual.typeId() == QMetaType::Bool)
            QCOMPARE(actual.toBool() ? QStringLiteral("True") : QStringLiteral("False"), value);
        else if (actual.typeId() == QMetaType::QString)
            QCOMPARE(actual.toString(), value);
        else
            QVERIFY2(actual.toDouble() == value.toDouble(), qPrintable(field + u' ' + actual.toString()));
    }
    const devtest::Session after = devtest::refresh(*m_demo.betting, m_demo.session.loginId);
    // The two sums are booked apart. The balance falls by the deducted money, and the frozen sum
    // rises by the frozen money.
    QCOMPARE(after.amount, m_demo.session.amount - voucher->DecuctMoney);
    QCOMPARE(after.frozen, m_demo.session.frozen + voucher->FreezeMoney);
}

void TestDevServiceDocuments::groupBuyRefusals_data()
{
    addRefusalRows(QStringLiteral("group buy refusals"));
}

void TestDevServiceDocuments::groupBuyRefusals()
{
    QFETCH(QString, code);
    QFETCH(QStringList, changes);
    BetRecords r;
    fillBaseBet(r, m_demo.session, m_issue);
    QVERIFY(fillGroupBuy(r));
    // Bare fields belong to BetTogetherInitiateSettings here, unlike in betRefusals. A change to
    // the bet itself has to name BetSchemeInfo.
    for (const QString& change : changes)
        QVERIFY2(r.apply(change, QStringLiteral("BetTogetherInitiateSettings")), qPrintable(change));
    std::unique_ptr<BetVoucherInfo> voucher;
    const auto result = placeGroupBuy(*m_demo.betting, r, voucher);
    QCOMPARE(result->StrTag, code);
    QVERIFY(!result->Result);
    QVERIFY(!voucher);
    const devtest::Session after = devtest::refresh(*m_demo.betting, m_demo.session.loginId);
    QCOMPARE(after.amount, m_demo.session.amount);
    // A group buy can also freeze money, so a refusal has to leave that sum alone as well as the
    // balance.
    QCOMPARE(after.frozen, m_demo.session.frozen);
}

void TestDevServiceDocuments::togetherListParameters()
{
    BetRecords r;
    fillBaseBet(r, m_demo.session, m_issue);
    QVERIFY(fillGroupBuy(r));
    std::unique_ptr<BetVoucherInfo> voucher;
    QVERIFY(placeGroupBuy(*m_demo.betting, r, voucher)->Result);
    const qint64 id = voucher->TogegherId;
    auto betting = anonymous(); // no session needed
    const auto ids = [&](qint64 game, qint32 searchType, const QString& nameOrId) {
        std::unique_ptr<OrderTogetherArray> list;
        QList<qint64> out;
        // A refused call gives a list holding just -1, which differs both from an empty list and
        // from the expected ID.
        if (!betting->getTogetherList(game, searchType, nameOrId, list)->Result)
            return QList<qint64> {-1};
        for (int i = 0; i < list->count(); ++i)
            out << list->items(i)->ID;
        return out;
    };
    // aWareID is a game ID, 0 for all games.
    QVERIFY(ids(44, 0, QString()).contains(id));
    QVERIFY(ids(0, 0, QString()).contains(id));
    QVERIFY(!ids(45, 0, QString()).contains(id));
    // aNameOrID: the group buy's ID in decimal, or the initiator's login name in any case.
    QCOMPARE(ids(0, 0, QString::number(id)), QList<qint64> {id});
    QVERIFY(ids(0, 0, QStringLiteral("DEMO")).contains(id));
    QVERIFY(!ids(0, 0, QStringLiteral("nobody")).contains(id));
    // aSearchType is not used.
    QCOMPARE(ids(44, 3, QString()), ids(44, 0, QString()));
}

void TestDevServiceDocuments::identitiesComeFromGetLoginVOAndUserVO()
{
    auto main = devtest::mainCompose(*m_service);
    auto betting = createClientService(main->message(), main->channel());
    // A refused login answers login ID 0.
    LoginInfo wrong;
    wrong.aUserName = QStringLiteral("demo");
    wrong.aPassword = devtest::encipher(QStringLiteral("not-it"));
    // The starting value is neither 0 nor a likely ID, so the 0 found after the refused login must
    // have been written by the call.
    qint64 loginId = -1;
    auto refused = betting->login(&wrong, loginId);
    QVERIFY(!refused->Result);
    QCOMPARE(refused->StrTag, QStringLiteral("User0011"));
    QCOMPARE(loginId, qint64(0));

    // The name at login may differ in case; the records carry it as registered.
    LoginInfo info;
    info.aUserName = QStringLiteral("Demo");
    info.aPassword = devtest::encipher(QStringLiteral("kivo2026"));
    auto done = betting->login(&info, loginId);
    QVERIFY(done->Result);
    QVERIFY(loginId > 0);
    std::unique_ptr<LoginVO> login;
    std::unique_ptr<UserVO> user;
    QVERIFY(betting->getLoginVOAndUserVO(loginId, login, user)->Result);
    QCOMPARE(login->LoginId, loginId);
    QCOMPARE(login->LoginedID, loginId);
    QVERIFY(login->UserId > 0);
    QCOMPARE(user->UserId, login->UserId);
    QCOMPARE(login->UserName, QStringLiteral("demo"));
    // Balance is an integer while AmountFund is a double, and the cast cuts off the fraction:
    // 100.75 gives 100.
    QCOMPARE(login->Balance, static_cast<qint32>(user->AmountFund));

    // Those values are what the bet and the queries name.
    BetRecords r;
    // The session is put together by hand from the two records, and not by the fixture, because
    // the point is that these fields suffice for a bet.
    const devtest::Session s {login->LoginId, login->UserId, login->UserName, user->AmountFund, user->FrozenFund};
    fillBaseBet(r, s, m_issue);
    // The bet's field takes the low 32 bits of the ID: 4294967301 would become 5.
    r.user.CreatorId = static_cast<qint32>(user->CreatorId & 0xFFFFFFFF);
    std::unique_ptr<BetVoucherInfo> voucher;
    const auto placed = placePersonal(*betting, r, voucher);
    QCOMPARE(placed->StrTag, QString());
    // Times in the contract are counted in days, so subtracting and adding 1 gives a window of one
    // day to each side.
    const double now = kivo::toDayCount(m_clock.now());
    std::unique_ptr<AccountChangeArray> changes;
    QVERIFY(betting->getAccountDetails(login->UserId, now - 1, now + 1, 0, changes)->Result);
    std::unique_ptr<OrderHistoryArray> orders;
    QVERIFY(betting->getHistoryOrders(loginId, -1, now - 1, now + 1, -100, 0, orders)->Result);
    // Exactly one order can be expected because init gave the test a new store.
    QCOMPARE(orders->count(), 1);
    QCOMPARE(orders->items(0)->OrderId, voucher->OrderId);
    // CreatorId is not looked at.
    r.user.CreatorId = 12345;
    QCOMPARE(placePersonal(*betting, r, voucher)->StrTag, QString());
}

void TestDevServiceDocuments::passwordLengths_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("accepted");
    const auto rows = checkedTable(QStringLiteral("password lengths"));
    // One row for ModifyPassword and one for UserRegister. The test knows no other place, so a
    // third row has to come with code for it.
    QCOMPARE(rows.size(), 2);
    for (const QStringList& row : rows) {
        const QString where = spans(row[0]).value(0);
        const int shortest = row[1].toInt();
        const int longest = row[2].toInt();
        QVERIFY(shortest > 0 && longest >= shortest);
        // Both limits are probed from either side. For limits of 6 and 20 the lengths are 5
        // refused, 6 and 20 accepted, and 21 refused.
        const QList<QPair<int, bool>> probes {
            {shortest - 1, false}, {shortest, true}, {longest, true}, {longest + 1, false}};
        for (const auto& [length, ok] : probes)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(where).arg(length))) << where << length << ok;
    }
}

void TestDevServiceDocuments::passwordLengths()
{
    QFETCH(QString, where);
    QFETCH(int, length);
    QFETCH(bool, accepted);
    const QString password = QStringLiteral("p").repeated(length);
    auto betting = anonymous();
    if (where == QStringLiteral("ModifyPassword")) {
        const auto r = m_demo.betting->modifyPassword(m_demo.session.loginId, QStringLiteral("kivo2026"), password);
        QCOMPARE(r->Result, accepted);
        // A successful change of password carries a code of its own, User0024, where a successful
        // registration has an empty one. The result has to be read from the flag and not from an
        // empty code.
        QCOMPARE(r->StrTag, accepted ? QStringLiteral("User0024") : QStringLiteral("User0003"));
        QString code;
        // The password is tried on a separate connection, so an accepted change is seen to work
        // and a refused one to have changed nothing.
        QCOMPARE(devtest::login(*betting, QStringLiteral("demo"), password, &code) != 0, accepted);
    } else {
        QCOMPARE(where, QStringLiteral("UserRegister"));
        RegisterVO vo;
        vo.USER_NAME = QStringLiteral("docuser");
        vo.NICKNAME = QStringLiteral("docuser");
        vo.EMAIL = QStringLiteral("docuser@kivo.example");
        vo.PASSWORD = password;
        const auto r = betting->userRegister(&vo);
        QCOMPARE(r->Result, accepted);
        QCOMPARE(r->StrTag, accepted ? QString() : QStringLiteral("User0003"));
        // A registration does not log in; the password logs in afterwards.
        QCOMPARE(devtest::login(*betting, QStringLiteral("docuser"), password) != 0, accepted);
    }
}

void TestDevServiceDocuments::malformedRequestIdIsRefusedOnEveryCall_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("requestId");
    const QList<QPair<QString, QString>> calls {{QStringLiteral("POST"), QStringLiteral("/match")},
                                                {QStringLiteral("POST"), QStringLiteral("/bin")},
                                                {QStringLiteral("DELETE"), QStringLiteral("/bin")},
                                                {QStringLiteral("GET"), QStringLiteral("/web/home")},
                                                {QStringLiteral("GET"), QStringLiteral("/update/manifest.xml")}};
    // Each one breaks the form in a different way: 7 characters, a space, an exclamation mark, 65
    // characters, and a letter outside ASCII. With the five calls above they make 25 rows.
    const QStringList bad {QStringLiteral("short77"), QStringLiteral("has a space"), QStringLiteral("bang!1234"),
                           QStringLiteral("x").repeated(65), QStringLiteral("ümlaut-id")};
    for (const auto& [method, path] : calls)
        for (const QString& id : bad)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2 '%3'").arg(method, path, id.left(12))))
                << method << path << id;
}

void TestDevServiceDocuments::malformedRequestIdIsRefusedOnEveryCall()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, requestId);
    // One port serves all the tested paths, the match endpoint and the web pages included.
    httplib::Client client("127.0.0.1", QUrl(m_service->mainUrl()).port());
    const auto send = [&](const QString& id) {
        const httplib::Headers headers {{"Kivo-Request-Id", id.toStdString()}};
        if (method == QStringLiteral("POST"))
            return client.Post(path.toStdString(), headers, "x", 1, "application/octet-stream");
        if (method == QStringLiteral("DELETE"))
            return client.Delete(path.toStdString(), headers);
        return client.Get(path.toStdString(), headers);
    };
    const auto refused = send(requestId);
    // The result is tested before it is used because it holds no response when the connection
    // itself failed.
    QVERIFY(refused);
    QCOMPARE(refused->status, 400);
    QVERIFY(refused->body.empty());
    // The same call with a well-formed identifier is not refused for it.
    const auto served = send(QStringLiteral("4f1c2a9e-0b7d-4e53-9a61-2c8d5e7f1a30"));
    QVERIFY(served);
    // The posted body is the single letter x and no real message, so the answer may still be an
    // error. It just must not be 400, the status of a bad identifier.
    QVERIFY(served->status != 400);
}

void TestDevServiceDocuments::malformedRequestIdCarriesNothingOut()
{
    auto main = devtest::mainCompose(*m_service);
    auto betting = createClientService(main->message(), main->channel());
    // The header goes with each following call on this channel, so it is reset below before the
    // login. Otherwise the login would be refused for it too and prove nothing about the account.
    main->channel()->setCallHeader("Kivo-Request-Id", "not valid!");
    RegisterVO vo;
    vo.USER_NAME = QStringLiteral("docuser");
    vo.NICKNAME = QStringLiteral("docuser");
    vo.EMAIL = QStringLiteral("docuser@kivo.example");
    vo.PASSWORD = QStringLiteral("secret77");
    QVERIFY_THROWS_EXCEPTION(rpc::TransportError, betting->userRegister(&vo));
    main->channel()->setCallHeader("Kivo-Request-Id", QByteArray());
    QString code;
    QCOMPARE(devtest::login(*betting, QStringLiteral("docuser"), QStringLiteral("secret77"), &code), 0);
    // User0010 and not User0011, the code a wrong password gets in the tests above, so the refused
    // registration created no account.
    QCOMPARE(code, QStringLiteral("User0010"));
}

void TestDevServiceDocuments::logOutAnswersWithAndWithoutASession()
{
    // The login on a plain HTTP client, so the test holds the cookie itself.
    devtest::CookieChannel channel(QUrl(m_service->mainUrl()).port());
    rpc::Message message;
    auto betting = createClientService(&message, &channel);
    const qint64 loginId = devtest::login(*betting, QStringLiteral("demo"), QStringLiteral("kivo2026"));
    QVERIFY(loginId != 0);
    QVERIFY(QString::fromStdString(channel.cookie).startsWith(QStringLiteral("KivoSession=")));
    // The session is shown to work before the log-out, so that the Bet902 below can be put down to
    // the DELETE.
    QVERIFY(devtest::refresh(*betting, loginId).userId != 0);

    httplib::Client client("127.0.0.1", QUrl(m_service->mainUrl()).port());
    // An empty value with Max-Age=0 makes the client drop its cookie. The header is compared as a
    // whole, attributes and their order included.
    const std::string clearing = "KivoSession=; Path=/; HttpOnly; Max-Age=0";
    const auto out = client.Delete("/bin", {{"Cookie", channel.cookie}});
    QVERIFY(out);
    QCOMPARE(out->status, 204);
    QVERIFY(out->body.empty());
    QCOMPARE(out->get_header_value("Set-Cookie"), clearing);
    std::unique_ptr<LoginVO> l;
    std::unique_ptr<UserVO> u;
    QCOMPARE(betting->getLoginVOAndUserVO(loginId, l, u)->StrTag, QStringLiteral("Bet902"));
    // DELETE again with the ended session's cookie, or without a cookie, answers the same.
    for (const httplib::Headers& headers : {httplib::Headers {{"Cookie", channel.cookie}}, httplib::Headers {}}) {
        const auto again = client.Delete("/bin", headers);
        QVERIFY(again);
        QCOMPARE(again->status, 204);
        QCOMPARE(again->get_header_value("Set-Cookie"), clearing);
    }
    // Log-out ends only its own session: the demo client's session lives on.
    QVERIFY(devtest::refresh(*m_demo.betting, m_demo.session.loginId).userId != 0);
}

void TestDevServiceDocuments::sessionIdleMinutesAreMinutes()
{
    start({{QStringLiteral("SessionIdleMinutes"), QStringLiteral("2")}});
    const qint64 loginId = m_demo.session.loginId;
    QVERIFY(loginId != 0);
    // The clock is advanced in milliseconds, and the limit is 2 minutes, or 120 s. The call after
    // 119 s still finds the session and starts the idle time anew, and 121 s of silence then
    // exceed it. Read as seconds the setting would fail the first step, and read as hours the
    // second.
    m_clock.advance(119 * 1000);
    QVERIFY(devtest::refresh(*m_demo.betting, loginId).userId != 0);
    m_clock.advance(121 * 1000);
    std::unique_ptr<LoginVO> l;
    std::unique_ptr<UserVO> u;
    QCOMPARE(m_demo.betting->getLoginVOAndUserVO(loginId, l, u)->StrTag, QStringLiteral("Bet902"));
}

void TestDevServiceDocuments::webLoginCookieIsEmpty()
{
    QCOMPARE(anonymous()->getWebLoginCookie(QStringLiteral("demo")), QString());
    QCOMPARE(m_demo.betting->getWebLoginCookie(QString::number(m_demo.session.loginId)), QString());
}

void TestDevServiceDocuments::scheduleWareIdNamesTheIssue()
{
    auto compose = devtest::matchCompose(*m_service);
    auto match = MatchContract::createMatchService(compose->message(), compose->channel());
    std::set<int> wareIds;
    for (const int game : {44, 45, 46, 47, 48}) {
        MatchList current;
        loadMatchList(match->getCurrentMatch(game), &current, kivo::classRef<MatchRow>());
        QVERIFY(current.m_wareID > 0);
        // The number has to differ between the games, so that it names the game's issue and not
        // just a position within one game.
        QVERIFY2(wareIds.insert(current.m_wareID).second, "one number per issue of each game");
        // The same issue is asked for by its name and then through the SP list. All three answers
        // must carry the same number for a client to combine them.
        MatchList named;
        loadMatchList(match->getMatch(game, current.m_issue), &named, kivo::classRef<MatchRow>());
        QCOMPARE(named.m_wareID, current.m_wareID);
        MatchList sp;
        loadMatchList(match->getCurrentSp(game), &sp, kivo::classRef<MatchRow>());
        QCOMPARE(sp.m_wareID, current.m_wareID);
    }
}

void TestDevServiceDocuments::statementKindIsInChangeType()
{
    BetRecords r;
    fillBaseBet(r, m_demo.session, m_issue);
    std::unique_ptr<BetVoucherInfo> voucher;
    QVERIFY(placePersonal(*m_demo.betting, r, voucher)->Result);
    const double now = kivo::toDayCount(m_clock.now());
    std::unique_ptr<AccountChangeArray> bets;
    QVERIFY(m_demo.betting->getAccountDetails(m_demo.session.userId, now - 1, now + 1, 43, bets)->Result);
    const AccountChange* movement = nullptr;
    for (int i = 0; i < bets->count(); ++i) {
        QCOMPARE(bets->items(i)->CHANGE_TYPE, qint64(43));
        // The movement belongs to the order through REASON_ID. The loop still goes through the
        // whole list, because every entry has to be of the kind asked for.
        if (bets->items(i)->REASON_ID == voucher->OrderId)
            movement = bets->items(i);
    }
    QVERIFY(movement != nullptr);
    QCOMPARE(movement->REASON_TYPE, movement->CHANGE_TYPE);
    QCOMPARE(movement->AMOUNT, r.scheme.Money);
    // The statement must add up by itself: the fund after the bet is the fund before it less the
    // money of the bet.
    QCOMPARE(movement->FUND_AFTER, movement->FUND_BEFORE - r.scheme.Money);
    QCOMPARE(movement->LOGIN_ID, m_demo.session.loginId);
    QCOMPARE(movement->USER_NAME, QStringLiteral("demo"));
    // Another kind lists none of it.
    std::unique_ptr<AccountChangeArray> deposits;
    // The two 40s are unrelated: the first is a number of days back from now and the second the
    // kind of movement asked for.
    QVERIFY(m_demo.betting->getAccountDetails(m_demo.session.userId, now - 40, now + 1, 40, deposits)->Result);
    QVERIFY(deposits->count() > 0);
    for (int i = 0; i < deposits->count(); ++i)
        QCOMPARE(deposits->items(i)->CHANGE_TYPE, qint64(40));
}

void TestDevServiceDocuments::signedBets_data()
{
    addBetColumns();
    QTest::addColumn<QString>("tickets");
    QTest::addColumn<QString>("original");
    const auto rows = tableRows(QStringLiteral("signed bets"), 6);
    QVERIFY(!rows.isEmpty());
    // newBetRow takes the first four cells, and the ticket count and the signed text follow in the
    // order in which their columns were added.
    for (const QStringList& row : rows)
        newBetRow(plain(row[5]), row) << row[4] << spans(row[5]).value(0);
}

void TestDevServiceDocuments::signedBets()
{
    QFETCH(QStringList, contents);
    QFETCH(int, multiple);
    QFETCH(double, money);
    QFETCH(int, minutes);
    QFETCH(QString, tickets);
    QFETCH(QString, original);
    // The text is the comma text of the contents, the ticket count and the minutes, as the document builds it.
    QCOMPARE(kivo::commaText(contents + QStringList {tickets, QString::number(minutes)}), original);
    const std::optional<BetCount> counted = dev::countTickets(*gameById(44), contents);
    QVERIFY(counted.has_value());
    // The documented ticket count is compared with the service's own counting, so the text does
    // not rest on a number that merely agrees with itself.
    QCOMPARE(kivo::toString(*counted), tickets);

    CertSession cert = certLogin(*m_service, m_clock);
    QVERIFY(cert.key.has_value());
    QVERIFY(cert.session.loginId != 0);
    BetRecords r;
    fillBaseBet(r, cert.session, m_issue);
    setBetScheme(r, contents, multiple, money, minutes);
    // The service's own text for the same scheme has to be the documented one, since a client must
    // arrive at it without help from the service.
    QCOMPARE(dev::signedBetText(44, r.scheme), original);
    r.sign.CertId = cert.serial;

    // Another ticket count, or the same items spelt otherwise, is another text: refused however well signed.
    const QStringList others {
        kivo::commaText(contents + QStringList {QString::number(tickets.toInt() + 1), QString::number(minutes)}),
        contents.join(u',') + QStringLiteral(",%1,%2").arg(tickets).arg(minutes) + u' ', original + u','};
    for (const QString& other : others) {
        r.sign.OriginalData = other;
        r.sign.SignedData = cert.sign(other);
        std::unique_ptr<BetVoucherInfo> voucher;
        QCOMPARE(placePersonal(*cert.betting, r, voucher)->StrTag, QStringLiteral("Bet501"));
    }

    r.sign.OriginalData = original;
    r.sign.SignedData = cert.sign(original);
    std::unique_ptr<BetVoucherInfo> voucher;
    const auto placed = placePersonal(*cert.betting, r, voucher);
    QCOMPARE(placed->StrTag, QString());
    QVERIFY(placed->Result);
    QCOMPARE(voucher->DecuctMoney, money);
    // The balance has fallen by the price of one bet, so the refused attempts above cost nothing.
    QCOMPARE(devtest::refresh(*cert.betting, cert.session.loginId).amount, cert.session.amount - money);
}

void TestDevServiceDocuments::uploadLines_data()
{
    QTest::addColumn<QString>("stream");
    QTest::addColumn<QString>("gameNos");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<double>("money");
    QTest::addColumn<QString>("answer");
    const auto rows = tableRows(QStringLiteral("upload lines"), 5);
    QVERIFY(!rows.isEmpty());
    int n = 0;
    for (const QStringList& row : rows) {
        QString stream = plain(row[0]);
        // A table row cannot contain a line break, so the document writes an arrow where the
        // uploaded file has CR LF.
        stream.replace(QStringLiteral("↵"), QStringLiteral("\r\n"));
        // The same stream can occur with different money or another answer, so a running number
        // keeps the names of the rows apart.
        QTest::newRow(qPrintable(QStringLiteral("%1: %2 %3").arg(++n).arg(plain(row[0]), row[3])))
            << stream << row[1] << row[2] << row[3].toDouble() << row[4];
    }
}

void TestDevServiceDocuments::uploadLines()
{
    QFETCH(QString, stream);
    QFETCH(QString, gameNos);
    QFETCH(QString, mode);
    QFETCH(double, money);
    QFETCH(QString, answer);
    QString name;
    // The file is sent as GBK bytes before the bet. The service gives it a name, and that name is
    // what the bet refers to.
    QVERIFY(m_demo.betting->uploadTickets(kivo::toGbk(stream), name)->Result);
    BetRecords r;
    fillBaseBet(r, m_demo.session, m_issue);
    // The bet must come from the uploaded file alone, so the contents taken over from the base bet
    // are removed and the fields that describe the file take their place.
    r.scheme.betContents()->clear();
    r.scheme.BetSchemeForm = 5;
    r.scheme.UploadFilename = name;
    r.scheme.GameNoList = gameNos;
    r.scheme.PassMode = mode;
    r.scheme.PreEndMinutesByTicket = 0;
    r.scheme.multiple = 1;
    r.scheme.Money = money;
    std::unique_ptr<BetVoucherInfo> voucher;
    const auto result = placePersonal(*m_demo.betting, r, voucher);
    const double after = devtest::refresh(*m_demo.betting, m_demo.session.loginId).amount;
    if (answer == QStringLiteral("accepted")) {
        QCOMPARE(result->StrTag, QString());
        QCOMPARE(after, m_demo.session.amount - money);
    } else {
        QCOMPARE(result->StrTag, answer);
        QCOMPARE(after, m_demo.session.amount);
    }
}

void TestDevServiceDocuments::depositAmounts_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<qint64>("credited"); // fen; -1 refused
    const auto rows = tableRows(QStringLiteral("deposit amounts"), 2);
    QVERIFY(!rows.isEmpty());
    for (const QStringList& row : rows) {
        // The span is taken without trimming, so blanks inside the backticks are part of the
        // amount. The quotes in the row's name make them visible.
        const QString amount = spans(row[0]).value(0);
        const qint64 credited = row[1] == QStringLiteral("refused") ? -1 : row[1].toLongLong();
        QTest::newRow(qPrintable(QStringLiteral("'%1'").arg(amount))) << amount << credited;
    }
}

void TestDevServiceDocuments::depositAmounts()
{
    QFETCH(QString, amount);
    QFETCH(qint64, credited);
    const devtest::Session& s = m_demo.session;
    // The client's automatic-login token (11.8).
    const QString token = encryptValue(QStringLiteral("6F0E93C7"),
                                       QStringLiteral("%1|%2|%3|N").arg(s.userId).arg(s.loginId).arg(s.userName), 0)
                              .replace(u'+', u'*');
    // This client has no session cookie, so the token in the form is what tells the service whose
    // deposit it is.
    httplib::Client http("127.0.0.1", QUrl(m_service->mainUrl()).port());
    // Both values are percent-encoded because in a form body a plus sign means a space and an
    // ampersand starts the next field. The amounts under test have to arrive exactly as written.
    const std::string body = "token=" + QUrl::toPercentEncoding(token).toStdString()
        + "&amount=" + QUrl::toPercentEncoding(amount).toStdString();
    const auto reply = http.Post("/web/deposit", body, "application/x-www-form-urlencoded");
    QVERIFY(reply);
    // Sums are compared in whole fen. Multiplying a double by 100 can land just beside the
    // integer, and rounding brings it back.
    const qint64 before = qRound64(s.amount * 100);
    const qint64 after = qRound64(devtest::refresh(*m_demo.betting, s.loginId).amount * 100);
    if (credited < 0) {
        QCOMPARE(reply->status, 400);
        QVERIFY(QString::fromStdString(reply->body).contains(QStringLiteral("金额无效。")));
        QCOMPARE(after, before);
    } else {
        QCOMPARE(reply->status, 200);
        QCOMPARE(after, before + credited);
    }
}

void TestDevServiceDocuments::registrationRefusals_data()
{
    addRefusalRows(QStringLiteral("registration refusals"));
}

void TestDevServiceDocuments::registrationRefusals()
{
    QFETCH(QString, code);
    QFETCH(QStringList, changes);
    // Makes a new valid registration on each call, so the changes of a row do not reach the one
    // sent at the end.
    const auto base = [] {
        auto vo = std::make_unique<RegisterVO>();
        vo->USER_NAME = QStringLiteral("docuser");
        vo->NICKNAME = QStringLiteral("docuser");
        vo->EMAIL = QStringLiteral("docuser@kivo.example");
        vo->PASSWORD = QStringLiteral("secret77");
        return vo;
    };
    auto betting = anonymous();
    const auto vo = base();
    for (const QString& change : changes) {
        const qsizetype eq = change.indexOf(u'=');
        QVERIFY2(eq > 0 && setField(*vo, change.left(eq), change.mid(eq + 1)), qPrintable(change));
    }
    const auto refused = betting->userRegister(vo.get());
    QCOMPARE(refused->StrTag, code);
    QVERIFY(!refused->Result);
    QCOMPARE(refused->ErrorCode, 1);
    // The registration the table changes is accepted as it stands.
    const auto accepted = betting->userRegister(base().get());
    QCOMPARE(accepted->StrTag, QString());
    QVERIFY(accepted->Result);
}

void TestDevServiceDocuments::modifyPasswordReplyIsTheDocumentedBytes()
{
    const QByteArray documented = checkedBytes(QStringLiteral("ModifyPassword reply"));
    // More than the 12 bytes of the message header are needed. A missing or unreadable block gives
    // no bytes and stops here.
    QVERIFY(documented.size() > 12);
    const auto reply
        = m_demo.betting->modifyPassword(m_demo.session.loginId, QStringLiteral("not-it"), QStringLiteral("newpass1"));
    QCOMPARE(reply->StrTag, QStringLiteral("User0011"));
    // The service's reply, written again as it came, is the documented message.
    rpc::Message m;
    m.initializeReply();
    m.writeObject("Result", reply.get());
    // Both sides are compared as spaced hexadecimal, so a difference is printed in the form the
    // document uses.
    QCOMPARE(m.replyData(rpc::Encryption {}).toHex(' '), documented.toHex(' '));
}

void TestDevServiceDocuments::clientConfiguration()
{
    QStringList always;
    QStringList whenSet;
    const auto rows = tableRows(QStringLiteral("client configuration"), 3);
    QVERIFY(!rows.isEmpty());
    // The third cell decides whether a key is sent in every case or when it is configured. Both
    // lists keep the document's order, which the comparison of the keys relies on.
    for (const QStringList& row : rows)
        (row[2] == QStringLiteral("always") ? always : whenSet) << spans(row[0]);
    QCOMPARE(whenSet, QStringList {QStringLiteral("ReturnRate")});
    // The first pass uses the service that init started and the second a new one with the rate
    // set. The connection is made inside the loop because a restart ends the old service.
    for (const bool rateSet : {false, true}) {
        if (rateSet)
            start({{QStringLiteral("config.ReturnRate"), QStringLiteral("0.70")}});
        auto compose = devtest::matchCompose(*m_service);
        auto config = MatchContract::createClientService(compose->message(), compose->channel());
        const QByteArray bytes = config->getClientConfig(100);
        // GBK text, every line ended by CR LF, no blank line.
        QVERIFY(bytes.endsWith("\r\n"));
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        // Bytes that are not proper GBK would not survive the way to text and back unchanged.
        QCOMPARE(kivo::toGbk(kivo::fromGbk(bytes)), bytes);
        // Cutting off the last CR LF avoids an empty piece at the end. A blank line elsewhere
        // would remain as an empty piece and fail the search for the equals sign below.
        const QStringList lines = kivo::fromGbk(bytes.chopped(2)).split(QStringLiteral("\r\n"));
        QStringList keys;
        for (const QString& line : lines) {
            QVERIFY2(!line.contains(u'\r') && !line.contains(u'\n'), qPrintable(line));
            const qsizetype eq = line.indexOf(u'=');
            QVERIFY2(eq > 0, qPrintable(line));
            keys << line.left(eq);
            // The service has to put its own address in place of this marker before sending the
            // lines.
            QVERIFY2(!line.contains(QStringLiteral("{base}")), qPrintable(line));
        }
        // The optional key is expected after the fixed ones, so this checks the order of the lines
        // as well as their names.
        QCOMPARE(keys, rateSet ? always + whenSet : always);
        QVERIFY(lines.first().startsWith(QStringLiteral("AutoLoginUrl=") + m_service->baseUrl()));
        if (rateSet)
            QCOMPARE(lines.last(), QStringLiteral("ReturnRate=0.70"));
        // The same calls with 99 instead of 100 give empty answers and no error.
        QCOMPARE(config->getClientConfig(99), QByteArray());
        QCOMPARE(config->getClientVer(100), QStringLiteral("1.90"));
        QCOMPARE(config->getClientVer(99), QString());
    }
}

void TestDevServiceDocuments::configurationAndManagerOperations()
{
    auto compose = devtest::matchCompose(*m_service);
    auto config = MatchContract::createClientService(compose->message(), compose->channel());
    QCOMPARE(config->userLogin(QStringLiteral("s1"), QStringLiteral("demo"), QStringLiteral("KivoClient"),
                               QStringLiteral("1.90")),
             0);
    MatchContract::ManagerServiceProxy manager(compose->message(), compose->channel());
    QCOMPARE(manager.getLog(QStringLiteral("2026-12-18")), QByteArray());
    // A leap day is a real date and is accepted like any other. Without a log for the day the
    // answer is empty.
    QCOMPARE(manager.getLog(QStringLiteral("2024-02-29")), QByteArray());
    // These are no dates in the expected form: another order, missing zeros, a day its month does
    // not have, no dashes, a trailing blank, and nothing at all. They are refused with an
    // exception, unlike a valid day without a log.
    for (const QString& bad : {QStringLiteral("18.12.2026"), QStringLiteral("2026-2-1"), QStringLiteral("2026-02-30"),
                               QStringLiteral("20261218"), QStringLiteral("2026-12-18 "), QString()})
        QVERIFY_THROWS_EXCEPTION(rpc::ServerException, manager.getLog(bad));
}

void TestDevServiceDocuments::lastOfARepeatedFieldCounts()
{
    // The login goes through this same channel before a rewrite is set, which leaves the session
    // cookie in it for the bets.
    RewritingChannel channel(QUrl(m_service->mainUrl()).port());
    rpc::Message message;
    auto betting = createClientService(&message, &channel);
    const qint64 loginId = devtest::login(*betting, QStringLiteral("demo"), QStringLiteral("kivo2026"));
    QVERIFY(loginId != 0);
    const devtest::Session s = devtest::refresh(*betting, loginId);
    BetRecords r;
    fillBaseBet(r, s, m_issue);
    const double price = r.scheme.Money;
    QVERIFY(price > 0);
    std::unique_ptr<BetVoucherInfo> voucher;
    // The price first and a wrong one last: the last counts, so the money does not fit.
    channel.rewrite = [price](const QByteArray& request) { return withMoneyTwice(request, price, price + 2); };
    QCOMPARE(placePersonal(*betting, r, voucher)->StrTag, QStringLiteral("Bet607"));
    // The other way round the right price comes last and the bet is accepted. Both orders are
    // needed, since either one alone could also pass by a rule that does not look at the order.
    channel.rewrite = [price](const QByteArray& request) { return withMoneyTwice(request, price + 2, price); };
    QCOMPARE(placePersonal(*betting, r, voucher)->StrTag, QString());
    QCOMPARE(voucher->DecuctMoney, price);
    // The next request has no Money field, for which withMoneyTwice returns an empty message, so
    // rewriting has to stop before it.
    channel.rewrite = nullptr;
    QCOMPARE(devtest::refresh(*betting, loginId).amount, s.amount - price);
}

void TestDevServiceDocuments::everyCallKeepsTheSessionAlive_data()
{
    QTest::addColumn<QString>("operation");
    // The list holds calls that do not hand over the login ID, so the session can be recognised by
    // its cookie and not by an argument.
    for (const char* op : {"GetTogetherList", "GetWebLoginCookie", "SubmitWithDraw", "ModifyUserInfo", "UserRegister"})
        QTest::newRow(op) << QString::fromLatin1(op);
}

void TestDevServiceDocuments::everyCallKeepsTheSessionAlive()
{
    QFETCH(QString, operation);
    start({{QStringLiteral("SessionIdleMinutes"), QStringLiteral("2")}});
    const qint64 loginId = m_demo.session.loginId;
    QVERIFY(loginId != 0);
    // The limit is 120 s. The two waits of 90 s each stay below it but make 180 s together, so the
    // login alone could not carry the session to the end.
    m_clock.advance(90 * 1000);
    // Taken after start, which replaces the client. A reference from before it would refer to the
    // old one.
    IClientService& b = *m_demo.betting;
    if (operation == QStringLiteral("GetTogetherList")) {
        std::unique_ptr<OrderTogetherArray> list;
        QVERIFY(b.getTogetherList(0, 0, QString(), list)->Result);
    } else if (operation == QStringLiteral("GetWebLoginCookie")) {
        QCOMPARE(b.getWebLoginCookie(QString()), QString());
    } else if (operation == QStringLiteral("SubmitWithDraw")) {
        // The answer is of no interest here. What counts is that the call reached the service.
        b.submitWithDraw();
    } else if (operation == QStringLiteral("UserRegister")) {
        RegisterVO vo;
        vo.USER_NAME = QStringLiteral("docuser");
        vo.NICKNAME = QStringLiteral("docuser");
        vo.EMAIL = QStringLiteral("docuser@kivo.example");
        vo.PASSWORD = QStringLiteral("secret77");
        QVERIFY(b.userRegister(&vo)->Result);
    } else {
        UserVO vo;
        QCOMPARE(b.modifyUserInfo(m_demo.session.userId, &vo)->StrTag, QStringLiteral("User0023"));
    }
    // 180 s after the login, 90 s after that call: the call kept the session.
    m_clock.advance(90 * 1000);
    QCOMPARE(devtest::refresh(b, loginId).loginId, loginId);
}

void TestDevServiceDocuments::joiningIsNotInTheContract()
{
    QVERIFY(protocolText().contains(QStringLiteral("**Joining a group buy is not part of this contract.**")));
    // No operation of the contract joins a group buy.
    const QString& doc = protocolText();
    // The search is limited to the part from the table of operations to the next heading, because
    // the sentence checked above contains the word itself.
    const qsizetype from = doc.indexOf(QStringLiteral("| Operation | Parameters | Result |"));
    const qsizetype to = doc.indexOf(QStringLiteral("### 7.1"));
    QVERIFY(from > 0 && to > from);
    QVERIFY(!doc.mid(from, to - from).contains(QStringLiteral("Join")));
    BetRecords r;
    fillBaseBet(r, m_demo.session, m_issue);
    QVERIFY(fillGroupBuy(r));
    std::unique_ptr<BetVoucherInfo> voucher;
    QVERIFY(placeGroupBuy(*m_demo.betting, r, voucher)->Result);
    // Only the initiator owns shares; nothing lists as joined.
    std::unique_ptr<OrderTogetherArray> list;
    QVERIFY(anonymous()->getTogetherList(0, 0, QString::number(voucher->TogegherId), list)->Result);
    QCOMPARE(list->count(), 1);
    // The shares bought are exactly those the initiator took in the terms, so nobody else has a
    // part in it.
    QCOMPARE(static_cast<qint64>(list->items(0)->BuyedShare), static_cast<qint64>(r.terms.InitiatorShares));
    const double now = kivo::toDayCount(m_clock.now());
    std::unique_ptr<OrderHistoryArray> joined;
    // The last argument picks the list: 4 gives no rows for the demo user, while 3 below finds the
    // group buy just started.
    QVERIFY(m_demo.betting->getHistoryOrders(m_demo.session.loginId, -1, now - 40, now + 1, -100, 4, joined)->Result);
    QCOMPARE(joined->count(), 0);
    std::unique_ptr<OrderHistoryArray> started;
    QVERIFY(m_demo.betting->getHistoryOrders(m_demo.session.loginId, -1, now - 1, now + 1, -100, 3, started)->Result);
    QCOMPARE(started->count(), 1);
    QCOMPARE(started->items(0)->TogetherId, voucher->TogegherId);
}

// Runs the tests with a core application, so they need no display.
QTEST_GUILESS_MAIN(TestDevServiceDocuments)
#include "tst_devservice_documents.moc"
