#pragma once

#include <QString>

namespace kivoupdate {

// "1023B", "1.00KB", "1.00MB", "1.00GB": two decimals with the user's decimal separator above 1023 bytes.
QString formatSize(qint64 n);

// A share of a maximum in whole per cent, 0 for a maximum of 0 (unknown length, sizes all 0), at most 100.
int percentOf(qint64 position, qint64 maximum);

// Copies Source over Dest in blocks; false on any input or output error.
bool copyFileTo(const QString& source, const QString& dest);

} // namespace kivoupdate
