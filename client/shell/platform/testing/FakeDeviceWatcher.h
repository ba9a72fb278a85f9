/*
 * Keeps a device list in memory that plug and pull edit. The list changes before the signals go
 * out, so a slot that calls enumerate sees the new state.
 */
#pragma once

#include "DeviceWatcher.h"

// Devices plugged and pulled by a test.
class FakeDeviceWatcher final : public DeviceWatcher
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeDeviceWatcher)

public:
    explicit FakeDeviceWatcher(QObject* parent = nullptr)
        : DeviceWatcher(parent)
    { }

    QList<HidDeviceInfo> enumerate() override { return m_devices; }
    bool isMonitoring() const override { return true; }

    void plug(const HidDeviceInfo& device)
    {
        m_devices.push_back(device);
        emit deviceArrived(device.path);
        emit devicesChanged();
    }
    void pull(const QString& path)
    {
        // Removes every entry with this path; the signals follow even when none matched.
        m_devices.removeIf([&path](const HidDeviceInfo& d) { return d.path == path; });
        emit deviceRemoved(path);
        emit devicesChanged();
    }

private:
    QList<HidDeviceInfo> m_devices;
};
