#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>

// Where a file comes from on the telescope.
enum class TransferSourceKind { album, videoFolder };

// One file of a batch: where it comes from, what the listing says about it, where it goes.
struct TransferItem {
  QUrl url;            // the file's address on the telescope
  QString targetPath;  // the final path of the copy
  TransferSourceKind kind = TransferSourceKind::album;
  QString source;           // the album or video folder it is listed in
  QString name;             // its name there
  qint64 size = -1;         // the listing's size; -1 when the listing has none (a companion)
  QString mtime;            // the listing's time, "yyyy-MM-dd HH:mm:ss" (the telescope's clock)
  bool companion = false;   // a ".raw" companion: "not found" is not a failure
  qint64 pictureSize = -1;  // a companion: its picture's listed size (with `mtime`, its version)
};

// How one file of a batch ended.
enum class TransferResult {
  copied,          // fetched, verified, under its final name and recorded
  alreadyThere,    // the copy at the target has the listing's size and time: not fetched
  failed,          // not copied (see the error); a resumable partial may be kept
  notOnTelescope,  // a companion the telescope does not have
  cancelled,       // stopped by cancel(); a resumable partial is kept
  unverified,      // written under its name, but the telescope sent no length to prove it whole
};

struct TransferFileEnd {
  int index = -1;  // into the batch's items
  TransferResult result = TransferResult::failed;
  QString error;         // for `failed`: what went wrong
  qint64 bytes = 0;      // the size of the copy (copied, alreadyThere)
  QByteArray sha256;     // hex, for `copied`
  bool resumed = false;  // the fetch continued a partial file
  QString target;        // where the copy is (or would be): the item's target, or a distinct name
  bool renamed = false;  // the item's target is the recorded copy of another telescope file
};

// The batch's progress, at most one every 20 ms.
struct TransferProgress {
  qint64 bytesDone = 0;   // including files found already there
  qint64 bytesTotal = 0;  // grows when a companion's length becomes known
  int filesDone = 0;      // ended in any way
  int filesTotal = 0;
  double bytesPerSecond = 0;  // over the last second or so
  QStringList inFlight;       // names being fetched now
  int connections = 0;        // the pool's current limit
};

// How the batch ended: the counts and the failed names with their reasons.
struct TransferSummary {
  int copied = 0;
  int alreadyThere = 0;
  int failed = 0;
  int notOnTelescope = 0;  // companions the telescope does not have
  bool cancelled = false;
  QString stopReason;  // set when the run stopped early (disk full, folder not writable)
  QList<QPair<QString, QString>> failures;  // name, reason
  qint64 bytesFetched = 0;                  // body bytes received over the network
  // "<album or folder>/<name>" copied under a distinct name, with that name: its usual name
  // holds the recorded copy of another telescope file.
  QList<QPair<QString, QString>> renamed;
  QStringList unverified;  // "<album or folder>/<name>" written without a length to prove it

  // True when every file was copied or already there (companions the telescope lacks aside).
  bool allGood() const {
    return failed == 0 && !cancelled && stopReason.isEmpty() && unverified.isEmpty();
  }
  // "N copied, M already on this PC, K failed" in the application's language.
  QString countsText() const;
};

struct TransferOptions {
  int maxConnections = 4;  // the pool grows up to this while it raises the throughput
  bool adaptive = true;    // false: always use maxConnections
  bool verify = false;     // flush, read back and compare before the final name
  // Per file, for a dropped connection or a stalled read: the attempts in a row that brought no
  // new bytes. One that did resets the count (0: no retry at all).
  int retries = 3;
  std::chrono::milliseconds retryDelay{250};  // doubled at each retry without progress
  std::chrono::milliseconds resumeDelay{20};  // before the retry of an attempt with progress
  int stallSeconds = 15;  // a read that stays below 1 KiB a second this long has stalled
  std::chrono::milliseconds connectTimeout{5000};
  // The most a connection's socket receive buffer holds (SO_RCVBUF); 0: the system's choice.
  // What it holds is lost when the process is killed and is fetched again; 256 KiB covers the
  // 80 Mbit/s link's round trip several times over.
  int receiveBuffer = 256 * 1024;
  QString recordsPath;  // the copy records; empty: CopyRecords::defaultPath()

  // Seams for tests: how bytes reach the disk and how much room a folder has.
  std::function<ssize_t(int fd, const void* data, size_t size)> write;
  std::function<qint64(const QString& folder)> freeSpace;
};
