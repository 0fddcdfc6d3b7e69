#pragma once
// ZipReader: the reading side of the zip layer, over minizip's unzip. It
// lists an archive's entries and streams their bytes out; it never writes a
// file itself (ArchiveUnpacker decides where bytes may go).
//
// What it trusts: nothing. Entries are found by walking the central
// directory (never by the count the end record claims), at most maxEntries
// of them; an entry's bytes are cut at the size the directory states, and
// the CRC is checked when the last byte has been read.

#include <minizip/unzip.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "updater/zip/ZipHandle.h"

namespace updater {

struct ZipItem {
  int64_t index = 0;  // for item -1: the number of items
  std::string name;
  uint64_t size = 0;
  uint64_t compressedSize = 0;
  uint32_t crc = 0;
  uint32_t externalAttributes = 0;
  uint16_t versionMadeBy = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  time_t modified = -1;  // from the DOS stamp, as local time; -1 when invalid

  // The Unix mode in the high 16 bits of the external attributes (0: none).
  uint32_t UnixMode() const { return externalAttributes >> 16; }
  bool IsFolder() const;
  bool IsSymbolicLink() const;
  bool IsEncrypted() const { return flags & 1; }
};

class ZipReader {
 public:
  ZipReader() = default;
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;
  ~ZipReader();

  // False when the file is not a readable zip archive, a record of its
  // directory is damaged, or it lists more than maxEntries entries.
  bool Open(const char* path, uint64_t maxEntries = UINT32_MAX);
  uint64_t Count() const { return positions_.size(); }
  bool Item(uint64_t index, ZipItem& item);
  // Streams the entry's bytes to sink (false from the sink stops). False
  // for encrypted entries, unknown methods, corrupt data or a wrong CRC.
  bool Extract(uint64_t index, const std::function<bool(const char*, size_t)>& sink);

  // The handle interface the rest of the zip layer shares: open by name
  // with no password; item -1 gives the count in item.index.
  static ZipHandle* OpenHandle(const char* path);
  static uint32_t GetItem(ZipHandle* handle, int64_t index, ZipItem& item);
  static uint32_t Close(ZipHandle* handle);

 private:
  bool Discard();  // closes the archive; false

  unzFile file_ = nullptr;
  std::vector<unz64_file_pos> positions_;
};

}  // namespace updater
