// The simulator's control language: fault lines and value lines, each as telvane-sim reads them.
#include "sim/sim_control.h"
#include "sim/simulator.h"
#include "support/test_env.h"
#include "support/test_main.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {
// One line per fault, fields in a fixed order; "none" for a line that is not understood.
QString describe(const std::optional<SimHttpFault>& f) {
  // "none" is kept apart from an understood line without words, which prints "path=".
  if (!f) return QStringLiteral("none");
  // The path is printed even when it is empty, so an understood fault always has at least this
  // field.
  QStringList out{QStringLiteral("path=") + QString::fromStdString(f->path)};
  // The parameters come out in key order and not as written: "op=file name=IMG_0001.jpeg" prints
  // name before op. Expected strings in faults_data() have to follow that order.
  for (const auto& [key, value] : f->params)
    out << QString::fromStdString(key) + QLatin1Char('=') + QString::fromStdString(value);
  // Zero stands for a status that was not given, so it is left out. The same holds for
  // bytesPerSecond below.
  if (f->status) out << QStringLiteral("status=%1").arg(f->status);
  // An optional, so a cut at byte 0 would still be printed, unlike a zero status.
  if (f->cutAfter) out << QStringLiteral("cut=%1").arg(*f->cutAfter);
  if (f->stallAfter) out << QStringLiteral("stall=%1").arg(*f->stallAfter);
  if (f->bytesPerSecond) out << QStringLiteral("slow=%1").arg(f->bytesPerSecond);
  // A negative count means that no limit was given; zero would be printed.
  if (f->times >= 0) out << QStringLiteral("times=%1").arg(f->times);
  if (f->withoutCharset) out << QStringLiteral("no-charset");
  if (f->noContentLength) out << QStringLiteral("no-length");
  if (f->rangeFrom) out << QStringLiteral("range-from=%1").arg(*f->rangeFrom);
  if (f->rangeTo) out << QStringLiteral("range-to=%1").arg(*f->rangeTo);
  if (f->closeDelimited) out << QStringLiteral("until-close");
  if (f->body) out << QStringLiteral("body=") + QString::fromStdString(*f->body);
  if (!f->replaceAfter.empty())
    out << QStringLiteral("replace=") + QString::fromStdString(f->replaceAfter);
  return out.join(QLatin1Char(' '));
}

// The values and faults of the command side that control lines change.
QString state(Simulator& sim) {
  SimCommandServer& cmd = sim.command();
  // The first five values fill their places in a single call, and the three switches follow one by
  // one as numbers, so off reads 0 and on reads 1. lines_data() holds the same text, and a change
  // of the format has to be made in both.
  const SimTelescopeValues& v = cmd.values();
  return QStringLiteral(
             "battery=%1 storage=%2 wifi-quality=%3 motor=%4 wifi-mode=%5 busy=%6 "
             "silent=%7 refuse=%8")
      .arg(v.battery, v.storage, v.wifiQuality, v.motor, v.wifiMode)
      .arg(v.busy)
      .arg(cmd.isSilent())
      .arg(cmd.refusesConnections());
}
}  // namespace

// Tests the language in layers: faults() parses words without a simulator, lines() applies lines
// to a simulator with default options, and the file service tests give it a media folder. No
// request is sent to a service, so what is checked is parsing, acceptance and the direct effect on
// values and files.
class SimControlTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  void faults_data() {
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("fault");
    // Words that name a file service parameter bring the path /fm.cgi with them, though the line
    // does not write it.
    QTest::newRow("file status") << QStringLiteral("op=file name=IMG_0001.jpeg status=404")
                                 << QStringLiteral(
                                        "path=/fm.cgi name=IMG_0001.jpeg op=file "
                                        "status=404");
    // Values are percent-decoded, so Album%201 becomes "Album 1". Encoding is needed because a
    // plain space separates words.
    QTest::newRow("percent-encoded value, counted")
        << QStringLiteral("obj=Pictures dir=Album%201 cut=1000 times=2")
        << QStringLiteral("path=/fm.cgi dir=Album 1 obj=Pictures cut=1000 times=2");
    // A path that is given is kept as it is. The status is printed before no-charset although it
    // was written after it, because describe() has a fixed order.
    QTest::newRow("path of the update server")
        << QStringLiteral("path=/version.json no-charset status=500")
        << QStringLiteral("path=/version.json status=500 no-charset");
    // With neither a path nor a parameter the path stays empty, and /fm.cgi is not filled in.
    QTest::newRow("stream effects, any request")
        << QStringLiteral("stall=10 slow=500 no-length")
        << QStringLiteral("path= stall=10 slow=500 no-length");
    QTest::newRow("a short 206, a body ended by the close")
        << QStringLiteral("name=X.raw range-to=99 until-close cut=50")
        << QStringLiteral("path=/fm.cgi name=X.raw cut=50 range-to=99 until-close");
    // The single word envelope becomes a whole body. No status is printed, so the fault leaves the
    // answer's status alone.
    QTest::newRow("the error envelope with 200")
        << QStringLiteral("name=X.raw envelope")
        << QStringLiteral(R"(path=/fm.cgi name=X.raw body={"status":"fail","msg":"File is busy"})");
    QTest::newRow("a file replaced after a listing")
        << QStringLiteral("obj=imagesOfAlbum replace=Pictures/Album%201/X.jpeg times=1")
        << QStringLiteral("path=/fm.cgi obj=imagesOfAlbum times=1 replace=Pictures/Album 1/X.jpeg");
    // Empty input is a valid fault and not an error, so the expected text is "path=" and not
    // "none".
    QTest::newRow("no words: every request") << QString() << QStringLiteral("path=");
    QTest::newRow("number that is not one")
        << QStringLiteral("status=abc") << QStringLiteral("none");
    QTest::newRow("unknown key") << QStringLiteral("colour=red") << QStringLiteral("none");
    // One unknown word rejects the whole line, even though op=file alone would be understood.
    QTest::newRow("unknown word") << QStringLiteral("op=file slowly") << QStringLiteral("none");
  }
  void faults() {
    QFETCH(QString, words);
    QFETCH(QString, fault);
    QCOMPARE(describe(sim_control::parseFault(words)), fault);
  }

  void lines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("understood");
    QTest::addColumn<QString>("after");
    // What a simulator reports before a line is applied. It repeats the simulator's default
    // values, so a changed default has to be changed here as well.
    const QString start = QStringLiteral(
        "battery=80 storage=35 wifi-quality=90 motor=1 wifi-mode=1 busy=0 silent=0 refuse=0");
    // Builds the expected state from the start state by swapping one field. The key is part of the
    // search text, so "motor=1" cannot hit the 1 in "wifi-mode=1".
    const auto with = [&](const char* from, const char* to) {
      QString s = start;
      return s.replace(QLatin1String(from), QLatin1String(to));
    };
    QTest::newRow("battery") << QStringLiteral("battery 42") << true
                             << with("battery=80", "battery=42");
    QTest::newRow("storage") << QStringLiteral("storage 7") << true
                             << with("storage=35", "storage=7");
    QTest::newRow("wifi quality") << QStringLiteral("wifi-quality 3") << true
                                  << with("wifi-quality=90", "wifi-quality=3");
    QTest::newRow("motor") << QStringLiteral("motor 2") << true << with("motor=1", "motor=2");
    QTest::newRow("band") << QStringLiteral("wifi-mode 2") << true
                          << with("wifi-mode=1", "wifi-mode=2");
    QTest::newRow("busy") << QStringLiteral("busy on") << true << with("busy=0", "busy=1");
    QTest::newRow("silent") << QStringLiteral("silent on") << true << with("silent=0", "silent=1");
    QTest::newRow("refuse") << QStringLiteral("refuse on") << true << with("refuse=0", "refuse=1");
    // Rows that are not understood expect the unchanged start state, which catches a line that is
    // refused after it has already altered something.
    QTest::newRow("level without value") << QStringLiteral("battery") << false << start;
    QTest::newRow("switch without on/off") << QStringLiteral("busy maybe") << false << start;
    QTest::newRow("unknown command") << QStringLiteral("explode") << false << start;
    // The words are valid, but the simulator in lines() has no media folder and so no file service
    // to take the fault. The next row is the same case for the update server.
    QTest::newRow("file fault without a file service")
        << QStringLiteral("http-fault op=file status=500") << false << start;
    QTest::newRow("update fault without an update server")
        << QStringLiteral("update-fault status=500") << false << start;
  }
  // Each line changes only what it names; a line not understood changes nothing.
  void lines() {
    QFETCH(QString, line);
    QFETCH(bool, understood);
    QFETCH(QString, after);
    // A fresh simulator for each row, so the start state holds again whatever the row before has
    // changed.
    Simulator sim;
    QVERIFY(sim.start());
    QCOMPARE(sim_control::apply(sim, line), understood);
    QCOMPARE(state(sim), after);
  }

  // The file service's switches: understood only with their arguments; "change" changes the
  // file's bytes and time, not its size; "replace" gives it new bytes, a new size and time.
  void fileServiceSwitches_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("understood");
    // For the rows other than change and replace, the test checks that the line is accepted or
    // refused and that the media file stays untouched.
    QTest::newRow("ranges off") << QStringLiteral("ranges off") << true;
    QTest::newRow("ranges without on/off") << QStringLiteral("ranges") << false;
    QTest::newRow("one at a time") << QStringLiteral("one-at-a-time on") << true;
    QTest::newRow("link") << QStringLiteral("link 10 80") << true;
    QTest::newRow("link without rate") << QStringLiteral("link 10") << false;
    QTest::newRow("link with a negative rate") << QStringLiteral("link 10 -1") << false;
    QTest::newRow("link cuts") << QStringLiteral("link-cuts 25165824 7") << true;
    // The seed may be left out, but one that is given must be a number, as the row with "x" shows.
    QTest::newRow("link cuts, default seed") << QStringLiteral("link-cuts 1000") << true;
    QTest::newRow("link cuts without a size") << QStringLiteral("link-cuts") << false;
    QTest::newRow("link cuts with a bad seed") << QStringLiteral("link-cuts 1000 x") << false;
    QTest::newRow("request cost") << QStringLiteral("request-cost 5") << true;
    QTest::newRow("negative request cost") << QStringLiteral("request-cost -1") << false;
    // The name is percent-encoded here and stands for the file "A B.mp4" that the test creates.
    QTest::newRow("change") << QStringLiteral("change Videos/F/A%20B.mp4") << true;
    QTest::newRow("change outside the media") << QStringLiteral("change Videos/../x") << false;
    QTest::newRow("change of a missing file") << QStringLiteral("change Videos/F/none") << false;
    QTest::newRow("replace") << QStringLiteral("replace Videos/F/A%20B.mp4") << true;
    QTest::newRow("replace of a missing file") << QStringLiteral("replace Videos/F/none") << false;
    QTest::newRow("range answer from elsewhere")
        << QStringLiteral("http-fault op=file range-from=100 times=1") << true;
  }
  void fileServiceSwitches() {
    QFETCH(QString, line);
    QFETCH(bool, understood);
    // The folder is made anew for each row, because change and replace alter the file in it.
    QTemporaryDir media;
    QVERIFY(QDir().mkpath(media.path() + QStringLiteral("/Videos/F")));
    const QString file = media.path() + QStringLiteral("/Videos/F/A B.mp4");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("0123456789");
    // Closed before the time is read and the simulator starts, so the ten bytes are on disk and
    // this write cannot shift the time later.
    f.close();
    const QDateTime before = QFileInfo(file).lastModified();
    Simulator::Options options;
    // The media folder is what gives the simulator a file service; without it these lines would be
    // refused.
    options.mediaRoot = media.path();
    Simulator sim(options);
    QVERIFY(sim.start());
    QCOMPARE(sim_control::apply(sim, line), understood);
    // The line must also be understood: "change Videos/F/none" begins with the word but is
    // refused, so the existing file has to stay as it was.
    const bool changed = line.startsWith(QStringLiteral("change")) && understood;
    const bool replaced = line.startsWith(QStringLiteral("replace")) && understood;
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The original has 10 bytes, so a replaced file must have 10 + 16 = 26, while a changed one
    // keeps 10.
    QCOMPARE(bytes.size(), replaced ? 26 : 10);  // a replaced file has 16 bytes more
    // Tells the two commands apart. A changed file no longer begins with the old digits; a
    // replaced one still does and has the new bytes after them, so the next check finds it unequal
    // as a whole.
    QCOMPARE(bytes.startsWith("0123456789"), !changed);
    QCOMPARE(bytes == "0123456789", !changed && !replaced);
    QCOMPARE(QFileInfo(file).lastModified() == before, !changed && !replaced);
  }

  // With a file service, a fault line is taken only when its words are understood.
  void fileServiceFaults() {
    QTemporaryDir media;
    QVERIFY(media.isValid());
    Simulator::Options options;
    options.mediaRoot = media.path();
    Simulator sim(options);
    QVERIFY(sim.start());
    QVERIFY(sim_control::apply(sim, QStringLiteral("http-fault op=file name=A.jpeg status=404")));
    // The file service is present and op=file is valid, so the refusal comes from "many" not being
    // a number.
    QVERIFY(!sim_control::apply(sim, QStringLiteral("http-fault op=file status=many")));
    // The word hold is accepted together with a count. The two lines after it, http-release and
    // http-clear, take no arguments.
    QVERIFY(sim_control::apply(
        sim, QStringLiteral("http-fault op=image obj=imagesOfAlbum dir=Album%201 hold times=1")));
    QVERIFY(sim_control::apply(sim, QStringLiteral("http-release")));
    QVERIFY(sim_control::apply(sim, QStringLiteral("http-clear")));
  }
};

TELVANE_GUILESS_TEST_MAIN(SimControlTest)
#include "sim_control_test.moc"
