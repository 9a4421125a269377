// Copy throughput of ScopeLinkClient::copyFileTo against curl fetching the same URLs one after
// another from the same simulator, and the peak resident memory growth while a large video is
// copied. Each contender runs --rounds times, in the order curl, ours, ours, curl, …, and its
// best time counts (this machine is shared, so single runs vary). Everything runs on loopback;
// files are written below --dir and deleted at the end.
//
//   telvane-copy-bench [--pictures N] [--picture-size BYTES] [--raw-size BYTES]
//                      [--video-size BYTES] [--skip-pictures] [--skip-video] [--dir DIR]
//                      [--sim PATH]
#include "bench/bench_support.h"
#include "repository/scopelink_client.h"
#include "sim/media_generator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>
#include <cstdio>

namespace {

// One timed run. A negative `seconds` means nothing has been measured yet, so the first finished
// run replaces it whatever its time.
struct Result {
  double seconds = -1;
  double cpuSeconds = 0;  // user + system time of this process during the copy
  // Number of onError calls during the run. A nonzero count in the reported result prints FAILED
  // FILES and makes main return 1.
  int errors = 0;
};

// Cumulative since the process started, so only the difference of two readings means anything.
// RUSAGE_SELF covers all threads of this process but no child process, so curl's own work is never
// in the figure.
double cpuSecondsNow() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Joins the two parts of a timeval: 2 s and 500000 us give 2.5.
  const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return s(usage.ru_utime) + s(usage.ru_stime);
}

// Runs one copyFileTo batch to its end.
Result copyWithClient(const QString& rootUrl, const QString& target, const QStringList& names,
                      qint64 total, FileKind kind, const QString& dir) {
  // Built before the clock starts, so constructing the client is not part of the measured time.
  ScopeLinkClient client(rootUrl);
  QEventLoop loop;
  Result r;
  QElapsedTimer clock;
  clock.start();
  const double cpuBefore = cpuSecondsNow();
  // The callbacks hold `done`, `loop` and `r` by reference. That works because this function stays
  // on the stack until onDone has run.
  bool done = false;
  client.copyFileTo(CopyRequest{
      .kind = kind,
      .dir = dir,
      .names = names,
      .totalBytes = total,
      .folderPath = target,
      .onDone =
          [&](const QString&) {
            // The flag is needed besides quit(): quitting a loop that is not running yet has no
            // effect. If onDone came from inside copyFileTo, exec() below would otherwise wait
            // forever.
            done = true;
            loop.quit();
          },
      .onError =
          [&](const QString& e) {
            // An error is counted and printed but does not leave the loop; the wait ends with
            // onDone alone.
            ++r.errors;
            std::fprintf(stderr, "  error: %s\n", qPrintable(e));
          },
      .onProgress = [](const QString&, qint64, qint64) {},
  });
  if (!done) loop.exec();
  r.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  r.cpuSeconds = cpuSecondsNow() - cpuBefore;
  return r;
}

// curl with one config file: the URLs in order over one process (it reuses the connection).
double copyWithCurl(const QString& work, const QList<QPair<QUrl, QString>>& files) {
  const QString config = work + QStringLiteral("/curl.config");
  QFile f(config);
  if (!f.open(QIODevice::WriteOnly)) return -1;
  QTextStream s(&f);
  // curl pairs the first output with the first url, the second with the second, and so on, so both
  // lines of an entry must be written together.
  for (const auto& [url, output] : files)
    s << "url = \"" << url.toEncoded() << "\"\noutput = \"" << output << "\"\n";
  // curl reads the config from disk, so the stream's buffered text has to reach the file before
  // the program starts.
  s.flush();
  f.close();
  // --fail turns an HTTP error status into a failure instead of saving the error page as a
  // picture. --noproxy * keeps proxy settings of the environment away from the loopback transfer.
  // --create-dirs is required because the callers delete the output folder after every round.
  const double t =
      bench::runProgram(QStringLiteral("curl"),
                        {QStringLiteral("--silent"), QStringLiteral("--show-error"),
                         QStringLiteral("--fail"), QStringLiteral("--noproxy"), QStringLiteral("*"),
                         QStringLiteral("--create-dirs"), QStringLiteral("--config"), config});
  QFile::remove(config);
  return t;
}

void report(const char* what, qint64 bytes, double curl, const Result& ours) {
  QTextStream out(stdout);
  out << what << ": " << bench::mib(bytes) << Qt::endl;
  out << "  curl        " << QString::number(curl, 'f', 3) << " s  "
      << bench::perSecond(bytes, curl) << Qt::endl;
  out << "  copyFileTo  " << QString::number(ours.seconds, 'f', 3) << " s  "
      << bench::perSecond(bytes, ours.seconds) << "  (CPU "
      << QString::number(ours.cpuSeconds, 'f', 3) << " s)" << (ours.errors ? "  FAILED FILES" : "")
      << Qt::endl;
  // Both contenders are credited with the same bytes, so the throughput ratio is the inverse ratio
  // of the times: curl 2.0 s and ours 2.5 s give 0.8, below the goal.
  out << "  throughput ratio copyFileTo/curl: " << QString::number(curl / ours.seconds, 'f', 3)
      << "  (goal >= 0.9)" << Qt::endl;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser p;
  p.setApplicationDescription(QStringLiteral("Copy throughput and memory of copyFileTo."));
  p.addHelpOption();
  const QCommandLineOption pictures(QStringLiteral("pictures"), QStringLiteral("Pictures (400)."),
                                    QStringLiteral("N"), QStringLiteral("400"));
  const QCommandLineOption pictureSize(QStringLiteral("picture-size"),
                                       QStringLiteral("Bytes per picture (262144)."),
                                       QStringLiteral("BYTES"), QStringLiteral("262144"));
  const QCommandLineOption rawSize(QStringLiteral("raw-size"),
                                   QStringLiteral("Bytes per RAW companion (262144)."),
                                   QStringLiteral("BYTES"), QStringLiteral("262144"));
  const QCommandLineOption videoSize(QStringLiteral("video-size"),
                                     QStringLiteral("Bytes of the video (2147483648)."),
                                     QStringLiteral("BYTES"), QStringLiteral("2147483648"));
  const QCommandLineOption skipPictures(QStringLiteral("skip-pictures"),
                                        QStringLiteral("Leave out the pictures."));
  const QCommandLineOption skipVideo(QStringLiteral("skip-video"),
                                     QStringLiteral("Leave out the video."));
  const QCommandLineOption dir(QStringLiteral("dir"), QStringLiteral("Work folder (/tmp)."),
                               QStringLiteral("DIR"), QStringLiteral("/tmp"));
  // The default is relative to the executable's folder, which applicationDirPath() can tell only
  // once the QCoreApplication exists.
  const QCommandLineOption sim(
      QStringLiteral("sim"), QStringLiteral("telvane-sim (the one of this build)."),
      QStringLiteral("PATH"),
      QCoreApplication::applicationDirPath() + QStringLiteral("/../sim/telvane-sim"));
  const QCommandLineOption roundsOption(
      QStringLiteral("rounds"),
      QStringLiteral("Rounds per contender, alternating the order; the best counts (2)."),
      QStringLiteral("N"), QStringLiteral("2"));
  p.addOptions(
      {pictures, pictureSize, rawSize, videoSize, skipPictures, skipVideo, dir, sim, roundsOption});
  // Exits the program itself on --help or an unknown option, before any folder is created.
  p.process(app);

  // The X's become a unique suffix. The folder and everything in it is deleted when `work` goes
  // out of scope.
  QTemporaryDir work(p.value(dir) + QStringLiteral("/telvane-bench-XXXXXX"));
  if (!work.isValid()) {
    std::fprintf(stderr, "cannot create a folder below %s\n", qPrintable(p.value(dir)));
    return 1;
  }
  const QString media = work.path() + QStringLiteral("/media");
  const int pictureCount = p.value(pictures).toInt();
  const qint64 pictureBytes = p.value(pictureSize).toLongLong();
  const qint64 rawBytes = p.value(rawSize).toLongLong();
  const qint64 videoBytes = p.value(videoSize).toLongLong();
  const QString album = QStringLiteral("Bench");
  // Text that is no number parses as 0 and is raised to 1, so each contender gets at least one
  // turn.
  const int rounds = std::max(1, p.value(roundsOption).toInt());

  QStringList pictureNames;
  if (!p.isSet(skipPictures)) {
    const QString folder = media + QStringLiteral("/Pictures/") + album;
    QDir().mkpath(folder);
    // Names are padded to five digits: 7 becomes IMG_00007.
    for (int i = 1; i <= pictureCount; ++i) {
      const QString name = QStringLiteral("IMG_%1").arg(i, 5, 10, QLatin1Char('0'));
      MediaGenerator::writePatternedFile(folder + u'/' + name + QStringLiteral(".jpeg"),
                                         pictureBytes, static_cast<quint32>(i));
      MediaGenerator::writePatternedFile(folder + u'/' + name + QStringLiteral(".raw"), rawBytes,
                                         static_cast<quint32>(i + 100000));
      // The list holds the .jpeg names alone; the curl list below derives the .raw names from
      // them.
      pictureNames << name + QStringLiteral(".jpeg");
    }
  }
  if (!p.isSet(skipVideo))
    MediaGenerator::addVideo(media, album, QStringLiteral("VID_00001.mp4"), videoBytes, 7);
  QDir().mkpath(media + QStringLiteral("/Videos"));

  QTextStream out(stdout);
  // Started after the media files are written. Being declared after `work`, it is also destroyed
  // first, before the folder it serves is removed.
  bench::SimProcess server(p.value(sim), media);
  const QString root = QStringLiteral("http://127.0.0.1:%1/fm.cgi").arg(server.httpPort());
  out << "simulator on 127.0.0.1:" << server.httpPort() << ", work folder " << work.path()
      << Qt::endl;
  // Becomes 1 for failed or incomplete copies. A missed throughput or memory goal is printed but
  // leaves it alone.
  int status = 0;

  if (!pictureNames.isEmpty()) {
    QList<QPair<QUrl, QString>> files;
    const QString curlDir = work.path() + QStringLiteral("/curl-pictures");
    for (const QString& name : pictureNames) {
      QString raw = name;
      raw.replace(QStringLiteral(".jpeg"), QStringLiteral(".raw"));
      for (const QString& n : {name, raw})
        files << qMakePair(ScopeLinkClient::imageFileUrl(root, album, n), curlDir + u'/' + n);
    }
    const QString oursDir = work.path() + QStringLiteral("/ours-pictures");
    double curl = -1;
    Result ours;
    // Rounds in the order curl, ours, ours, curl, …; the best time of each counts.
    for (int round = 0; round < rounds * 2; ++round) {
      // Every pair of rounds holds one turn of each contender. With --rounds 3, curl takes rounds
      // 0, 3 and 4 and copyFileTo takes 1, 2 and 5.
      if ((round % 4 == 0) || (round % 4 == 3)) {
        const double t = copyWithCurl(work.path(), files);
        QDir(curlDir).removeRecursively();
        // One failed curl run discards the earlier best time and ends the comparison.
        if (t < 0) {
          curl = -1;
          break;
        }
        if (curl < 0 || t < curl) curl = t;
      } else {
        // The total passed here counts the pictures without their companions: 400 x 262144 =
        // 104857600 bytes by default. The report below counts both, 209715200 bytes.
        const Result r = copyWithClient(root, oursDir, pictureNames, pictureCount * pictureBytes,
                                        FileKind::image, album);
        QDir(oursDir).removeRecursively();
        if (ours.seconds < 0 || r.seconds < ours.seconds) ours = r;
        ours.errors = std::max(ours.errors, r.errors);
      }
    }
    report(qPrintable(QStringLiteral("pictures %1 x (%2 + %3 companion)")
                          .arg(pictureCount)
                          .arg(bench::mib(pictureBytes), bench::mib(rawBytes))),
           pictureCount * (pictureBytes + rawBytes), curl, ours);
    if (curl < 0 || ours.errors) status = 1;
  }

  if (!p.isSet(skipVideo)) {
    const QString name = QStringLiteral("VID_00001.mp4");
    // curl has the first turn, so without this it alone could pay for reading the video from disk.
    bench::warmCache(media + QStringLiteral("/Videos/") + album + u'/' + name);
    const QString curlDir = work.path() + QStringLiteral("/curl-video");
    const QString oursDir = work.path() + QStringLiteral("/ours-video");
    const auto videoFiles = QList<QPair<QUrl, QString>>{
        qMakePair(ScopeLinkClient::videoFileUrl(root, album, name), curlDir + u'/' + name)};
    double curl = -1;
    Result ours;
    qint64 growth = 0;
    qint64 baseline = 0;
    qint64 peakSeen = 0;
    bool complete = true;
    for (int round = 0; round < rounds * 2; ++round) {
      if ((round % 4 == 0) || (round % 4 == 3)) {
        const double t = copyWithCurl(work.path(), videoFiles);
        QDir(curlDir).removeRecursively();
        if (t < 0) {
          curl = -1;
          break;
        }
        if (curl < 0 || t < curl) curl = t;
      } else {
        const qint64 before = bench::residentBytes();
        // The peak is a high-water mark of the whole process. Without the reset, memory used by
        // the pictures or an earlier round could be counted as growth of this copy. If resetting
        // fails, the run goes on with a note.
        if (!bench::resetPeakResident()) out << "  (peak reset unsupported)" << Qt::endl;
        const Result r = copyWithClient(root, oursDir, {name}, videoBytes, FileKind::video, album);
        const qint64 peak = bench::peakResidentBytes();
        // Keeps the three figures of the run that grew most, so they belong together: 40 to 70 MiB
        // followed by 45 to 60 MiB reports 40, 70 and 30. With >=, a run without any growth still
        // records its baseline and peak.
        if (peak - before >= growth) {
          growth = peak - before;
          baseline = before;
          peakSeen = peak;
        }
        // Has to come before the folder is removed. A missing file has size 0, and one wrong size
        // keeps `complete` false for the remaining rounds. The length is compared, not the
        // content.
        complete = complete && QFileInfo(oursDir + u'/' + name).size() == videoBytes;
        QDir(oursDir).removeRecursively();
        if (ours.seconds < 0 || r.seconds < ours.seconds) ours = r;
        ours.errors = std::max(ours.errors, r.errors);
      }
    }
    report(qPrintable(QStringLiteral("video")), videoBytes, curl, ours);
    out << "  resident memory " << bench::mib(baseline) << " before the copy, peak "
        << bench::mib(peakSeen) << " during it" << Qt::endl;
    out << "  peak resident memory growth during the copy: " << bench::mib(growth)
        << "  (goal < 64 MiB)" << Qt::endl;
    if (curl < 0 || ours.errors || !complete) status = 1;
  }
  return status;
}
