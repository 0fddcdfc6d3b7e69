#pragma once
// GZipPack: a zip archive mounted as a pack (read only). Zip archives are
// written through the file manager instead (CreateZIP, "wz" writers,
// CloseZIP), with minizip.
//
// The reader is our own and bounds-checked. It follows PKWARE's format with
// the archives of the game's tools in mind:
//   - the end-of-central-directory record is the last occurrence, within the
//     last 65535 bytes of the file, of either signature 50 4B 05 06 or
//     02 07 05 06 that leaves room for the record's 22 bytes;
//   - the signatures of central and local file headers are not compared;
//   - data before the archive (self-extractors) is allowed, as minizip does:
//     offsets are shifted by the bytes that precede the central directory.
// Entries are stored (method 0) or deflated (method 8), unencrypted, without
// zip64 sizes. An entry that does not unpack to its recorded size and CRC
// fails to open (null), as does one larger than a memory file holds
// (kMaxEntrySize, 2 GiB - 1 byte); names over 255 bytes are left out of the
// index.
//
// Central directory file header (46 bytes, then name, extra, comment):
//   0 signature  4 made-by  6 needed  8 flags  10 method  12 time  14 date
//   16 crc  20 compressed size  24 size  28 name length  30 extra length
//   32 comment length  34 disk  36 internal attr  38 external attr
//   42 local header offset
// Local file header (30 bytes, then name, extra, data):
//   0 signature  4 needed  6 flags  8 method  10 time  12 date  14 crc
//   18 compressed size  22 size  26 name length  28 extra length
// End of central directory (22 bytes, then comment):
//   0 signature  4 disk  6 directory disk  8 entries here  10 entries
//   12 directory size  16 directory offset  20 comment length
//
// For each entry the index record (FIdx) holds its number in the central
// directory (index), the position of its central record (offset), its
// unpacked size and a stored size of 0.

#include <cstdint>
#include <vector>

#include "core/files/GPack.h"

class GZipPack : public GPack {
 public:
  GZipPack() = default;
  ~GZipPack() override = default;

  // A second call on an open archive changes nothing and succeeds. False when
  // the file is missing, is not a zip archive, or holds no entries.
  bool OpenPack(const char* zipFile, const char* folder) override;
  GFile* GetFile(FIdx* entry) override;

 private:
  struct Entry {
    uint64_t localHeader;
    uint32_t crc;
    uint32_t packedSize;
    uint32_t size;
    uint16_t method;
    uint16_t flags;
    uint16_t nameLength;
  };
  std::vector<Entry> entries;
};
