#pragma once

#include "LeagueColors.h"

#include <QColor>

// For widget code only (needs Qt Gui): the league colour as a QColor.
inline QColor leagueQColor(const QString& league)
{
    const quint32 bgr = leagueColor(league);
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}
