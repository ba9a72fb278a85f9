// KivoUpdate for the end-to-end tests: the real program, driven through its wizard without a hand on it.
// It clicks "下一步" and "下载更新", and "重启客户端" once all files are verified; message boxes are written to
// the file KIVO_UPDATE_LOG instead of shown, and only programs under KIVO_UPDATE_SCOPE are ended.
#include "UpdateProgram.h"

#include <QApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTimer>

namespace {

class LoggingEnvironment final : public kivoupdate::SystemUpdateEnvironment
{
public:
    LoggingEnvironment(const QString& scope, QString log)
        : SystemUpdateEnvironment(scope)
        , m_log(std::move(log))
    { }

    void write(const QString& line)
    {
        QFile file(m_log);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(line.toUtf8() + '\n');
    }

    void showInformation(QWidget*, const QString& caption, const QString& text) override
    {
        write(QStringLiteral("message|%1|%2").arg(caption, QString(text).replace(u'\n', u' ')));
    }
    void showError(QWidget*, const QString& caption, const QString& text) override
    {
        write(QStringLiteral("error|%1|%2").arg(caption, QString(text).replace(u'\n', u' ')));
    }

private:
    QString m_log;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QNetworkAccessManager network;
    LoggingEnvironment environment(qEnvironmentVariable("KIVO_UPDATE_SCOPE"), qEnvironmentVariable("KIVO_UPDATE_LOG"));
    const QStringList arguments = app.arguments().mid(1);
    environment.write(QStringLiteral("arguments|") + arguments.join(u'|'));
    const auto wizard
        = kivoupdate::startUpdateProgram(arguments, QCoreApplication::applicationDirPath(), environment, network);
    if (!wizard) {
        environment.write(QStringLiteral("end"));
        return 0;
    }
    UpdateWizard* w = wizard.get();
    QObject::connect(w, &UpdateWizard::downloadRunEnded, w, [w, &environment](bool ok) {
        environment.write(ok ? QStringLiteral("downloaded") : QStringLiteral("download failed"));
        if (ok)
            QTimer::singleShot(0, w, [w] { w->onReset(); });
        else
            QTimer::singleShot(0, w, [w] { w->close(); });
    });
    QTimer::singleShot(0, w, [w] {
        w->onNext();
        w->onUpdate();
    });
    const int result = QApplication::exec();
    environment.write(QStringLiteral("end"));
    return result;
}
