/*
 * Looks up a league's colour in a fixed table and hands it out in three forms: the table's own
 * text, a number with blue in the high byte, and a "#RRGGBB" name. The number is made from the
 * text, and the name is made from the number by swapping red and blue back, so the three agree for
 * a given league. The table is constant and nothing is cached, so each call searches it again.
 */
#include "LeagueColors.h"

#include <iterator>

namespace {

struct LeagueRow
{
    const char16_t* league;
    const char16_t* colour;
};

// The texts are UTF-16 literals ended by a zero, which is how the lookups find their length. A
// colour must have exactly six hexadecimal digits in the order red, green, blue, because
// rgbTextToBgr cuts it at fixed positions.
constexpr LeagueRow Leagues[] = {
    {u"A3冠军", u"CC6600"},     {u"世界杯", u"FFE000"},   {u"世青杯", u"339999"},   {u"中甲", u"990000"},
    {u"中联杯", u"C94F1B"},     {u"中超", u"660000"},     {u"丹超", u"006699"},     {u"乌甲", u"CCC700"},
    {u"亚冠杯", u"336699"},     {u"亚洲杯", u"990000"},   {u"俄超", u"6666FF"},     {u"保利亚", u"4B5553"},
    {u"克甲", u"663300"},       {u"其它", u"336699"},     {u"匈牙利", u"3A571C"},   {u"友谊赛", u"0E6C00"},
    {u"和平杯", u"663366"},     {u"图图杯", u"996633"},   {u"土超", u"CC3366"},     {u"塞甲", u"25155F"},
    {u"墨西甲", u"5985D3"},     {u"奥乙", u"CC6699"},     {u"奥甲", u"663366"},     {u"女世界杯", u"FF60AF"},
    {u"女超", u"AF9E07"},       {u"威尔士超", u"006366"}, {u"巴甲", u"009900"},     {u"希腊甲", u"0066CC"},
    {u"德乙", u"AFA0DB"},       {u"德北", u"AAAA00"},     {u"德南", u"009099"},     {u"德国杯", u"669966"},
    {u"德甲", u"006600"},       {u"德联杯", u"006600"},   {u"意丙A", u"33CCCC"},    {u"意丙B", u"57BBFF"},
    {u"意乙", u"AC00DB"},       {u"意大利杯", u"3E3E5B"}, {u"意甲", u"0000FF"},     {u"挪甲", u"D3A55F"},
    {u"挪超", u"006699"},       {u"捷克甲", u"A97A1B"},   {u"斯伐克", u"E3004A"},   {u"斯甲", u"6DA5A5"},
    {u"日本J", u"336666"},      {u"日联杯", u"336666"},   {u"智甲", u"AABDD8"},     {u"欧冠杯", u"666633"},
    {u"欧洲杯", u"CC9933"},     {u"比乙", u"8A4835"},     {u"比利时杯", u"CC9900"}, {u"比甲", u"CC6666"},
    {u"法乙", u"FF6600"},       {u"法国杯", u"602D82"},   {u"法甲", u"993333"},     {u"法联杯", u"6877CA"},
    {u"波兰甲", u"0084DB"},     {u"海湾杯", u"513888"},   {u"爱甲", u"9EEEEE"},     {u"爱超", u"3399CC"},
    {u"瑞典甲", u"16A570"},     {u"瑞典超", u"996666"},   {u"瑞士甲", u"998080"},   {u"瑞士超", u"666666"},
    {u"皇家联赛杯", u"A68E5E"}, {u"罗尼亚", u"CCA800"},   {u"美洲杯", u"FF3366"},   {u"美职", u"6600FF"},
    {u"美金杯", u"FF9933"},     {u"老虎杯", u"BD4FEC"},   {u"联合会", u"333399"},   {u"联盟杯", u"663333"},
    {u"芬超", u"666699"},       {u"苏甲", u"996666"},     {u"苏联杯", u"666699"},   {u"苏超", u"339966"},
    {u"英乙", u"6D5923"},       {u"英冠", u"0000CC"},     {u"英甲", u"999933"},     {u"英联杯", u"464611"},
    {u"英超", u"000099"},       {u"英非", u"009973"},     {u"荷乙", u"5B1D85"},     {u"荷兰杯", u"CC9999"},
    {u"荷甲", u"666600"},       {u"葡乙", u"003366"},     {u"葡超", u"A2BC25"},     {u"西乙", u"DB00DB"},
    {u"西班牙杯", u"009393"},   {u"西甲", u"E88B00"},     {u"足协杯", u"006600"},   {u"足总杯", u"9999CC"},
    {u"阿甲", u"3399CC"},       {u"青年欧", u"996666"},   {u"非洲杯", u"666666"},   {u"韩K", u"339933"},
};

constexpr char16_t DefaultColour[] = u"336699";

} // namespace

namespace kivo {

QString leagueColorText(const QString& league)
{
    for (const LeagueRow& row : Leagues) {
        // The whole name must match; ignoring case matters for names with Latin letters, such as
        // "日本J". The first matching row wins.
        if (league.compare(QStringView(row.league), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(row.colour);
    }
    return QString::fromUtf16(DefaultColour);
}

QString leagueColorName(const QString& league)
{
    const quint32 bgr = leagueColor(league);
    // Swaps the outer bytes and leaves green in place: 0x00E0FF becomes 0xFFE000.
    const quint32 rgb = ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
    // Padding to six digits keeps the leading zeros, so 0x0000FF gives "#0000FF" and not "#FF".
    return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0')).toUpper();
}

quint32 rgbTextToBgr(const QString& rgb)
{
    // Reverses the pairs before reading: "FFE000" becomes "00E0FF", so red ends in the low byte.
    // Characters after the sixth are not looked at.
    const QString bgr = rgb.mid(4, 2) + rgb.mid(2, 2) + rgb.mid(0, 2);
    quint32 value = 0;
    for (const QChar c : bgr) {
        const char16_t u = c.unicode();
        quint32 digit = 0;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        else
            return 0;
        // Each digit moves the earlier ones up by four bits; six digits at most fill 24 bits, so
        // the value cannot overflow.
        value = (value << 4) + digit;
    }
    return value;
}

QStringList leagueColorLines()
{
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(std::size(Leagues)));
    for (const LeagueRow& row : Leagues)
        lines << QString::fromUtf16(row.league) + u'=' + QString::fromUtf16(row.colour);
    return lines;
}

} // namespace kivo

quint32 leagueColor(const QString& league)
{
    return kivo::rgbTextToBgr(kivo::leagueColorText(league));
}
