// The transfer engine over a shaped link (default 10 ms round trip, 80 Mbit/s shared by every
// connection, like the telescope's radio link) against the simulator, with curl as the
// contender in the same run. Where several files are fetched, curl runs both ways (one after
// the other on one keep-alive connection, and --parallel --parallel-max 4) and the headline is
// our speed over the better of the two:
//   small     1,000 files of 16 KiB (goal >= 1.0x the better curl, >= 3x sequential curl)
//   small-cost  the same from a server whose every request costs it --request-cost-ms (5 ms),
//             one request at a time, like the telescope's small CGI server (same goals)
//   rerun     the same 1,000 files again, unchanged (goal: no file fetched, < 2 s)
//   pictures  300 pictures of 300 KiB with 300 KiB companions: share of the link rate (goal
//             >= 0.9), vs the better curl (>= 0.95x)
//   pictures-cost  the same from the server with the per-request cost
//   video     one large video: share of the link rate (goal >= 0.95); peak memory growth
//             (curl sequential only: with one file --parallel is the same)
//   loopback  one 512 MiB file over loopback, no shaping, hashing and recording on, --rounds
//             times, curl and ours in turn (goal >= 0.95x curl -o)
//   flaky     a sync of the 300 pictures with companions and two --flaky-video-size videos
//             through the shaped link that also cuts every connection after a random 0-24 MiB
//             (seeded): done in one run (goal), bytes over the link <= 1.02x the media (goal)
//   killed    telvane-cli sync killed with SIGKILL at half of the video, then run again: bytes
//             fetched twice (goal <= 1 MiB)
//   serial    the pictures from a server that sends one file at a time: ours (adaptive, up to 4)
//             vs ours on one connection (goal: within 5 %)
//   many      a big batch (10,000 files of 4 KiB): our peak memory growth
// Memory: peak resident growth of this process during each of our runs (goal < 64 MiB).
//
//   telvane-transfer-bench [--video-size BYTES] [--rtt-ms MS] [--rate-mbit MBIT] [--dir DIR]
//                          [--many FILES] [--receive-buffer BYTES] [--rounds N]
//                          [--request-cost-ms MS] [--flaky-video-size BYTES] [--cut-seed N]
//                          [--connections N]
//                          [--only small,small-cost,rerun,pictures,pictures-cost,video,
//                                  loopback,flaky,killed,serial,many]
#include "bench/bench_support.h"
#include "repository/scopelink_client.h"
#include "sim/media_generator.h"
#include "sim/sim_file_server.h"
#include "transfer/media_mirror.h"
#include "transfer/transfer_engine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <signal.h>
#include <sys/resource.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

QTextStream& out() {
  static QTextStream s(stdout);
  return s;
}

// The result of one engine run. The times are in seconds, and memoryGrowth is the peak resident
// size minus the size just before the start, in bytes.
struct Ours {
  double seconds = -1;
  TransferSummary summary;
  qint64 memoryGrowth = 0;
  double cpuSeconds = 0;  // this process's user + system time during the run
  int connections = 0;    // the pool's size at the end
};

// CPU time is cumulative since the process began, so callers take a reading before and after a run
// and subtract. RUSAGE_SELF leaves out child processes, so neither curl nor a simulator in a
// process of its own is counted, while a SimFileServer running in this process is.
double cpuSeconds() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Asks the server at `root` for the folder's listing and turns each entry into transfer items that
// point below `target`. One entry may add several items, as a picture with a companion does.
// waitFor blocks here while it runs an event loop, so the QCoreApplication must already exist. The
// listing is done before any clock starts and is not part of a measured time.
QList<TransferItem> itemsOf(const QString& root, const QString& target, const QString& folder,
                            bool pictures) {
  auto client = std::make_shared<ScopeLinkClient>(root);
  QList<TransferItem> items;
  if (pictures) {
    const auto list = QCoro::waitFor(client->getImagesInAlbum(AlbumItem{folder}));
    for (const ImageItem& p : list)
      items << media_mirror::pictureItems(root, folder, p, target, nullptr);
  } else {
    const auto list = QCoro::waitFor(client->getVideosInFolder(folder));
    for (const VideoItem& v : list)
      items << media_mirror::videoItems(root, folder, v, target, nullptr);
  }
  return items;
}

// Starts as the engine's own default, which main also shows as the default of --receive-buffer.
// Main overwrites it once the options are parsed, before the first runOurs.
int receiveBuffer = TransferOptions{}.receiveBuffer;
int ourConnections = 4;  // as curl --parallel-max 4

// Runs one batch to its end and measures it. With `connections` at 0 the pool limit comes from
// ourConnections; the serial scenario passes its own limits instead. `records` is the database
// file that every run of this process shares.
Ours runOurs(const QList<TransferItem>& items, const QString& records, int connections = 0) {
  if (connections == 0) connections = ourConnections;
  TransferEngine engine(TransferOptions{
      .maxConnections = connections, .receiveBuffer = receiveBuffer, .recordsPath = records});
  QEventLoop loop;
  // Connected before start(), so that a finish during or right after start() cannot go unnoticed.
  QObject::connect(&engine, &TransferEngine::finished, &loop, &QEventLoop::quit);
  int pool = 0;
  // Each progress report overwrites the value, so the last one sent is what remains as the pool's
  // final size. A run that reports no progress leaves it at 0.
  QObject::connect(&engine, &TransferEngine::progress,
                   [&pool](const TransferProgress& p) { pool = p.connections; });
  // The baseline is read before the peak is reset, with the item list and the engine already in
  // memory, so the difference shows what the transfer itself adds. With 40 MiB resident here and a
  // later peak of 52 MiB, the growth is 12 MiB.
  const qint64 before = bench::residentBytes();
  bench::resetPeakResident();
  QElapsedTimer clock;
  clock.start();
  const double cpuBefore = cpuSeconds();
  engine.start(items);
  // A batch with nothing to fetch may be done before start() returns. The quit would then have
  // come before exec(), where it has no effect, and the loop would wait forever.
  if (!engine.isFinished()) loop.exec();
  Ours r;
  r.cpuSeconds = cpuSeconds() - cpuBefore;
  r.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  r.summary = engine.summary();
  r.memoryGrowth = bench::peakResidentBytes() - before;
  r.connections = pool;
  // Failures go to stderr by file name and reason, which keeps the figures on stdout readable. The
  // caller decides what they mean for the exit status, through oursOk in main.
  if (!r.summary.allGood())
    for (const auto& [name, reason] : r.summary.failures)
      std::fprintf(stderr, "  failed: %s: %s\n", qPrintable(name), qPrintable(reason));
  return r;
}

// curl over one config file: one process, the URLs in order on one keep-alive connection, or
// with `parallel` up to that many at once.
double runCurl(const QString& work, const QList<TransferItem>& items, const QString& target,
               int parallel = 0) {
  // The URLs go through a config file because a thousand of them would make an unwieldy command
  // line. curl pairs each url entry with its output entry in order. Only the file name of
  // targetPath is kept, so the names within one batch must differ or one download would overwrite
  // another.
  const QString config = work + QStringLiteral("/curl.config");
  QFile f(config);
  if (!f.open(QIODevice::WriteOnly)) return -1;
  QTextStream s(&f);
  for (const TransferItem& item : items)
    s << "url = \"" << item.url.toEncoded() << "\"\noutput = \"" << target << '/'
      << QFileInfo(item.targetPath).fileName() << "\"\n";
  // The stream buffers its text, so it has to reach the file before the file is closed and curl
  // reads it.
  s.flush();
  f.close();
  // --fail turns an HTTP error into a failure instead of saving the error page as if it were the
  // file. --noproxy with * keeps proxy settings in the environment from sending loopback requests
  // elsewhere. The output folder need not exist, since --create-dirs makes it.
  QStringList args{QStringLiteral("--silent"), QStringLiteral("--show-error"),
                   QStringLiteral("--fail"),   QStringLiteral("--noproxy"),
                   QStringLiteral("*"),        QStringLiteral("--create-dirs"),
                   QStringLiteral("--config"), config};
  if (parallel > 0)
    args << QStringLiteral("--parallel") << QStringLiteral("--parallel-max")
         << QString::number(parallel);
  // The time is taken before the clean-up, so deleting the downloads does not count against curl.
  // Removing the target also means that the next curl run writes new files, as this one did.
  const double t = bench::runProgram(QStringLiteral("curl"), args);
  QFile::remove(config);
  QDir(target).removeRecursively();
  return t;
}

qint64 bytesOf(const QList<TransferItem>& items, const QString& media, const QString& sub) {
  qint64 total = 0;
  for (const TransferItem& item : items) total += QFileInfo(media + sub + u'/' + item.name).size();
  return total;
}

// Only a word for the report. A MISS does not change the exit status, which depends on failed
// files.
QString verdict(bool ok) {
  return ok ? QStringLiteral("PASS") : QStringLiteral("MISS");
}

// Qt::endl flushes too, so each result appears as soon as it is known, even when the output goes
// to a pipe or a file during a long run.
void line(const QString& text) {
  out() << text << Qt::endl;
}

QString secs(double s) {
  return QString::number(s, 'f', 3) + QStringLiteral(" s");
}

// Rounded for display only; the verdicts compare the unrounded value. A ratio of 0.996 against a
// goal of 1.00 therefore prints as 1.00 and still says MISS.
QString ratio(double r) {
  return QString::number(r, 'f', 2);
}

// Ours against curl both ways: the lines of the figures and the verdicts.
struct Versus {
  double sequential = 0;
  double parallel = 0;
  // These are times, so the smaller one is the better curl: with 12 s sequential and 4 s parallel
  // it is 4 s.
  double better() const { return std::min(sequential, parallel); }
};

// The ratios divide curl's time by ours, so above 1 means that we are faster. With curl at 12 s
// and 4 s and ours at 3.2 s, the figures are 4 / 3.2 = 1.25 against the better curl and 12 / 3.2 =
// 3.75 against the sequential one. A goalSequential of 0 leaves out the second line.
void printVersus(const Versus& curl, const Ours& ours, qint64 bytes, double goalBetter,
                 double goalSequential) {
  line(QStringLiteral("  curl sequential  %1  %2")
           .arg(secs(curl.sequential), bench::perSecond(bytes, curl.sequential)));
  line(QStringLiteral("  curl parallel 4  %1  %2")
           .arg(secs(curl.parallel), bench::perSecond(bytes, curl.parallel)));
  line(QStringLiteral("  ours             %1  %2  (CPU %3, %4 connections)")
           .arg(secs(ours.seconds), bench::perSecond(bytes, ours.seconds), secs(ours.cpuSeconds))
           .arg(ours.connections));
  const double better = curl.better() / ours.seconds;
  const double sequential = curl.sequential / ours.seconds;
  line(QStringLiteral("  ours vs the better curl: %1x (goal >= %2) %3")
           .arg(ratio(better), ratio(goalBetter), verdict(better >= goalBetter)));
  if (goalSequential > 0)
    line(QStringLiteral("  ours vs curl sequential: %1x (goal >= %2) %3")
             .arg(ratio(sequential), ratio(goalSequential), verdict(sequential >= goalSequential)));
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the options: the defaults of --sim and --cli are built from
  // applicationDirPath(), which needs the application object. The event loops in itemsOf and
  // runOurs need it as well.
  QCoreApplication app(argc, argv);
  QCommandLineParser p;
  p.setApplicationDescription(
      QStringLiteral("The transfer engine against curl over a shaped link."));
  p.addHelpOption();
  const QCommandLineOption videoSize(QStringLiteral("video-size"),
                                     QStringLiteral("Bytes of the video (1073741824)."),
                                     QStringLiteral("BYTES"), QStringLiteral("1073741824"));
  const QCommandLineOption many(QStringLiteral("many"),
                                QStringLiteral("Files of the big batch (10000)."),
                                QStringLiteral("FILES"), QStringLiteral("10000"));
  const QCommandLineOption rtt(QStringLiteral("rtt-ms"), QStringLiteral("Round trip (10)."),
                               QStringLiteral("MS"), QStringLiteral("10"));
  const QCommandLineOption rate(QStringLiteral("rate-mbit"), QStringLiteral("Link rate (80)."),
                                QStringLiteral("MBIT"), QStringLiteral("80"));
  const QCommandLineOption dir(QStringLiteral("dir"), QStringLiteral("Work folder (/tmp)."),
                               QStringLiteral("DIR"), QStringLiteral("/tmp"));
  const QCommandLineOption only(QStringLiteral("only"), QStringLiteral("Scenarios to run."),
                                QStringLiteral("LIST"),
                                QStringLiteral("small,small-cost,rerun,pictures,pictures-cost,"
                                               "video,loopback,flaky,killed,serial,many"));
  const QCommandLineOption sim(
      QStringLiteral("sim"), QStringLiteral("telvane-sim (the one of this build)."),
      QStringLiteral("PATH"),
      QCoreApplication::applicationDirPath() + QStringLiteral("/../sim/telvane-sim"));
  const QCommandLineOption cli(
      QStringLiteral("cli"), QStringLiteral("telvane-cli (the one of this build)."),
      QStringLiteral("PATH"),
      QCoreApplication::applicationDirPath() + QStringLiteral("/../cli/telvane-cli"));
  const QCommandLineOption buffer(
      QStringLiteral("receive-buffer"),
      QStringLiteral("Our connections' receive buffer (the engine's default; 0: the system's)."),
      QStringLiteral("BYTES"), QString::number(receiveBuffer));
  const QCommandLineOption roundsOption(
      QStringLiteral("rounds"),
      QStringLiteral("Rounds of the small files, curl and ours in turn, curl first in odd "
                     "rounds (1)."),
      QStringLiteral("N"), QStringLiteral("1"));
  const QCommandLineOption requestCost(
      QStringLiteral("request-cost-ms"),
      QStringLiteral("The server's cost of a request in the *-cost "
                     "scenarios, one request at a time (5)."),
      QStringLiteral("MS"), QStringLiteral("5"));
  const QCommandLineOption flakyVideo(
      QStringLiteral("flaky-video-size"),
      QStringLiteral("Bytes of each of the flaky scenario's two videos "
                     "(134217728)."),
      QStringLiteral("BYTES"), QStringLiteral("134217728"));
  const QCommandLineOption cutSeed(QStringLiteral("cut-seed"),
                                   QStringLiteral("Seed of the flaky link's cuts (1)."),
                                   QStringLiteral("N"), QStringLiteral("1"));
  const QCommandLineOption connections(
      QStringLiteral("connections"),
      QStringLiteral("The most connections of our pool (4, as curl's --parallel-max 4)."),
      QStringLiteral("N"), QStringLiteral("4"));
  p.addOptions({videoSize, many, rtt, rate, dir, only, sim, cli, buffer, roundsOption, requestCost,
                flakyVideo, cutSeed, connections});
  // Ends the program itself on --help or an unknown option, so the code below sees only a command
  // line that parsed.
  p.process(app);
  // toInt gives 0 for text that is no number, and max raises that to 1. At least one round must
  // run, because the summaries read the first, middle and last element of the list of ratios.
  const int rounds = std::max(1, p.value(roundsOption).toInt());
  receiveBuffer = p.value(buffer).toInt();
  // At least 1, since runOurs takes 0 to mean "use this very value".
  ourConnections = std::max(1, p.value(connections).toInt());
  const QStringList scenarios = p.value(only).split(u',');
  // Compares whole list entries, so "small" does not also select "small-cost". A name that matches
  // no scenario is ignored without a message.
  const auto wants = [&](const char* name) { return scenarios.contains(QLatin1String(name)); };

  // Holds the media, the downloads and the databases, and is deleted with its contents when main
  // returns. It is declared before the servers, so they are destroyed first and do not lose their
  // media folder while running.
  QTemporaryDir work(p.value(dir) + QStringLiteral("/telvane-transfer-bench-XXXXXX"));
  if (!work.isValid()) return 1;
  const QString media = work.path() + QStringLiteral("/media");
  const QString records = work.path() + QStringLiteral("/copies.sqlite");
  const qint64 videoBytes = p.value(videoSize).toLongLong();
  // The option is in megabits: 80 * 1e6 / 8 = 10,000,000 bytes per second. Every "share of the
  // link" below is measured against this figure.
  const double linkRate = p.value(rate).toDouble() * 1e6 / 8;  // bytes per second

  // The media: 1,000 small files (in a video folder: no companions), 300 pictures with
  // companions, one large video.
  QDir().mkpath(media + QStringLiteral("/Videos/Small"));
  QDir().mkpath(media + QStringLiteral("/Pictures/Pics"));
  // The small files and the pictures are written whatever --only says; the larger media are made
  // just for the scenarios that use them.
  for (int i = 1; i <= 1000; ++i)
    MediaGenerator::writePatternedFile(
        media + QStringLiteral("/Videos/Small/F_%1.mp4").arg(i, 5, 10, QLatin1Char('0')), 16 * 1024,
        static_cast<quint32>(i));
  for (int i = 1; i <= 300; ++i) {
    const QString base =
        media + QStringLiteral("/Pictures/Pics/IMG_%1").arg(i, 5, 10, QLatin1Char('0'));
    MediaGenerator::writePatternedFile(base + QStringLiteral(".jpeg"), 300 * 1024,
                                       static_cast<quint32>(i));
    // The offset keeps the companions' numbers (5001 to 5300) apart from the pictures' (1 to 300),
    // so no companion is generated from the same number as a picture.
    MediaGenerator::writePatternedFile(base + QStringLiteral(".raw"), 300 * 1024,
                                       static_cast<quint32>(i + 5000));
  }
  // Stays 0 unless the scenario is wanted, and the loop below then writes nothing. The default of
  // 10,000 files of 4,096 bytes comes to about 39 MiB.
  const int manyFiles = wants("many") ? p.value(many).toInt() : 0;
  QDir().mkpath(media + QStringLiteral("/Videos/Many"));
  for (int i = 1; i <= manyFiles; ++i)
    MediaGenerator::writePatternedFile(
        media + QStringLiteral("/Videos/Many/M_%1.mp4").arg(i, 6, 10, QLatin1Char('0')), 4096,
        static_cast<quint32>(i));
  // Written in 4 MiB blocks: a large video never sits in memory.
  if (wants("video") || wants("killed"))
    MediaGenerator::addVideo(media, QStringLiteral("Large"), QStringLiteral("VID_00001.mp4"),
                             videoBytes, 7);

  // The link arguments shared by the main server, the one with a request cost and the one that
  // sends one file at a time, so their results can be compared. The loopback server is started
  // without them.
  const QStringList shaped{QStringLiteral("--link-rtt-ms"), p.value(rtt),
                           QStringLiteral("--link-rate-mbit"), p.value(rate)};
  bench::SimProcess server(p.value(sim), media, shaped);
  const QString root = QStringLiteral("http://127.0.0.1:%1/fm.cgi").arg(server.httpPort());
  // Printed with the results because other work on the machine distorts the times. The array is
  // filled again after or during later rounds, and stays at zero if the reading fails.
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  line(QStringLiteral("link: %1 ms round trip, %2 Mbit/s shared; load average %3 %4 %5")
           .arg(p.value(rtt), p.value(rate))
           .arg(load[0], 0, 'f', 2)
           .arg(load[1], 0, 'f', 2)
           .arg(load[2], 0, 'f', 2));
  // Becomes 1 when one of our runs leaves a failed file. Missed speed or memory goals are only
  // printed.
  int status = 0;
  qint64 worstMemory = 0;
  // Has to be called for each of our runs: it feeds both the exit status and the peak memory
  // figure printed at the end.
  const auto oursOk = [&](const Ours& r) {
    worstMemory = std::max(worstMemory, r.memoryGrowth);
    if (!r.summary.allGood()) status = 1;
  };

  const QString smallTarget = work.path() + QStringLiteral("/ours-small");
  // The small files from a server: `rounds` rounds of curl both ways and ours, in turn.
  const auto smallFiles = [&](const QString& from, const QString& label) {
    const auto items = itemsOf(from, smallTarget, QStringLiteral("Small"), false);
    const qint64 bytes = bytesOf(items, media, QStringLiteral("/Videos/Small"));
    line(QStringLiteral("%1: %2 files, %3").arg(label).arg(items.size()).arg(bench::mib(bytes)));
    std::vector<double> ratios;
    for (int round = 1; round <= rounds; ++round) {
      // Our files from the round before must go, or the engine would find them already there and
      // fetch nothing, as the rerun scenario expects it to.
      QDir(smallTarget).removeRecursively();
      const QString curlTarget = work.path() + QStringLiteral("/curl-small");
      Versus curl;
      Ours ours;
      // The order alternates so that a slow drift of the machine, or caches filled by whoever runs
      // first, does not favour the same side in every round. With a single round curl goes first.
      if (round % 2 == 1) {
        curl.sequential = runCurl(work.path(), items, curlTarget);
        curl.parallel = runCurl(work.path(), items, curlTarget, 4);
        ours = runOurs(items, records);
      } else {
        ours = runOurs(items, records);
        curl.parallel = runCurl(work.path(), items, curlTarget, 4);
        curl.sequential = runCurl(work.path(), items, curlTarget);
      }
      oursOk(ours);
      ratios.push_back(curl.better() / ours.seconds);
      if (rounds > 1) {
        getloadavg(load, 3);
        line(QStringLiteral(" round %1 (load average %2)").arg(round).arg(load[0], 0, 'f', 2));
      }
      printVersus(curl, ours, bytes, 1.0, 3.0);
    }
    if (rounds > 1) {
      // Sorted in a copy from worst to best. The median is the element at size / 2: index 1 of 3
      // rounds, and for an even count the upper of the two middle values, index 2 of 4.
      std::vector<double> sorted = ratios;
      std::sort(sorted.begin(), sorted.end());
      const auto met =
          std::count_if(sorted.begin(), sorted.end(), [](double r) { return r >= 1.0; });
      // Each arg call fills the lowest numbers still open. The first replaces both uses of %1, the
      // next takes %2 to %5 at once with the label last, and the final one fills %6.
      line(QStringLiteral("%5 over %1 rounds: ours vs the better curl best %2x, median %3x, "
                          "worst %4x; %6 of %1 rounds >= 1")
               .arg(rounds)
               .arg(ratio(sorted.back()), ratio(sorted[sorted.size() / 2]), ratio(sorted.front()),
                    label)
               .arg(met));
    }
    return items;
  };
  // Shaped like the link, and each request costs the server its time, one at a time.
  std::unique_ptr<bench::SimProcess> costly;
  QString costlyRoot;
  if (wants("small-cost") || wants("pictures-cost")) {
    costly = std::make_unique<bench::SimProcess>(
        p.value(sim), media,
        shaped + QStringList{QStringLiteral("--request-cost-ms"), p.value(requestCost)});
    costlyRoot = QStringLiteral("http://127.0.0.1:%1/fm.cgi").arg(costly->httpPort());
  }
  // A rerun needs a first run to repeat, so asking for "rerun" alone also runs the small files and
  // prints their figures.
  if (wants("small") || wants("rerun")) {
    const auto items = smallFiles(root, QStringLiteral("small"));
    if (wants("rerun")) {
      // Uses the same items, target folder and records as the run before it, with nothing deleted
      // in between; that is what makes it a repeat.
      const Ours again = runOurs(items, records);
      oursOk(again);
      // All three conditions are needed: every item recognised as present, no byte fetched, and
      // less than 2 s. A run in which some files failed could otherwise be both quick and free of
      // traffic.
      const bool ok = again.summary.alreadyThere == items.size() &&
                      again.summary.bytesFetched == 0 && again.seconds < 2;
      line(QStringLiteral("rerun: %1 already there, %2 bytes fetched, %3 (goal: none fetched, "
                          "< 2 s) %4")
               .arg(again.summary.alreadyThere)
               .arg(again.summary.bytesFetched)
               .arg(secs(again.seconds), verdict(ok)));
    }
    QDir(smallTarget).removeRecursively();
  }
  if (wants("small-cost")) {
    smallFiles(costlyRoot,
               QStringLiteral("small-cost (%1 ms a request)").arg(p.value(requestCost)));
    QDir(smallTarget).removeRecursively();
  }

  // One pass, whatever --rounds says: curl sequential, ours, then curl parallel, so ours runs
  // between the two it is compared with.
  const auto pictureFiles = [&](const QString& from, const QString& label) {
    const QString target = work.path() + QStringLiteral("/ours-pictures");
    const auto items = itemsOf(from, target, QStringLiteral("Pics"), true);
    const qint64 bytes = bytesOf(items, media, QStringLiteral("/Pictures/Pics"));
    const QString curlTarget = work.path() + QStringLiteral("/curl-pictures");
    Versus curl;
    curl.sequential = runCurl(work.path(), items, curlTarget);
    const Ours ours = runOurs(items, records);
    oursOk(ours);
    // Both picture scenarios use this folder, so files left here would be taken as already present
    // by the second one.
    QDir(target).removeRecursively();
    curl.parallel = runCurl(work.path(), items, curlTarget, 4);
    // The rate reached, divided by the link's rate. The 600 files of 307,200 bytes are 184,320,000
    // bytes, which take 18.43 s at 10,000,000 bytes per second; a run of 20 s gives 0.92 and
    // passes. Protocol overhead is not in `bytes`, so it lowers the share.
    const double share = static_cast<double>(bytes) / ours.seconds / linkRate;
    line(QStringLiteral("%1: %2 files, %3").arg(label).arg(items.size()).arg(bench::mib(bytes)));
    printVersus(curl, ours, bytes, 0.95, 0);
    line(QStringLiteral("  share of the link: %1 (goal >= 0.9) %2")
             .arg(ratio(share), verdict(share >= 0.9)));
  };
  if (wants("pictures")) pictureFiles(root, QStringLiteral("pictures"));
  if (wants("pictures-cost"))
    pictureFiles(costlyRoot,
                 QStringLiteral("pictures-cost (%1 ms a request)").arg(p.value(requestCost)));

  if (wants("video")) {
    const QString target = work.path() + QStringLiteral("/ours-video");
    const auto items = itemsOf(root, target, QStringLiteral("Large"), false);
    // curl runs first here, so without this it alone might pay for reading the file from disk.
    bench::warmCache(media + QStringLiteral("/Videos/Large/VID_00001.mp4"));
    const double curl = runCurl(work.path(), items, work.path() + QStringLiteral("/curl-video"));
    const Ours ours = runOurs(items, records);
    oursOk(ours);
    QDir(target).removeRecursively();
    // At the default sizes the link needs at least 1,073,741,824 / 10,000,000 = 107.4 s, so a run
    // of 110 s has a share of 0.98.
    const double share = static_cast<double>(videoBytes) / ours.seconds / linkRate;
    line(QStringLiteral("video: %1").arg(bench::mib(videoBytes)));
    line(QStringLiteral("  curl  %1  %2").arg(secs(curl), bench::perSecond(videoBytes, curl)));
    line(QStringLiteral("  ours  %1  %2")
             .arg(secs(ours.seconds), bench::perSecond(videoBytes, ours.seconds)));
    // Labelled ours/curl because it compares speeds; in times it is curl's divided by ours, and
    // above 1 means that ours is faster.
    line(QStringLiteral("  share of the link: %1 (goal >= 0.95) %2; ours/curl %3")
             .arg(ratio(share), verdict(share >= 0.95), ratio(curl / ours.seconds)));
    line(QStringLiteral("  peak memory growth: %1").arg(bench::mib(ours.memoryGrowth)));
  }

  if (wants("loopback")) {
    constexpr qint64 kLoopbackBytes = 512LL * 1024 * 1024;
    MediaGenerator::addVideo(media, QStringLiteral("Loop"), QStringLiteral("VID_00001.mp4"),
                             kLoopbackBytes, 9);
    // Started without the link arguments, so the figures show the cost of the transfer code itself
    // and not a wait for the link.
    bench::SimProcess plain(p.value(sim), media);
    const QString plainRoot = QStringLiteral("http://127.0.0.1:%1/fm.cgi").arg(plain.httpPort());
    const QString target = work.path() + QStringLiteral("/ours-loopback");
    const auto items = itemsOf(plainRoot, target, QStringLiteral("Loop"), false);
    bench::warmCache(media + QStringLiteral("/Videos/Loop/VID_00001.mp4"));
    line(QStringLiteral("loopback: %1, no shaping, hashing and recording on")
             .arg(bench::mib(kLoopbackBytes)));
    std::vector<double> ratios;
    for (int round = 1; round <= rounds; ++round) {
      double curl = 0;
      Ours ours;
      const QString curlTarget = work.path() + QStringLiteral("/curl-loopback");
      if (round % 2 == 1) {
        curl = runCurl(work.path(), items, curlTarget);
        ours = runOurs(items, records);
      } else {
        ours = runOurs(items, records);
        curl = runCurl(work.path(), items, curlTarget);
      }
      oursOk(ours);
      // The next round must fetch the whole file again, and removing it also frees 512 MiB of the
      // work folder.
      QDir(target).removeRecursively();
      ratios.push_back(curl / ours.seconds);
      getloadavg(load, 3);
      line(QStringLiteral("  round %1: curl %2  ours %3 (CPU %4)  ours/curl %5  (load average %6)")
               .arg(round)
               .arg(secs(curl), secs(ours.seconds), secs(ours.cpuSeconds),
                    ratio(curl / ours.seconds))
               .arg(load[0], 0, 'f', 2));
    }
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    // The verdict rests on the median, so one disturbed round among several does not decide it.
    // With a single round, best, median and worst are the same figure.
    const double median = sorted[sorted.size() / 2];
    line(QStringLiteral("  ours/curl over %1 rounds: best %2x, median %3x, worst %4x (goal: median "
                        ">= 0.95) %5")
             .arg(rounds)
             .arg(ratio(sorted.back()), ratio(median), ratio(sorted.front()),
                  verdict(median >= 0.95)));
    QFile::remove(media + QStringLiteral("/Videos/Loop/VID_00001.mp4"));
  }

  if (wants("flaky")) {
    const qint64 flakyBytes = p.value(flakyVideo).toLongLong();
    for (int i = 1; i <= 2; ++i)
      MediaGenerator::addVideo(media, QStringLiteral("Flaky"),
                               QStringLiteral("VID_%1.mp4").arg(i, 5, 10, QLatin1Char('0')),
                               flakyBytes, static_cast<quint32>(20 + i));
    // In this process, to count the bytes the link carried.
    SimFileServer flaky(media);
    // Takes the rate in bytes per second, unlike the simulator's command line, which takes
    // megabits; hence linkRate and not the option's value.
    flaky.setLink(p.value(rtt).toInt(), linkRate);
    // 24u << 20 is 25,165,824 bytes, the 24 MiB upper limit of the random cuts. Passing the same
    // seed again repeats the choice of cuts as far as the order of connections allows.
    flaky.setLinkCuts(24u << 20, p.value(cutSeed).toULongLong());
    // Port 0 lets the system pick a free port, so the root URL can be asked for only after the
    // start.
    flaky.start("127.0.0.1", 0);
    const QString flakyRoot = QString::fromStdString(flaky.rootUrl());
    const QString target = work.path() + QStringLiteral("/flaky");
    QList<TransferItem> items = itemsOf(flakyRoot, target, QStringLiteral("Pics"), true);
    const qint64 pictureBytes = bytesOf(items, media, QStringLiteral("/Pictures/Pics"));
    // The videos go to a subfolder of the same target, so pictures and videos form one batch and a
    // single removal clears both.
    items += itemsOf(flakyRoot, target + QStringLiteral("/videos"), QStringLiteral("Flaky"), false);
    // With the default sizes this is 184,320,000 + 2 * 134,217,728 = 452,755,456 bytes. The goal
    // of 1.02 then leaves about 9 MB for data that is sent again after cuts.
    const qint64 bytes = pictureBytes + 2 * flakyBytes;
    const Ours ours = runOurs(items, records);
    oursOk(ours);
    QDir(target).removeRecursively();
    const double carried = static_cast<double>(flaky.fileBytesSent()) / static_cast<double>(bytes);
    // Comparing `copied` with the number of items also rules out files that were skipped as
    // already there, so the verdict means that this one run fetched everything.
    const bool oneRun = ours.summary.allGood() && ours.summary.copied == items.size();
    line(QStringLiteral("flaky: %1 files, %2, every connection cut after a random 0-24 MiB (seed "
                        "%3): %4 cuts")
             .arg(items.size())
             .arg(bench::mib(bytes), p.value(cutSeed))
             .arg(flaky.linkCuts()));
    line(QStringLiteral("  ours %1  %2; %3 copied, %4 failed (goal: all in one run) %5")
             .arg(secs(ours.seconds), bench::perSecond(bytes, ours.seconds))
             .arg(ours.summary.copied)
             .arg(ours.summary.failed)
             .arg(verdict(oneRun)));
    line(QStringLiteral("  bytes over the link: %1x the media (goal <= 1.02) %2")
             .arg(QString::number(carried, 'f', 4), verdict(carried <= 1.02)));
    flaky.stop();
  }

  if (wants("killed")) {
    // Its own simulator in this process, which counts the bytes it sends, over a media folder
    // that holds only the video (a hard link to it): the sync fetches nothing else.
    const QString killedMedia = work.path() + QStringLiteral("/media-killed");
    QDir().mkpath(killedMedia + QStringLiteral("/Videos/Large"));
    std::error_code linkError;
    // A hard link takes no time or space for a video of 1 GiB by default. It works only within one
    // file system, which holds here because both folders are in the work folder.
    std::filesystem::create_hard_link(
        (media + QStringLiteral("/Videos/Large/VID_00001.mp4")).toStdString(),
        (killedMedia + QStringLiteral("/Videos/Large/VID_00001.mp4")).toStdString(), linkError);
    if (linkError) {
      std::fprintf(stderr, "cannot link the video: %s\n", linkError.message().c_str());
      return 1;
    }
    SimFileServer counting(killedMedia);
    counting.setLink(p.value(rtt).toInt(), linkRate);
    counting.start("127.0.0.1", 0);
    const QString target = work.path() + QStringLiteral("/killed");
    // Must match the path that the cli builds below its sync target. The wait loop watches this
    // file's partial copy, and the second run has to aim at the same path to resume it.
    const QString file = target + QStringLiteral("/TELVANE/Videos/Large/VID_00001.mp4");
    const QString partial = TransferEngine::partialPath(file);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Gives the child a data folder inside the work folder, so the sync neither reads nor changes
    // the user's own application data.
    env.insert(QStringLiteral("XDG_DATA_HOME"), work.path() + QStringLiteral("/cli-data"));
    child.setProcessEnvironment(env);
    child.start(p.value(cli), {QStringLiteral("--device"), QStringLiteral("127.0.0.1"),
                               QStringLiteral("--http-port"), QString::number(counting.port()),
                               QStringLiteral("sync"), target, QStringLiteral("--videos")});
    child.waitForStarted();
    QElapsedTimer clock;
    clock.start();
    // Looks at the partial file every 5 ms; while it does not exist yet its size reads as 0. Half
    // of the default video is 536,870,912 bytes, about 54 s on the default link. The wait is
    // limited to 600,000 ms, so a very large video or a slow link can reach ten minutes before the
    // half.
    while (QFileInfo(partial).size() < videoBytes / 2 && clock.elapsed() < 600000 &&
           child.state() == QProcess::Running)
      QThread::msleep(5);
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    child.waitForFinished();
    // Read after the child has ended, so nothing is still writing to the file and this is what the
    // second run can build on.
    const qint64 kept = QFileInfo(partial).size();
    // The server goes on a moment after the kill (until it sees the connection reset).
    QThread::msleep(200);
    const qint64 sentFirst = static_cast<qint64>(counting.fileBytesSent());
    // Empties the request log so that the ranges collected below come from the second run alone.
    counting.clearRequests();
    const auto items =
        itemsOf(QString::fromStdString(counting.rootUrl()),
                target + QStringLiteral("/TELVANE/Videos/Large"), QStringLiteral("Large"), false);
    const Ours again = runOurs(items, records);
    oursOk(again);
    // The byte counter covers both runs, so whatever exceeds one video was sent twice. If a video
    // of 1,000 bytes had 520 sent and 500 kept, the second run sends 500 and the result is 1,020 -
    // 1,000 = 20. Bytes that were on their way when the child was killed count here too.
    const qint64 twice = static_cast<qint64>(counting.fileBytesSent()) - videoBytes;
    std::string resumedAt;
    for (const SimHttpRequest& r : counting.requests())
      if (r.param("op") == "file") resumedAt += " [" + r.header("Range") + "]";
    line(QStringLiteral("  first run sent %1 bytes, %2 kept; the second run asked%3")
             .arg(sentFirst)
             .arg(kept)
             .arg(QString::fromStdString(resumedAt)));
    // The verdict also asks for one copied file, because a second run that failed early would have
    // fetched little twice without finishing the video.
    line(QStringLiteral("killed at %1 of %2, then run again: %3 fetched twice (goal <= 1 MiB) %4; "
                        "second run %5")
             .arg(bench::mib(kept), bench::mib(videoBytes), bench::mib(twice),
                  verdict(twice <= 1024 * 1024 && again.summary.copied == 1), secs(again.seconds)));
    counting.stop();
  }

  if (wants("serial")) {
    bench::SimProcess serial(p.value(sim), media,
                             shaped + QStringList{QStringLiteral("--one-at-a-time")});
    const QString serialRoot = QStringLiteral("http://127.0.0.1:%1/fm.cgi").arg(serial.httpPort());
    const QString target = work.path() + QStringLiteral("/serial");
    const auto items = itemsOf(serialRoot, target, QStringLiteral("Pics"), true);
    // Both runs give their limit explicitly, so --connections does not change this scenario. The
    // target is emptied between them so that the second one also fetches every file.
    const Ours one = runOurs(items, records, 1);
    QDir(target).removeRecursively();
    const Ours adaptive = runOurs(items, records, 4);
    QDir(target).removeRecursively();
    oursOk(one);
    oursOk(adaptive);
    // A ratio of times, so above 1 means that the adaptive pool lost time by trying more
    // connections. 20.8 s against 20 s is 1.04 and passes; 21.2 s is 1.06 and misses.
    const double slower = adaptive.seconds / one.seconds;
    line(QStringLiteral("serial server: one connection %1, adaptive up to 4 %2 (%5 connections): "
                        "%3 of the time (goal <= 1.05) %4")
             .arg(secs(one.seconds), secs(adaptive.seconds), ratio(slower), verdict(slower <= 1.05))
             .arg(adaptive.connections));
  }
  // Has no speed goal and no curl run. Its memory growth enters the final figure through oursOk
  // and shows what a long item list costs.
  if (wants("many")) {
    const QString target = work.path() + QStringLiteral("/ours-many");
    const auto items = itemsOf(root, target, QStringLiteral("Many"), false);
    const Ours ours = runOurs(items, records);
    oursOk(ours);
    QDir(target).removeRecursively();
    line(QStringLiteral("many: %1 files in %2, %3 copied; peak memory growth %4")
             .arg(items.size())
             .arg(secs(ours.seconds))
             .arg(ours.summary.copied)
             .arg(bench::mib(ours.memoryGrowth)));
  }
  // Printed last because it is the largest growth over all the runs above, not their sum. Where
  // the simulator ran inside this process, as in flaky and killed, its memory is part of the
  // figure.
  line(QStringLiteral("peak memory growth of our runs: %1 (goal < 64 MiB) %2")
           .arg(bench::mib(worstMemory), verdict(worstMemory < 64 * 1024 * 1024)));
  return status;
}
