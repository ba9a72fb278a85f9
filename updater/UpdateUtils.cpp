/*
 * Small helpers for the wizard's progress display and for copying a file block by block; they keep
 * no state between calls.
 */
#include "UpdateUtils.h"

#include <QFile>
#include <QLocale>

QString kivoupdate::formatSize(qint64 n)
{
    // The sign plays no part in the choice of unit: 1536 gives "1.50KB" and -1536 gives "-1.50KB".
    const qint64 magnitude = n < 0 ? -n : n;
    const QLocale locale = QLocale::system();
    const auto twoDecimals = [&locale](double value) {
        QLocale plain = locale;
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        return plain.toString(value, 'f', 2);
    };
    const double value = static_cast<double>(n);
    if (magnitude >= (qint64(1) << 30))
        return twoDecimals(value / 1024 / 1024 / 1024) + QStringLiteral("GB");
    if (magnitude >= (qint64(1) << 20))
        return twoDecimals(value / 1024 / 1024) + QStringLiteral("MB");
    if (magnitude < 1024)
        return QString::number(n) + QStringLiteral("B");
    return twoDecimals(value / 1024) + QStringLiteral("KB");
}

int kivoupdate::percentOf(qint64 position, qint64 maximum)
{
    // An unknown length of -1 ends here too and gives 0. Past this line the maximum is above 0, so
    // the division has a divisor.
    if (maximum <= 0 || position <= 0)
        return 0;
    if (position >= maximum)
        return 100;
    return static_cast<int>(position * 100 / maximum);
}

bool kivoupdate::copyFileTo(const QString& source, const QString& dest)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // Opening truncates dest at once, so a copy that fails later leaves it empty or partly
    // written.
    QFile out(dest);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(block.data(), block.size());
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (out.write(block.constData(), n) != n)
            return false;
    }
    // Written through to the file before it is swapped in.
    return out.flush() && out.error() == QFileDevice::NoError;
}
