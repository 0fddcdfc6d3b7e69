#pragma once
// The files a run makes only for a while: a download in progress
// ("<target>.updating-XXXXXX", HttpTransfer), a finished download waiting to
// be swapped in ("<path>.tmp"), an archive entry being unpacked
// ("<entry>.updating-XXXXXX", ArchiveUnpacker), an old file's backup link
// and the index. Each is noted in Bin/"updater.pending" before it is made. A run
// that ends has removed them all and removes the list with them; a run
// killed on the way leaves the list, and the next run's start removes what
// it names, so leftovers never pile up from run to run.
//
// List layout, one note a line ("\n"), the path absolute:
//   "F <path>"   the file itself: a name ending ".tmp" or ".bak", or the
//                index
//   "T <path>"   its temporaries: files beside it named
//                "<name>.updating-XXXXXX", the X's six letters or digits
//                (mkstemp's pattern)
//   "B <path>"   both
//
// The start removes only regular files and links, of the names above, in
// folders whose real path lies inside the game root: a damaged or hostile
// list can remove nothing else of the player's. The list is locked while a run holds it; a
// second run in the same tree meanwhile neither clears nor notes anything.

#include <string>

#include "updater/update/GamePaths.h"

namespace updater {

inline constexpr const char* kLedgerFile = "updater.pending";

// The mkstemp template of a temporary file of ours beside target.
std::string TemporaryTemplate(const std::string& target);

class TemporaryLedger {
 public:
  enum Kind : char { kFile = 'F', kTemporaries = 'T', kBoth = 'B' };

  TemporaryLedger() = default;
  TemporaryLedger(const TemporaryLedger&) = delete;
  TemporaryLedger& operator=(const TemporaryLedger&) = delete;
  // Removes the list when this run holds it.
  ~TemporaryLedger();

  // Opens and locks the list in the tree's Bin/, removes what an earlier run
  // left behind and empties it. False (nothing noted later) when the list
  // cannot be opened or another run holds it.
  bool Open(const GameTree& tree);
  // Notes path before it or its temporaries are made. Ignored when the list
  // is not held.
  void Note(Kind kind, const std::string& path);

  // Removes what a list's text names, inside tree's root only. The count of
  // files removed.
  static int RemoveLeftovers(const std::string& list, const GameTree& tree);

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace updater
