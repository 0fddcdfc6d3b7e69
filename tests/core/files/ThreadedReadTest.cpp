// Two managers read at once on their own threads, as the main thread's and
// the sound library's do, while a third thread adds and removes a loose file
// that hides a pack entry: everything below them (the change journal, the
// folder listings, the folders known missing, the packs' mappings) is shared.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "core/files/GPack.h"
#include "platform/files/DiskFiles.h"
#include "tests/support/FileContents.h"
#include "tests/support/PakBytes.h"
#include "tests/support/TempFolder.h"

namespace {

struct Expected {
  std::string path;  // below the folder the packs are mounted over
  std::string bytes;
};

TEST(ManagerThreads, TwoManagersReadPacksAndLooseFilesAtOnce) {
  TempFolder dir;
  const std::string big(20000, 'z');
  const std::string plain = dir.Write(
      "data/plain.pak",
      PakBytes(false, {{"maps/e1.mpk", "map one"}, {"maps/e2.mpk", big}, {"fx/hit.wav", "hit"}}));
  const std::string packed = dir.Write(
      "data/packed.pak", PakBytes(true, {{"sounds/amb/wind.wav", Compressed(big), -1, -1, -1, -1, int64_t(big.size())},
                      {"sounds/step.wav", Compressed("step"), -1, -1, -1, -1, 4}}));
  // Loose files, some spelt otherwise on disk, one over a pack entry.
  dir.Write("data/game/Cfg/Keys.INI", "keys");
  dir.Write("data/game/fx/hit.wav", "loose hit");
  dir.MakeFolders("data/game/maps");
  const std::vector<Expected> expected = {
      {"maps/e1.mpk", "map one"},        {"maps/e2.mpk", big},
      {"fx/hit.wav", "loose hit"},       {"sounds/amb/wind.wav", big},
      {"sounds/step.wav", "step"},       {"cfg/keys.ini", "keys"},
      {"missing/deep/none.tga", "<null>"}, {"maps/none.mpk", "<null>"},
  };
  // Listings older than a clock tick are trusted: the journal answers.
  usleep(150 * 1000);

  const std::string folder = dir / "data/game/";
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  auto reader = [&]() {
    GFileManager manager;
    if (!manager.RegisterPack(new GPack, plain.c_str(), folder.c_str(), false) ||
        !manager.RegisterPack(new GPack, packed.c_str(), folder.c_str(), false)) {
      ++wrong;
      return;
    }
    for (int round = 0; round < 150; ++round) {
      for (const Expected& e : expected) {
        GFile* file = manager.CreateFileReader((folder + e.path).c_str());
        if (Contents(file) != e.bytes) ++wrong;
        if (file) manager.Close(file);
      }
      // Either the loose file or the entry under it, never anything else.
      GFile* file = manager.CreateFileReader((folder + "maps/e1.mpk.bak").c_str());
      const std::string text = Contents(file);
      if (file) manager.Close(file);
      if (text != "<null>" && text != "backup") ++wrong;
    }
    if (manager.OpenFileCount() != 0) ++wrong;
  };
  std::thread changer([&]() {
    const std::string loose = dir / "data/game/maps/e1.mpk.bak";
    while (!stop) {
      disk::ReplaceFile(loose.c_str(), "backup", 6);
      unlink(loose.c_str());
    }
  });
  std::thread first(reader), second(reader);
  first.join();
  second.join();
  stop = true;
  changer.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
