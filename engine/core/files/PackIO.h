#pragma once
// Byte-level helpers shared by the pack and zip readers: the one bounded way
// they read a pack file, and the buffers entries are unpacked into.
//
// Every read of a pack names an absolute range and fails when the file does
// not hold it; nothing is read past the end the file had when it was opened.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/files/GFile.h"

namespace packio {

// Entries under this many bytes are unpacked into the calling thread's
// shared output buffer (when their pack uses it), and stored bytes under it
// are read into the thread's input buffer.
constexpr uint32_t kSharedBufferSize = 6000000;

// The largest entry a pack or zip archive hands out: what a memory file
// holds. Readers check an entry's size against it from the directory, before
// anything is allocated or read.
constexpr uint64_t kMaxEntrySize = uint64_t(kMaxMemFileSize);

// Deflate never expands data by more than 1032:1; a size claiming more than
// this from n stored bytes is a lie, refused before anything is allocated.
constexpr uint64_t MaxInflatedSize(uint64_t stored) { return stored * 1032 + 1024; }

// pread until n bytes are in or the file ends; true when all n were read.
bool ReadAt(int fd, uint64_t offset, void* buffer, size_t n);

// The calling thread's two buffers of kSharedBufferSize bytes, made on first
// use. Each thread has its own, so the sound library's threads (which read
// GFileManAudio's packs) never overwrite a file the main thread is reading.
unsigned char* InputBuffer();
unsigned char* OutputBuffer();

// Where an entry's bytes go: one of the calling thread's shared buffers when
// they fit under kSharedBufferSize, else a heap block of its own (from
// malloc) that the Block frees unless it hands it to a file. Out of memory
// shows "Not Enough Memory" and ends the process through FatalExit with a
// non-zero code.
class Block {
 public:
  // The bytes an entry has in its pack (compressed): the input buffer.
  static Block ForStored(uint64_t n);
  // An entry unpacked to n bytes, with room for a zero byte after them: the
  // output buffer when the pack shares it.
  static Block ForEntry(uint64_t n, bool shared);
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block();

  unsigned char* Bytes() const { return bytes_; }
  // The first n bytes as a new GMemFile, a zero byte put after them; the file
  // takes over a block of its own. Null, with the block freed, when n is
  // over kMaxEntrySize.
  GFile* IntoFile(uint32_t n);

 private:
  Block(unsigned char* bytes, bool owned) : bytes_(bytes), owned_(owned) {}

  unsigned char* bytes_;
  bool owned_;
};

using BlockAllocator = void* (*)(size_t);
// Tests replace the allocation of heap blocks; null restores malloc.
BlockAllocator SetBlockAllocator(BlockAllocator allocator);

inline uint16_t LoadU16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Sequential reads of the range [start, end) of a file through a window of
// 64 KiB. Reads past end or past the file fail and stay failed.
class RangeReader {
 public:
  RangeReader(int fd, uint64_t start, uint64_t end) : fd_(fd), at_(start), end_(end) {}

  bool Read(void* out, size_t n);
  bool Skip(uint64_t n);
  bool U32(uint32_t& value);
  uint64_t Position() const { return at_; }
  uint64_t Remaining() const { return end_ - at_; }

 private:
  int fd_;
  uint64_t at_;
  uint64_t end_;
  bool failed_ = false;
  std::vector<unsigned char> window_;
  uint64_t windowStart_ = 0;
};

}  // namespace packio
