#pragma once

#include "ovMatchList.h"

#include <QMap>
#include <memory>

// A schedule as a refresh brings it: issue, and per match number its SP values as the service writes them.
inline std::unique_ptr<TovMatchList> scriptedSchedule(const QString& issue, const QMap<int, QString>& matches)
{
    auto list = std::make_unique<TovMatchList>();
    list->FIssue = issue;
    for (auto it = matches.cbegin(); it != matches.cend(); ++it) {
        auto* m = new TovMatchItem();
        m->FID = it.key();
        m->SetBetStr(it.value());
        m->FState = 1;
        list->Add(m);
    }
    return list;
}
