#pragma once
// GPack: a data pack (".pak"), the game's data folders shipped as one file.
//
// A pack is mounted over a folder through GFileManager::RegisterPack: it reads
// its directory once, hands every entry to the manager's index, and returns
// any entry as a GMemFile. Make packs a folder's tree, Extract unpacks a pack
// into a folder, and GFileManager::CreatePAK/ClosePAK build a pack from files
// written through "wp" writers.
//
// The .pak file (integers unsigned 32-bit little-endian, offsets absolute):
//
//   position          size  content
//   0                 1     compressed flag: 0 = entries stored as they are,
//                           else every entry is a zlib stream (compress2)
//   1                 4     directory offset
//   5                 ...   the entries' bytes, back to back, in directory order
//   directory offset  4     entry count
//   then per entry    4     name length L (at most 255)
//                     L     the name, scrambled (ScrambleName), no terminator
//                     4     offset of the entry's bytes
//                     4     size: the entry's length unpacked
//                     4     stored size: its length in the pack
//
// Names are relative to the pack's folder with '/' between folders; a name
// ending in '/' is a folder entry (size 0, stored size 0).
//
// The reader trusts nothing in the directory: a name over 255 bytes or with a
// zero byte, an entry count the file cannot hold, or an entry whose bytes run
// past the end of the file makes OpenPack fail with nothing registered. An
// entry whose bytes do not unpack to exactly its size fails to open (null),
// as does one whose size is over what a memory file holds (kMaxEntrySize,
// 2 GiB - 1 byte), checked before anything is allocated.
//
// Unpacked entries under 6,000,000 bytes of a pack that uses the static buffer
// land in the calling thread's shared output buffer (followed by a zero
// byte): such a file stays valid only until the next entry is unpacked on that
// thread, so loaders read it completely first. With the static buffer off
// every file gets a block of its own.
//
// An open pack is mapped into memory (platform/files/FileView.h): entries are
// copied out of the mapping without a system call, and a pack rewritten or
// cut short while it is mounted fails the entries it no longer holds.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/base/String.h"
#include "platform/files/FileView.h"

class GFile;
class GFileManager;
struct FIdx;

class GPack {
 public:
  GPack() = default;
  GPack(const GPack&) = delete;
  GPack& operator=(const GPack&) = delete;
  virtual ~GPack();

  // Reads the directory and registers every entry with the owner. False when
  // the file cannot be opened or its directory is not sound.
  virtual bool OpenPack(const char* packFile, const char* folder);
  // The entry as a new GMemFile (not tracked by any manager yet); null when
  // the pack is not open or the entry's bytes are damaged.
  virtual GFile* GetFile(FIdx* entry);
  void Release();

  const char* GetPath() const { return folder.AsChar() ? folder.AsChar() : ""; }
  const char* GetFName() const { return fileName.AsChar() ? fileName.AsChar() : ""; }
  GFileManager* GetOwner() const { return owner; }
  void SetOwner(GFileManager* manager) { owner = manager; }
  bool IsCompressed() const { return compressed; }
  bool UsesStaticBuffer() const { return useStaticBuffer; }
  void SetUseStaticBuffer(bool use) { useStaticBuffer = use; }
  bool IsOpen() const { return fd >= 0; }

  // Packs the tree below folder (names beginning with '.' are left out, as is
  // the pack file itself). Returns the number of entries, 0 when the pack
  // cannot be written.
  static int Make(const char* packFile, const char* folder, bool compress);
  // Writes every entry below outFolder, created as needed. Entries whose names
  // would leave outFolder (".." components, absolute paths) are refused, as
  // are damaged entries; the others are still written. Returns 0.
  static int Extract(const char* packFile, const char* outFolder);

  // The name scrambling of the directory: XOR with a key byte derived from
  // the name's length, the byte's position and the entry's index, so the same
  // call scrambles and restores.
  static void ScrambleName(char* name, uint32_t length, uint32_t index);

 protected:
  bool OpenFile(const char* packFile, const char* packFolder);
  // Hands the records of a directory read whole to the owner's index; without
  // an owner they are dropped.
  void RegisterEntries(std::vector<std::unique_ptr<FIdx>>& records);

  GFileManager* owner = nullptr;
  int fd = -1;
  // The file's size when it was opened; the directory is checked against it.
  uint64_t fileSize = 0;
  disk::FileView view;
  bool compressed = false;
  String folder;
  String fileName;
  bool useStaticBuffer = true;
};

// Builds a pack file entry by entry; Make and the file manager's CreatePAK
// both write through it.
class PakWriter {
 public:
  PakWriter() = default;
  PakWriter(const PakWriter&) = delete;
  PakWriter& operator=(const PakWriter&) = delete;
  ~PakWriter();

  // Creates the file and writes the header; false when it cannot be created.
  bool Begin(const char* path, bool compress);
  // Adds one file (compressed at zlib level 1 in a compressed pack). False,
  // with nothing written, for a name of 0 or over 255 bytes, a pack that
  // would pass 4 GiB, or a failed compression.
  bool AddFile(const std::string& name, const unsigned char* bytes, size_t size);
  // Adds a folder record; name ends in '/'.
  bool AddFolder(const std::string& name);
  // Writes the directory and closes the file; false when any write failed.
  bool Finish();

  bool IsOpen() const { return file != nullptr; }
  FILE* File() const { return file; }
  int Count() const { return int(pending.size()); }
  // True when path names the very file being written.
  bool IsOutput(const char* path) const;

 private:
  struct Pending {
    std::string name;
    uint32_t offset;
    uint32_t size;
    uint32_t stored;
  };
  bool Append(const std::string& name, const unsigned char* bytes, size_t stored, size_t size);

  FILE* file = nullptr;
  bool compress = false;
  bool failed = false;
  uint64_t offset = 0;
  std::vector<Pending> pending;
  std::vector<unsigned char> scratch;
};
