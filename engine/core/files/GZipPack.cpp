/*
 * Mounts a zip archive by searching backwards for its end record, walking the central directory
 * that record describes, and giving the owner's index one record for each usable name. What
 * unpacking needs stays in entries, ordered as in the central directory, and a record's index
 * leads back to its slot there. GetFile then checks the local header against that slot, copies or
 * inflates the data into a memory block, and accepts it only when the CRC matches.
 */
#include "core/files/GZipPack.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/files/GFileManager.h"
#include "core/files/PackIO.h"

namespace {

// The window includes the end record itself, so comments of up to 65535 - 22 = 65513 bytes are
// reached.
constexpr uint64_t kMaxCommentSearch = 65535;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kLocalHeaderSize = 30;

bool IsEndSignature(const unsigned char* p) {
  return ((p[0] == 0x50 && p[1] == 0x4B) || (p[0] == 0x02 && p[1] == 0x07)) && p[2] == 0x05 &&
         p[3] == 0x06;
}

// Negative window bits select raw deflate, since zip data carries no zlib header. One Z_FINISH
// call is enough because target has room for the full size; a stream with more output never
// reaches its end, and one with less fails the total_out test.
bool Inflate(const unsigned char* source, uint32_t packedSize, unsigned char* target,
             uint32_t size) {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  stream.next_in = const_cast<unsigned char*>(source);
  stream.avail_in = packedSize;
  stream.next_out = target;
  stream.avail_out = size;
  const int result = inflate(&stream, Z_FINISH);
  const bool ok = result == Z_STREAM_END && stream.total_out == size;
  inflateEnd(&stream);
  return ok;
}

}  // namespace

bool GZipPack::OpenPack(const char* zipFile, const char* packFolder) {
  if (IsOpen()) return true;
  if (!OpenFile(zipFile, packFolder)) return false;
  compressed = false;
  entries.clear();

  // OpenFile has already opened the file by now, so each failure must release it; otherwise IsOpen
  // would make the next call report success.
  auto fail = [this] {
    entries.clear();
    Release();
    return false;
  };

  // The end record: the last signature in the tail that leaves room for it.
  const uint64_t start = fileSize > kMaxCommentSearch ? fileSize - kMaxCommentSearch : 0;
  std::vector<unsigned char> tail(size_t(fileSize - start));
  if (tail.size() < kEndRecordSize || !packio::ReadAt(fd, start, tail.data(), tail.size()))
    return fail();
  int64_t found = -1;
  // The first position tried still leaves 22 bytes: a tail of 100 starts at 78. p is signed so
  // that the loop can end below zero.
  for (int64_t p = int64_t(tail.size() - kEndRecordSize); p >= 0; --p)
    if (IsEndSignature(&tail[size_t(p)])) {
      found = p;
      break;
    }
  if (found < 0) return fail();
  const unsigned char* end = &tail[size_t(found)];
  const uint16_t disk = packio::LoadU16(end + 4);
  const uint16_t directoryDisk = packio::LoadU16(end + 6);
  const uint16_t entriesHere = packio::LoadU16(end + 8);
  const uint16_t total = packio::LoadU16(end + 10);
  const uint32_t directorySize = packio::LoadU32(end + 12);
  const uint32_t directoryOffset = packio::LoadU32(end + 16);
  const uint64_t central = start + uint64_t(found);
  if (disk != 0 || directoryDisk != 0 || entriesHere != total || total == 0) return fail();
  // The directory has to end at or before the end record, which also keeps the subtraction below
  // from wrapping.
  if (central < uint64_t(directoryOffset) + directorySize) return fail();
  // Bytes in front of the archive (a self-extractor's program).
  const uint64_t before = central - (uint64_t(directoryOffset) + directorySize);

  // With the end record at 1500, a directory offset of 900 and a size of 400, before is 200 and
  // reading starts at 1100. The range stops at the end record, so a damaged directory cannot be
  // read past it.
  packio::RangeReader reader(fd, directoryOffset + before, central);
  std::vector<std::unique_ptr<FIdx>> records;
  entries.reserve(total);
  for (uint32_t i = 0; i < total; ++i) {
    const uint64_t position = reader.Position();
    unsigned char header[kCentralHeaderSize];
    if (!reader.Read(header, sizeof(header))) return fail();
    const uint16_t nameLength = packio::LoadU16(header + 28);
    std::string name(nameLength, '\0');
    if (!reader.Read(name.data(), nameLength) ||
        !reader.Skip(uint64_t(packio::LoadU16(header + 30)) + packio::LoadU16(header + 32)))
      return fail();
    Entry entry;
    // Local header offsets need the same shift as the directory.
    entry.localHeader = packio::LoadU32(header + 42) + before;
    entry.crc = packio::LoadU32(header + 16);
    entry.packedSize = packio::LoadU32(header + 20);
    entry.size = packio::LoadU32(header + 24);
    entry.method = packio::LoadU16(header + 10);
    entry.flags = packio::LoadU16(header + 8);
    entry.nameLength = nameLength;
    // Added before the name is judged, so that entries[i] stays the i-th central record even when
    // that entry is left out of the index.
    entries.push_back(entry);
    if (nameLength == 0 || nameLength >= sizeof(FIdx::name) || name.find('\0') != std::string::npos)
      continue;
    auto record = std::make_unique<FIdx>();
    // No terminator is copied; the record's name array starts zeroed and the length is below its
    // size.
    std::memcpy(record->name, name.data(), nameLength);
    record->pack = this;
    record->index = int32_t(i);
    record->offset = uint32_t(position);
    record->size = entry.size;
    records.push_back(std::move(record));
  }

  // Reached only after the whole directory was read, so a failed mount registers nothing.
  RegisterEntries(records);
  return true;
}

GFile* GZipPack::GetFile(FIdx* record) {
  if (!IsOpen() || !record || record->index < 0 || size_t(record->index) >= entries.size())
    return nullptr;
  const Entry& entry = entries[size_t(record->index)];
  // Flag bit 0 marks an encrypted entry.
  if ((entry.flags & 1) || (entry.method != 0 && entry.method != Z_DEFLATED)) return nullptr;

  unsigned char header[kLocalHeaderSize];
  if (entry.localHeader + kLocalHeaderSize > fileSize ||
      !view.Read(entry.localHeader, header, sizeof(header)))
    return nullptr;
  // Signatures are not compared, so agreement on method and name length is the check that this is
  // the entry's local header.
  if (packio::LoadU16(header + 8) != entry.method ||
      packio::LoadU16(header + 26) != entry.nameLength)
    return nullptr;
  // The extra field's length is taken from the local header because it may differ from the central
  // one.
  const uint64_t data = entry.localHeader + kLocalHeaderSize + packio::LoadU16(header + 26) +
                        packio::LoadU16(header + 28);
  const uint32_t size = entry.size;
  if (data + entry.packedSize > fileSize || size > packio::kMaxEntrySize) return nullptr;
  // Stored entries must have equal sizes, so the range checked with packedSize also covers the
  // read of size bytes below.
  if (entry.method == 0 ? entry.packedSize != size
                        : size > packio::MaxInflatedSize(entry.packedSize))
    return nullptr;

  // Unlike in GPack::GetFile, stored entries may use the shared buffer here too.
  packio::Block target = packio::Block::ForEntry(size, useStaticBuffer);
  bool ok;
  if (entry.method == 0) {
    ok = view.Read(data, target.Bytes(), size);
  } else {
    packio::Block source = packio::Block::ForStored(entry.packedSize);
    ok = view.Read(data, source.Bytes(), entry.packedSize) &&
         Inflate(source.Bytes(), entry.packedSize, target.Bytes(), size);
  }
  // The CRC covers the unpacked bytes and is computed only once the read has succeeded.
  if (!ok || uint32_t(crc32(0, target.Bytes(), size)) != entry.crc) return nullptr;
  return target.IntoFile(size);
}
