// `telvane-cli stack`, run in process on rendered frames: the report, JSON, the files written,
// bad inputs named while the rest go on, exit statuses and Ctrl+C.
#include "cli/stack_command.h"
#include "star_field.h"
#include "support/cli_capture.h"
#include "support/test_main.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

// The slots share one temporary folder that initTestCase fills once, so an output name used by one
// slot must not be used by another that checks it is absent.
class StackCommandTest : public QObject, CliCapture {
  Q_OBJECT
  QTemporaryDir _dir;

  int run(QStringList args, bool json = false) { return runCli(runStack, std::move(args), json); }
  QString in(const QString& name) const { return _dir.filePath(name); }
  QStringList good() const {
    return {in(u"f0.dng"_qs), in(u"f1.dng"_qs), in(u"f2.dng"_qs), in(u"f3.dng"_qs)};
  }

 private Q_SLOTS:
  // Qt Test runs this once before the other slots. The four good frames differ only in position
  // and noise; the other files each fail for a different reason, which stacksAndNamesBadFiles
  // checks one by one.
  void initTestCase() {
    constexpr int w = 256, h = 192;
    // The negative margin scatters stars up to 20 px beyond the picture, so the shifted and turned
    // frames have stars up to their edges too.
    const auto sky = starfield::randomStars(120, w, h, 31, -20);
    for (int k = 0; k < 4; ++k) {
      starfield::Frame f;
      f.channels = 3;
      // Frame 0 sees the sky unmoved; frame 3 sees it shifted by 9 and -6 px and turned by 3
      // degrees.
      f.dx = 3.0 * k;
      f.dy = -2.0 * k;
      f.angleDeg = k;
      // Each frame needs its own seed, or all four would carry identical noise.
      f.seed = static_cast<std::uint32_t>(k + 1);
      QVERIFY(starfield::writeDng(in(u"f%1.dng"_qs.arg(k)).toStdString(),
                                  starfield::render(sky, w, h, f)));
    }
    // A fresh frame without shift or turn. The FITS made from it is readable and in colour, so its
    // size is the one thing that sets it apart.
    starfield::Frame f;
    f.channels = 3;
    QVERIFY(starfield::writeFits(in(u"small.fits"_qs).toStdString(),
                                 starfield::render(sky, 128, 96, f)));
    // RGBG puts both greens in the second column (R G over B G) instead of on a diagonal.
    QVERIFY(starfield::writeDng(in(u"rgbg.dng"_qs).toStdString(), starfield::render(sky, w, h, f),
                                "RGBG"));
    QFile text(in(u"notes.txt"_qs));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("clear skies\n");
    text.close();
    // Half of a good DNG keeps the start of the file but not all of its data.
    QFile whole(in(u"f0.dng"_qs)), cut(in(u"cut.dng"_qs));
    QVERIFY(whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
    cut.write(whole.read(whole.size() / 2));
  }
  // Runs after each slot. The stop flag set by stopsOnCtrlC would otherwise still be set for
  // whatever runs next.
  void cleanup() { clearCliStop(); }

  // Each bad file named with its reason on stderr; the good ones stacked; the report lists
  // every frame; the FITS and the TIFF beside it written.
  void stacksAndNamesBadFiles() {
    const QString fits = in(u"night.fits"_qs);
    const QStringList bad{in(u"notes.txt"_qs), in(u"cut.dng"_qs), in(u"rgbg.dng"_qs),
                          in(u"small.fits"_qs)};
    const int rc =
        run(good() + bad + QStringList{u"-o"_qs, fits, u"--preview"_qs, in(u"night.png"_qs)});
    QVERIFY2(rc == 0, qPrintable(err));
    const QStringList errors = err.split(u'\n', Qt::SkipEmptyParts);
    // One line for each bad file, in the order of the arguments, so errors.at(k) belongs to
    // bad.at(k).
    QCOMPARE(errors.size(), 4);
    QCOMPARE(
        errors.at(0),
        u"telvane-cli: %1 cannot be stacked: it is not a picture this program stacks (DNG, TIFF, PNG or FITS)"_qs
            .arg(bad.at(0)));
    QCOMPARE(errors.at(1),
             u"telvane-cli: %1 cannot be stacked: the file is cut short"_qs.arg(bad.at(1)));
    QCOMPARE(
        errors.at(2),
        u"telvane-cli: %1 cannot be stacked: its RAW data is not a Bayer mosaic of red, green and blue"_qs
            .arg(bad.at(2)));
    QCOMPARE(
        errors.at(3),
        u"telvane-cli: %1 cannot be stacked: it is 128 x 96 colour, the other frames 256 x 192 colour"_qs
            .arg(bad.at(3)));
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    // Eight frame lines in argument order, then the count at index 8 and the written files at
    // index 9.
    QCOMPARE(lines.size(), 10);
    QVERIFY2(lines.at(0).startsWith(u"  f0.dng  "_qs), qPrintable(lines.at(0)));
    QVERIFY(lines.at(4).startsWith(u"  notes.txt  left out: it is not a picture"_qs));
    QVERIFY2(lines.at(8).startsWith(u"Stacked 4 of 8 frames onto "_qs), qPrintable(lines.at(8)));
    // The TIFF was not asked for by name: it takes the FITS path with the suffix changed.
    QCOMPARE(lines.at(9),
             u"Wrote %1 and %2 and %3"_qs.arg(fits, in(u"night.tif"_qs), in(u"night.png"_qs)));
    for (const QString& f : {fits, in(u"night.tif"_qs), in(u"night.png"_qs)})
      QVERIFY2(QFileInfo(f).size() > 0, qPrintable(f));
  }

  void json() {
    // The reference is given by its bare file name although the frames are full paths; the report
    // gives the full path back.
    QCOMPARE(run(good() + QStringList{in(u"notes.txt"_qs), u"-o"_qs, in(u"j.fits"_qs),
                                      u"--reference"_qs, u"f1.dng"_qs, u"--reject"_qs, u"esd"_qs},
                 true),
             0);
    const auto j = nlohmann::json::parse(out.toStdString());
    QCOMPARE(j.at("outcome").get<std::string>(), std::string("stacked"));
    QCOMPARE(j.at("frames_used").get<int>(), 4);
    QCOMPARE(j.at("rejection").get<std::string>(), std::string("esd"));
    QCOMPARE(QString::fromStdString(j.at("reference").get<std::string>()), in(u"f1.dng"_qs));
    QCOMPARE(QString::fromStdString(j.at("tiff").get<std::string>()), in(u"j.tif"_qs));
    const auto& frames = j.at("frames");
    QCOMPARE(frames.size(), std::size_t{5});
    QCOMPARE(frames[1].at("reference").get<bool>(), true);
    QVERIFY(frames[2].at("stars").get<int>() > 20);
    // Frame 3 is turned by 3 degrees and the reference f1 by 1, so about 2 are expected. The
    // absolute value keeps the check independent of the direction the transform is reported in.
    QVERIFY(std::abs(frames[3].at("transform").at("angle").get<double>()) > 0.5);
    QCOMPARE(frames[4].at("used").get<bool>(), false);
    QCOMPARE(frames[4].at("issue").get<std::string>(), std::string("unreadable"));
  }

  // Status 2 stands for a command line that makes no sense, 1 for a sensible one that fails when
  // carried out. The message need only be contained in stderr.
  void exitStatus_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    const QString o = _dir.filePath(u"x.fits"_qs);
    QTest::newRow("one good frame")
        << QStringList{in(u"f0.dng"_qs), in(u"notes.txt"_qs), u"-o"_qs, o} << 1
        << u"telvane-cli: cannot stack: only one of the 2 frames could be registered (a stack needs at least two)"_qs;
    QTest::newRow("no output") << QStringList{in(u"f0.dng"_qs), in(u"f1.dng"_qs)} << 2
                               << u"usage: telvane-cli stack"_qs;
    QTest::newRow("unknown rejection")
        << QStringList{in(u"f0.dng"_qs), in(u"f1.dng"_qs), u"-o"_qs, o,
                       u"--reject"_qs,   u"median"_qs}
        << 2 << u"usage: telvane-cli stack"_qs;
    QTest::newRow("reference not given")
        << QStringList{in(u"f0.dng"_qs),  in(u"f1.dng"_qs), u"-o"_qs, o,
                       u"--reference"_qs, u"f9.dng"_qs}
        << 2 << u"telvane-cli: the reference f9.dng is not one of the files"_qs;
    QTest::newRow("output folder missing")
        << QStringList{in(u"f0.dng"_qs), in(u"f1.dng"_qs), u"-o"_qs, in(u"none/x.fits"_qs)} << 1
        << u"telvane-cli: no such folder: "_qs + in(u"none"_qs);
    // An unreadable frame is normally left out, but not when it is the chosen reference. The first
    // row also ends with one readable frame and status 1, so the message is what tells the two
    // apart.
    QTest::newRow("unreadable reference")
        << QStringList{in(u"f0.dng"_qs),  in(u"cut.dng"_qs), u"-o"_qs, o,
                       u"--reference"_qs, u"cut.dng"_qs}
        << 1 << u"cut.dng, the reference frame, cannot be read: the file is cut short"_qs;
  }
  void exitStatus() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);
    QCOMPARE(run(args), status);
    QVERIFY2(err.contains(message), qPrintable(err));
    QVERIFY(!QFile::exists(_dir.filePath(u"x.fits"_qs)));
  }

  // Ctrl+C (the signal handler's flag) stops the stack at the next frame: nothing written.
  void stopsOnCtrlC() {
    // Setting the flag before the run makes the stop independent of timing, and no real signal is
    // needed.
    requestCliStop();
    QCOMPARE(run(good() + QStringList{u"-o"_qs, in(u"stopped.fits"_qs)}), 1);
    QVERIFY2(err.contains(u"telvane-cli: stacking stopped"_qs), qPrintable(err));
    QVERIFY(!QFile::exists(in(u"stopped.fits"_qs)));
  }
};

TELVANE_GUILESS_TEST_MAIN(StackCommandTest)
#include "stack_command_test.moc"
