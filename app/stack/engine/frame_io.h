#pragma once

// Reading frames and writing stacks (stack_engine.h declares the public functions); the
// helpers here are shared by the engine's other files.
#include "cosmetic.h"
#include "stack_engine.h"

#include <string>

namespace stack {

// A Bayer frame's hot and cold sites, found on its first reading and mended as found on the
// next (the engine reads each frame twice).
struct SiteFixes {
  bool known = false;
  std::vector<SiteFix> fixes;
};
// readImage() that finds the sites into `known` (when not yet `known`) or mends those given.
std::optional<Image> readImage(const std::filesystem::path& path, unsigned threads,
                               FrameIssue& issue, std::string& reason, SiteFixes* known);

// The base name of a path, for messages.
std::string fileName(const std::filesystem::path& path);

// Writes through a temporary file in the same folder, renamed over `path` when `write` returns
// true; removes it otherwise. `error` is set by `write` or here.
bool writeReplacing(const std::filesystem::path& path, std::string& error,
                    const std::function<bool(const std::filesystem::path& tmp)>& write);

}  // namespace stack
