/*
 * Lists HID devices through hidapi and turns udev events into the watcher's signals. The
 * constructor sets up the two independently: when a udev step fails it returns without a notifier,
 * and enumeration can still work. When the monitor's socket has data, the notifier calls
 * readMonitor, which emits the signals.
 */
#include "DeviceWatcherLinux.h"

#include <QSocketNotifier>

#include <hidapi.h>
#include <libudev.h>

namespace {

// hid_init and hid_exit act on library-wide state; several watchers share it.
int g_hidUsers = 0;

QString fromWide(const wchar_t* text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

} // namespace

LinuxDeviceWatcher::LinuxDeviceWatcher(QObject* parent)
    : DeviceWatcher(parent)
{
    // hid_init runs only while no watcher holds the library. A failed call leaves the count alone,
    // so the destructor does not give back a use that was never taken.
    if (g_hidUsers > 0 || hid_init() == 0) {
        ++g_hidUsers;
        m_hidReady = true;
    }

    m_udev = udev_new();
    if (!m_udev)
        return;
    // The "udev" source delivers events after the udev daemon has processed its rules, so the
    // device node is set up by then.
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor)
        return;
    // The filter goes in before receiving starts, so events of other subsystems are not queued.
    if (udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hidraw", nullptr) < 0
        || udev_monitor_enable_receiving(m_monitor) < 0)
        return;
    const int fd = udev_monitor_get_fd(m_monitor);
    if (fd < 0)
        return;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &LinuxDeviceWatcher::readMonitor);
}

LinuxDeviceWatcher::~LinuxDeviceWatcher()
{
    // The notifier goes first because it watches a descriptor that belongs to the monitor.
    delete m_notifier;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
    if (m_hidReady && --g_hidUsers == 0)
        hid_exit();
}

QList<HidDeviceInfo> LinuxDeviceWatcher::enumerate()
{
    QList<HidDeviceInfo> devices;
    if (!m_hidReady)
        return devices;
    hid_device_info* first = hid_enumerate(0, 0);
    for (const hid_device_info* d = first; d; d = d->next) {
        HidDeviceInfo info;
        info.vendorId = d->vendor_id;
        info.productId = d->product_id;
        info.path = QString::fromLocal8Bit(d->path);
        info.manufacturer = fromWide(d->manufacturer_string);
        info.product = fromWide(d->product_string);
        info.serialNumber = fromWide(d->serial_number);
        devices.push_back(info);
    }
    hid_free_enumeration(first);
    return devices;
}

void LinuxDeviceWatcher::readMonitor()
{
    // Drain every queued event; the notifier fires once for several.
    while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
        const char* action = udev_device_get_action(device);
        const char* node = udev_device_get_devnode(device);
        // Both strings belong to the udev device, so they are copied before the unref below.
        const QString path = node ? QString::fromLocal8Bit(node) : QString();
        const QByteArray what = action ? QByteArray(action) : QByteArray();
        udev_device_unref(device);
        if (what == "add") {
            emit deviceArrived(path);
            emit devicesChanged();
        } else if (what == "remove") {
            emit deviceRemoved(path);
            emit devicesChanged();
        }
    }
}

std::unique_ptr<DeviceWatcher> createDeviceWatcher(QObject* parent)
{
    return std::make_unique<LinuxDeviceWatcher>(parent);
}
