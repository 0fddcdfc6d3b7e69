#pragma once
// A game tree of its own holding the sample level the build writes, its
// "bin" folder the working directory while it lives; ready is false when
// the build has not written the level.

#include <memory>
#include <string>

#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"

struct SampleGameTree {
  TempFolder tree;
  std::unique_ptr<ScopedDirectory> bin;
  bool ready = false;

  SampleGameTree() {
    const std::string pack =
        TempFolder::Read(std::string(VEX_BIN_DIR) + "/../Data/maps/tworooms.mpk");
    if (pack.empty()) return;
    tree.MakeFolders("bin");
    tree.Write("data/maps/tworooms.mpk", pack);
    bin = std::make_unique<ScopedDirectory>(tree / "bin");
    ready = bin->entered;
  }
};
