// Reading the telescope's reports and writing the PC's commands: the readers' type rules, the
// key orders of every JSON form, and which report becomes which event.
#include "model/cmd_telescope.h"
#include "model/device.h"
#include "model/image_item.h"
#include "model/mobile_info.h"
#include "model/modify_password_cmd.h"
#include "model/pc_firmware_update_cmd.h"
#include "model/pc_firmware_update_info.h"
#include "model/power_off_cmd.h"
#include "model/power_off_info.h"
#include "model/reset_password_cmd.h"
#include "model/status_info.h"
#include "model/version_info.h"
#include "model/video_item.h"
#include "model/wifi_freq_info.h"
#include "network/cmd_dispatch.h"
#include "support/test_main.h"

#include <QTest>

namespace {

// The tests compare this text and not the parsed values, so key order, null against "" and a
// number against a quoted number all count as differences.
QString encode(const Json& j) {
  return message_json::compact(j);
}

// Nothing is caught here, so the frames given to it must be readable; unreadable ones go through
// routeOf, which turns the exception into "invalid".
CmdTele decode(const char* frame) {
  return CmdDispatch::decodeFrame(QString::fromUtf8(frame));
}

// Name of the event a frame becomes, "none" when it becomes none, "invalid" when it is dropped.
QString routeOf(const QString& frame) {
  // Decoding and routing share one try block, so a MessageFormatError from either step counts as a
  // dropped frame.
  try {
    const auto event = CmdDispatch::eventFor(CmdDispatch::decodeFrame(frame));
    if (!event) return QStringLiteral("none");
    // The position in this array is the event variant's index, so the names must follow the order
    // of its alternatives. An alternative added or moved there needs the same change here, or
    // frames are reported under another event's name.
    static const char* const names[] = {
        "UpdateMobileInfo",           "UpdateStatusInfo",         "UpdatePCFirmwareUpdateInfo",
        "UpdatePowerOffInfo",         "UpdateWifiFreq",           "UpdateWifiFreqSetResult",
        "UpdateModifyPasswordResult", "UpdateResetPasswordResult"};
    return QString::fromLatin1(names[event->index()]);
  } catch (const MessageFormatError&) {
    return QStringLiteral("invalid");
  }
}

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is paired by name with
// the slot lacking that ending and fills the table that slot fetches from, so the two must be
// renamed together but may stand apart, as the jsonForms pair does.
class MessagesTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void envelopeReadsEveryKey() {
    const CmdTele t = decode(
        R"({"cmd":"get_dev_info","sta_sys_battery":"1","sta_storage":"2","DEVICE_NAME":"d",)"
        R"("CAMERA_NAME":"c","MOTOR_NAME":"m","FIRMWARE_VER":"f","MOTOR_VER":"v","SN":"s",)"
        R"("sta_wifi_link_quality":"3","sta_motor":"1","SNAP":"x","resolution_record":[1,"a"],)"
        R"("status":"ok","progress_bar":"50","snaped_cnt":"7","live_url":"u","ret":"0",)"
        R"("mode":"2","op":"modi_pwd"})");
    QCOMPARE(t.cmd, QStringLiteral("get_dev_info"));
    QCOMPARE(t.staSysBattery, QStringLiteral("1"));
    QCOMPARE(t.staStorage, QStringLiteral("2"));
    // The envelope keeps the six identity keys as one StatusInfo. Each has its own letter in the
    // frame, so two keys read into each other's fields would show here.
    QCOMPARE(t.identity, (StatusInfo{.deviceName = QStringLiteral("d"),
                                     .cameraName = QStringLiteral("c"),
                                     .motorName = QStringLiteral("m"),
                                     .firmwareVer = QStringLiteral("f"),
                                     .motorVer = QStringLiteral("v"),
                                     .sn = QStringLiteral("s")}));
    QCOMPARE(t.staWifiLinkQuality, QStringLiteral("3"));
    QCOMPARE(t.staMotor, QStringLiteral("1"));
    QCOMPARE(t.snap, QStringLiteral("x"));
    // This key is kept as JSON and not converted to text: a list mixing a number and a string
    // comes back unchanged.
    QCOMPARE(encode(t.resolutionRecord), QStringLiteral(R"([1,"a"])"));
    QCOMPARE(t.status, QStringLiteral("ok"));
    QCOMPARE(t.progressBar, QStringLiteral("50"));
    QCOMPARE(t.snapedCnt, QStringLiteral("7"));
    QCOMPARE(t.liveUrl, QStringLiteral("u"));
    QCOMPARE(t.ret, QStringLiteral("0"));
    // Unlike the plain text fields above, "mode" and "op" are optional, so a missing key can be
    // told from an empty one.
    QCOMPARE(t.mode, std::optional<QString>(QStringLiteral("2")));
    QCOMPARE(t.op, std::optional<QString>(QStringLiteral("modi_pwd")));
  }

  void envelopeJsonFormHasAllKeysInOrder() {
    // A report with only "cmd" and a null: every other key at its default, nullables null.
    const CmdTele t = decode(R"({"sta_storage":null,"cmd":"get_status","unknown":5})");
    QCOMPARE(encode(t.toJson()),
             QStringLiteral(
                 R"({"cmd":"get_status","sta_sys_battery":"","sta_storage":"","DEVICE_NAME":"",)"
                 R"("CAMERA_NAME":"","MOTOR_NAME":"","FIRMWARE_VER":"","MOTOR_VER":"","SN":"",)"
                 R"("sta_wifi_link_quality":"","sta_motor":"","SNAP":"","resolution_record":[],)"
                 R"("status":"","progress_bar":"","snaped_cnt":"","live_url":"","ret":"",)"
                 R"("mode":null,"op":null})"));
    // The form just written holds null for "mode" and "op", so this also requires the reader to
    // take null back as no value, neither rejecting it nor turning it into empty text.
    QCOMPARE(CmdTele::fromJson(t.toJson()), t);
  }

  // The rows fall into two groups: readable JSON with a value of the wrong kind, and text the
  // parser itself must refuse. Both have to end in MessageFormatError, the one exception routeOf
  // turns into "invalid".
  void wrongJsonTypeRejectsTheWholeReport_data() {
    QTest::addColumn<QString>("frame");
    QTest::newRow("number for text") << R"({"cmd":"get_status","sta_sys_battery":80})";
    QTest::newRow("bool for text") << R"({"cmd":"get_status","sta_motor":true})";
    QTest::newRow("object for text") << R"({"cmd":"get_dev_info","SN":{"a":"b"}})";
    QTest::newRow("array for text") << R"({"cmd":["get_status"]})";
    // A nullable key accepts null or text; being nullable does not make it accept a number.
    QTest::newRow("number for mode") << R"({"cmd":"wifi_freq_get","mode":2})";
    QTest::newRow("number for op") << R"({"cmd":"wlancfg","op":1})";
    QTest::newRow("text for array") << R"({"cmd":"get_dev_info","resolution_record":"1080p"})";
    // This is well-formed JSON, but a report has to be an object at the top level.
    QTest::newRow("not an object") << R"(["cmd","get_status"])";
    QTest::newRow("bare word") << "keep_alive";
    QTest::newRow("cut short") << R"({"cmd":"get_status","sta_sys_battery":)";
    // A frame carries exactly one object. The first one here is complete and would route well on
    // its own, so it is what follows it that rejects the frame.
    QTest::newRow("two objects in one frame") << R"({"cmd":"get_status"}{"cmd":"get_status"})";
    QTest::newRow("empty") << "";
    // 1e999 is far above the largest double, about 1.8e308.
    QTest::newRow("number out of range") << R"({"cmd":"get_status","snaped_cnt":1e999})";
    // The brackets balance and "resolution_record" takes an array, so only the depth can reject
    // this frame: 100 arrays inside the outer object make 101 levels.
    QTest::newRow("nested too deep")
        << QStringLiteral(R"({"cmd":"get_status","resolution_record":)") +
               QString(100, QLatin1Char('[')) + QString(100, QLatin1Char(']')) + QLatin1Char('}');
  }
  void wrongJsonTypeRejectsTheWholeReport() {
    QFETCH(QString, frame);
    // "invalid" is not the same as "none": a frame that decodes but matches no command would give
    // "none" and fail here.
    QCOMPARE(routeOf(frame), QStringLiteral("invalid"));
  }

  // The event follows from "cmd" alone, except for "wlancfg", where "op" decides as well.
  void dispatchTable_data() {
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("event");
    auto row = [](const char* name, const char* frame, const char* event) {
      QTest::newRow(name) << QString::fromUtf8(frame) << QString::fromLatin1(event);
    };
    row("status", R"({"cmd":"get_status"})", "UpdateMobileInfo");
    // An ordinary string literal is used because \n has to be a real line break; in a raw literal
    // it would be a backslash and an n.
    row("status with blanks around", " \n{\"cmd\":\"get_status\"}\n ", "UpdateMobileInfo");
    row("device info", R"({"cmd":"get_dev_info"})", "UpdateStatusInfo");
    row("upgrade", R"({"cmd":"pc_firmware_up"})", "UpdatePCFirmwareUpdateInfo");
    row("power off", R"({"cmd":"poweroff"})", "UpdatePowerOffInfo");
    row("band", R"({"cmd":"wifi_freq_get"})", "UpdateWifiFreq");
    row("band change", R"({"cmd":"wifi_freq_set"})", "UpdateWifiFreqSetResult");
    row("password change", R"({"cmd":"wlancfg","op":"modi_pwd"})", "UpdateModifyPasswordResult");
    row("password reset", R"({"cmd":"wlancfg","op":"reset_pwd"})", "UpdateResetPasswordResult");
    // "op" is looked at only under "wlancfg", so the reset value here does not turn a status
    // report into a password result.
    row("status ignores op", R"({"cmd":"get_status","op":"reset_pwd"})", "UpdateMobileInfo");
    // With "op" missing, null or unknown, the report is still readable. It gives no event, which
    // is "none" and not "invalid".
    row("wlancfg without op", R"({"cmd":"wlancfg"})", "none");
    row("wlancfg null op", R"({"cmd":"wlancfg","op":null})", "none");
    row("wlancfg other op", R"({"cmd":"wlancfg","op":"get_pwd"})", "none");
    row("case matters", R"({"cmd":"Get_Status"})", "none");
    row("unknown cmd", R"({"cmd":"snap"})", "none");
    // An empty object decodes too: a missing "cmd" is no format error, it just matches no command.
    row("no cmd", R"({})", "none");
  }
  void dispatchTable() {
    QFETCH(QString, frame);
    QFETCH(QString, event);
    QCOMPARE(routeOf(frame), event);
  }

  void recordsReadTheirKeys() {
    // The optional is dereferenced unchecked, so every frame passed in must be one that gives an
    // event. The event is returned by value, and std::get throws if it holds another alternative
    // than the one asked for, so these checks cover the routing too.
    const auto eventOf = [](const char* frame) {
      return *CmdDispatch::eventFor(CmdDispatch::decodeFrame(QString::fromUtf8(frame)));
    };
    // A status report with only the battery: the other three are empty text.
    QCOMPARE(std::get<UpdateMobileInfo>(eventOf(R"({"cmd":"get_status","sta_sys_battery":"80"})"))
                 .mobileInfo,
             (MobileInfo{.staSysBattery = QStringLiteral("80")}));
    // An upgrade report without "progress_bar" carries the empty text.
    QCOMPARE(std::get<UpdatePCFirmwareUpdateInfo>(
                 eventOf(R"({"cmd":"pc_firmware_up","status":"fail","ret":"5"})"))
                 .pcFirmwareUpdateInfo,
             (PCFirmwareUpdateInfo{.status = QStringLiteral("fail"), .ret = QStringLiteral("5")}));
    // A band report without "mode": the mode is null, not empty.
    QCOMPARE(std::get<UpdateWifiFreq>(eventOf(R"({"cmd":"wifi_freq_get"})")).wifiFreqInfo,
             (WifiFreqInfo{.cmd = QStringLiteral("wifi_freq_get"), .mode = std::nullopt}));
    // Records are read from the envelope's JSON form: a missing "status" arrives as the
    // envelope's empty text, while "op" (nullable in the envelope too) keeps its value.
    const auto reset =
        std::get<UpdateResetPasswordResult>(eventOf(R"({"cmd":"wlancfg","op":"reset_pwd"})"))
            .resetPasswordResult;
    QCOMPARE(reset.op, std::optional<QString>(QStringLiteral("reset_pwd")));
    // This expects an optional that holds empty text, which is not equal to the optional without a
    // value expected just below.
    QCOMPARE(reset.status, std::optional<QString>(QString()));
    // Read on its own, the record keeps a missing "status" null.
    QCOMPARE(ResetPasswordResult::fromJson(message_json::parse(QStringLiteral("{}"))).status,
             std::optional<QString>());
    QCOMPARE(
        std::get<UpdatePowerOffInfo>(eventOf(R"({"cmd":"poweroff","status":"fail"})")).powerOffInfo,
        (PowerOffInfo{.cmd = QStringLiteral("poweroff"), .status = QStringLiteral("fail")}));
  }

  // Each row encodes its record while the table is being built, so jsonForms further down only has
  // to compare two texts.
  void jsonForms_data() {
    QTest::addColumn<QString>("encoded");
    QTest::addColumn<QString>("expected");
    auto row = [](const char* name, const Json& j, const char* expected) {
      QTest::newRow(name) << encode(j) << QString::fromUtf8(expected);
    };
    // Only "opt" is set here; the "cmd" in the expected text is supplied by the command type
    // itself.
    row("power off, first request", PowerOffCmd{.opt = QStringLiteral("1")}.toJson(),
        R"({"cmd":"poweroff","opt":"1"})");
    row("power off, confirmed", PowerOffCmd{.opt = QStringLiteral("2")}.toJson(),
        R"({"cmd":"poweroff","opt":"2"})");
    row("password reset", ResetPasswordCmd{}.toJson(), R"({"cmd":"wlancfg","op":"reset_pwd"})");
    row("password change, quotes and non-ASCII kept as typed",
        ModifyPasswordCmd{.passwd = QStringLiteral("p\"w d\u00e9")}.toJson(),
        "{\"cmd\":\"wlancfg\",\"op\":\"modi_pwd\",\"passwd\":\"p\\\"w d\xc3\xa9\"}");
    // WifiFreqInfo serves both as the report and as this command, so the caller has to fill in
    // "cmd", unlike with the command types above.
    row("band change",
        WifiFreqInfo{.cmd = QStringLiteral("wifi_freq_set"), .mode = QStringLiteral("2")}.toJson(),
        R"({"cmd":"wifi_freq_set","mode":"2"})");
    // The slashes of the address must stay plain, without the backslash that JSON permits before
    // them.
    row("upgrade",
        PCFirmwareUpdateCmd{.dev = QStringLiteral("2"),
                            .nver = QStringLiteral("1.1.0"),
                            .bin = QStringLiteral("motor.bin"),
                            .md5 = QStringLiteral("0123abcd"),
                            .url = QStringLiteral("http://192.0.2.7:8080/M/motor.bin")}
            .toJson(),
        R"({"cmd":"pc_firmware_up","dev":"2","nver":"1.1.0","bin":"motor.bin","md5":"0123abcd",)"
        "\"url\":\"http://192.0.2.7:8080/M/motor.bin\"}");
    // These are the same six keys, in the same order, as the identity part of the envelope's form.
    row("device information",
        StatusInfo{.deviceName = QStringLiteral("a"),
                   .cameraName = QStringLiteral("b"),
                   .motorName = QStringLiteral("c"),
                   .firmwareVer = QStringLiteral("d"),
                   .motorVer = QStringLiteral("e"),
                   .sn = QStringLiteral("f")}
            .toJson(),
        R"({"DEVICE_NAME":"a","CAMERA_NAME":"b","MOTOR_NAME":"c","FIRMWARE_VER":"d",)"
        R"("MOTOR_VER":"e","SN":"f"})");
    // Fields left unset are written as empty text, not left out.
    row("upgrade report", PCFirmwareUpdateInfo{.progressBar = QStringLiteral("9")}.toJson(),
        R"({"progress_bar":"9","status":"","ret":""})");
    // An optional without a value is written as null here, whereas the version file in the next
    // row drops such keys.
    row("band report with null mode", WifiFreqInfo{.cmd = QStringLiteral("wifi_freq_get")}.toJson(),
        R"({"cmd":"wifi_freq_get","mode":null})");
    // "SIZE" is written as a number, and keys without a value are dropped inside a package as well
    // as at the top level.
    row("version file: absent keys left out",
        VersionInfo{.CAMERA_NAME = QStringLiteral("C"),
                    .MAIN_VER = MAINVER{.VER = QStringLiteral("1.0"), .SIZE = 5},
                    .NEW_FEATURE = QStringList{QStringLiteral("x")}}
            .toJson(),
        R"({"CAMERA_NAME":"C","MAIN_VER":{"VER":"1.0","SIZE":5},"NEW_FEATURE":["x"]})");
    row("picture with its EXIF lines",
        ImageItem{.url = QStringLiteral("a.jpeg"),
                  .size = 3,
                  .exifList = {Exif{.exifType = QStringLiteral("Gain"), .exifVal = 80}}}
            .toJson(),
        R"({"url":"a.jpeg","size":3,"mtime":"","exif_list":[{"exif_type":"Gain","exif_val":80}]})");
    // Only the name is passed in; the rest of the expected text is what the factory function and
    // the defaults fill in.
    row("stored device", Device::wifi(QStringLiteral("STL_A")).toJson(),
        R"({"name":"STL_A","ip":"10.0.0.1","platform":1,"deviceName":"","resolution_preview":[]})");
  }

  // The file service's and the stored records' reading rules: what is required, what is
  // tolerated, and what rejects the record.
  void otherRecordsReadingRules_data() {
    // The column holds the name of the reader to use; otherRecordsReadingRules picks the type from
    // it.
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("readBack");  // the JSON form read, or "FAIL"
    auto row = [](const char* name, const char* record, const char* json, const char* back) {
      QTest::newRow(name) << QString::fromLatin1(record) << QString::fromUtf8(json)
                          << QString::fromUtf8(back);
    };
    // Unknown keys are ignored on reading and so are gone from the form written back.
    row("video: all keys", "video", R"({"url":"v.mp4","size":7,"mtime":"m","extra":1})",
        R"({"url":"v.mp4","size":7,"mtime":"m"})");
    // A video needs all its keys, and null counts as missing. A picture, in the rows below, takes
    // defaults in both cases.
    row("video: a key missing", "video", R"({"url":"v.mp4","size":7})", "FAIL");
    row("video: a key null", "video", R"({"url":null,"size":7,"mtime":"m"})", "FAIL");
    // The inner quotes make this a valid JSON string, so it passes the parser and it is the
    // record's own reader that must refuse it.
    row("video: not an object", "video", R"("v.mp4")", "FAIL");
    row("picture: absent and null keys take defaults", "picture", R"({"url":"a","mtime":null})",
        R"({"url":"a","size":0,"mtime":"","exif_list":[]})");
    // A list of the wrong kind counts as an empty list, but once it is a list, a faulty line in it
    // rejects the whole picture, as the next row shows.
    row("picture: a list of EXIF lines that is not a list", "picture",
        R"({"url":"a","exif_list":{"exif_type":"x"}})",
        R"({"url":"a","size":0,"mtime":"","exif_list":[]})");
    row("picture: an EXIF line without its type", "picture",
        R"({"url":"a","exif_list":[{"exif_val":1}]})", "FAIL");
    // The tolerance covers absent and null keys only; a "url" that is present with the wrong kind
    // still rejects the record.
    row("picture: a name that is a number", "picture", R"({"url":5})", "FAIL");
    // Null is read as absent at both levels: "CAMERA_NAME" disappears, and "MCU_VER" keeps its
    // "URL" but loses its "SIZE".
    row("version file: null keys stay absent", "version",
        R"({"CAMERA_NAME":null,"MCU_VER":{"URL":"/m.bin","SIZE":null}})",
        R"({"MCU_VER":{"URL":"/m.bin"}})");
    row("version file: a feature line that is not text", "version", R"({"NEW_FEATURE":[1]})",
        "FAIL");
    row("version file: a package that is not an object", "version", R"({"MAIN_VER":"1.0"})",
        "FAIL");
    // A stored device is read the most leniently. The numeric "ip" becomes empty, the text "2" for
    // "platform" gives the default 1, and the 3 is skipped in the list while "a" and "b" stay.
    row("stored device: values of another kind keep the defaults", "device",
        R"({"name":"STL_A","ip":1,"platform":"2","resolution_preview":["a",3,"b"]})",
        R"({"name":"STL_A","ip":"","platform":1,"deviceName":"","resolution_preview":["a","b"]})");
  }
  void otherRecordsReadingRules() {
    QFETCH(QString, record);
    QFETCH(QString, json);
    QFETCH(QString, readBack);
    // Parsing stands outside the try block, so "FAIL" can only come from a record's reader, and
    // the text in each row must be well-formed JSON.
    const Json parsed = message_json::parse(json);
    QString back;
    try {
      // Each record is read and written again, which shows defaults, dropped keys and key order in
      // one comparison. Any name not listed falls through to Device, so a new kind of record needs
      // its own branch before the last else.
      if (record == QLatin1String("video"))
        back = encode(VideoItem::fromJson(parsed).toJson());
      else if (record == QLatin1String("picture"))
        back = encode(ImageItem::fromJson(parsed).toJson());
      else if (record == QLatin1String("version"))
        back = encode(VersionInfo::fromJson(parsed).toJson());
      else
        back = encode(Device::fromJson(parsed).toJson());
    } catch (const MessageFormatError&) {
      // This cannot be mistaken for a successful reading, since the forms written back are JSON
      // objects and start with a brace.
      back = QStringLiteral("FAIL");
    }
    QCOMPARE(back, readBack);
  }
  void jsonForms() {
    QFETCH(QString, encoded);
    QFETCH(QString, expected);
    QCOMPARE(encoded, expected);
  }

  // StatusInfo writes only its six identity keys, yet its reader also checks the kind of "SNAP",
  // "resolution_record" and "resolution_preview" when they are present.
  void storedDeviceInformationChecksKeysItDoesNotHold_data() {
    QTest::addColumn<QString>("element");
    QTest::addColumn<bool>("readable");
    // Absent identity keys are accepted; just two of the six are given here.
    QTest::newRow("six keys") << R"({"SN":"1","DEVICE_NAME":"a"})" << true;
    QTest::newRow("carried keys of the right type")
        << R"({"SN":"1","SNAP":"0","resolution_record":[],"resolution_preview":["a"]})" << true;
    QTest::newRow("SNAP a number") << R"({"SN":"1","SNAP":0})" << false;
    QTest::newRow("resolution_preview text") << R"({"SN":"1","resolution_preview":"a"})" << false;
    QTest::newRow("resolution_record object") << R"({"SN":"1","resolution_record":{}})" << false;
    QTest::newRow("SN a number") << R"({"SN":1})" << false;
  }
  void storedDeviceInformationChecksKeysItDoesNotHold() {
    QFETCH(QString, element);
    QFETCH(bool, readable);
    bool ok = true;
    try {
      // The record read is thrown away, as only the exception matters. Parsing is inside the try
      // block here, so a malformed row would also count as not readable.
      StatusInfo::fromJson(message_json::parse(element));
    } catch (const MessageFormatError&) {
      ok = false;
    }
    QCOMPARE(ok, readable);
  }

  // The code is matched as text and not as a number, and a code without a message gives empty
  // text.
  void upgradeFailureTexts_data() {
    QTest::addColumn<QString>("ret");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << "0"
                       << "Upgrading in progress.";
    QTest::newRow("1") << "1"
                       << "Firmware acquisition failed from PC client.";
    QTest::newRow("2") << "2"
                       << "Incomplete firmware file.";
    QTest::newRow("3") << "3"
                       << "Firmware has been illegally tampered with.";
    // 4 is a gap inside the range of codes that have messages, and it gives the same empty text as
    // the unknown 9.
    QTest::newRow("4 has none") << "4"
                                << "";
    QTest::newRow("5") << "5"
                       << "The battery voltage is low and cannot be upgraded.";
    QTest::newRow("6") << "6"
                       << "Insufficient storage space, please clean up the device space first.";
    QTest::newRow("7") << "7"
                       << "The previous upgrade process has not ended, cannot continue upgrading!";
    QTest::newRow("8") << "8"
                       << "It is already the latest version, no upgrade required.";
    QTest::newRow("9 unknown") << "9"
                               << "";
    // As a number this would equal 5 and give the battery message; as text it matches nothing.
    QTest::newRow("05 unknown") << "05"
                                << "";
    QTest::newRow("empty") << ""
                           << "";
  }
  void upgradeFailureTexts() {
    QFETCH(QString, ret);
    QFETCH(QString, text);
    QCOMPARE(PCFirmwareUpdateInfo::failureText(ret), text);
  }
};

// A Q_OBJECT class defined in a .cpp file needs its moc output compiled in the same file after the
// class, which is why the .moc include comes last.
TELVANE_GUILESS_TEST_MAIN(MessagesTest)
#include "messages_test.moc"
