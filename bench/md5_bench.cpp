// CommonUtil::calculateMd5 against md5sum on the same file, both reading it from the page cache
// (the file is read once before either is timed). Each runs --rounds times, in the order
// md5sum, ours, ours, md5sum, …, and its best time counts. The file is written below --dir and
// deleted.
//
//   telvane-md5-bench [--size BYTES] [--dir DIR]
#include "bench/bench_support.h"
#include "sim/media_generator.h"
#include "util/common_util.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser p;
  p.setApplicationDescription(QStringLiteral("MD5 of calculateMd5 against md5sum."));
  p.addHelpOption();
  const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("File size (1073741824)."),
                                QStringLiteral("BYTES"), QStringLiteral("1073741824"));
  const QCommandLineOption dir(QStringLiteral("dir"), QStringLiteral("Work folder (/tmp)."),
                               QStringLiteral("DIR"), QStringLiteral("/tmp"));
  const QCommandLineOption roundsOption(
      QStringLiteral("rounds"),
      QStringLiteral("Rounds per contender, alternating the order; the best counts (2)."),
      QStringLiteral("N"), QStringLiteral("2"));
  p.addOptions({size, dir, roundsOption});
  p.process(app);

  QTemporaryDir work(p.value(dir) + QStringLiteral("/telvane-bench-XXXXXX"));
  if (!work.isValid()) return 1;
  const QString file = work.path() + QStringLiteral("/data.bin");
  const qint64 bytes = p.value(size).toLongLong();
  MediaGenerator::writePatternedFile(file, bytes, 3);
  bench::warmCache(file);

  const int rounds = std::max(1, p.value(roundsOption).toInt());
  double toolSeconds = -1;
  double oursSeconds = -1;
  QString toolDigest;
  QString ours;
  // Rounds in the order md5sum, ours, ours, md5sum, …; the best time of each counts.
  for (int round = 0; round < rounds * 2; ++round) {
    QElapsedTimer clock;
    if (round % 4 == 0 || round % 4 == 3) {
      QProcess md5sum;
      clock.start();
      md5sum.start(QStringLiteral("md5sum"), {file});
      md5sum.waitForFinished(-1);
      const double t = static_cast<double>(clock.nsecsElapsed()) / 1e9;
      toolDigest = QString::fromLatin1(md5sum.readAllStandardOutput().left(32));
      if (toolSeconds < 0 || t < toolSeconds) toolSeconds = t;
    } else {
      QEventLoop loop;
      bool done = false;
      clock.start();
      auto task = CommonUtil::calculateMd5(file);
      auto next = task.then([&](const QString& digest) {
        ours = digest;
        done = true;
        loop.quit();
      });
      if (!done) loop.exec();
      const double t = static_cast<double>(clock.nsecsElapsed()) / 1e9;
      if (oursSeconds < 0 || t < oursSeconds) oursSeconds = t;
    }
  }

  QTextStream out(stdout);
  out << "md5 of " << bench::mib(bytes) << Qt::endl;
  out << "  md5sum        " << QString::number(toolSeconds, 'f', 3) << " s  "
      << bench::perSecond(bytes, toolSeconds) << Qt::endl;
  out << "  calculateMd5  " << QString::number(oursSeconds, 'f', 3) << " s  "
      << bench::perSecond(bytes, oursSeconds) << Qt::endl;
  out << "  throughput ratio calculateMd5/md5sum: "
      << QString::number(toolSeconds / oursSeconds, 'f', 3) << "  (goal >= 0.9)" << Qt::endl;
  if (ours != toolDigest) {
    out << "  DIGESTS DIFFER: " << ours << " / " << toolDigest << Qt::endl;
    return 1;
  }
  return 0;
}
