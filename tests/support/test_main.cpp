// The main() of every test program: runs the one test class named by its source file.
//   tests_media media/view/media_browsers_test.cpp [Qt Test options...]
// Without a name, a program holding one class runs it; otherwise it lists what it holds.

#include "support/test_main.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Entry {
  std::string file;
  telvane_test::RunFunction run;
};

// The name this process was started with, to start it again.
std::string& chosenName() {
  static std::string name;
  return name;
}

std::vector<Entry>& registry() {
  static std::vector<Entry> entries;
  return entries;
}

bool endsWithPath(const std::string& file, const std::string& name) {
  if (file == name) return true;
  return file.size() > name.size() &&
         file.compare(file.size() - name.size(), name.size(), name) == 0 &&
         file[file.size() - name.size() - 1] == '/';
}

}  // namespace

int telvane_test::registerTest(const char* sourceFile, RunFunction run) {
  registry().push_back({sourceFile, run});
  return 0;
}

QStringList telvane_test::programArguments() {
  if (chosenName().empty()) return {};
  return {QString::fromStdString(chosenName())};
}

int main(int argc, char** argv) {
  const auto& entries = registry();
  if (argc >= 2 && argv[1][0] != '-') {
    const std::string name = argv[1];
    for (const auto& e : entries) {
      if (endsWithPath(e.file, name)) {
        chosenName() = name;
        // Qt Test sees the program name and the options after the test's name.
        std::vector<char*> args{argv[0]};
        args.insert(args.end(), argv + 2, argv + argc);
        args.push_back(nullptr);
        return e.run(argc - 1, args.data(), e.file.c_str());
      }
    }
    std::fprintf(stderr, "%s: no test class from %s in this program\n", argv[0], argv[1]);
  } else if (entries.size() == 1) {
    return entries.front().run(argc, argv, entries.front().file.c_str());
  }
  std::fprintf(stderr, "usage: %s <test source below tests/> [Qt Test options]\nit holds:\n",
               argv[0]);
  for (const auto& e : entries) std::fprintf(stderr, "  %s\n", e.file.c_str());
  return 2;
}
