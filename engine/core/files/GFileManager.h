#pragma once
// GFileManager: the engine's virtual file system.
//
// Packs (GPack, GZipPack) are registered under a folder path; from then on
// every path below that folder opens either as a real file on disk or as an
// entry of a pack. A real file always wins over a pack entry of the same
// path, and of two packs holding the same path the one registered later wins.
// Loaders call CreateFileReader with a relative path below "../data/", read
// the GFile they get, and hand it back through Close.
//
// Paths: every entry point turns '\' into '/', collapses a doubled slash and
// lower-cases (NormalizePath also folds "folder/../" steps); real files are
// then found case-insensitively on disk. The index holds the full lower-case
// path of every pack entry (65536 buckets) and, per folder, the list of the
// entries directly in it (8192 buckets) for listings.
//
// Ownership: the manager owns the packs registered with it, the index
// records (FIdx), and every file it handed out until Close or DetachFile.
// Archive writers ("wp", "wz") own their bytes until they close, then hand
// them to the pack or zip archive being built here; their close is false
// when the archive did not take them.
//
// Threads: one manager is used by one thread at a time. GFileMan belongs to
// the main thread; GFileManAudio is shared with the sound library's threads,
// and every use of it holds AudioFileLock (core/files/AudioFileLock.h).

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "core/base/DynamicArray.h"
#include "core/base/HashMap.h"
#include "core/base/String.h"

class GFile;
class GPack;
class PakWriter;

// The index record of one pack entry.
struct FIdx {
  GPack* pack = nullptr;
  // As stored in the pack, relative to its folder; a trailing '/' marks a
  // folder entry.
  char name[256] = {};
  // Position in its pack's directory (zip packs: the entry number).
  int32_t index = 0;
  uint32_t size = 0;
  uint32_t storedSize = 0;
  // Offset of the entry's bytes (zip packs: of its central-directory record).
  uint32_t offset = 0;
  // The listing that last reported or hid this entry.
  int32_t foundSerial = 0;
  FIdx* next = nullptr;
  FIdx* previous = nullptr;
};

// The entries directly in one folder, in registration order.
struct FolderList {
  FIdx* head = nullptr;
  FIdx* tail = nullptr;
};

using FileIndex = HashMap<FIdx*, 65536>;
using FolderIndex = HashMap<FolderList, 8192>;

class GFileManager {
 public:
  GFileManager() = default;
  GFileManager(const GFileManager&) = delete;
  GFileManager& operator=(const GFileManager&) = delete;
  ~GFileManager();

  // Registration. RegisterPack takes ownership of pack: it returns it once
  // mounted, or deletes it and returns null. With showError, a pack that is
  // missing over a folder that is missing too shows "Pack or directory not
  // found:".
  GPack* RegisterPack(GPack* pack, const char* packFile, const char* folder, bool showError);
  // Called by packs while they read their directories; takes entry.
  void RegisterFile(const char* name, FIdx* entry);
  void UnregisterPack(GPack* pack);
  GPack* FindPackByPath(const char* path);
  FILE* GetPAKFile() const;
  void* GetZIPFile() const { return zipWriter; }

  // Opening and tracking files.
  GFile* CreateFileReader(const char* path, const char* mode = "rb");
  GFile* CreateFileWriter(const char* path, const char* mode = "wb");
  GFile* Add(GFile* file);
  void DetachFile(GFile* file);
  // Closes and deletes file; false for null and when the file's close lost
  // bytes (GFile::Close).
  bool Close(GFile* file);

  // Queries and disk operations; none changes the working directory.
  bool FileExist(const char* path);
  int64_t FileSize(const char* path);
  // "YYYYMMDDhhmmss" in local time, "" when missing.
  String FileTime(const char* path);
  // A time in FileTime's form.
  static String TimeText(time_t when);
  bool Copy(const char* from, const char* to);
  bool CreateDirectoryA(const char* path);
  bool TestDirectory(const char* path);
  void RemoveFilesInDirectory(const char* folder);

  // Listing with wildcards (FileListing.cpp). A handle is the address of a
  // find record, -1 when nothing matched.
  long FF_Open(const char* pattern);
  long FF_Next(long handle);
  // The current entry's last path component (a folder without its '/');
  // valid until the next call on the same handle.
  const char* FF_GetName(long handle);
  bool FF_IsDirectory(long handle);
  void FF_MarkPackedFileAsFound(long handle, const char* name);
  void FF_Close(long handle);
  // Appends the names of all matches ("." and ".." left out): files when
  // flags has 2, folders when it has 4.
  void FindFiles(const char* pattern, DynamicArray<String>& out, unsigned long flags);

  // Building packs and zip archives. Starting one while another is open
  // finishes the open one first.
  void CreatePAK(const char* packFile);
  void ClosePAK();
  void CreateZIP(const char* zipFile);
  void CloseZIP();
  // Archive writers call this from Close with their bytes. False when no
  // entry was written: the archive is not open (never made, or closed
  // already), the archive refuses the name's last component (a pack: empty
  // or over 255 bytes; a zip: 64 KiB or more) or its write failed.
  bool WriteArchiveEntry(const char* mode, const char* name, const unsigned char* bytes, int size);

  // Lower case, '/' separators and "folder/../" steps folded.
  static String NormalizePath(const char* path);
  static void NormalizeSlashes(String& path);
  static void ResolveDotDot(String& path);

  // Inspection (tools, tests).
  int PackCount() const { return packs.Size(); }
  GPack* PackAt(int i) const { return packs[i]; }
  int OpenFileCount() const { return openFiles.Size(); }
  GFile* OpenFileAt(int i) const { return openFiles[i]; }
  FileIndex* GetFileIndex() const { return fileIndex.get(); }
  FolderIndex* GetFolderIndex() const { return folderIndex.get(); }
  FIdx* FindEntry(const char* normalisedPath) const;
  FIdx* FolderHead(const char* folder) const;

 private:
  static String FolderKey(const String& key);
  void EnsureIndex();

  DynamicArray<GPack*> packs;
  DynamicArray<GFile*> openFiles;
  void* zipWriter = nullptr;
  std::unique_ptr<PakWriter> pakWriter;
  int32_t findSerial = 0;
  std::unique_ptr<FileIndex> fileIndex;
  std::unique_ptr<FolderIndex> folderIndex;
  // CreateFileReader's working copy of the path, and a reader kept from a
  // failed open for the next one: most opens of a packed game find no loose
  // file.
  std::string lookup;
  GFile* spareReader = nullptr;
};

extern GFileManager GFileMan;
extern GFileManager GFileManAudio;
