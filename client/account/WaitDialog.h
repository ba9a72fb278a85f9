#pragma once

#include "WaitIndicator.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;

// The wait dialog the facade shows around remote calls: borderless, screen-centred, 280 x 41, one centred
// label. While it is up the application's other windows are disabled, so nothing else can be started.
class WaitDialog final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WaitDialog)

public:
    WaitDialog();
    ~WaitDialog() override;

    QLabel* label() const { return m_label; }

private:
    QLabel* m_label = nullptr;
};

// The facade's wait indicator over WaitDialog; the dialog is built on first use.
class WaitingDialogIndicator final : public WaitIndicatorBase
{
public:
    WaitingDialogIndicator();
    ~WaitingDialogIndicator() override;
    WaitingDialogIndicator(const WaitingDialogIndicator&) = delete;
    WaitingDialogIndicator& operator=(const WaitingDialogIndicator&) = delete;

    // The dialog once created; none before the first showWaiting.
    WaitDialog* dialog() const { return m_dialog.get(); }
    // The windows it disabled while shown.
    const QList<QPointer<QWidget>>& disabledWindows() const { return m_disabled; }

protected:
    void showWindow(const QString& text) override;
    void hideWindow() override;

private:
    std::unique_ptr<WaitDialog> m_dialog;
    QList<QPointer<QWidget>> m_disabled;
    bool m_cursorSet = false;
};
