#pragma once

#include "MatchList.h"

#include <QMap>
#include <memory>

// A schedule as a refresh brings it: issue, and per match number its SP values as the service writes them.
inline std::unique_ptr<MatchList> scriptedSchedule(const QString& issue, const QMap<int, QString>& matches)
{
    auto list = std::make_unique<MatchList>();
    list->m_issue = issue;
    for (auto it = matches.cbegin(); it != matches.cend(); ++it) {
        auto* m = new MatchRow();
        m->FID = it.key();
        m->setBetStr(it.value());
        m->m_state = 1;
        list->add(m);
    }
    return list;
}
