#pragma once
// Little-endian byte images of the walk-map files of both pathfinders:
// ByteCursor walks the bytes of a file being read without ever passing
// their end; ByteWriter appends the bytes of one being written.
// WithFileBytes hands a file opened through the file manager (which may
// take it from a data pack) to a reader as bytes; ReadDiskFile reads a file
// straight from disk.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/files/GFile.h"
#include "core/files/GFileManager.h"

class ByteCursor {
 public:
  ByteCursor(const unsigned char* bytes, size_t size) : at_(bytes), left_(size) {}

  size_t Left() const { return left_; }
  bool Has(uint64_t n) const { return n <= left_; }
  const unsigned char* Take(size_t n) {
    const unsigned char* here = at_;
    at_ += n;
    left_ -= n;
    return here;
  }
  bool I32(int32_t& value) { return Raw(&value, 4); }
  bool F32(float& value) { return Raw(&value, 4); }
  bool U8(uint8_t& value) { return Raw(&value, 1); }
  bool Raw(void* out, size_t n) {
    if (n > left_) return false;
    if (n > 0) std::memcpy(out, Take(n), n);
    return true;
  }
  // n values of 4 bytes into out (resized); false when they are not all
  // there (out untouched).
  template <class T>
  bool Words(std::vector<T>& out, uint64_t n) {
    static_assert(sizeof(T) == 4);
    if (!Has(n * 4)) return false;
    out.resize(size_t(n));
    return Raw(out.data(), size_t(n) * 4);
  }
  // A count of items of itemBytes each that the bytes left can hold.
  enum CountResult { kCountOk, kCountShort, kCountBad };
  CountResult Count(int32_t& n, uint64_t itemBytes) {
    if (!I32(n)) return kCountShort;
    if (n < 0) return kCountBad;
    return Has(uint64_t(n) * itemBytes) ? kCountOk : kCountShort;
  }

 private:
  const unsigned char* at_;
  size_t left_;
};

class ByteWriter {
 public:
  explicit ByteWriter(std::vector<unsigned char>& out) : out_(out) {}
  void I32(int32_t value) { Raw(&value, 4); }
  void F32(float value) { Raw(&value, 4); }
  void U8(uint8_t value) { Raw(&value, 1); }
  template <class T>
  void Words(const std::vector<T>& values) {
    static_assert(sizeof(T) == 4);
    Raw(values.data(), values.size() * 4);
  }
  void Raw(const void* data, size_t n) {
    if (n == 0) return;
    const size_t at = out_.size();
    out_.resize(at + n);
    std::memcpy(out_.data() + at, data, n);
  }

 private:
  std::vector<unsigned char>& out_;
};

namespace walkmapfiles {

// The bytes of a file handed out by the file manager: those of a memory
// file where they lie, else read into held.
bool FileBytes(GFile& file, std::unique_ptr<unsigned char[]>& held, const unsigned char*& bytes,
               size_t& size);

// Reads a whole file from disk (slashes normalised); false for an empty
// name, a missing file or a read error (opened tells the last from the
// others).
bool ReadDiskFile(const char* name, std::vector<unsigned char>& bytes, bool* opened = nullptr);

// Writes a temporary file beside name, syncs it and renames it over name
// (disk::ReplaceFile), so a failure leaves the old file whole; false for an
// empty name or any failure.
bool ReplaceDiskFile(const char* name, const unsigned char* bytes, size_t size);

}  // namespace walkmapfiles

// Opens name through the file manager and hands its bytes to read (as a
// ByteCursor), returning read's result; false when the name is empty or
// the file cannot be opened.
template <class Reader>
bool WithFileBytes(const char* name, Reader read) {
  if (!name || !*name) return false;
  GFile* file = GFileMan.CreateFileReader(name, "rb");
  if (!file) return false;
  std::unique_ptr<unsigned char[]> held;
  const unsigned char* bytes = nullptr;
  size_t size = 0;
  const bool result =
      walkmapfiles::FileBytes(*file, held, bytes, size) && read(ByteCursor(bytes, size));
  GFileMan.Close(file);
  return result;
}
