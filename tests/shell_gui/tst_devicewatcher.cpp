/*
 * Checks the text form of a USB device's numbers and the signals a device watcher sends. The fake
 * watcher lets a test plug and pull devices by hand, with signal spies counting what follows. The
 * system's own watcher is asked only for its list, because the attached hardware differs from
 * machine to machine.
 */
#include "FakeDeviceWatcher.h"

#include <QSignalSpy>
#include <QTest>

class TestDeviceWatcher final : public QObject
{
    Q_OBJECT

private slots:
    void vendorProductText_data()
    {
        QTest::addColumn<int>("vendor");
        QTest::addColumn<int>("product");
        QTest::addColumn<QString>("text");
        QTest::newRow("usb key") << 0x096e << 0x0801 << QStringLiteral("096E/0801");
        // Each number is padded to four upper-case hex digits: 0x1 becomes "0001" and 0xab becomes
        // "00AB".
        QTest::newRow("small numbers padded") << 0x1 << 0xab << QStringLiteral("0001/00AB");
        QTest::newRow("largest") << 0xffff << 0xffff << QStringLiteral("FFFF/FFFF");
    }

    void vendorProductText()
    {
        QFETCH(int, vendor);
        QFETCH(int, product);
        QFETCH(QString, text);
        HidDeviceInfo info;
        // The table holds plain ints; its largest value, 0xffff, just fits 16 bits, so the casts
        // lose nothing.
        info.vendorId = static_cast<quint16>(vendor);
        info.productId = static_cast<quint16>(product);
        QCOMPARE(info.vendorProductText(), text);
    }

    void fakeReportsPlugAndPull()
    {
        FakeDeviceWatcher watcher;
        // The spies must exist before the first plug, since they record only signals sent after
        // they connect.
        QSignalSpy arrived(&watcher, &DeviceWatcher::deviceArrived);
        QSignalSpy removed(&watcher, &DeviceWatcher::deviceRemoved);
        QSignalSpy changed(&watcher, &DeviceWatcher::devicesChanged);
        QVERIFY(watcher.enumerate().isEmpty());

        HidDeviceInfo key;
        key.vendorId = 0x096e;
        key.productId = 0x0801;
        key.path = QStringLiteral("/dev/hidraw3");
        // Whoever listens sees the device already present when the event comes.
        QStringList seen;
        // The lambda runs directly inside the signal, on the same thread. If the watcher announced
        // the change before updating its list, seen would stay empty.
        connect(&watcher, &DeviceWatcher::devicesChanged, this, [&] {
            for (const auto& d : watcher.enumerate())
                seen << d.vendorProductText();
        });
        watcher.plug(key);
        QCOMPARE(arrived.size(), 1);
        QCOMPARE(arrived.at(0).at(0).toString(), key.path);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(seen, QStringList {QStringLiteral("096E/0801")});

        watcher.pull(key.path);
        QCOMPARE(removed.size(), 1);
        // The spy's count runs on: one change from the plug and one from the pull.
        QCOMPARE(changed.size(), 2);
        QVERIFY(watcher.enumerate().isEmpty());
    }

    void systemWatcherEnumeratesWithoutDevices()
    {
        // Whatever this machine has, enumeration must work and give well-formed entries.
        const auto watcher = createDeviceWatcher();
        QVERIFY(watcher);
        // An empty list passes as well, since the loop then checks nothing.
        const auto devices = watcher->enumerate();
        for (const auto& d : devices)
            QVERIFY(!d.path.isEmpty());
    }
};

// No widgets are involved, so an application object without a GUI is enough and no display is
// needed.
QTEST_GUILESS_MAIN(TestDeviceWatcher)
#include "tst_devicewatcher.moc"
