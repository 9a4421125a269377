// CommonUtil::calculateMd5 against md5sum on the same file, both reading it from the page cache
// (the file is read once before either is timed). The file is written below --dir and deleted.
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
  p.addOptions({size, dir});
  p.process(app);

  QTemporaryDir work(p.value(dir) + QStringLiteral("/telvane-bench-XXXXXX"));
  if (!work.isValid()) return 1;
  const QString file = work.path() + QStringLiteral("/data.bin");
  const qint64 bytes = p.value(size).toLongLong();
  MediaGenerator::writePatternedFile(file, bytes, 3);
  bench::warmCache(file);

  QProcess md5sum;
  QElapsedTimer clock;
  clock.start();
  md5sum.start(QStringLiteral("md5sum"), {file});
  md5sum.waitForFinished(-1);
  const double toolSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  const QString toolDigest = QString::fromLatin1(md5sum.readAllStandardOutput().left(32));

  QEventLoop loop;
  QString ours;
  clock.restart();
  auto task = CommonUtil::calculateMd5(file);
  task.then([&](const QString& digest) {
    ours = digest;
    loop.quit();
  });
  if (ours.isEmpty()) loop.exec();
  const double oursSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;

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
