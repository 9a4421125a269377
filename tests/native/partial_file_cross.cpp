// The transfer engine's file calls (transfer/partial_file.h), Qt-free, built twice: for Linux
// and, with MinGW, for Windows to run under Wine (scripts/checks/wine.sh). In a fresh folder
// (the program's argument): a partial file opened at a length, written, cut, opened again
// shorter; flushed; given a modification time; renamed onto an existing copy; the free space;
// the boot session. A name outside ASCII checks the UTF-8 path on Windows.
#include "transfer/partial_file.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

int problems = 0;

void check(bool ok, const std::string& what) {
  if (!ok) {
    std::printf("PROBLEM: %s\n", what.c_str());
    ++problems;
  }
}

fs::path pathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool put(int fd, const std::string& text) {
  int error = 0;
  return partial_file::write(fd, text.data(), text.size(), &error) ==
         static_cast<std::int64_t>(text.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: partial_file_cross FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  fs::create_directories(pathOf(folder));
  const std::string partUtf8 = folder +
                               "/\xC3\x9C"
                               "bung.part";  // "Übung"
  const std::string finalUtf8 = folder +
                                "/\xC3\x9C"
                                "bung.mp4";
  const fs::path part = pathOf(partUtf8);
  const fs::path final = pathOf(finalUtf8);
  int error = 0;

  int fd = partial_file::open(partUtf8, 0, &error);
  check(fd >= 0, "open a new partial");
  check(put(fd, "hello world"), "write");
  check(partial_file::resize(fd, 5, &error), "resize");
  check(put(fd, " there"), "write after resize");
  partial_file::close(fd);
  check(contents(part) == "hello there",
        "a write after a cut continues at the cut: '" + contents(part) + "'");

  fd = partial_file::open(partUtf8, 5, &error);  // a resume that trusts 5 bytes
  check(fd >= 0, "open an existing partial at a length");
  check(put(fd, "!"), "write after reopening");
  check(partial_file::flush(fd, &error), "flush");
  const std::int64_t when = 1700000000;  // 2023-11-14 22:13:20 UTC
  check(partial_file::setModificationTime(fd, when, &error), "set the modification time");
  partial_file::close(fd);
  check(contents(part) == "hello!", "reopened at a length, cut there: '" + contents(part) + "'");
  const auto written =
      std::chrono::duration_cast<std::chrono::seconds>(
          std::chrono::file_clock::to_sys(fs::last_write_time(part)).time_since_epoch())
          .count();
  check(written == when, "modification time " + std::to_string(written));

  {
    std::ofstream older(final, std::ios::binary);
    older << "an older copy";
  }
  check(partial_file::replace(partUtf8, finalUtf8, &error), "replace an existing copy");
  check(!fs::exists(part) && contents(final) == "hello!", "the copy took the final name");
  check(!partial_file::replace(partUtf8, finalUtf8, &error) && error != 0,
        "replacing from a missing file fails with a reason");

  check(partial_file::freeBytes(folder) > 0, "free bytes of the folder");
  const std::string boot = partial_file::bootSession();
  check(!boot.empty() && boot == partial_file::bootSession(), "a stable boot session");
  check(partial_file::open(folder + "/no such folder/x", 0, &error) < 0 && error != 0,
        "opening in a missing folder fails with a reason");

  std::printf("partial files: %s (boot session %s)\n", problems == 0 ? "ok" : "FAILED",
              boot.c_str());
  return problems == 0 ? 0 : 1;
}
