// The stored list of telescopes seen ("devInfoList"): updated in place by serial number,
// appended otherwise, and rebuilt when what is stored cannot be read.
#include "network/dev_info_cache.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "util/preferences.h"

#include <QTest>

namespace {
// The camera, motor and motor version are the same constants as in entry(), so equal arguments to
// the two helpers describe the same telescope, once as a report and once as stored text.
StatusInfo info(const char* sn, const char* name, const char* fw = "1.0") {
  return StatusInfo{.deviceName = QString::fromLatin1(name),
                    .cameraName = QStringLiteral("CAM"),
                    .motorName = QStringLiteral("MOT"),
                    .firmwareVer = QString::fromLatin1(fw),
                    .motorVer = QStringLiteral("2.0"),
                    .sn = QString::fromLatin1(sn)};
}

// Spells out the stored form with its key order, independent of the code under test. The arguments
// go in without JSON escaping, so they must not contain quotes or backslashes.
QString entry(const char* sn, const char* name, const char* fw = "1.0") {
  return QStringLiteral(R"({"DEVICE_NAME":"%1","CAMERA_NAME":"CAM","MOTOR_NAME":"MOT",)"
                        R"("FIRMWARE_VER":"%2","MOTOR_VER":"2.0","SN":"%3"})")
      .arg(QString::fromLatin1(name), QString::fromLatin1(fw), QString::fromLatin1(sn));
}

QString list(const QStringList& entries) {
  return QLatin1Char('[') + entries.join(QLatin1Char(',')) + QLatin1Char(']');
}
}  // namespace

// Lets a StatusInfo travel through a test data column. It has to stand at global scope, outside
// the unnamed namespace, and ahead of the first addColumn and QFETCH that use the type.
Q_DECLARE_METATYPE(StatusInfo)

class DevInfoCacheTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  // Each row gives the stored text, the incoming report and the exact text expected after the
  // merge.
  void merge_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<StatusInfo>("report");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing stored") << QString() << info("A", "one") << list({entry("A", "one")});
    // The match is in the middle, so moving it to either end would show. The firmware goes from
    // 1.0 to 1.1 along with the name: the whole entry is replaced.
    QTest::newRow("known serial updated in place, order kept")
        << list({entry("A", "one"), entry("B", "two"), entry("C", "three")})
        << info("B", "renamed", "1.1")
        << list({entry("A", "one"), entry("B", "renamed", "1.1"), entry("C", "three")});
    QTest::newRow("new serial appended") << list({entry("A", "one")}) << info("B", "two")
                                         << list({entry("A", "one"), entry("B", "two")});
    // Duplicates are neither merged nor removed: two entries go in and two come out, both with the
    // new name.
    QTest::newRow("every entry with that serial updated")
        << list({entry("A", "one"), entry("A", "again")}) << info("A", "new")
        << list({entry("A", "new"), entry("A", "new")});
    QTest::newRow("empty serial matches empty serial")
        << list({entry("", "blank")}) << info("", "still blank")
        << list({entry("", "still blank")});
    QTest::newRow("serials compared exactly") << list({entry("a", "lower")}) << info("A", "upper")
                                              << list({entry("a", "lower"), entry("A", "upper")});
    // Entries are parsed and written again, not copied as text. Even the untouched A loses its
    // unknown keys and gains the missing ones as empty text.
    QTest::newRow("extra stored keys dropped")
        << R"([{"SN":"A","DEVICE_NAME":"x","SNAP":"1","resolution_preview":[]}])"
        << info("B", "two")
        << list({QStringLiteral(R"({"DEVICE_NAME":"x","CAMERA_NAME":"","MOTOR_NAME":"",)"
                                R"("FIRMWARE_VER":"","MOTOR_VER":"","SN":"A"})"),
                 entry("B", "two")});
    QTest::newRow("not JSON replaced")
        << "garbage" << info("A", "one") << list({entry("A", "one")});
    // A valid entry without the brackets of a list; it is discarded, not wrapped into one.
    QTest::newRow("not an array replaced")
        << entry("B", "two") << info("A", "one") << list({entry("A", "one")});
    // "SNAP" was text in the row on extra keys and was merely dropped. As a number it makes its
    // element unreadable, and the sound entry B is lost with it.
    QTest::newRow("one bad element makes it all unreadable")
        << list({entry("B", "two"), QStringLiteral(R"({"SN":"C","SNAP":5})")}) << info("A", "one")
        << list({entry("A", "one")});
    QTest::newRow("element not an object") << list({entry("B", "two"), QStringLiteral("3")})
                                           << info("A", "one") << list({entry("A", "one")});
  }
  void merge() {
    QFETCH(QString, stored);
    QFETCH(StatusInfo, report);
    QFETCH(QString, expected);
    QCOMPARE(DevInfoCache::merge(stored, report), expected);
  }

  // Starts from a broken list, which reads as empty and does not block storing. The three stores
  // then run A, B, A: the last one renames A to "uno" in first place instead of adding a third
  // entry.
  void storedInPreferencesAndReadBack() {
    Preferences& prefs = Preferences::instance();
    prefs.setString(QStringLiteral("devInfoList"), QStringLiteral("[oops"));
    QVERIFY(DevInfoCache::load(prefs).isEmpty());
    DevInfoCache::store(prefs, info("A", "one"));
    DevInfoCache::store(prefs, info("B", "two"));
    DevInfoCache::store(prefs, info("A", "uno"));
    QCOMPARE(DevInfoCache::load(prefs), (QList<StatusInfo>{info("A", "uno"), info("B", "two")}));
    Preferences::resetInstance();  // written through to the file
    // Asks for the instance again, since the reference taken above belongs to the one just reset.
    QCOMPARE(Preferences::instance().getString(QStringLiteral("devInfoList")),
             list({entry("A", "uno"), entry("B", "two")}));
  }
};

TELVANE_GUILESS_TEST_MAIN(DevInfoCacheTest)
#include "dev_info_cache_test.moc"
