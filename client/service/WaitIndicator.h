#pragma once

#include <QString>
#include <QStringList>

// The wait dialog seen from the facade and the screens: ShowWaiting and HideWaiting nest, and the dialog stays
// up until every ShowWaiting has been matched. The widget form lives with the screens; the facade knows only
// this interface.
class IWaitIndicator
{
public:
    virtual ~IWaitIndicator();
    // Shows the dialog (an empty text keeps the current one) and adds one level.
    virtual void ShowWaiting(const QString& text) = 0;
    // Removes one level; the dialog hides when none is left.
    virtual void HideWaiting() = 0;
    // Levels still open.
    virtual int waitingDepth() const = 0;
    // Hides the dialog, levels kept, so a message of the running call never lies under or beside it; the next
    // ShowWaiting brings it back.
    virtual void HideForMessage() = 0;
};

// The nesting counter; subclasses only show and hide their window.
class TWaitIndicatorBase : public IWaitIndicator
{
public:
    void ShowWaiting(const QString& text) override;
    void HideWaiting() override;
    int waitingDepth() const override { return m_counter; }
    void HideForMessage() override;

protected:
    // Called on every ShowWaiting; text is empty when the caller kept the previous one.
    virtual void showWindow(const QString& text) = 0;
    virtual void hideWindow() = 0;

private:
    int m_counter = 0;
};

// For programs without a screen (tools) and tests that do not care.
class NullWaitIndicator final : public TWaitIndicatorBase
{
protected:
    void showWindow(const QString&) override { }
    void hideWindow() override { }
};

// Keeps one level open for a scope, so the dialog is hidden on every path out, exceptions included.
class WaitingScope
{
public:
    WaitingScope(IWaitIndicator& indicator, const QString& text)
        : m_indicator(indicator)
    {
        m_indicator.ShowWaiting(text);
    }
    ~WaitingScope() { m_indicator.HideWaiting(); }
    WaitingScope(const WaitingScope&) = delete;
    WaitingScope& operator=(const WaitingScope&) = delete;

private:
    IWaitIndicator& m_indicator;
};
