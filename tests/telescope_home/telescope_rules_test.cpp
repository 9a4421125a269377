// The telescope tab's pure rules: level pictures, the band label, the package choice and the
// meaning of a firmware upgrade report.
#include "telescope_home/model/telescope_rules.h"
#include "l10n/l10n.h"
#include "support/test_main.h"
#include "telescope_home/metatypes.h"
#include "telescope_home/model/telescope_numbers.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace telescope_rules;
using Icon = std::optional<QString>;

// Compares the telescope tab's plain rule functions with fixed tables of inputs and expected
// results, with no client, state machine or window involved. Qt Test calls a slot ending in _data
// first to fill the table, then its namesake once per row; that slot fetches the row by column
// name, calls the rule and compares. Column names and types must agree between the two slots. The
// declarations here let optionals, lists and structs travel through those columns as metatypes.
Q_DECLARE_METATYPE(std::optional<StatusInfo>)
Q_DECLARE_METATYPE(QList<UpgradeInfo>)
Q_DECLARE_METATYPE(UpgradeChoice)
Q_DECLARE_METATYPE(PCFirmwareUpdateInfo)
Q_DECLARE_METATYPE(QList<StartUpgrade>)

namespace {
// The checksum is fixed and the path follows from the name, so two packages differ just by type,
// name and version: "STL_Cam_2" gives "/p/STL_Cam_2.bin". No file is created.
UpgradeInfo package(const char* type, const char* name, const char* ver) {
  return UpgradeInfo{
      .type = QString::fromLatin1(type),
      .name = QString::fromLatin1(name),
      .ver = QString::fromLatin1(ver),
      .md5 = QStringLiteral("0123"),
      .path = QStringLiteral("/p/") + QString::fromLatin1(name) + QStringLiteral(".bin")};
}

// The part names are fixed and contain blanks, while matching packages spell them with
// underscores, so the rows that expect an offer also exercise the name matching. Just the two
// versions vary.
StatusInfo device(const char* firmware, const char* motor) {
  return StatusInfo{.deviceName = QStringLiteral("STL_1"),
                    .cameraName = QStringLiteral("STL Cam 2"),
                    .motorName = QStringLiteral("STL Motor"),
                    .firmwareVer = QString::fromLatin1(firmware),
                    .motorVer = QString::fromLatin1(motor),
                    .sn = QStringLiteral("SN1")};
}

// Returns the optional type itself, because a value streamed into a table row must have exactly
// the type its column was declared with.
Icon icon(const char* name) {
  return QString::fromLatin1(name);
}
}  // namespace

// Keeps no fields and no setup or cleanup slots, so rows and slots do not depend on the order they
// run in.
class TelescopeRulesTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // The numbers beside the status pictures: a percent from 0 to 100 shows, anything else
  // (absent, not an integer, out of range) gives no line.
  void numbers_data() {
    QTest::addColumn<QString>("battery");
    QTest::addColumn<QString>("storage");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QString>("motor");
    QTest::addColumn<QString>("band");
    QTest::addColumn<QStringList>("texts");  // battery, storage, Wi-Fi, motor
    // The free share is derived, not reported: 100 - 35 = 65.
    QTest::newRow("all given") << u"80"_s << u"35"_s << u"90"_s << u"1"_s << u"5G"_s
                               << QStringList{u"Battery 80 %"_s, u"Storage 35 % used, 65 % free"_s,
                                              u"Wi-Fi 5G, signal 90 %"_s, u"Motor connected"_s};
    // Both ends of the range count as valid, so 0 still gives a line. With no band the Wi-Fi text
    // drops that part and keeps the signal.
    QTest::newRow("bounds") << u"0"_s << u"100"_s << u"0"_s << u"2"_s << QString()
                            << QStringList{u"Battery 0 %"_s, u"Storage 100 % used, 0 % free"_s,
                                           u"Wi-Fi signal 0 %"_s, u"Motor disconnected"_s};
    // The band "2.4G" is usable here, yet the Wi-Fi line stays empty because "9x" is not a number:
    // a band alone gives no line. Motor "0" is neither of the two known states.
    QTest::newRow("out of range, not numbers")
        << u"101"_s << u"-1"_s << u"9x"_s << u"0"_s << u"2.4G"_s << QStringList{{}, {}, {}, {}};
    QTest::newRow("left out") << QString() << QString() << QString() << QString() << QString()
                              << QStringList{{}, {}, {}, {}};
  }
  void numbers() {
    QFETCH(QString, battery);
    QFETCH(QString, storage);
    QFETCH(QString, quality);
    QFETCH(QString, motor);
    QFETCH(QString, band);
    QFETCH(QStringList, texts);
    // MobileInfo is filled by position, so the order battery, storage, quality, motor matters: all
    // four are strings, and a swap would still compile.
    const TelescopeNumbers n =
        telescopeNumbers(MobileInfo{battery, storage, quality, motor}, band, std::nullopt);
    QCOMPARE((QStringList{n.batteryText(), n.storageText(), n.wifiText(), n.motorText()}), texts);
    // Without device information there is no firmware line; the call further down shows the
    // opposite case, where the line appears although the mobile information is absent.
    QVERIFY(n.firmwareText().isEmpty());
    StatusInfo device;
    device.firmwareVer = u"1.2.0"_s;
    device.motorVer = u"1.0.3"_s;
    QCOMPARE(telescopeNumbers(std::nullopt, band, device).firmwareText(),
             u"Firmware: camera 1.2.0, motor 1.0.3"_s);
    // Asks for the Chinese texts by locale name, so the language used for the lines above is not
    // involved. The caller passes just the used share, 35, and the text works out the 65.
    QCOMPARE(AppLocalizations::forLocale(u"zh_CN"_s)->storageUsedFree(35),
             u"存储 已用 35%，可用 65%"_s);
  }
  // Four rules share one table; the first column selects the function. Values sit on both sides of
  // a step, since rounding up makes the picture change just after a multiple of the step size.
  void levelIcons_data() {
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("value");
    QTest::addColumn<Icon>("expected");
    // An empty optional stands for "no picture", which differs from a picture for level zero.
    const Icon none;
    // Battery: n = ceiling of v / 20.
    QTest::newRow("battery 0") << "battery"
                               << "0" << icon("battery_0_4_nodata");
    QTest::newRow("battery 1") << "battery"
                               << "1" << icon("battery_1_4");
    QTest::newRow("battery 20") << "battery"
                                << "20" << icon("battery_1_4");
    // 21 / 20 = 1.05 rounds up to 2, while 20 gives exactly 1.
    QTest::newRow("battery 21") << "battery"
                                << "21" << icon("battery_2_4");
    QTest::newRow("battery 60") << "battery"
                                << "60" << icon("battery_3_4");
    QTest::newRow("battery 61") << "battery"
                                << "61" << icon("battery_4_4");
    // 100 / 20 = 5, but the highest picture is 4, so 5 shares it. 101 rounds up to 6 and gets
    // none.
    QTest::newRow("battery 100") << "battery"
                                 << "100" << icon("battery_4_4");
    QTest::newRow("battery 101") << "battery"
                                 << "101" << none;
    // -1 / 20 = -0.05 rounds up to 0, hence the same picture as for 0; -21 rounds up to -1 and
    // gets none.
    QTest::newRow("battery -1") << "battery"
                                << "-1" << icon("battery_0_4_nodata");
    QTest::newRow("battery -21") << "battery"
                                 << "-21" << none;
    QTest::newRow("battery empty") << "battery"
                                   << "" << none;
    // A fraction is refused even though it lies in range: the level must be a whole number.
    QTest::newRow("battery fraction") << "battery"
                                      << "50.5" << none;
    QTest::newRow("battery word") << "battery"
                                  << "full" << none;
    QTest::newRow("wifi 0") << "wifi"
                            << "0" << icon("wifi_0_4");
    // Same steps as the battery: 41 / 20 = 2.05 rounds up to 3.
    QTest::newRow("wifi 41") << "wifi"
                             << "41" << icon("wifi_3_4");
    QTest::newRow("wifi 100") << "wifi"
                              << "100" << icon("wifi_4_4");
    QTest::newRow("wifi 120") << "wifi"
                              << "120" << none;
    // Storage: n = ceiling of v / 12.5; seven eighths at most.
    QTest::newRow("storage 0") << "storage"
                               << "0" << icon("storage_1_8");
    QTest::newRow("storage 12") << "storage"
                                << "12" << icon("storage_1_8");
    // 13 / 12.5 = 1.04 rounds up to 2, while 12 gives 0.96 and stays at 1.
    QTest::newRow("storage 13") << "storage"
                                << "13" << icon("storage_2_8");
    QTest::newRow("storage 25") << "storage"
                                << "25" << icon("storage_2_8");
    QTest::newRow("storage 26") << "storage"
                                << "26" << icon("storage_3_8");
    QTest::newRow("storage 75") << "storage"
                                << "75" << icon("storage_6_8");
    QTest::newRow("storage 76") << "storage"
                                << "76" << icon("storage_7_8");
    // 88 / 12.5 = 7.04 rounds up to 8, which is held at the seventh picture.
    QTest::newRow("storage 88") << "storage"
                                << "88" << icon("storage_7_8");
    QTest::newRow("storage -40") << "storage"
                                 << "-40" << icon("storage_7_8");
    QTest::newRow("storage empty") << "storage"
                                   << "" << none;
    QTest::newRow("motor 1") << "motor"
                             << "1" << icon("motor_connected");
    QTest::newRow("motor 2") << "motor"
                             << "2" << icon("motor_disconnected");
    QTest::newRow("motor 0") << "motor"
                             << "0" << none;
    QTest::newRow("motor empty") << "motor"
                                 << "" << none;
  }
  void levelIcons() {
    QFETCH(QString, rule);
    QFETCH(QString, value);
    QFETCH(Icon, expected);
    // The rule word must match one of the four below exactly: with an unmatched word this stays
    // empty, which equals the expected value of the "none" rows.
    Icon got;
    if (rule == QLatin1String("battery")) got = getBatteryIcon(value);
    if (rule == QLatin1String("wifi")) got = getWifiIcon(value);
    if (rule == QLatin1String("storage")) got = getStorageIcon(value);
    if (rule == QLatin1String("motor")) got = getMotorIcon(value);
    QCOMPARE(got, expected);
  }

  void bandLabel() {
    QCOMPARE(getWifiFreq(QStringLiteral("1")), QStringLiteral("2.4G"));
    QCOMPARE(getWifiFreq(QStringLiteral("2")), QStringLiteral("5G"));
    // An unknown code and an absent one both give an empty label rather than the raw code.
    QCOMPARE(getWifiFreq(QStringLiteral("3")), QString());
    QCOMPARE(getWifiFreq(std::nullopt), QString());
  }

  void packageChoice_data() {
    QTest::addColumn<QList<UpgradeInfo>>("packages");
    QTest::addColumn<std::optional<StatusInfo>>("device");
    QTest::addColumn<UpgradeChoice>("expected");
    const auto cam = package("camera", "STL_Cam_2", "1.3.0");
    const auto mot = package("motor", "STL_Motor", "2.0.1");
    // Spelled as an optional because the column holds one; a bare StatusInfo would not match its
    // type.
    const std::optional<StatusInfo> installed = device("1.2.9", "2.0.0");
    // The motor package is listed first, yet each lands in its own field: the choice goes by type,
    // not by position. Both are one step newer, 1.3.0 over 1.2.9 and 2.0.1 over 2.0.0.
    QTest::newRow("both newer; blanks match underscores")
        << QList{mot, cam} << installed << UpgradeChoice{cam, mot};
    QTest::newRow("no device information")
        << QList{cam, mot} << std::optional<StatusInfo>() << UpgradeChoice{};
    QTest::newRow("nothing downloaded") << QList<UpgradeInfo>{} << installed << UpgradeChoice{};
    QTest::newRow("camera only") << QList{cam} << installed << UpgradeChoice{cam, std::nullopt};
    QTest::newRow("equal version not offered")
        << QList{cam, mot} << std::optional(device("1.3.0", "2.0.1")) << UpgradeChoice{};
    // Versions compare number by number: 10 is above 3, so 1.3.0 is older than 1.10.0, although
    // comparing them as text would say the opposite.
    QTest::newRow("older package not offered")
        << QList{cam} << std::optional(device("1.10.0", "2.0.0")) << UpgradeChoice{};
    // An unknown installed version blocks the offer instead of counting as older than everything.
    QTest::newRow("empty installed version not offered")
        << QList{cam, mot} << std::optional(device("", "")) << UpgradeChoice{};
    QTest::newRow("empty package version not offered")
        << QList{package("camera", "STL_Cam_2", "")} << installed << UpgradeChoice{};
    // The conversion goes one way: blanks in the device's name become underscores, and the package
    // name is taken as it stands.
    QTest::newRow("name with a blank does not match")
        << QList{package("camera", "STL Cam 2", "9.0.0")} << installed << UpgradeChoice{};
    // A package for another product is passed over and does not use up the place of the first
    // entry.
    QTest::newRow("other product ignored") << QList{package("camera", "Other", "9.0.0"), cam}
                                           << installed << UpgradeChoice{cam, std::nullopt};
    // Only the first entry of a part counts, even when a later one is newer.
    QTest::newRow("first entry decides")
        << QList{package("camera", "STL_Cam_2", "1.0.0"), cam} << installed << UpgradeChoice{};
    // The two parts are judged separately, so an unreadable camera version does not hold back the
    // motor package.
    QTest::newRow("version that is not numbers")
        << QList{package("camera", "STL_Cam_2", "1.2.beta"), mot} << installed
        << UpgradeChoice{std::nullopt, mot};
    QTest::newRow("type must match")
        << QList{package("motor", "STL_Cam_2", "9.0.0")} << installed << UpgradeChoice{};
  }
  void packageChoice() {
    QFETCH(QList<UpgradeInfo>, packages);
    QFETCH(std::optional<StatusInfo>, device);
    QFETCH(UpgradeChoice, expected);
    const UpgradeChoice got = chooseUpgradePackages(packages, device);
    QCOMPARE(got.camera, expected.camera);
    QCOMPARE(got.motor, expected.motor);
    QCOMPARE(got.offered(), expected.offered());
  }

  void reportMapping_data() {
    QTest::addColumn<PCFirmwareUpdateInfo>("report");
    QTest::addColumn<UpgradeStatus>("current");
    QTest::addColumn<QList<StartUpgrade>>("expected");
    const auto report = [](const char* status, const char* progress, const char* ret = "") {
      return PCFirmwareUpdateInfo{.progressBar = QString::fromLatin1(progress),
                                  .status = QString::fromLatin1(status),
                                  .ret = QString::fromLatin1(ret)};
    };
    using U = UpgradeStatus;
    // With both parts to upgrade, the motor goes first; its "ok" starts the camera step at 0 and
    // is not yet the end of the run.
    QTest::newRow("ok after motor: camera follows")
        << report("ok", "100") << U::mcuUpgrading << QList{StartUpgrade{U::mainUpgrading, 0.0, {}}};
    // Order matters: the first event has no status and just fills the bar, the second ends the
    // run.
    QTest::newRow("ok after camera: full, then success")
        << report("ok", "100") << U::mainUpgrading
        << QList{StartUpgrade{std::nullopt, 1.0, {}}, StartUpgrade{U::success, 0.0, {}}};
    // "ok" has a meaning just while a step is running; before or after a run it yields no events.
    QTest::newRow("ok with no upgrade running")
        << report("ok", "100") << U::initial << QList<StartUpgrade>{};
    QTest::newRow("ok after success") << report("ok", "") << U::success << QList<StartUpgrade>{};
    // The failure keeps the point reached, 37 / 100 = 0.37, and code 4 brings no text of its own,
    // unlike code 5 below.
    QTest::newRow("fail ret 4 at 37") << report("fail", "37", "4") << U::mcuUpgrading
                                      << QList{StartUpgrade{U::failure, 0.37, QString()}};
    QTest::newRow("fail ret 5 low battery")
        << report("fail", "", "5") << U::mainUpgrading
        << QList{
               StartUpgrade{U::failure, 0.0,
                            QStringLiteral("The battery voltage is low and cannot be upgraded.")}};
    QTest::newRow("progress") << report("upgrading", "40") << U::mcuUpgrading
                              << QList{StartUpgrade{std::nullopt, 0.4, {}}};
    QTest::newRow("progress empty counts as 0") << report("upgrading", "") << U::mainUpgrading
                                                << QList{StartUpgrade{std::nullopt, 0.0, {}}};
    QTest::newRow("progress with a fraction") << report("upgrading", "12.5") << U::mainUpgrading
                                              << QList{StartUpgrade{std::nullopt, 0.125, {}}};
    // Unreadable progress drops a plain progress report, whereas empty progress counts as 0. A
    // failure with unreadable progress still goes through, with 0, because the run has to end.
    QTest::newRow("progress not a number moves nothing")
        << report("upgrading", "abc") << U::mainUpgrading << QList<StartUpgrade>{};
    QTest::newRow("fail with progress not a number")
        << report("fail", "x", "4") << U::mainUpgrading
        << QList{StartUpgrade{U::failure, 0.0, QString()}};
  }
  void reportMapping() {
    QFETCH(PCFirmwareUpdateInfo, report);
    QFETCH(UpgradeStatus, current);
    QFETCH(QList<StartUpgrade>, expected);
    const QList<StartUpgrade> got = upgradeEventsForReport(report, current);
    // Comes before the loop because a failed comparison leaves the function, so the indexing below
    // stays within both lists.
    QCOMPARE(got.size(), expected.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
      QCOMPARE(got[i].status, expected[i].status);
      // Percentages divided by 100 need not equal the literals bit for bit. An absolute tolerance
      // also works where 0.0 is expected, which a relative one does not.
      QVERIFY2(qAbs(got[i].progress - expected[i].progress) < 1e-9,
               qPrintable(QString::number(got[i].progress)));
      QCOMPARE(got[i].message, expected[i].message);
    }
  }
};

// A QCoreApplication is enough, since the rules return picture names and texts and load no images.
TELVANE_GUILESS_TEST_MAIN(TelescopeRulesTest)
#include "telescope_rules_test.moc"
