/*
 * Measures memory through /proc, times child programs, formats the figures and runs the simulator
 * as a separate process. The memory helpers describe the calling process itself, so the work to be
 * measured has to run in it. Failures in the measuring helpers come back as negative values or
 * false, while SimProcess throws from its constructor.
 */
#include "bench/bench_support.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>
#include <QThread>

#include <sys/types.h>
#include <csignal>
#include <cstdio>
#include <stdexcept>

namespace bench {

namespace {
// Finds the line for one field and converts it to bytes: "VmRSS:   123456 kB" gives 123456 * 1024
// = 126418944. The colon in the key stops a field from matching a longer name. Returns -1 if the
// file or the field is missing.
qint64 statusField(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QByteArray key = QByteArray(field) + ':';
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (!line.startsWith(key)) continue;
    const QList<QByteArray> parts = line.mid(key.size()).simplified().split(' ');
    return parts.value(0).toLongLong() * 1024;  // kB
  }
  return -1;
}
}  // namespace

qint64 residentBytes() {
  return statusField("VmRSS");
}
qint64 peakResidentBytes() {
  return statusField("VmHWM");
}

bool resetPeakResident() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

double runProgram(const QString& program, const QStringList& arguments) {
  QProcess p;
  // The program's normal output goes straight through, while its error output is held back for the
  // failure message below.
  p.setProcessChannelMode(QProcess::ForwardedOutputChannel);
  QElapsedTimer clock;
  clock.start();
  p.start(program, arguments);
  // Waits without a time limit. A program that cannot be started also ends up here, because
  // waitForFinished() then returns false.
  if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                 p.readAllStandardError().constData());
    return -1;
  }
  return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

void warmCache(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return;
  // The contents are thrown away, so one uninitialized 4 MiB buffer is reused for every read.
  QByteArray buffer(4 << 20, Qt::Uninitialized);
  while (f.read(buffer.data(), buffer.size()) > 0) {
  }
}

QString mib(qint64 bytes) {
  // Two decimals: 1572864 bytes give "1.50 MiB".
  return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 2) +
         QStringLiteral(" MiB");
}

QString perSecond(qint64 bytes, double seconds) {
  // `seconds` must be positive, so a negative result of runProgram has to be sorted out first.
  // 104857600 bytes in 0.5 s give "200.0 MiB/s".
  return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds, 'f', 1) +
         QStringLiteral(" MiB/s");
}

SimProcess::SimProcess(const QString& simPath, const QString& mediaRoot, const QStringList& extra) {
  // The simulator runs in a process of its own, so the memory measured here is the copy's.
  QProcess p;
  p.setProgram(simPath);
  p.setArguments(QStringList{QStringLiteral("--media"), mediaRoot, QStringLiteral("--http-port"),
                             QStringLiteral("0")} +
                 extra);
  p.setStandardInputFile(QProcess::nullDevice());
  p.setStandardErrorFile(QProcess::nullDevice());
  // A detached process has no pipe back to this one, so its output goes to a file beside the media
  // folder and the port is read from there.
  const QString portsFile = mediaRoot + QStringLiteral(".ports");
  p.setStandardOutputFile(portsFile);
  if (!p.startDetached(&_pid)) throw std::runtime_error("cannot start " + simPath.toStdString());
  QElapsedTimer clock;
  clock.start();
  // Multiline mode lets the pattern match a whole line anywhere in the output: "http-port 40123"
  // gives 40123.
  const QRegularExpression port(QStringLiteral("^http-port (\\d+)$"),
                                QRegularExpression::MultilineOption);
  // Looks every 20 ms for up to 20 s, as the line appears only once the simulator has written it.
  while (_port == 0 && clock.elapsed() < 20000) {
    QFile f(portsFile);
    if (f.open(QIODevice::ReadOnly)) {
      const auto m = port.match(QString::fromLatin1(f.readAll()));
      if (m.hasMatch()) _port = static_cast<quint16>(m.captured(1).toUInt());
    }
    if (_port == 0) QThread::msleep(20);
  }
  QFile::remove(portsFile);
  if (_port == 0) throw std::runtime_error("telvane-sim printed no http-port");
}

SimProcess::~SimProcess() {
  // The check matters because kill() with pid 0 would signal this process's own group. The
  // destructor does not wait for the simulator to exit.
  if (_pid > 0) ::kill(static_cast<pid_t>(_pid), SIGTERM);
}

}  // namespace bench
