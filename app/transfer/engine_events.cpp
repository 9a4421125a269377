/*
 * A mutex-guarded event queue: claimPost grants one post until take empties the queue, so a burst
 * of pushes needs one wake-up.
 */
#include "transfer/engine_events.h"

#include <utility>

void EngineEvents::push(EngineEvent event) {
  std::lock_guard lock(_mutex);
  _events.push_back(std::move(event));
}

bool EngineEvents::claimPost() {
  std::lock_guard lock(_mutex);
  if (_events.empty() || _posted) return false;
  _posted = true;
  return true;
}

std::vector<EngineEvent> EngineEvents::take() {
  std::lock_guard lock(_mutex);
  _posted = false;
  return std::exchange(_events, {});
}
