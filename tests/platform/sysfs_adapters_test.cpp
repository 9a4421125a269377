/*
 * Builds a small copy of the kernel's network files in a temporary directory and checks the
 * adapter list that SysfsAdapters reads from it. Interface index and driver come from the sys
 * tree, gateways from proc/net/route, and addresses from a function the test passes in. Two tests
 * push the list on through NativeNetworkInterfaceInfo::toReply() and
 * ShowNetworkInterfaceInfo::decode() to isTelescopeUsbAdapter(), so they cover the path from
 * driver name to telescope match.
 */
#include "platform/linux/sysfs_adapters.h"
#include "network/show_network_interface_info.h"
#include "platform/native_network_interface_info.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// A fake /sys/class/net and /proc/net/route tree.
class FakeTree {
 public:
  // Root of the tree, deleted together with this object, so a FakeTree must outlive the list()
  // calls on it.
  QTemporaryDir dir;

  void write(const QString& rel, const QByteArray& content) {
    const QString path = dir.filePath(rel);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
  }
  // With driverLink the driver is named by the last part of the link target at device/driver;
  // otherwise by the DRIVER= line in device/uevent. An empty driver writes only ifindex, as for
  // lo, leaving the interface without a device directory.
  void addInterface(const QString& name, int index, const QByteArray& driver, bool driverLink) {
    write(QStringLiteral("sys/class/net/%1/ifindex").arg(name), QByteArray::number(index) + '\n');
    if (driver.isEmpty()) return;
    if (driverLink) {
      const QString target =
          dir.filePath(QStringLiteral("sys/bus/usb/drivers/") + QString::fromLatin1(driver));
      QDir().mkpath(target);
      QDir().mkpath(dir.filePath(QStringLiteral("sys/class/net/%1/device").arg(name)));
      QVERIFY(QFile::link(
          target, dir.filePath(QStringLiteral("sys/class/net/%1/device/driver").arg(name))));
    } else {
      write(QStringLiteral("sys/class/net/%1/device/uevent").arg(name),
            "DEVTYPE=usb_interface\nDRIVER=" + driver + "\nINTERFACE=224/1/3\n");
    }
  }
};

class SysfsAdaptersTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void listsAdaptersWithNamesAndGateways() {
    FakeTree tree;
    QVERIFY(tree.dir.isValid());
    // Neither the order of creation (1, 5, 2, 7) nor the names follow the index: by name enp3s0
    // with index 2 comes before lo with index 1. The order checked below therefore has to come
    // from sorting.
    tree.addInterface(QStringLiteral("lo"), 1, {}, false);
    tree.addInterface(QStringLiteral("usb0"), 5, "rndis_host", false);
    tree.addInterface(QStringLiteral("enp3s0"), 2, "e1000e", true);
    tree.addInterface(QStringLiteral("usb1"), 7, "cdc_ether", true);
    // Routing table as the kernel prints it: hex of each address in host order.
    tree.write(
        QStringLiteral("proc/net/route"),
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "enp3s0\t00000000\t0101010A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "enp3s0\t0001010A\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
        "usb0\t00000000\t0258A8C0\t0003\t0\t0\t900\t00000000\t0\t0\t0\n"
        "usb0\t00000000\t0158A8C0\t0003\t0\t0\t700\t00000000\t0\t0\t0\n"
        "usb0\t0058A8C0\t00000000\t0001\t0\t0\t700\t00FFFFFF\t0\t0\t0\n"
        "usb1\t0000000A\t0101000A\t0003\t0\t0\t0\t000000FF\t0\t0\t0\n");
    // Addresses are looked up by interface name; lo and usb1 get none, which covers adapters
    // without an address.
    SysfsAdapters sysfs(tree.dir.path(), [](const QString& ifname) {
      if (ifname == QLatin1String("usb0"))
        return QList<SysfsAdapters::Address>{
            {QStringLiteral("192.168.88.2"), QStringLiteral("255.255.255.0")}};
      if (ifname == QLatin1String("enp3s0"))
        return QList<SysfsAdapters::Address>{
            {QStringLiteral("10.1.1.5"), QStringLiteral("255.255.255.0")},
            {QStringLiteral("10.1.1.6"), QStringLiteral("255.255.255.0")}};
      return QList<SysfsAdapters::Address>{};
    });

    const std::vector<NativeAdapter> adapters = sysfs.list();
    QCOMPARE(adapters.size(), std::size_t(4));
    // Ordered by interface index.
    QCOMPARE(adapters[0].index, 1);
    QCOMPARE(adapters[1].index, 2);
    QCOMPARE(adapters[2].index, 5);
    QCOMPARE(adapters[3].index, 7);

    const auto& eth = adapters[1].networkInfoList;
    // One entry per address: enp3s0 has two, in the order the function returned them.
    QCOMPARE(eth.size(), std::size_t(2));
    QCOMPARE(QString::fromStdString(eth[0].name), QStringLiteral("enp3s0"));
    // The route file holds the bytes in reverse: 0101010A reads backwards as 0A 01 01 01, that is
    // 10.1.1.1.
    QCOMPARE(QString::fromStdString(eth[0].gateway), QStringLiteral("10.1.1.1"));
    QCOMPARE(QString::fromStdString(eth[1].ip), QStringLiteral("10.1.1.6"));

    const auto& rndis = adapters[2].networkInfoList;
    QCOMPARE(rndis.size(), std::size_t(1));
    // The driver rndis_host with an address in 192.168.88.x swaps the interface name for a Remote
    // NDIS text, the beginning that isTelescopeUsbAdapter() looks for; usb0 stays visible in
    // brackets.
    QCOMPARE(QString::fromStdString(rndis[0].name),
             QStringLiteral("Remote NDIS Compatible Device (usb0)"));
    // usb0 has two default routes, 0258A8C0 with metric 900 and 0158A8C0 with metric 700; the
    // second wins and, read backwards as C0 A8 58 01, gives this address.
    QCOMPARE(QString::fromStdString(rndis[0].gateway),
             QStringLiteral("192.168.88.1"));  // lowest metric
    QCOMPARE(QString::fromStdString(rndis[0].ipMask), QStringLiteral("255.255.255.0"));

    // Not a default route: no gateway. No address: still listed, with empty address texts.
    const auto& cdc = adapters[3].networkInfoList;
    QCOMPARE(QString::fromStdString(cdc[0].gateway), QString());
    QCOMPARE(QString::fromStdString(cdc[0].ip), QString());
    // The driver cdc_ether alone does not bring the Remote NDIS name: without an address in the
    // telescope's subnet the interface name stays.
    QCOMPARE(QString::fromStdString(cdc[0].name), QStringLiteral("usb1"));

    // Through the channel's reply format to the match: only the RNDIS adapter is the telescope.
    const QList<NetworkDevice> devices =
        ShowNetworkInterfaceInfo::decode(NativeNetworkInterfaceInfo::toReply(adapters));
    QStringList matches;
    for (const NetworkDevice& d : devices)
      for (const NetworkInfo& i : d.networkInfoList)
        if (isTelescopeUsbAdapter(i)) matches << i.name;
    QCOMPARE(matches, QStringList{QStringLiteral("Remote NDIS Compatible Device (usb0)")});
  }

  // A telescope on a USB cable may be driven by any of the USB networking class drivers (which
  // one binds depends on the configurations its gadget offers); it is the telescope when its
  // address is in the telescope's subnet. Other adapters on such a subnet (a home router that
  // uses 192.168.88.1 too) are not.
  void usbNetworkClassDriversInTheTelescopeSubnet_data() {
    QTest::addColumn<QByteArray>("driver");
    QTest::addColumn<bool>("driverLink");  // the driver as a link, else in the uevent
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QByteArray>("gatewayHex");  // default route's gateway as /proc prints it
    QTest::addColumn<bool>("telescope");
    const QByteArray telescopeGw = "0158A8C0";  // 192.168.88.1
    QTest::newRow("rndis_host") << QByteArray("rndis_host") << false
                                << QStringLiteral("192.168.88.2") << telescopeGw << true;
    QTest::newRow("cdc_ether") << QByteArray("cdc_ether") << true << QStringLiteral("192.168.88.2")
                               << telescopeGw << true;
    // The last number of the address varies in these rows (2, 7, 100): the subnet counts, not one
    // fixed host address.
    QTest::newRow("cdc_ncm") << QByteArray("cdc_ncm") << false << QStringLiteral("192.168.88.7")
                             << telescopeGw << true;
    QTest::newRow("cdc_eem") << QByteArray("cdc_eem") << true << QStringLiteral("192.168.88.100")
                             << telescopeGw << true;
    QTest::newRow("cdc_subset") << QByteArray("cdc_subset") << true
                                << QStringLiteral("192.168.88.2") << telescopeGw << true;
    // A suitable driver but the wrong subnet; 0100000A is 10.0.0.1.
    QTest::newRow("cdc_ether, another subnet")
        << QByteArray("cdc_ether") << true << QStringLiteral("10.0.0.5") << QByteArray("0100000A")
        << false;
    // Here and in the next row address and gateway fit the telescope, so only the driver tells
    // them apart.
    QTest::newRow("PCI Ethernet on a 192.168.88.x home network")
        << QByteArray("e1000e") << true << QStringLiteral("192.168.88.20") << telescopeGw << false;
    QTest::newRow("USB Ethernet dongle on a 192.168.88.x home network")
        << QByteArray("r8152") << true << QStringLiteral("192.168.88.20") << telescopeGw << false;
  }
  void usbNetworkClassDriversInTheTelescopeSubnet() {
    QFETCH(QByteArray, driver);
    QFETCH(bool, driverLink);
    QFETCH(QString, ip);
    QFETCH(QByteArray, gatewayHex);
    QFETCH(bool, telescope);
    FakeTree tree;
    QVERIFY(tree.dir.isValid());
    tree.addInterface(QStringLiteral("usb0"), 4, driver, driverLink);
    tree.write(
        QStringLiteral("proc/net/route"),
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "usb0\t00000000\t" +
            gatewayHex + "\t0003\t0\t0\t100\t00000000\t0\t0\t0\n");
    SysfsAdapters sysfs(tree.dir.path(), [ip](const QString&) {
      return QList<SysfsAdapters::Address>{{ip, QStringLiteral("255.255.255.0")}};
    });
    const QList<NetworkDevice> devices =
        ShowNetworkInterfaceInfo::decode(NativeNetworkInterfaceInfo::toReply(sysfs.list()));
    QCOMPARE(devices.size(), 1);
    QCOMPARE(devices[0].networkInfoList.size(), 1);
    const NetworkInfo& info = devices[0].networkInfoList[0];
    QCOMPARE(isTelescopeUsbAdapter(info), telescope);
    // The list passes its decision on through the name: an adapter judged to be the telescope gets
    // the Remote NDIS name, the others keep usb0, and the match above depends on it.
    QCOMPARE(info.name, telescope ? QStringLiteral("Remote NDIS Compatible Device (usb0)")
                                  : QStringLiteral("usb0"));
  }

  void missingTreeGivesNothing() {
    // The directory exists but has neither a sys nor a proc part, and that must yield an empty
    // list instead of an error.
    QTemporaryDir empty;
    QVERIFY(
        SysfsAdapters(empty.path(), [](const QString&) { return QList<SysfsAdapters::Address>{}; })
            .list()
            .empty());
  }
};

TELVANE_GUILESS_TEST_MAIN(SysfsAdaptersTest)
#include "sysfs_adapters_test.moc"
