// Arbitrary bytes as a .pak file unpacked with GPack::Extract into a scratch
// folder. Nothing may crash, and nothing may be made outside that folder:
// after each run the folders around it must hold nothing else.
//
// The output folder lies 86 folders deep inside the sandbox: an entry name
// has at most 255 bytes, so no run of ".." components in one can climb out
// of the sandbox, and whatever climbs out of the output folder is found by
// the walk below. Files are capped at 16 MB each (a pack of a megabyte can
// hold a gigabyte of deflated zeros); a capped write fails as a full disk
// would.
#include <dirent.h>
#include <ftw.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/files/GPack.h"
#include "tests/fuzz/FuzzPackFile.h"
#include "tests/fuzz/FuzzScratch.h"

namespace {

constexpr int kDepth = 86;

struct Sandbox {
  std::string root;
  std::string out;
  std::string chain[kDepth + 1];  // chain[0] is root, chain[kDepth] the output folder
};

const Sandbox& Box() {
  static const Sandbox box = [] {
    Sandbox made;
    // The process's scratch folder (in memory where there is one: every run
    // writes files).
    made.root = made.chain[0] = fuzzscratch::Folder();
    for (int i = 1; i <= kDepth; ++i) {
      made.chain[i] = made.chain[i - 1] + (i == kDepth ? "/out" : "/d");
      if (mkdir(made.chain[i].c_str(), 0700) != 0) std::abort();
    }
    made.out = made.chain[kDepth];
    return made;
  }();
  return box;
}

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void RemoveTree(const std::string& path) {
  nftw(path.c_str(), RemoveOne, 32, FTW_DEPTH | FTW_PHYS);
}

// The names in a folder, without "." and "..".
std::string OnlyEntry(const std::string& folder, int& count) {
  count = 0;
  std::string name;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string found = entry->d_name;
      if (found == "." || found == "..") continue;
      ++count;
      name = found;
    }
    closedir(dir);
  }
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rlimit cap{16u << 20, 16u << 20};
  setrlimit(RLIMIT_FSIZE, &cap);
  signal(SIGXFSZ, SIG_IGN);
  Box();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const Sandbox& box = Box();
  const std::string pack = fuzzpack::AsFile(bytes, size);
  GPack::Extract(pack.c_str(), box.out.c_str());

  // Each folder on the way holds the next one and nothing else.
  for (int i = 0; i < kDepth; ++i) {
    int count = 0;
    const std::string name = OnlyEntry(box.chain[i], count);
    const std::string expected = box.chain[i + 1].substr(box.chain[i].size() + 1);
    if (count != 1 || name != expected) {
      std::fprintf(stderr, "extract made something beside the output folder in %s\n",
                   box.chain[i].c_str());
      std::abort();
    }
  }
  // Empty the output folder for the next run.
  int count = 0;
  OnlyEntry(box.out, count);
  if (count) {
    RemoveTree(box.out);
    if (mkdir(box.out.c_str(), 0700) != 0) std::abort();
  }
  return 0;
}
