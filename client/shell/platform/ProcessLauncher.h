/*
 * Declares the launcher that starts real processes; it keeps no state between calls.
 */
#pragma once

#include "IProcessLauncher.h"

class ProcessLauncher final : public IProcessLauncher
{
public:
    bool startDetached(const QString& program, const QStringList& arguments,
                       const QString& workingDirectory = QString()) override;
};
