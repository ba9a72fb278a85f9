/*
 * Supplies a createDeviceWatcher whose watcher lists no devices and reports no monitoring, so
 * callers get a usable object where there is no backend.
 */
#include "DeviceWatcher.h"

namespace {

class NullDeviceWatcher final : public DeviceWatcher
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NullDeviceWatcher)

public:
    using DeviceWatcher::DeviceWatcher;
    QList<HidDeviceInfo> enumerate() override { return {}; }
    bool isMonitoring() const override { return false; }
};

} // namespace

std::unique_ptr<DeviceWatcher> createDeviceWatcher(QObject* parent)
{
    return std::make_unique<NullDeviceWatcher>(parent);
}

#include "DeviceWatcherNone.moc"
