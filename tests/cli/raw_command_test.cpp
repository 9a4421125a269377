// `telvane-cli raw`, run in process with the real RAW library on the simulator's RAW pictures.
#include "cli/raw_command.h"
#include "sim/media_generator.h"
#include "support/cli_capture.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "util/image_utils.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

// Runs the raw command in process on four input files and checks its exit code, its text and JSON
// output and the pictures it writes. initTestCase() creates the inputs once: two good pictures,
// one file that is not RAW and one cut in half; the tests share them and must leave them
// unchanged. Failures of single files are reported among the results in out, while usage errors
// and a library that cannot be loaded go to err.
class RawCommandTest : public QObject, CliCapture {
  Q_OBJECT
  QTemporaryDir _in;
  QTemporaryDir _out;

  int run(QStringList args, bool json = false) { return runCli(runRaw, std::move(args), json); }
  QString in(const QString& name) const { return _in.filePath(name); }

 private Q_SLOTS:
  void initTestCase() {
    useTestEnvironment();
    const QImage scene = MediaGenerator::starField(120, 80, 5);
    MediaGenerator::writeRawPicture(in(u"IMG_0001.raw"_s), scene, 1 << 20, 1);
    // The extra dot checks that just the last suffix is replaced: the result is
    // IMG_0002.final.png, not IMG_0002.png.
    MediaGenerator::writeRawPicture(in(u"IMG_0002.final.raw"_s), scene, 1 << 20, 2);
    QFile broken(in(u"IMG_0003.raw"_s));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(3000, '\x01'));
    broken.close();
    // The first picture cut in half.
    QFile whole(in(u"IMG_0001.raw"_s)), cut(in(u"IMG_0004.raw"_s));
    QVERIFY(whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
    // IMG_0001.raw has to be written before this point. Both files are closed, and the cut one
    // flushed, when they go out of scope here, before a test reads them.
    cut.write(whole.read(whole.size() / 2));
  }

  // One line per file (a failed one says why in one sentence), the summary, exit 1 because one
  // failed.
  void convertsEachFileAndSummarises() {
    const int rc = run({in(u"IMG_0001.raw"_s), in(u"IMG_0002.final.raw"_s), in(u"IMG_0003.raw"_s),
                        u"--to"_s, _out.path(), u"--format"_s, u"png"_s, u"--isp"_s});
    QCOMPARE(rc, 1);
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    // Three files give three result lines, and the summary is the fourth.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0),
             u"converted %1 -> %2/IMG_0001.png"_s.arg(in(u"IMG_0001.raw"_s), _out.path()));
    QVERIFY(lines.at(1).endsWith(u"/IMG_0002.final.png"_s));
    QCOMPARE(lines.at(2),
             in(u"IMG_0003.raw"_s) +
                 u" could not be converted: it is not a RAW picture this build reads."_s);
    QCOMPARE(lines.at(3), u"Conversion completed, 2 successful and 1 failed"_s);
    QCOMPARE(QImage(_out.filePath(u"IMG_0001.png"_s)).size(), QSize(120, 80));
  }

  void allConvertedExitsZeroWithJson() {
    QTemporaryDir to;
    QCOMPARE(run({in(u"IMG_0001.raw"_s), u"--to"_s, to.path()}, true), 0);
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const auto file = nlohmann::json::parse(lines.at(0).toStdString());
    QCOMPARE(file.at("ok").get<bool>(), true);
    // No --format was given, so this also fixes TIFF as the default.
    QCOMPARE(QString::fromStdString(file.at("output").get<std::string>()),
             to.filePath(u"IMG_0001.tiff"_s));
    const auto summary = nlohmann::json::parse(lines.at(1).toStdString());
    QCOMPARE(summary.at("successful").get<int>(), 1);
    QCOMPARE(summary.at("failed").get<int>(), 0);
  }

  // Each failure names its own cause; JSON carries it as "reason".
  void failuresSayWhy_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("cut short") << u"IMG_0004.raw"_s << u"the file is cut short"_s;
    QTest::newRow("not RAW") << u"IMG_0003.raw"_s << u"it is not a RAW picture this build reads"_s;
  }
  void failuresSayWhy() {
    QFETCH(QString, file);
    QFETCH(QString, reason);
    QTemporaryDir to;
    QCOMPARE(run({in(file), u"--to"_s, to.path()}), 1);
    // The text output wraps the reason in a sentence and adds the full stop; the JSON field
    // checked below carries the bare reason.
    QCOMPARE(out.split(u'\n').at(0), in(file) + u" could not be converted: "_s + reason + u'.');
    QCOMPARE(run({in(file), u"--to"_s, to.path()}, true), 1);
    const auto line = nlohmann::json::parse(out.split(u'\n').at(0).toStdString());
    QCOMPARE(line.at("ok").get<bool>(), false);
    QCOMPARE(QString::fromStdString(line.at("reason").get<std::string>()), reason);
    // Neither run may leave a partial picture behind.
    QVERIFY(QDir(to.path()).isEmpty());
  }

  void usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no files") << QStringList{u"--to"_s, u"/tmp"_s};
    QTest::newRow("no folder") << QStringList{u"a.raw"_s};
    QTest::newRow("unknown format")
        << QStringList{u"a.raw"_s, u"--to"_s, u"/tmp"_s, u"--format"_s, u"bmp"_s};
    QTest::newRow("unknown option") << QStringList{u"a.raw"_s, u"--to"_s, u"/tmp"_s, u"--fast"_s};
  }
  void usageErrors() {
    QFETCH(QStringList, args);
    // The value 2 separates wrong arguments from a failed conversion, which gives 1.
    QCOMPARE(run(args), 2);
    QVERIFY(err.startsWith(u"usage: telvane-cli raw"_s));
  }

  void missingLibraryFails() {
    // Earlier tests have already used the real library in this process, so its state is reset
    // before the variable points elsewhere.
    ImageUtils::resetForTesting();
    // No file of this name is created in the input folder, so loading must fail.
    qputenv("TELVANE_IMAGE_UTILS", _in.filePath(u"libnone.so"_s).toLocal8Bit());
    QTemporaryDir to;
    QCOMPARE(run({in(u"IMG_0001.raw"_s), u"--to"_s, to.path()}), 1);
    QVERIFY(err.contains(u"could not be loaded"_s));
    QVERIFY(QDir(to.path()).isEmpty());
    // The variable is removed before the second reset, so that later use in this process finds the
    // real library again instead of the missing one.
    qunsetenv("TELVANE_IMAGE_UTILS");
    ImageUtils::resetForTesting();
  }
};

TELVANE_GUILESS_TEST_MAIN(RawCommandTest)
#include "raw_command_test.moc"
