#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

// The borderless waiting window centred on the wizard; nested showWaiting/hideWaiting calls count.
class UpdateWaitWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateWaitWindow)

public:
    explicit UpdateWaitWindow(QWidget* owner);

    void showWaiting(const QString& text);
    void hideWaiting();
    QString hint() const;
    int depth() const { return m_depth; }

private:
    QPointer<QWidget> m_owner;
    QLabel* m_hint = nullptr;
    int m_depth = 0;
};
