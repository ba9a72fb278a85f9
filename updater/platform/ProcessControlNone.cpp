// Systems without an implementation yet: no process is found, so nothing is ended.
#include "IProcessControl.h"

namespace {

class NoProcessControl final : public IProcessControl
{
public:
    QList<qint64> findProcesses(const QString&) override { return {}; }
    bool endProcess(qint64, bool) override { return false; }
};

} // namespace

std::unique_ptr<IProcessControl> createProcessControl(const QString&)
{
    return std::make_unique<NoProcessControl>();
}
