#pragma once

#include "ProductDialog.h"

#include <QDateTime>
#include <QLocale>

class QLabel;
class QPlainTextEdit;

// The About box: product, version and build, the running program's build date, the maker's notices.
class AboutDialog final : public ProductDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AboutDialog)

public:
    // The build date is read from the program file; tests may name another file.
    explicit AboutDialog(QWidget* owner = nullptr, const QString& executablePath = QString());
    ~AboutDialog() override;

    QLabel* m_appTitle = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_copyright = nullptr;
    QPlainTextEdit* m_info = nullptr;
    QLabel* m_warningCaption = nullptr;
    QPlainTextEdit* m_warning = nullptr;
    QLabel* m_buildTime = nullptr;
};

namespace kivo {
// The client's own version, compared with the service's at start-up.
inline QString clientVersion()
{
    return QStringLiteral("1.90");
}
// The file's last change in the default date and time text of the locale: its short date, then its long time
// without the time zone; a time of exactly midnight is left out. Empty when there is no such file.
QString fileTimeText(const QString& path, const QLocale& locale = QLocale());
// The same text for a moment.
QString defaultDateTimeText(const QDateTime& when, const QLocale& locale = QLocale());
} // namespace kivo
