/*
 * Applies the engine's setting calls to the stored device state and keeps buffer bytes in CPU
 * memory. Register and stream counts are cut to what the arrays hold, while a bad buffer range is
 * refused whole. For a buffer, BufferBytes settles stride and size, Make allocates with them, and
 * Lock then hands out pointers into those bytes.
 */
#include "rendmod/common/DeviceState.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// count is in registers of W values each. With N = 256, first = 254 and count = 4, two registers
// are copied.
template <class T, int N, int W>
void SetRegisters(T (&file)[N][W], int first, const T* values, int count) {
  if (!values || first < 0 || count <= 0 || first >= N) return;
  count = std::min(count, N - first);
  std::memcpy(&file[first][0], values, sizeof(T) * size_t(W) * size_t(count));
}

}  // namespace

void DeviceState::SetStreams(const int* handles, int count, int indexBufferHandle, int offset) {
  streamCount = handles ? std::clamp(count, 0, kDeviceMaxStreams) : 0;
  // Clears the unused slots too, so no handle of an earlier call stays behind.
  std::fill(std::begin(streams), std::end(streams), 0);
  if (handles) std::copy(handles, handles + streamCount, streams);
  indexBuffer = indexBufferHandle > 0 ? indexBufferHandle : -1;
  streamOffset = offset;
}

bool DeviceState::SetTextureStages(const TextureStage* records, int count) {
  if (!records || count <= 0) return false;
  bool changed = false;
  for (int i = 0; i < count; ++i) {
    const TextureStage& record = records[i];
    if (record.unit < 0 || record.unit >= kMaxTextureStages) continue;
    TextureStage& stage = stages[record.unit];
    // Starts from the stage as it stands, so a later record for the same unit builds on an earlier
    // one.
    TextureStage merged = stage;
    if (record.colorOp != kStageOpUnset || record.alphaOp != kStageOpUnset) {
      merged = record;
      if (record.colorOp == kStageOpUnset) {
        merged.colorOp = stage.colorOp;
        merged.colorArg = stage.colorArg;
      }
      if (record.alphaOp == kStageOpUnset) {
        merged.alphaOp = stage.alphaOp;
        merged.alphaArg = stage.alphaArg;
      }
    }
    merged.texture = record.texture > 0 ? record.texture : 0;
    if (std::memcmp(&merged, &stage, sizeof(stage)) != 0) {
      stage = merged;
      changed = true;
    }
  }
  return changed;
}

void DeviceState::SetVertexConstants(int firstRegister, const float* values, int count) {
  SetRegisters(vertexConstants, firstRegister, values, count);
}

void DeviceState::SetPixelConstants(int firstRegister, const float* values, int count) {
  SetRegisters(pixelConstants, firstRegister, values, count);
}

void DeviceState::SetBoolConstants(int firstRegister, const int* values, int count) {
  if (!values || firstRegister < 0 || count <= 0 || firstRegister >= kDeviceBoolRegisters) return;
  count = std::min(count, kDeviceBoolRegisters - firstRegister);
  std::copy(values, values + count, boolConstants + firstRegister);
}

// *stride becomes 2 for an index buffer even when -1 follows. The product is taken in 64 bits so
// that it cannot overflow before the limit is checked.
int64_t BufferBytes(int format, int count, int* stride) {
  if (format & kIndexBuffer16) *stride = 2;
  if (count <= 0 || *stride <= 0 || int64_t(count) * *stride > (int64_t(1) << 28)) return -1;
  return int64_t(count) * *stride;
}

// data must hold elements * elementStride bytes. Reassigning bytes can invalidate a pointer Lock
// gave out earlier.
void CpuBuffer::Make(const void* data, int bufferFormat, int elements, int elementStride) {
  live = true;
  index = (bufferFormat & kIndexBuffer16) != 0;
  format = bufferFormat;
  count = elements;
  stride = elementStride;
  bytes.assign(size_t(elements) * size_t(elementStride), 0);
  if (data) std::memcpy(bytes.data(), data, bytes.size());
}

uint8_t* CpuBuffer::Lock(int first, int elements) {
  if (!live || locked) return nullptr;
  if (first == 0 && elements == 0) elements = count;
  // Subtracts because first + elements could overflow. With count 10, first 8 and elements 3, 8 >
  // 7 refuses the range.
  if (first < 0 || elements <= 0 || first > count - elements) return nullptr;
  locked = true;
  lockFirst = first;
  lockCount = elements;
  return bytes.data() + size_t(first) * size_t(stride);
}

bool DecodesFileBytes(const Texture& texture) {
  return texture.surfaceWidth <= 0 && texture.fileBytes && texture.fileSize > 0;
}

// The sizes must match exactly, since the caller gets a bare pointer without a length.
const uint8_t* EngineTexels(const Texture& texture, size_t size) {
  const bool texels = (texture.flags & kTexBlank32) && texture.fileBytes && texture.fileSize > 0 &&
                      size_t(texture.fileSize) == size;
  return texels ? texture.fileBytes : nullptr;
}
