/*
 * Formats device ids zero-padded to four digits, so 0x5 becomes "0005".
 */
#include "DeviceWatcher.h"

QString HidDeviceInfo::vendorProductText() const
{
    return QStringLiteral("%1/%2")
        .arg(vendorId, 4, 16, QLatin1Char('0'))
        .arg(productId, 4, 16, QLatin1Char('0'))
        .toUpper();
}
