#pragma once

#include <QString>
#include <QStringList>

// The wait dialog seen from the facade and the screens: showWaiting and hideWaiting nest, and the dialog stays
// up until every showWaiting has been matched. The widget form lives with the screens; the facade knows only
// this interface.
class IWaitIndicator
{
public:
    virtual ~IWaitIndicator();
    // Shows the dialog (an empty text keeps the current one) and adds one level.
    virtual void showWaiting(const QString& text) = 0;
    // Removes one level; the dialog hides when none is left.
    virtual void hideWaiting() = 0;
    // Levels still open.
    virtual int waitingDepth() const = 0;
    // Hides the dialog, levels kept, so a message of the running call never lies under or beside it; the next
    // showWaiting brings it back.
    virtual void hideForMessage() = 0;
};

// The nesting counter; subclasses only show and hide their window.
class WaitIndicatorBase : public IWaitIndicator
{
public:
    void showWaiting(const QString& text) override;
    void hideWaiting() override;
    int waitingDepth() const override { return m_counter; }
    void hideForMessage() override;

protected:
    // Called on every showWaiting; text is empty when the caller kept the previous one.
    virtual void showWindow(const QString& text) = 0;
    virtual void hideWindow() = 0;

private:
    int m_counter = 0;
};

// For programs without a screen (tools) and tests that do not care.
class NullWaitIndicator final : public WaitIndicatorBase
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
        m_indicator.showWaiting(text);
    }
    ~WaitingScope() { m_indicator.hideWaiting(); }
    WaitingScope(const WaitingScope&) = delete;
    WaitingScope& operator=(const WaitingScope&) = delete;

private:
    IWaitIndicator& m_indicator;
};
