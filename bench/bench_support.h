#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>

// Small helpers shared by the benchmarks.
namespace bench {

// Resident set size and its peak, in bytes (from /proc/self/status).
qint64 residentBytes();
qint64 peakResidentBytes();
// Starts a new peak measurement (writes "5" to /proc/self/clear_refs); false when unsupported.
bool resetPeakResident();

// Runs a program to its end; returns the wall time in seconds, or a negative value when it
// failed (its stderr is printed).
double runProgram(const QString& program, const QStringList& arguments);

// Reads every byte of a file once so that the page cache holds it for both contenders.
void warmCache(const QString& path);

QString mib(qint64 bytes);                        // "123.4 MiB"
QString perSecond(qint64 bytes, double seconds);  // "812.3 MiB/s"

// A telvane-sim process serving `mediaRoot` on loopback; stopped by the destructor.
class SimProcess {
 public:
  // `extra`: more telvane-sim options (a shaped link, one file at a time).
  SimProcess(const QString& simPath, const QString& mediaRoot, const QStringList& extra = {});
  ~SimProcess();
  quint16 httpPort() const { return _port; }

 private:
  qint64 _pid = 0;
  quint16 _port = 0;
};

}  // namespace bench
