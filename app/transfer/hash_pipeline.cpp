#include "transfer/hash_pipeline.h"

#include <algorithm>
#include <cstring>
#include <utility>

HashPipeline::HashPipeline(std::size_t bufferBytes, int buffers)
    : _bufferBytes(std::max<std::size_t>(bufferBytes, 4096)), _maxBuffers(std::max(buffers, 2)) {
  _thread = std::thread([this] { run(); });
}

HashPipeline::~HashPipeline() {
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
  }
  _work.notify_all();
  _thread.join();
}

std::unique_ptr<HashPipeline::Stream> HashPipeline::open() {
  return std::unique_ptr<Stream>(new Stream(this));
}

std::vector<char>* HashPipeline::takeBuffer(std::unique_lock<std::mutex>& lock) {
  // With every buffer in use, wait for the hasher while it has queued work to give one back;
  // buffers being filled by streams never come back by waiting, so then one more is made.
  _done.wait(lock, [this] {
    return !_free.empty() || static_cast<int>(_buffers.size()) < _maxBuffers || _jobs.empty();
  });
  if (!_free.empty()) {
    std::vector<char>* b = _free.back();
    _free.pop_back();
    return b;
  }
  _buffers.push_back(std::make_unique<std::vector<char>>(_bufferBytes));
  return _buffers.back().get();
}

void HashPipeline::run() {
  std::unique_lock lock(_mutex);
  while (true) {
    _work.wait(lock, [this] { return _stopping || !_jobs.empty(); });
    if (_jobs.empty()) return;  // stopping, and nothing left
    const Job job = _jobs.front();
    _jobs.pop_front();
    lock.unlock();
    // The stream waits for its pending jobs before it touches its digest or goes away.
    bool ok = true;
    if (job.buffer)
      job.stream->_digest.add(job.buffer->data(), job.size);
    else
      ok = job.stream->_digest.addFile(job.path, static_cast<qint64>(job.size));
    lock.lock();
    if (job.buffer) _free.push_back(job.buffer);
    if (!ok) job.stream->_failed = true;
    --job.stream->_pending;
    _done.notify_all();
  }
}

HashPipeline::Stream::~Stream() {
  std::unique_lock lock(_pipeline->_mutex);
  auto& jobs = _pipeline->_jobs;
  for (auto it = jobs.begin(); it != jobs.end();) {
    if (it->stream == this) {
      if (it->buffer) _pipeline->_free.push_back(it->buffer);
      --_pending;
      it = jobs.erase(it);
    } else {
      ++it;
    }
  }
  if (_current) _pipeline->_free.push_back(_current);
  _current = nullptr;
  _pipeline->_done.wait(lock, [this] { return _pending == 0; });
  _pipeline->_done.notify_all();
}

void HashPipeline::Stream::add(const char* data, std::size_t size) {
  while (size > 0) {
    if (!_current) {
      std::unique_lock lock(_pipeline->_mutex);
      _current = _pipeline->takeBuffer(lock);
      _filled = 0;
    }
    const std::size_t n = std::min(size, _current->size() - _filled);
    std::memcpy(_current->data() + _filled, data, n);
    _filled += n;
    data += n;
    size -= n;
    if (_filled == _current->size()) queueCurrent();
  }
}

void HashPipeline::Stream::queueCurrent() {
  {
    std::lock_guard lock(_pipeline->_mutex);
    _pipeline->_jobs.push_back(Job{this, _current, _filled, {}});
    ++_pending;
  }
  _current = nullptr;
  _filled = 0;
  _pipeline->_work.notify_one();
}

void HashPipeline::Stream::waitIdle() {
  std::unique_lock lock(_pipeline->_mutex);
  _pipeline->_done.wait(lock, [this] { return _pending == 0; });
}

void HashPipeline::Stream::reset() {
  // Queued jobs are done and then forgotten with the digest: rare (a 200 after a resume).
  waitIdle();
  _filled = 0;
  _failed = false;
  _digest.reset();
}

void HashPipeline::Stream::addFile(const QString& path, qint64 length) {
  if (_current && _filled > 0) queueCurrent();
  {
    std::lock_guard lock(_pipeline->_mutex);
    _pipeline->_jobs.push_back(Job{this, nullptr, static_cast<std::size_t>(length), path});
    ++_pending;
  }
  _pipeline->_work.notify_one();
}

QByteArray HashPipeline::Stream::hex() {
  waitIdle();
  // What is left in the buffer being filled is hashed here: for a small file, all of it.
  if (_current && _filled > 0) _digest.add(_current->data(), _filled);
  _filled = 0;
  QByteArray digest = _digest.hex();
  if (std::exchange(_failed, false)) return {};
  return digest;
}
