#pragma once

// The last steps of a copy whose bytes are all in, on a thread of its own so that a slow disk's
// flush never holds up the transfer engine's connections. Durable before recorded, for each
// group of copies finished together: their data is flushed (unless a read-back did), once for
// each file system (syncfs; per file for a group's only file there, where the system has no such
// call, or after a file system reported an error), each file closed (an error fails the copy),
// renamed onto its target, its resume record removed and the target's modification time read back;
// then the group's folders are flushed once each, so the renames are on the disk too. Only then
// does the engine take the jobs back and record the copies; a failed flush fails every copy it
// covered.
//
// A group gathers for up to `gather` (50 ms) after its first copy, or until 64 copies wait, or
// until the engine says no more are coming (hurry, drain): each flush commits the file system's
// journal, and a file created while the journal is written waits for it, so a flush per small
// file would hold up the next file's start on the engine's thread.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class CopyFinisher {
 public:
  struct Job {
    int index = -1;  // the engine's file
    int fd = -1;     // the partial file, open; the finisher closes it
    QString partial;
    QString target;
    QString resumeFile;    // removed after the rename when not empty
    bool flushed = false;  // the data is on the disk already (a read-back flushed it)
    // Filled in by the finisher: empty when the copy is durable under its name.
    QString error;
    qint64 localMtime = -1;  // the target's modification time as the file system kept it
  };

  // The flushes, partial_file's unless a test injects its own (same contract).
  struct Flushes {
    std::function<bool(int fd, int* error)> fileSystem;  // partial_file::flushFileSystem
    std::function<bool(int fd, int* error)> file;        // partial_file::flush
  };

  // `woken` is called (on the finisher's thread) when finished jobs wait to be taken.
  explicit CopyFinisher(std::function<void()> woken, Flushes flushes = {},
                        std::chrono::milliseconds gather = std::chrono::milliseconds(50));
  // Finishes what was handed over, then stops.
  ~CopyFinisher();
  CopyFinisher(const CopyFinisher&) = delete;
  CopyFinisher& operator=(const CopyFinisher&) = delete;

  void hand(Job job);
  // The jobs finished since the last call.
  std::vector<Job> take();
  // Handed over and not yet taken back.
  int pending() const { return _pending; }
  // No more jobs are coming soon: what was handed over is finished without gathering more.
  void hurry();
  // Waits until every job handed over is finished (they are then ready to take).
  void drain();

 private:
  void run();
  void finish(std::vector<Job>& group);
  void flushData(std::vector<Job>& group);

  std::function<void()> _woken;
  Flushes _flushes;
  const std::chrono::milliseconds _gather;
  std::mutex _mutex;
  std::condition_variable _condition;
  std::deque<Job> _queue;  // with _mutex
  std::vector<Job> _done;  // with _mutex
  int _working = 0;        // with _mutex: jobs taken off the queue, not yet done
  bool _stop = false;      // with _mutex
  bool _hurry = false;     // with _mutex: finish the queue without waiting for more
  std::chrono::steady_clock::time_point _firstHanded{};  // with _mutex: of the queue's first job
  // File systems whose one flush failed once: their copies are flushed one by one from then on,
  // so that each file's own error is reported to it (with _mutex).
  std::set<std::uint64_t> _perFile;
  int _pending = 0;  // the engine's thread only
  std::thread _thread;
};
