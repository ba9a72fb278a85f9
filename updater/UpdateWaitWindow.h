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
    // A new text while it shows, e.g. for the next step of one long task.
    void setHint(const QString& text);
    QString hint() const;
    int depth() const { return m_depth; }

signals:
    // It shows, or shows a new text.
    void hintShown(const QString& text);

private:
    QPointer<QWidget> m_owner;
    QLabel* m_hint = nullptr;
    int m_depth = 0;
};
