#pragma once

#include <QApplication>

// The application object. An exception that reaches it is swallowed: neither shown nor allowed to end the
// program; with "Debug" on it goes to the debug log.
class KivoApplication final : public QApplication
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KivoApplication)

public:
    KivoApplication(int& argc, char** argv);
    ~KivoApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;
};
