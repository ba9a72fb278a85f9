#pragma once

#include "MatchList.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The schedule as JSON, for the distributors' tool and the reference back end:
//   {"Issue", "WareID", "BeginTime", "EndTime", "State", "matches": [{"ID", "RobinName", "HostTeam",
//    "VisitTeam", "InfoUrl", "Memo", "BetStr", "PerStr", "State", "CC", "PlayTime", "EndSellTime"}, ...]}
// Integers are numbers, SP lists are their text form, date-times are "yyyy-mm-dd hh:mm:ss".
namespace kivo {

// Day count to "yyyy-mm-dd hh:mm:ss", rounded to the second; raises for a day count no calendar holds.
QString dayCountToText(double days);
// "yyyy-mm-dd hh:mm:ss" to a day count; raises for any other text.
double textToDayCount(const QString& text);

// Readable JSON text (UTF-8, Chinese unescaped) with keys in the order above.
QByteArray matchListToJsonText(MatchList& list);
// Fills list (cleared first) from JSON text or an object of that shape; raises a KivoException naming the
// offending key for anything missing or of the wrong kind.
void matchListFromJsonText(const QByteArray& json, MatchList& list);
void matchListFromJson(const QJsonObject& object, MatchList& list);
QJsonObject matchListToJson(MatchList& list);

} // namespace kivo
