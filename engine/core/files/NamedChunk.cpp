#include "core/files/NamedChunk.h"

#include <cstring>

#include "core/files/BoundedReader.h"
#include "core/files/GFile.h"

namespace {

bool Put(GFile* file, const void* data, int n) { return n == 0 || file->Write(data, n) > 0; }

}  // namespace

NamedChunk::NamedChunk(GFile* file, const char* chunkName) {
  if (!file) return;
  position = file->Tell();
  start = int32_t(uint32_t(uint64_t(position)));
  if (chunkName) {
    name = chunkName;
    nameLength = int32_t(std::strlen(chunkName)) + 1;
  }
  headerLength = 12 + nameLength;
  size = 0;
  ok = WriteHeader(file);
}

bool NamedChunk::WriteHeader(GFile* file) const {
  return Put(file, &nameLength, 4) && (nameLength == 0 || Put(file, name.AsChar(), nameLength)) &&
         Put(file, &start, 4) && Put(file, &size, 4);
}

bool NamedChunk::End(GFile* file) {
  if (!file || !ok) return false;
  const int64_t end = file->Tell();
  size = int32_t(end - position);
  if (file->Seek(position, 0) != 0) return false;
  const bool written = WriteHeader(file);
  return file->Seek(end, 0) == 0 && written;
}

bool NamedChunk::Read(GFile* file) {
  ok = false;
  if (!file) return false;
  position = file->Tell();
  BoundedReader in(*file);
  int32_t length = 0;
  if (!in.Int32(length) || length < 0 || length > kMaxNameLength) return false;
  String text;
  if (length > 0) {
    text = String(char(0), length - 1);
    if (!in.Bytes(text.Elements(), length)) return false;
    text.Elements()[length - 1] = 0;
  }
  int32_t readStart = 0, readSize = 0;
  if (!in.Int32(readStart) || !in.Int32(readSize)) return false;
  // The start field must name the place the header lies at, and the size
  // must cover the header and end inside the stream: a damaged header is
  // never followed somewhere else.
  const int32_t readHeader = 12 + length;
  if (readStart != int32_t(uint32_t(uint64_t(position)))) return false;
  if (readSize < readHeader || int64_t(readSize) - readHeader > in.Remaining()) return false;
  name = static_cast<String&&>(text);
  nameLength = length;
  start = readStart;
  size = readSize;
  headerLength = readHeader;
  ok = true;
  return true;
}

bool NamedChunk::Skip(GFile* file) const {
  return file && ok && file->Seek(position + size, 0) == 0;
}

bool NamedChunk::Contains(GFile* file) const {
  return file && ok && file->Tell() <= position + size;
}
