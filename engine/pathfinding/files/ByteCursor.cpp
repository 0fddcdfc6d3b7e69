// The file access shared by both pathfinders' walk-map files.
#include "pathfinding/files/ByteCursor.h"

#include <cstdio>

#include "platform/files/DiskFiles.h"

namespace walkmapfiles {

bool FileBytes(GFile& file, std::unique_ptr<unsigned char[]>& held, const unsigned char*& bytes,
               size_t& size) {
  if (file.IsMemFile()) {
    auto& memory = static_cast<GMemFile&>(file);
    // The bytes stay in the file's own memory and held stays empty, so the file must remain open
    // until the reader is done, as WithFileBytes does.
    bytes = memory.GetCurPtr();
    // Counts from the current position: a 100-byte file standing at 40 gives 60.
    size = size_t(memory.GetSize() - memory.Tell());
    return bytes != nullptr || size == 0;
  }
  const int32_t total = file.GetSize();
  if (total < 0) return false;
  held.reset(new unsigned char[size_t(total) + 1]);
  const int got = total > 0 ? file.Read(held.get(), total) : 0;
  bytes = held.get();
  // A short or failed read still succeeds with the bytes that arrived; the reader's own count
  // checks must notice the shortfall.
  size = size_t(got > 0 ? got : 0);
  return true;
}

bool ReadDiskFile(const char* name, std::vector<unsigned char>& bytes, bool* opened) {
  if (opened) *opened = false;
  bytes.clear();
  if (!name || !*name) return false;
  String path(name);
  GFileManager::NormalizeSlashes(path);
  FILE* file = disk::Open(path.AsChar(), "rb");
  if (!file) return false;
  if (opened) *opened = true;
  unsigned char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + got);
  // fread returns 0 at the end and on an error alike, so the stream is asked before it closes.
  // After an error, bytes keeps the part already read.
  const bool readWhole = std::ferror(file) == 0;
  std::fclose(file);
  return readWhole;
}

bool ReplaceDiskFile(const char* name, const unsigned char* bytes, size_t size) {
  if (!name || !*name) return false;
  String path(name);
  GFileManager::NormalizeSlashes(path);
  return disk::ReplaceFile(path.AsChar(), bytes, size);
}

}  // namespace walkmapfiles
