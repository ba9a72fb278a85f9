#pragma once

#include "Clock.h"
#include "MatchList.h"

#include <QDateTime>
#include <QStringList>

// The schedule stream of a full day of game 44: matches 1..count in six leagues, all on sale. Round 0 is the
// first schedule a slip sees; in each later round the SP values of a tenth of the matches rise and fall by 0.05, as
// the minute's refresh brings them, or those of every match with everyMatchMoves.
inline QByteArray fullDaySchedule(int count, int round = 0, bool everyMatchMoves = false)
{
    static const QStringList leagues {QStringLiteral("英超"), QStringLiteral("意甲"), QStringLiteral("西甲"),
                                      QStringLiteral("德甲"), QStringLiteral("法甲"), QStringLiteral("日职")};
    MatchList list;
    list.m_issue = QStringLiteral("26121");
    list.m_beginTime = kivo::toDayCount(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
    for (int id = 1; id <= count; ++id) {
        auto* m = new MatchRow();
        m->FID = id;
        m->m_leagueName = leagues.at(id % leagues.size());
        m->m_hostTeam = QStringLiteral("主队%1").arg(id);
        m->m_visitTeam = QStringLiteral("客队%1").arg(id);
        // How often the match's values moved so far.
        const int moves = everyMatchMoves ? round : (round + 9 - (id + 9) % 10) / 10;
        const double shift = 0.05 * moves;
        m->setBetStr(QStringLiteral("%1,%2,%3")
                         .arg(1.50 + (id % 7) * 0.25 + shift, 0, 'f', 2)
                         .arg(3.10 + (id % 3) * 0.20 - shift, 0, 'f', 2)
                         .arg(2.40 + (id % 11) * 0.30 + shift, 0, 'f', 2));
        m->m_state = 1;
        m->FCC = 1000 + id;
        m->m_infoUrl = QStringLiteral("http://127.0.0.1:9/analysis/%1.html").arg(id);
        m->m_endSellTime = kivo::toDayCount(QDateTime(QDate(2026, 12, 15), QTime(12, 0)).addSecs(600 * id));
        list.add(m);
    }
    return saveMatchList(list);
}
