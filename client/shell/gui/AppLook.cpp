#include "AppLook.h"

#include "BaseDialog.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QProxyStyle>
#include <QTranslator>

namespace {

// The desktop's style with "*" for every character of a password box.
class KivoStyle final : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return u'*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

bool kivo::prepareApplicationLook(QApplication& app)
{
    QApplication::setFont(dialogFont());
    if (!dynamic_cast<KivoStyle*>(QApplication::style()))
        QApplication::setStyle(new KivoStyle(QApplication::style()->name()));

    // Qt's catalogue for the standard dialogs, once; the application owns it from here.
    if (app.findChild<QTranslator*>(QStringLiteral("kivoQtTranslator")))
        return true;
    auto* translator = new QTranslator(&app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
        delete translator;
        return false;
    }
    translator->setObjectName(QStringLiteral("kivoQtTranslator"));
    QApplication::installTranslator(translator);
    // Ours for the texts of Qt's dialogs that its catalogue lacks (a folder's type in the file list).
    auto* own = new QTranslator(&app);
    if (!own->load(QStringLiteral(":/i18n/kivo_qt_zh_CN.qm"))) {
        delete own;
        return false;
    }
    own->setObjectName(QStringLiteral("kivoOwnTranslator"));
    QApplication::installTranslator(own);
    return true;
}
