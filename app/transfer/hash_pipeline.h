#pragma once

// The SHA-256 of files being received, computed beside the writes on a thread of its own: the
// receiving thread copies each piece of a body into a buffer and goes back to its sockets; the
// hasher thread adds the buffers to the file's digest in the order they came. Finishing a file
// waits only for that file's buffers still queued.
//
// - One pipeline per batch, one Stream per file in flight; a Stream is used by one thread.
// - Bounded: at most `buffers` buffers of `bufferBytes` are queued. A receiver that outruns the
//   hasher (OpenSSL hashes faster than any link, so only on a loaded machine) waits for a free
//   buffer instead of growing the queue.
// - A file whose bytes fit in one buffer is hashed on the receiving thread when it finishes:
//   handing a few KiB to another thread and waiting for it costs more than hashing them.
// - What a resumed copy already holds is read back and hashed on the hasher thread too, ahead
//   of the new bytes, so a resume never holds up the other connections.

#include "util/digest.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class HashPipeline {
 public:
  explicit HashPipeline(std::size_t bufferBytes = 256 * 1024, int buffers = 32);
  ~HashPipeline();
  HashPipeline(const HashPipeline&) = delete;
  HashPipeline& operator=(const HashPipeline&) = delete;

  class Stream {
   public:
    ~Stream();  // drops its queued buffers
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Copies the bytes; queues a buffer once it is full.
    void add(const char* data, std::size_t size);
    // Forgets every byte added so far (a response that starts the file over).
    void reset();
    // Adds a file's first `length` bytes (what a resumed copy already holds), read on the
    // hasher thread. The file's bytes before `length` must not change until hex().
    void addFile(const QString& path, qint64 length);
    // The SHA-256 of the bytes added, hexadecimal, once the hasher has them all; empty when a
    // file given to addFile could not be read. The stream then starts again.
    QByteArray hex();

   private:
    friend class HashPipeline;
    explicit Stream(HashPipeline* pipeline) : _pipeline(pipeline) {}
    void queueCurrent();  // with the pipeline's mutex not held
    void waitIdle();      // until none of its buffers is queued or being hashed

    HashPipeline* _pipeline;
    Digest _digest{Digest::Algorithm::sha256};
    std::vector<char>* _current = nullptr;  // being filled
    std::size_t _filled = 0;
    int _pending = 0;      // jobs queued or being hashed; with the pipeline's mutex
    bool _failed = false;  // a file could not be read; with the pipeline's mutex
  };

  std::unique_ptr<Stream> open();

 private:
  struct Job {
    Stream* stream;
    std::vector<char>* buffer;  // null: the first `size` bytes of `path`
    std::size_t size;
    QString path;
  };
  std::vector<char>* takeBuffer(std::unique_lock<std::mutex>& lock);
  void run();

  const std::size_t _bufferBytes;
  const int _maxBuffers;
  std::mutex _mutex;
  std::condition_variable _work;  // a job was queued, or stopping
  std::condition_variable _done;  // a job was hashed
  std::deque<Job> _jobs;
  std::vector<std::unique_ptr<std::vector<char>>> _buffers;  // every buffer, owned
  std::vector<std::vector<char>*> _free;
  bool _stopping = false;
  std::thread _thread;
};
