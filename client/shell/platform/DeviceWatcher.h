#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// One HID device present on the machine.
struct HidDeviceInfo
{
    quint16 vendorId = 0;
    quint16 productId = 0;
    QString path; // the device node, also the identity in arrival and removal events
    QString manufacturer;
    QString product;
    QString serialNumber;

    // "096E/0801": vendor and product as four upper-case hexadecimal digits.
    QString vendorProductText() const;
};

// Reports USB HID devices (certificate keys): which are present, and when one arrives or goes.
class DeviceWatcher : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceWatcher)

public:
    explicit DeviceWatcher(QObject* parent = nullptr)
        : QObject(parent)
    { }
    ~DeviceWatcher() override = default;

    virtual QList<HidDeviceInfo> enumerate() = 0;
    // False when arrivals and removals cannot be seen here (enumeration may still work).
    virtual bool isMonitoring() const = 0;

signals:
    void deviceArrived(const QString& path);
    void deviceRemoved(const QString& path);
    // After every arrival or removal.
    void devicesChanged();
};

// The watcher of this platform; one that sees nothing where there is no backend.
std::unique_ptr<DeviceWatcher> createDeviceWatcher(QObject* parent = nullptr);
