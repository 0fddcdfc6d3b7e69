// Buffers of the OpenGL device: an OpenGL buffer with a CPU copy. Lock hands
// out the copy, Unlock uploads the range that was locked with
// glBufferSubData. (Replacing the whole storage on a whole-buffer unlock, to
// spare the driver a wait for draws still reading it, measured slower on
// Mesa: it allocates the storage anew every frame.)

#include <algorithm>
#include <cstring>

#include "rendmod/gl/GlDevice.h"

namespace {

int LargestIndex(const uint8_t* bytes, size_t first, size_t count) {
  uint16_t largest = 0;
  for (size_t i = first; i < first + count; ++i) {
    uint16_t index;
    std::memcpy(&index, bytes + i * 2, 2);
    largest = std::max(largest, index);
  }
  return count > 0 ? int(largest) : -1;
}

}  // namespace

int GlDevice::CreateBuffer(const void* data, int format, int count, int stride) {
  if (BufferBytes(format, count, &stride) < 0) return -1;
  if (!Ready() || buffers_.size() >= size_t(INT32_MAX - 1)) return -1;
  GlBuffer made;
  made.Make(data, format, count, stride);
  ClearPendingErrors("CreateBuffer");
  glGenBuffers(1, &made.id);
  gl_.BindArrayBuffer(made.id);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(made.bytes.size()), made.bytes.data(),
               data ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW);
  if (glGetError() != GL_NO_ERROR) {
    Report("CreateBuffer: the driver refuses a buffer of " + std::to_string(made.bytes.size()) +
           " bytes");
    DeleteBuffer(made);
    return -1;
  }
  ++record.frame.uploads;
  record.frame.uploadedBytes += int64_t(made.bytes.size());
  if (made.index) made.maxIndex = LargestIndex(made.bytes.data(), 0, size_t(count));
  buffers_.push_back(std::move(made));
  UpdateMemoryStats();
  return int(buffers_.size());
}

void* GlDevice::LockVertexBuffer(int handle, int first, int count) {
  GlBuffer* buffer =
      handle > 0 && handle <= int(buffers_.size()) ? &buffers_[size_t(handle) - 1] : nullptr;
  return buffer ? buffer->Lock(first, count) : nullptr;
}

void GlDevice::UnlockVertexBuffer(int handle) {
  GlBuffer* buffer =
      handle > 0 && handle <= int(buffers_.size()) ? &buffers_[size_t(handle) - 1] : nullptr;
  if (!buffer || !buffer->live || !buffer->locked) return;
  buffer->locked = false;
  if (!Ready()) return;
  const size_t offset = size_t(buffer->lockFirst) * size_t(buffer->stride);
  const size_t size = size_t(buffer->lockCount) * size_t(buffer->stride);
  gl_.BindArrayBuffer(buffer->id);
  glBufferSubData(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(size),
                  buffer->bytes.data() + offset);
  ++record.frame.uploads;
  record.frame.uploadedBytes += int64_t(size);
  if (buffer->index) {
    // Only ever raised: a stale larger value merely sends a draw to the exact
    // check of its own range.
    buffer->maxIndex = std::max(
        buffer->maxIndex,
        LargestIndex(buffer->bytes.data(), size_t(buffer->lockFirst), size_t(buffer->lockCount)));
  }
}

bool GlDevice::IndicesFit(const GlBuffer& indices, int first, int count, int64_t baseVertex,
                          int64_t available) {
  if (int64_t(indices.maxIndex) + baseVertex < available) return true;
  const int largest = LargestIndex(indices.bytes.data(), size_t(first), size_t(count));
  return int64_t(largest) + baseVertex < available;
}

void GlDevice::DeleteBuffer(GlBuffer& buffer) {
  if (!buffer.id) return;
  // The name may come back for a new buffer: the arrays that read this one
  // go first, and the attributes are set anew.
  DeleteVertexArrays(buffer.id);
  glDeleteBuffers(1, &buffer.id);
  gl_.ForgetBuffer(buffer.id);
  dirty_ = kDirtyAll;
  buffer.id = 0;
}
