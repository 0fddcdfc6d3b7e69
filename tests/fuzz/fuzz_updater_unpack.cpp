// Arbitrary bytes as a downloaded archive, unpacked into a temporary game
// tree. Nothing may crash, and nothing may appear outside the game folder:
// after each run the folder beside it must still be empty and the tree's
// parent must hold only the two.
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/fuzz/FuzzScratch.h"
#include "tests/support/ZipBytes.h"
#include "updater/update/GamePaths.h"
#include "updater/zip/ArchiveUnpacker.h"

namespace {

// The process's scratch folder holds the game tree and the folder beside it.
const std::string& Top() { return fuzzscratch::Folder(); }

int CountEntries(const std::string& folder) {
  int count = 0;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir))
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") ++count;
    closedir(dir);
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i) {
    const std::string arg = (*argv)[i];
    if (arg.empty() || arg[0] == '-') continue;
    WriteZipFile(arg + "/seed-good.zip", {{"../Data/maps/e1.pak", std::string(300, 'e')},
                                          {"../Data/sounds/", ""},
                                          {"notes.txt", "notes"}});
    WriteZipFile(arg + "/seed-slip.zip", {{"../../outside/evil", "evil"},
                                          {"..\\..\\outside\\evil", "evil"},
                                          {"link", "/etc", 0120777u << 16}});
  }
  fuzzscratch::MakeFolders({"game", "game/Bin", "outside"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string top = Top();
  const std::string archive = top + "/game/Bin/download.zip.tmp";
  std::ofstream(archive, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
  updater::GameTree tree;
  if (!tree.Open(top + "/game/Bin")) std::abort();
  updater::UnpackLimits limits;
  limits.maxEntries = 256;
  limits.maxTotalBytes = 16 << 20;
  updater::UnpackArchive(archive, tree, limits);
  if (CountEntries(top + "/outside") != 0 || CountEntries(top) != 2) std::abort();
  // A fresh tree for the next input.
  nftw((top + "/game").c_str(),
       [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); }, 16,
       FTW_DEPTH | FTW_PHYS);
  fuzzscratch::MakeFolders({"game", "game/Bin"});
  return 0;
}
