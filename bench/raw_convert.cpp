// telvane-raw-convert IN OUT FLAG [PEAK_FILE]: one conversion through demosaic_start, the process
// whose time telvane-raw-bench sets against dcraw_emu's. A program as small as that tool: our
// library and the C++ runtime, where the benchmark program itself loads Qt and the app's core
// (which the app has loaded long before it converts anything). With PEAK_FILE, the process's
// peak resident memory in bytes is written there.
#include "image_utils.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: telvane-raw-convert IN OUT FLAG [PEAK_FILE]\n");
    return 2;
  }
  const int rc = demosaic_start(argv[1], argv[2], std::atoi(argv[3]));
  if (rc != 0) std::fprintf(stderr, "%s: %s\n", argv[1], demosaic_last_error());
  if (argc == 5) {
    // VmHWM, this process's own peak: getrusage's ru_maxrss would keep the peak of the process
    // it was forked from (the benchmark, which holds the drawn picture).
    long long kib = 0;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %lld", &kib) == 1) break;
      std::fclose(status);
    }
    if (std::FILE* f = std::fopen(argv[4], "w")) {
      std::fprintf(f, "%lld\n", kib * 1024);
      std::fclose(f);
    }
  }
  return rc == 0 ? 0 : 1;
}
