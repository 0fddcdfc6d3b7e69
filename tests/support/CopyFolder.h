#pragma once
// A copy of a folder that others may write in while it is copied: the
// build's Data, which the tests running side by side share, and in which
// some of them write files of their own (a saved game, an item package)
// and remove them again. `cp -r` failed now and then on such a file, gone
// between the folder's listing and its copy, and the test that asked for
// the copy failed with it.

#include <filesystem>
#include <system_error>

namespace testsupport {

namespace copyfolder {

enum class Copied { Whole, Gone, Failed };

inline bool Gone(const std::error_code& error) {
  return error == std::errc::no_such_file_or_directory;
}

inline Copied Copy(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::directory_iterator entry(from, error);
  if (error) return Gone(error) ? Copied::Gone : Copied::Failed;
  if (!fs::create_directory(to, error)) return Copied::Failed;
  for (const fs::directory_iterator end; entry != end; entry.increment(error)) {
    if (error) return Copied::Failed;
    const fs::path there = to / entry->path().filename();
    const fs::file_status status = entry->symlink_status(error);
    if (Gone(error)) continue;
    if (error) return Copied::Failed;
    if (fs::is_directory(status)) {
      if (Copy(entry->path(), there) == Copied::Failed) return Copied::Failed;
      continue;
    }
    if (fs::is_symlink(status))
      fs::copy_symlink(entry->path(), there, error);
    else
      fs::copy_file(entry->path(), there, error);
    if (error && !Gone(error)) return Copied::Failed;
  }
  return error ? Copied::Failed : Copied::Whole;
}

}  // namespace copyfolder

// Copies the folder `from` to `to` (made here: it must not be there yet)
// with its files, folders and links (as links). A file or folder that goes
// while the copy is made is left out; false when anything else cannot be
// copied, or `from` is not there.
inline bool CopyFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
  return copyfolder::Copy(from, to) == copyfolder::Copied::Whole;
}

}  // namespace testsupport
