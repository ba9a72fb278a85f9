#pragma once

#include "DeviceWatcher.h"

class QSocketNotifier;
struct udev;
struct udev_monitor;

// hidapi (hidraw) for enumeration, a udev monitor on the "hidraw" subsystem for hot-plug, read on the
// GUI thread when its socket has data.
class LinuxDeviceWatcher final : public DeviceWatcher
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinuxDeviceWatcher)

public:
    explicit LinuxDeviceWatcher(QObject* parent = nullptr);
    ~LinuxDeviceWatcher() override;

    QList<HidDeviceInfo> enumerate() override;
    bool isMonitoring() const override { return m_notifier != nullptr; }

private:
    void readMonitor();

    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    bool m_hidReady = false;
};
