#pragma once

// What the worker tells the engine's thread, batched: events wait in a list until the worker's
// next tick (at most 20 ms) posts them together, one wake-up of the engine's thread per tick
// instead of two per small file. The worker pushes and asks whether to post; the engine's thread
// takes the whole list at once (TransferEngine::drain).

#include "transfer/transfer_types.h"

#include <mutex>
#include <vector>

struct EngineEvent {
  enum class Type { progress, fileProgress, fileEnd, finished } type;
  TransferProgress progress;  // progress
  int index = -1;             // fileProgress
  qint64 received = 0;        // fileProgress
  TransferFileEnd end;        // fileEnd
  TransferSummary summary;    // finished
};

class EngineEvents {
 public:
  void push(EngineEvent event);
  // True once for events not posted yet: the caller posts a drain to the engine's thread, which
  // then takes them (take) before the next post is asked for.
  bool claimPost();
  std::vector<EngineEvent> take();

 private:
  std::mutex _mutex;
  std::vector<EngineEvent> _events;
  bool _posted = false;
};
