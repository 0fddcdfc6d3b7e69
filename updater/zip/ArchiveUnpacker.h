#pragma once
// Unpacks a downloaded zip archive into the game tree, all or nothing.
//
// Every entry is checked before anything is written: its name must resolve
// inside the game root (GameTree, links included), symbolic links and
// encrypted entries are refused, and the number of entries and the sum of
// their sizes are capped. Then each file is inflated into a temporary file
// beside its target, with its CRC checked; only when every entry arrived
// whole are the temporary files renamed onto their names, so a corrupt or
// hostile archive leaves the tree as it was (apart from empty folders it
// may have created). Modes are masked (no set-id bits, no write for group
// or others, always readable and writable by the owner); the stored time
// becomes the file's modification time.

#include <cstdint>
#include <string>

#include "updater/update/GamePaths.h"

namespace updater {

struct UnpackLimits {
  uint64_t maxEntries = 65536;
  uint64_t maxTotalBytes = 16ull << 30;
};

struct UnpackResult {
  bool ok = false;
  uint64_t files = 0;
  uint64_t folders = 0;
  std::string error;  // the first entry refused and why
};

// The largest download that can hold an archive within the limits: the
// entries' bytes (deflate grows data by well under a thousandth), and for
// every entry its local and central records and data descriptor with name,
// extra field and comment at their longest, then the end records with the
// longest comment. At most INT64_MAX.
uint64_t ArchiveDownloadLimit(const UnpackLimits& limits);

class TemporaryLedger;

// ledger, when given, notes each temporary file before it is made.
UnpackResult UnpackArchive(const std::string& archive, const GameTree& tree,
                           const UnpackLimits& limits = {}, TemporaryLedger* ledger = nullptr);

}  // namespace updater
