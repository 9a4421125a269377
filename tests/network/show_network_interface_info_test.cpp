/*
 * Checks how channel replies, nested QVariant lists and maps, become NetworkDevice values, and
 * which adapters count as the telescope's USB link. The two helpers build well-formed replies that
 * single tests then distort. decode() is first tested directly; the last test takes the whole
 * path, from a service through getNetWorkInfo() to isTelescopeUsbAdapter(), and also covers a
 * failing and an absent service.
 */
#include "network/show_network_interface_info.h"
#include "support/await_task.h"
#include "support/fake_platform.h"
#include "support/test_main.h"

#include <qcoro/qcorotask.h>
#include <QTest>

using test_support::awaitTask;

namespace {
// The defaults describe an adapter that matches the telescope. The parameters are QVariants rather
// than strings so that a test can put in a value of the wrong type, such as the number 42 as
// gateway.
QVariantMap entryShowNetworkInterfaceInfo(
    QVariant gateway = QStringLiteral("192.168.88.1"),
    QVariant name = QStringLiteral("Remote NDIS Compatible Device")) {
  return {{QStringLiteral("gateway"), gateway},
          {QStringLiteral("ip"), QStringLiteral("192.168.88.2")},
          {QStringLiteral("ipMask"), QStringLiteral("255.255.255.0")},
          {QStringLiteral("name"), name}};
}
QVariantMap adapter(QVariant index, QVariant list) {
  return {{QStringLiteral("index"), index}, {QStringLiteral("networkInfoList"), list}};
}
}  // namespace

class ShowNetworkInterfaceInfoTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Adapters and their entries keep the order of the reply. The index may arrive as int or as
  // qlonglong, an empty gateway text is accepted, and an adapter with an empty list is kept, not
  // dropped.
  void decodesInReplyOrder() {
    const QVariant reply = QVariantList{
        adapter(3, QVariantList{entryShowNetworkInterfaceInfo(QStringLiteral("10.1.1.1"),
                                                              QStringLiteral("Ethernet"))}),
        adapter(qlonglong(7), QVariantList{entryShowNetworkInterfaceInfo(),
                                           entryShowNetworkInterfaceInfo(QStringLiteral(""))}),
        adapter(9, QVariantList{})};
    const QList<NetworkDevice> devices = ShowNetworkInterfaceInfo::decode(reply);
    QCOMPARE(devices.size(), 3);
    QCOMPARE(devices[0].networkInfoList.first().name, QStringLiteral("Ethernet"));
    QCOMPARE(devices[0].networkInfoList.first().gateway, QStringLiteral("10.1.1.1"));
    QCOMPARE(devices[1].networkInfoList.size(), 2);
    QVERIFY(devices[2].networkInfoList.isEmpty());
  }

  // The rows break the reply at its different levels: outer list, adapter map, entry map. The
  // expected outcome is an exception for the whole reply, not a partial list: a single entry
  // without ip, or with the mask given as 24, is enough.
  void malformedRepliesFail_data() {
    QTest::addColumn<QVariant>("reply");
    QVariantMap noIp = entryShowNetworkInterfaceInfo();
    noIp.remove(QStringLiteral("ip"));
    QVariantMap numericMask = entryShowNetworkInterfaceInfo();
    numericMask[QStringLiteral("ipMask")] = 24;
    QVariantMap noIndex = adapter(1, QVariantList{entryShowNetworkInterfaceInfo()});
    noIndex.remove(QStringLiteral("index"));
    QTest::newRow("not a list") << QVariant(QVariantMap{});
    QTest::newRow("element not a map") << QVariant(QVariantList{QStringLiteral("x")});
    QTest::newRow("index missing") << QVariant(QVariantList{noIndex});
    QTest::newRow("index is text")
        << QVariant(QVariantList{adapter(QStringLiteral("1"), QVariantList{})});
    QTest::newRow("list missing") << QVariant(
        QVariantList{QVariantMap{{QStringLiteral("index"), 1}}});
    QTest::newRow("list is a map") << QVariant(QVariantList{adapter(1, QVariantMap{})});
    QTest::newRow("ip missing") << QVariant(QVariantList{adapter(1, QVariantList{noIp})});
    QTest::newRow("mask is a number")
        << QVariant(QVariantList{adapter(1, QVariantList{numericMask})});
    QTest::newRow("gateway is a number")
        << QVariant(QVariantList{adapter(1, QVariantList{entryShowNetworkInterfaceInfo(42)})});
  }
  void malformedRepliesFail() {
    QFETCH(QVariant, reply);
    QVERIFY_THROWS_EXCEPTION(NetworkInfoError, ShowNetworkInterfaceInfo::decode(reply));
  }

  // Two conditions have to hold together: the name begins with the Remote NDIS wording, in exactly
  // that case, and the gateway is exactly 192.168.88.1. Nothing is trimmed, so a leading blank in
  // the gateway is enough to fail.
  void telescopeMatch_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<bool>("match");
    QTest::newRow("rndis on the telescope")
        << QStringLiteral("Remote NDIS based Internet Sharing Device")
        << QStringLiteral("192.168.88.1") << true;
    QTest::newRow("other gateway") << QStringLiteral("Remote NDIS Compatible Device")
                                   << QStringLiteral("192.168.88.2") << false;
    QTest::newRow("gateway with blanks") << QStringLiteral("Remote NDIS Compatible Device")
                                         << QStringLiteral(" 192.168.88.1") << false;
    QTest::newRow("lower case") << QStringLiteral("remote ndis compatible device")
                                << QStringLiteral("192.168.88.1") << false;
    QTest::newRow("not at the start")
        << QStringLiteral("USB Remote NDIS") << QStringLiteral("192.168.88.1") << false;
  }
  void telescopeMatch() {
    QFETCH(QString, name);
    QFETCH(QString, gateway);
    QFETCH(bool, match);
    QCOMPARE(isTelescopeUsbAdapter(NetworkInfo{name, gateway}), match);
  }

  void queryThroughTheService() {
    auto service = std::make_shared<FakeNetworkInterfaceInfo>();
    service->reply = FakeNetworkInterfaceInfo::replyWith(
        {{QStringLiteral("Remote NDIS Compatible Device"), QStringLiteral("192.168.88.1")}});
    const auto devices = awaitTask(ShowNetworkInterfaceInfo::getNetWorkInfo(service));
    QCOMPARE(devices.size(), 1);
    QVERIFY(isTelescopeUsbAdapter(devices.first().networkInfoList.first()));

    // The same service object is switched to failing; its exception has to reach the caller, where
    // only std::exception is demanded. A null service is reported as NetworkInfoError, the type
    // also used for malformed replies.
    service->fail = true;
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             awaitTask(ShowNetworkInterfaceInfo::getNetWorkInfo(service)));
    QVERIFY_THROWS_EXCEPTION(NetworkInfoError,
                             awaitTask(ShowNetworkInterfaceInfo::getNetWorkInfo(nullptr)));
  }
};

TELVANE_GUILESS_TEST_MAIN(ShowNetworkInterfaceInfoTest)
#include "show_network_interface_info_test.moc"
