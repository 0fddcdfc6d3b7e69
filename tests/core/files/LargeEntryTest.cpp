// Entries larger than a memory file can hold, in packs and zip archives: a
// few megabytes of deflated zeros (or a sparse file) claiming more than
// 2 GiB. Each must fail to open with nothing allocated for it.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "core/files/GPack.h"
#include "core/files/GZipPack.h"
#include "core/files/PackIO.h"
#include "tests/support/PakBytes.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr uint64_t kChunk = 64u << 20;
// Just past what a memory file holds, by a megabyte.
constexpr uint64_t kHuge = (uint64_t(1) << 31) + (1u << 20);

// A raw deflate stream of n zeros (a multiple of 1 MiB). A chunk compressed
// from a fresh state and ended by a full flush refers to nothing before it
// and ends on a byte boundary, so copies of it can be laid end to end; an
// empty final block closes the stream. Built in a fraction of a second,
// where deflating 2 GiB would take several.
std::string RawZeroStream(uint64_t n) {
  auto flushedChunk = [](uint64_t size) {
    const std::vector<unsigned char> zeros(size_t(size), 0);
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::string out(size_t(deflateBound(&stream, uLong(size))) + 64, '\0');
    stream.next_in = const_cast<unsigned char*>(zeros.data());
    stream.avail_in = uInt(size);
    stream.next_out = reinterpret_cast<unsigned char*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FULL_FLUSH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
  };
  std::string stream;
  const std::string whole = flushedChunk(kChunk);
  for (uint64_t i = 0; i < n / kChunk; ++i) stream += whole;
  if (n % kChunk) stream += flushedChunk(n % kChunk);
  stream += std::string("\x03\x00", 2);  // final fixed-code block holding nothing
  return stream;
}

// The zlib form of the same stream (what compressed pack entries hold): the
// header, the raw stream, and the Adler-32 of n zeros, which is 1 in its low
// half and n mod 65521 in its high half.
std::string ZlibZeroStream(uint64_t n) {
  std::string out("\x78\x01", 2);
  out += RawZeroStream(n);
  const uint32_t adler = uint32_t(n % 65521) << 16 | 1;
  for (int shift = 24; shift >= 0; shift -= 8) out += char((adler >> shift) & 0xFF);
  return out;
}

uint32_t ZeroCrc(uint64_t n) {
  const std::vector<unsigned char> zeros(1 << 20, 0);
  const uLong mebibyte = crc32(0, zeros.data(), uInt(zeros.size()));
  // Doubling through crc32_combine: the CRC of 2^k MiB of zeros.
  uLong crc = 0, block = mebibyte;
  uint64_t blockSize = zeros.size();
  for (uint64_t left = n / zeros.size(); left; left >>= 1) {
    if (left & 1) crc = crc32_combine(crc, block, z_off_t(blockSize));
    block = crc32_combine(block, block, z_off_t(blockSize));
    blockSize *= 2;
  }
  return uint32_t(crc);
}

void Append16(std::string& out, uint16_t value) {
  out += char(value & 0xFF);
  out += char(value >> 8);
}

// A zip of one entry named "big": local header, data (written sparse when
// stored), central record and end record.
void WriteZip(const std::string& path, uint16_t method, const std::string& data,
              uint64_t storedSize, uint64_t size) {
  const std::string name = "big";
  std::string local;
  Put32(local, 0x04034b50);
  Append16(local, 20);
  Append16(local, 0);
  Append16(local, method);
  Append16(local, 0);
  Append16(local, 0);
  Put32(local, ZeroCrc(size));
  Put32(local, uint32_t(storedSize));
  Put32(local, uint32_t(size));
  Append16(local, uint16_t(name.size()));
  Append16(local, 0);
  local += name;

  const uint64_t centralAt = local.size() + storedSize;
  std::string tail;
  Put32(tail, 0x02014b50);
  Append16(tail, 20);
  tail += local.substr(4, 26);
  Append16(tail, 0);  // comment length
  Append16(tail, 0);  // disk
  Append16(tail, 0);  // internal attributes
  Put32(tail, 0);     // external attributes
  Put32(tail, 0);     // local header offset
  tail += name;
  const uint32_t centralSize = uint32_t(tail.size());
  Put32(tail, 0x06054b50);
  Append16(tail, 0);
  Append16(tail, 0);
  Append16(tail, 1);
  Append16(tail, 1);
  Put32(tail, centralSize);
  Put32(tail, uint32_t(centralAt));
  Append16(tail, 0);

  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(local.data(), 1, local.size(), file);
  if (!data.empty()) std::fwrite(data.data(), 1, data.size(), file);
  ASSERT_EQ(fseeko(file, off_t(centralAt), SEEK_SET), 0);  // a hole of zeros when stored
  std::fwrite(tail.data(), 1, tail.size(), file);
  std::fclose(file);
}

// A stored pack whose one entry is a hole of n zeros.
void WriteSparsePak(const std::string& path, uint64_t n) {
  std::string directory;
  Put32(directory, 1);
  std::string name = "big";
  GPack::ScrambleName(name.data(), uint32_t(name.size()), 0);
  Put32(directory, uint32_t(name.size()));
  directory += name;
  Put32(directory, 5);
  Put32(directory, uint32_t(n));
  Put32(directory, uint32_t(n));
  std::string header(1, '\0');
  Put32(header, uint32_t(5 + n));
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(header.data(), 1, header.size(), file);
  ASSERT_EQ(fseeko(file, off_t(5 + n), SEEK_SET), 0);
  std::fwrite(directory.data(), 1, directory.size(), file);
  std::fclose(file);
}

// The largest heap block asked for while a test runs.
size_t gLargestBlock = 0;
void* RecordingAllocator(size_t size) {
  gLargestBlock = std::max(gLargestBlock, size);
  return std::malloc(size);
}

TEST(LargeEntries, AnEntryAMemoryFileCannotHoldFailsToOpenWithNothingAllocated) {
  TempFolder dir;
  const std::string deflated = RawZeroStream(kHuge);
  const std::string zlibbed = ZlibZeroStream(kHuge);
  ASSERT_LT(zlibbed.size(), 4u << 20) << "a few megabytes on disk";

  dir.Write("deflated.pak", PakBytes(true, {{"big", zlibbed, -1, -1, -1, -1, int64_t(kHuge)}}));
  WriteSparsePak(dir / "stored.pak", kHuge);
  WriteZip(dir / "deflated.zip", Z_DEFLATED, deflated, deflated.size(), kHuge);
  WriteZip(dir / "stored.zip", 0, "", kHuge, kHuge);

  const struct {
    const char* file;
    bool zip;
  } cases[] = {
      {"deflated.pak", false}, {"stored.pak", false}, {"deflated.zip", true}, {"stored.zip", true}};
  for (const auto& c : cases) {
    GFileManager manager;
    GPack* pack = c.zip ? new GZipPack : new GPack;
    ASSERT_NE(manager.RegisterPack(pack, (dir / c.file).c_str(), "mnt/", false), nullptr) << c.file;
    for (bool shared : {true, false}) {
      pack->SetUseStaticBuffer(shared);
      gLargestBlock = 0;
      const packio::BlockAllocator previous = packio::SetBlockAllocator(RecordingAllocator);
      GFile* file = manager.CreateFileReader("mnt/big");
      packio::SetBlockAllocator(previous);
      EXPECT_EQ(file, nullptr) << c.file << ": not an empty file standing in for the entry";
      if (file) manager.Close(file);
      EXPECT_LT(gLargestBlock, size_t(1) << 31) << c.file << ": refused before allocating";
    }
  }
}

}  // namespace
