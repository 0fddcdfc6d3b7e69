#pragma once
// The disk under the engine's file manager: POSIX files and folders with the
// behaviour the engine's callers expect of a Windows file system.
//
// Case: the engine lower-cases every path before it opens a real file. When
// the exact path is missing, Resolve finds the entry whose components match
// case-insensitively ("data/Maps/E1.mpk" for "data/maps/e1.mpk"). Folder
// listings behind that lookup are cached per folder and re-read when the
// folder's modification time, change time or identity changes, or when the
// change journal reports a change in it; without the journal a listing made
// in the same clock tick as the folder's last change is never trusted, so a
// file created right after a lookup is still found. Files and folders this
// process creates through Open, ReplaceFile and MakeDirectory are added to a
// listing that was current just before: a folder filled file by file (the
// collision cache of a level's first load) is listed once instead of after
// every file. The price: a change another process makes to the same folder
// in the instant between that check and the write is seen only once the
// folder changes again.
//
// Nothing here changes the working directory. Every function is safe to call
// from several threads (the sound library's file callbacks run on their own).
// Paths use '/'; callers convert backslashes first.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace disk {

struct Info {
  bool isDirectory = false;
  uint64_t size = 0;
  time_t modified = 0;
};

struct Entry {
  std::string name;
  bool isDirectory = false;
};

// An existing file or folder for path: path itself when it exists, otherwise
// the first match (in byte order of the names on disk) with every component
// compared case-insensitively. False when there is none.
bool Resolve(const std::string& path, std::string& out);

// The path of an existing file or folder with every symbolic link, "." and
// ".." resolved (realpath, exact case). False when there is none or a link
// on the way leads nowhere.
bool RealPath(const std::string& path, std::string& out);

// Where a file named path should be created: the existing entry when one
// matches (case-insensitively), else its folder resolved and the last
// component as given. Falls back to path itself.
std::string ResolveForWrite(const std::string& path);

// fopen of a regular file (never a folder, a FIFO or a device, which are
// refused without waiting on them), close-on-exec, with the
// case-insensitive fallback. Modes as for fopen.
FILE* Open(const char* path, const char* mode);

// Read-only descriptor of a regular file (as Open, nothing else is opened),
// with the case-insensitive fallback; -1 when missing. The size (and the
// time of the last change, when asked for) is filled in on success. The
// descriptor keeps O_NONBLOCK, which reads of a regular file do not heed
// (clearing it would cost a system call a file: a level's collision cache
// opens hundreds).
int OpenForReading(const char* path, uint64_t* size, time_t* modified = nullptr);

bool Stat(const char* path, Info& info);
bool IsDirectory(const char* path);
bool IsRegularFile(const char* path);

bool MakeDirectory(const char* path);
// Creates path and every missing folder above it; true when the folder exists
// afterwards.
bool MakeDirectories(const char* path);
bool RemoveFile(const char* path);
// Writes all size bytes to the descriptor, going on after short and
// interrupted writes; false on an error (a descriptor that would block
// counts as one). Takes nothing from the heap.
bool WriteAll(int fd, const void* bytes, size_t size);
// Reads exactly size bytes from the descriptor, going on after short and
// interrupted reads; false when the file ends first or on an error.
bool ReadAll(int fd, void* bytes, size_t size);
// The same from the file's offset `at` on, leaving the descriptor's own
// position where it was (pread).
bool ReadAllAt(int fd, void* bytes, size_t size, uint64_t at);
// Writes size bytes to a new file beside path (path + ".tmp." and a number
// no entry there has), puts them on the disk (fsync), renames that file over
// path and syncs the folder, so path ends holding either its old bytes or
// all of the new ones, never a part, and two writers never share a
// temporary file. False when anything fails; the temporary file is then
// removed. False too when the folder could not be synced after the rename
// (path holds the new bytes, which may not outlive a power cut).
// Without `synced` nothing is put on the disk before the rename and the
// folder is not synced: the whole-or-nothing rename stays, but a power cut
// may leave the old bytes, the new ones or an empty file. That is for
// caches whose readers check what they read and build it again (two disk
// syncs a file made a level's first load wait seconds on a busy disk).
bool ReplaceFile(const char* path, const void* bytes, size_t size, bool synced = true);
// The temporary files ReplaceFile leaves beside path (path + ".tmp.<pid>.<n>")
// when its writer is killed while it writes (a file-size limit, a power cut
// before the rename): removed, except those of a process that still runs
// (this one included), which may be writing them. The number removed.
int RemoveLeftoverTemporaries(const char* path);
// The same for every file in folder whose name ends in `ending` (".sav"):
// its leftovers, whatever the file's name.
int RemoveLeftoverTemporariesIn(const char* folder, const char* ending);
bool RemoveDirectory(const char* path);

// Every entry of folder, "." and ".." included, sorted case-insensitively
// (then by bytes). False when the folder cannot be read.
bool List(const char* folder, std::vector<Entry>& out);

// '*' any run, '?' any one character, letters compared case-insensitively,
// applied to a single name. As on Windows, a pattern ending in ".*" also
// matches the name without that extension ("*.*" matches every name).
bool MatchName(const char* name, const char* pattern);

// Read-only, copy-on-write mapping of a whole regular file (writes go to the
// process's private copy). The size may be 0 (then the result is a non-null
// placeholder that Unmap accepts). Null when the file cannot be mapped.
void* Map(const char* path, uint64_t* size);
void Unmap(void* address, uint64_t size);

// Writes a tree of files below one existing folder, as Open and
// MakeDirectories would name them (every component matched ignoring case, an
// exact name first, else the first spelling in byte order; a missing one made
// as given), for callers that write many files in one go (GPack::Extract).
// Each folder is listed at most once and the names the writer adds are
// remembered, so every look-up is a hash probe instead of a fresh listing of
// a folder that each new file has just changed. Only the writer may change
// the tree while it lives. Paths are relative to the root, '/' between
// components; "" and "." components are skipped and ".." is refused.
class TreeWriter {
 public:
  explicit TreeWriter(std::string root);
  TreeWriter(const TreeWriter&) = delete;
  TreeWriter& operator=(const TreeWriter&) = delete;

  // Makes the folder and every missing one above it; false when one of them
  // is a file or cannot be made.
  bool MakeFolders(std::string_view relative);
  // Creates or truncates the regular file and writes size bytes to it; its
  // folders must exist. False, with nothing created, when a folder on the way
  // is missing or the name is a folder.
  bool WriteFile(std::string_view relative, const void* bytes, size_t size);

 private:
  struct Folder {
    // False when the folder could not be read: names are then taken as given.
    bool listed = false;
    // Lower-cased name to the name on disk.
    std::unordered_map<std::string, std::string> byLowerName;
  };

  // The folder at path (on disk), listed on first use; null when it is not
  // a folder.
  Folder* Known(const std::string& path);
  // The name on disk for name in folder (at path); empty when there is none.
  std::string Find(const Folder& folder, const std::string& path, const std::string& name) const;
  // Walks the folders of relative's components, making missing ones when
  // make is set; fills path with the last one's path on disk.
  Folder* Walk(std::string_view relative, bool make, std::string& path);

  std::string root_;
  std::unordered_map<std::string, Folder> folders_;
};

// Forgets every cached folder listing (tests use it after changing the disk
// within one clock tick, which the cache already guards against).
void ForgetListings();

// Folder listings read from the disk so far by the case-insensitive
// look-ups (tests and benchmarks count them: a folder this process writes
// into is listed once, not again after each file it adds).
uint64_t ListingsRead();

// The running executable's full path, of any length; empty when the system
// cannot tell. A binary replaced on disk while it runs still gives its path
// (the folder beside "../Data/" is what callers want), not "<path> (deleted)".
std::string ExecutablePath();

}  // namespace disk
