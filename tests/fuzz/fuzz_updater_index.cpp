// Arbitrary bytes as the updater's index: parsed, and every record's path
// put through the game-tree check. A path that passes must lie inside the
// game root, and a name as printed holds no control byte; nothing may crash
// or read out of bounds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/system/diagnostics/EngineLog.h"
#include "tests/fuzz/FuzzScratch.h"
#include "updater/update/GamePaths.h"
#include "updater/update/UpdateIndex.h"

namespace {

const updater::GameTree& Tree() {
  static updater::GameTree tree = [] {
    fuzzscratch::MakeFolders({"game", "game/Bin", "game/Data", "game/Data/maps"});
    updater::GameTree made;
    made.Open(fuzzscratch::Path("game/Bin"));
    return made;
  }();
  return tree;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // A seed index when the corpus folder is given and empty.
  for (int i = 1; i < *argc; ++i) {
    const std::string arg = (*argv)[i];
    if (arg.empty() || arg[0] == '-') continue;
    std::ofstream(arg + "/seed.idx", std::ios::binary)
        << "RIVERLARK_HEADER\r\nhttp://h/a.pak\r\n../Data/a.pak\r\n1234\r\n"
           "http://h/m.zip\n../Data/maps/../m.zip\n01\n"
           "http://h/e\n../../etc/passwd\n1\nhttp://h/w\nC:\\x\n2\n\n";
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::vector<updater::IndexRecord> records;
  if (!updater::ParseIndex(std::string_view(reinterpret_cast<const char*>(bytes), size), records))
    return 0;
  const updater::GameTree& tree = Tree();
  for (const updater::IndexRecord& record : records) {
    std::string full;
    if (tree.Resolve(record.path, full) &&
        full.compare(0, tree.Root().size() + 1, tree.Root() + "/") != 0)
      std::abort();  // a path escaped the game root
    uint64_t value = 0;
    updater::ParseSize(record.sizeText, value);
    updater::BackupName(record.path, record.sizeText);
    updater::IsArchivePath(record.path);
    // What is printed of a name holds no control byte.
    for (const char c : PrintableText(record.path) + PrintableText(record.sizeText))
      if ((c >= 0 && c < 0x20) || c == 0x7f) std::abort();
  }
  return 0;
}
