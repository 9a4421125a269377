#pragma once

// The last steps of a copy whose bytes are all in, on a thread of its own so that a slow disk's
// flush never holds up the transfer engine's connections: the partial file's data is flushed
// (unless the read-back did), it is closed (an error fails the copy), renamed onto its target,
// its resume record removed, and the target's modification time read back; then the folders of
// the copies finished together are flushed once each, so the renames are on the disk too. Only
// then does the engine take the job back and record the copy.

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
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

  // `woken` is called (on the finisher's thread) when finished jobs wait to be taken.
  explicit CopyFinisher(std::function<void()> woken);
  // Finishes what was handed over, then stops.
  ~CopyFinisher();
  CopyFinisher(const CopyFinisher&) = delete;
  CopyFinisher& operator=(const CopyFinisher&) = delete;

  void hand(Job job);
  // The jobs finished since the last call.
  std::vector<Job> take();
  // Handed over and not yet taken back.
  int pending() const { return _pending; }
  // Waits until every job handed over is finished (they are then ready to take).
  void drain();

 private:
  void run();

  std::function<void()> _woken;
  std::mutex _mutex;
  std::condition_variable _condition;
  std::deque<Job> _queue;  // with _mutex
  std::vector<Job> _done;  // with _mutex
  int _working = 0;        // with _mutex: jobs taken off the queue, not yet done
  bool _stop = false;      // with _mutex
  int _pending = 0;        // the engine's thread only
  std::thread _thread;
};
