#pragma once

#include <QString>
#include <QStringList>

// Colours of the league cell in the match grid, by the league's short name.

// The window system's colour value (blue in the high byte, red in the low byte); a league not in the table
// takes 336699, like "其它".
quint32 leagueColor(const QString& league);

namespace kivo {

// The table's colour text "RRGGBB" for a league (the default for an unknown one).
QString leagueColorText(const QString& league);
// "#RRGGBB", the form QColor and style sheets read.
QString leagueColorName(const QString& league);
// Blue-green-red value of a "RRGGBB" text; any character that is not hexadecimal, or an empty text, gives 0.
quint32 rgbTextToBgr(const QString& rgb);
// The table as "league=RRGGBB" lines in the order of the table.
QStringList leagueColorLines();

} // namespace kivo
