#pragma once
// Shared by the pack, zip and extraction fuzz targets: the input bytes as a
// real file (a memfd, opened by path like any pack), mounted and read whole.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "core/files/GPack.h"

namespace fuzzpack {

// The folder packs are mounted over: one that never exists on disk, so no
// real file stands in for an entry.
constexpr const char* kMount = "/nonexistent-vex-fuzz/";

// Path of a file holding exactly bytes; the same file is rewritten each run.
inline std::string AsFile(const uint8_t* bytes, size_t size) {
  static const int fd = memfd_create("vex-fuzz", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, 0) != 0) return "";
  for (size_t done = 0; done < size;) {
    const ssize_t wrote = pwrite(fd, bytes + done, size - done, off_t(done));
    if (wrote <= 0) return "";
    done += size_t(wrote);
  }
  return "/proc/self/fd/" + std::to_string(fd);
}

// Every entry of every pack of the manager, opened and read to the end; then
// a listing of the mount folder.
inline void ReadEverything(GFileManager& manager) {
  if (FileIndex* index = manager.GetFileIndex()) {
    for (int i = 0; i < index->EntryCount(); ++i) {
      FIdx* entry = index->EntryAt(i).value;
      if (!entry) continue;
      GFile* file = manager.Add(entry->pack->GetFile(entry));
      if (!file) continue;
      char block[4096];
      while (file->Read(block, sizeof(block)) > 0) {
      }
      file->GetCRC();
      manager.Close(file);
    }
  }
  DynamicArray<String> names;
  manager.FindFiles((std::string(kMount) + "*").c_str(), names, 6);
}

// The body of both targets: bytes mounted as pack (new, owned by the
// manager), then everything read through the shared buffer and again with a
// block per entry.
inline int MountAndReadEverything(GPack* pack, const uint8_t* bytes, size_t size) {
  const std::string path = AsFile(bytes, size);
  GFileManager manager;
  if (!manager.RegisterPack(pack, path.c_str(), kMount, false)) return 0;
  ReadEverything(manager);
  pack->SetUseStaticBuffer(false);
  ReadEverything(manager);
  return 0;
}

}  // namespace fuzzpack
