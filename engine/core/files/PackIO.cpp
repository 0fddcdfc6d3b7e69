#include "core/files/PackIO.h"


#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "core/base/FatalExit.h"
#include "core/base/MessageSink.h"
#include "core/files/GFile.h"
#include "platform/files/FileView.h"

namespace packio {

bool ReadAt(int fd, uint64_t offset, void* buffer, size_t n) {
  return disk::ReadAt(fd, offset, buffer, n);
}

namespace {

struct SharedBuffers {
  std::unique_ptr<unsigned char[]> input;
  std::unique_ptr<unsigned char[]> output;
};

thread_local SharedBuffers tBuffers;

BlockAllocator gAllocator = nullptr;

unsigned char* Ensure(std::unique_ptr<unsigned char[]>& buffer) {
  if (!buffer) {
    buffer.reset(new (std::nothrow) unsigned char[kSharedBufferSize]);
    if (!buffer) {
      ShowMessageBox("Not Enough Memory", "Error!!!", kMsgIconError);
      FatalExit(ExitOutOfMemory, "Not Enough Memory");
    }
  }
  return buffer.get();
}

void* AllocateBlock(size_t size) {
  void* block = gAllocator ? gAllocator(size ? size : 1) : std::malloc(size ? size : 1);
  if (!block) {
    ShowMessageBox("Not Enough Memory", "Error!!!", kMsgIconError);
    FatalExit(ExitOutOfMemory, "Not Enough Memory");
  }
  return block;
}

}  // namespace

unsigned char* InputBuffer() { return Ensure(tBuffers.input); }
unsigned char* OutputBuffer() { return Ensure(tBuffers.output); }

BlockAllocator SetBlockAllocator(BlockAllocator allocator) {
  BlockAllocator previous = gAllocator;
  gAllocator = allocator;
  return previous;
}

Block Block::ForStored(uint64_t n) {
  if (n < kSharedBufferSize) return Block(InputBuffer(), false);
  return Block(static_cast<unsigned char*>(AllocateBlock(size_t(n))), true);
}

Block Block::ForEntry(uint64_t n, bool shared) {
  if (shared && n < kSharedBufferSize) return Block(OutputBuffer(), false);
  return Block(static_cast<unsigned char*>(AllocateBlock(size_t(n) + 1)), true);
}

Block::~Block() {
  if (owned_) std::free(bytes_);
}

GFile* Block::IntoFile(uint32_t n) {
  if (n > kMaxEntrySize) return nullptr;
  bytes_[n] = 0;
  auto* file = new GMemFile;
  file->Open(bytes_, long(n), owned_);
  bytes_ = nullptr;
  owned_ = false;
  return file;
}

bool RangeReader::Read(void* out, size_t n) {
  if (failed_ || n > end_ - at_) {
    failed_ = true;
    return false;
  }
  auto* bytes = static_cast<unsigned char*>(out);
  while (n) {
    const uint64_t windowEnd = windowStart_ + window_.size();
    if (at_ >= windowStart_ && at_ < windowEnd) {
      const size_t piece = size_t(std::min<uint64_t>(n, windowEnd - at_));
      std::memcpy(bytes, window_.data() + (at_ - windowStart_), piece);
      bytes += piece;
      at_ += piece;
      n -= piece;
      continue;
    }
    const size_t want = size_t(std::min<uint64_t>(65536, end_ - at_));
    window_.resize(want);
    windowStart_ = at_;
    if (!ReadAt(fd_, at_, window_.data(), want)) {
      window_.clear();
      failed_ = true;
      return false;
    }
  }
  return true;
}

bool RangeReader::Skip(uint64_t n) {
  if (failed_ || n > end_ - at_) {
    failed_ = true;
    return false;
  }
  at_ += n;
  return true;
}

bool RangeReader::U32(uint32_t& value) {
  unsigned char bytes[4];
  if (!Read(bytes, 4)) return false;
  value = LoadU32(bytes);
  return true;
}

}  // namespace packio
