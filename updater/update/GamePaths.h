#pragma once
// The one check every path from outside the program goes through: index
// records and archive entries name files relative to the updater's folder
// (Bin/), and may reach anything inside the game's root, the folder above
// Bin/ ("../Data/levels.pak"), but nothing outside it.
//
// Refused outright: empty names, absolute names, drive letters ("C:"),
// backslashes, control characters, and names that end in "/" when a file is
// meant. Then the name is normalised ("." and ".." folded) and must lie
// strictly inside the root; finally the deepest part of it that exists is
// resolved with its symbolic links and must still lie inside the root's own
// real path, so a link cannot lead a write outside.

#include <string>
#include <string_view>

namespace updater {

class GameTree {
 public:
  // base: the folder names are relative to (Bin/); the root is its parent.
  // False when base does not exist.
  bool Open(const std::string& base);

  const std::string& Base() const { return base_; }
  const std::string& Root() const { return root_; }

  // The full path for name, or false with a reason. folder: the name is a
  // folder (a trailing "/" is then allowed).
  bool Resolve(std::string_view name, std::string& full, std::string* reason = nullptr,
               bool folder = false) const;

  // Creates the folders above full (a path Resolve gave), or full and the
  // folders above it, in one walk down from the root: every level is a
  // folder or is made one, and a symbolic link on the way is followed only
  // to a folder inside the root. False when a level is neither.
  bool MakeParentFolders(const std::string& full) const;
  bool MakeFolder(const std::string& full) const;

  // True for the root and what lies below it, judged by the text of a path
  // whose links are already resolved.
  bool InsideRoot(const std::string& realPath) const;

 private:
  bool MakeFolders(const std::string& full, bool includingLast) const;

  std::string base_;  // real path of Bin/
  std::string root_;  // real path of its parent
};

}  // namespace updater
