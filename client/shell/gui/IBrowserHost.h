#pragma once

#include <QString>

// Shows a web page in the program's own browser window.
class IBrowserHost
{
public:
    virtual ~IBrowserHost() = default;
    virtual void openInBrowser(const QString& url) = 0;
};
