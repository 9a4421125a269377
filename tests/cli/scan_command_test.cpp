// `telvane-cli scan`, run in process over fakes at the platform seam.
#include "cli/scan_command.h"
#include "platform/platform_services.h"
#include "support/cli_capture.h"
#include "support/fake_platform.h"
#include "support/test_env.h"
#include "support/test_main.h"

#include <QTest>

// Runs `runScan` in process with fake Wi-Fi and adapter services and checks the exit status,
// stdout and stderr, as plain text and as JSON. Each test installs its fakes before the first
// scan, and `cleanup` puts empty services back so that no fake reaches the next test. `out` is
// compared whole after a second scan, so it must hold the output of the last run alone.
class ScanCommandTest : public QObject, CliCapture {
  Q_OBJECT

  int scan(bool json) { return runCli(runScan, {}, json); }

  static void install(std::shared_ptr<FakeWifiService> wifi,
                      std::shared_ptr<FakeNetworkInterfaceInfo> adapters) {
    PlatformServices services;
    services.wifi = std::move(wifi);
    services.networkInterfaces = std::move(adapters);
    PlatformServices::install(services);
  }

 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }
  void cleanup() { PlatformServices::install({}); }

  void listsWifiAndUsbTelescopes() {
    auto wifi = std::make_shared<FakeWifiService>();
    // Five names go in and two come out: "HomeNet" and the bare "STL" are not listed, and the
    // repeated "STL_1" gives one row.
    wifi->setSsids({QStringLiteral("HomeNet"), QStringLiteral("STL_1"), QStringLiteral("vela x"),
                    QStringLiteral("STL_1"), QStringLiteral("STL")});
    auto adapters = std::make_shared<FakeNetworkInterfaceInfo>();
    adapters->reply = FakeNetworkInterfaceInfo::replyWith(
        {{QStringLiteral("eth0"), QStringLiteral("10.1.1.1")},
         {QStringLiteral("Remote NDIS Compatible Device (usb0)"), QStringLiteral("192.168.88.1")}});
    install(wifi, adapters);

    QCOMPARE(scan(false), 0);
    QCOMPARE(out, QStringLiteral("STL_1\t10.0.0.1\nvela x\t10.0.0.1\nusb\t192.168.88.1\n"));
    QCOMPARE(err, QString());
    QCOMPARE(scan(true), 0);
    // The newline is an ordinary literal because inside a raw string it would be a backslash and
    // an n.
    QCOMPARE(out, QStringLiteral(R"([{"name":"STL_1","ip":"10.0.0.1","link":"wifi"},)"
                                 R"({"name":"vela x","ip":"10.0.0.1","link":"wifi"},)"
                                 R"({"name":"usb","ip":"192.168.88.1","link":"usb"}])"
                                 "\n"));
    QVERIFY(wifi->joins.isEmpty());  // never joins
  }

  // No Wi-Fi on this PC and nothing on USB: a clean "nothing", exit 0.
  void nothingFound() {
    // A null Wi-Fi service stands for a PC without Wi-Fi. The reason goes to stderr, so stdout
    // stays a valid empty array in JSON mode.
    install(nullptr, std::make_shared<FakeNetworkInterfaceInfo>());
    QCOMPARE(scan(false), 0);
    QCOMPARE(out, QStringLiteral("No telescope found.\n"));
    QVERIFY(err.contains(QLatin1String("no Wi-Fi")));
    QCOMPARE(scan(true), 0);
    QCOMPARE(out, QStringLiteral("[]\n"));
  }

  void unreadableAdaptersStillExitZero() {
    auto adapters = std::make_shared<FakeNetworkInterfaceInfo>();
    // A failed adapter query costs only the USB row: the Wi-Fi telescope is still listed and
    // stderr mentions the adapters.
    adapters->fail = true;
    auto wifi = std::make_shared<FakeWifiService>();
    wifi->setSsids({QStringLiteral("KAVRO_2")});
    install(wifi, adapters);
    QCOMPARE(scan(false), 0);
    QCOMPARE(out, QStringLiteral("KAVRO_2\t10.0.0.1\n"));
    QVERIFY(err.contains(QLatin1String("adapters")));
  }
};

TELVANE_GUILESS_TEST_MAIN(ScanCommandTest)
#include "scan_command_test.moc"
