/*
 * Reads and writes files in two forms: GFile over a stdio stream, GMemFile over a memory block
 * that is loaded, adopted, mapped or growable. Opening either form first closes what it held. A
 * growable block gathers writes and is handed to its archive target as one entry on Close. The
 * helpers at the end store a string as a 32-bit count, terminating zero included, followed by its
 * bytes.
 */
#include "core/files/GFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/CRC.h"
#include "core/base/FatalExit.h"
#include "core/files/GFileManager.h"
#include "core/files/WholeFile.h"
#include "platform/files/DiskFiles.h"

// ---------------------------------------------------------------- GFile

GFile::~GFile() {
  DetachFromOwner();
  GFile::Close();
}

// Clearing owner makes a repeated call harmless: destroying a GMemFile comes through here from its
// own destructor and again from GFile's.
void GFile::DetachFromOwner() {
  if (owner) owner->DetachFile(this);
  owner = nullptr;
}

bool GFile::Open(const char* path, const char* mode) {
  Close();
  if (!path || !mode) return false;
  name = String(path);
  stream = disk::Open(path, mode);
  // Remembered for GetSize, which must flush a stream that may hold unwritten bytes.
  writable = std::strpbrk(mode, "wa+") != nullptr;
  return stream != nullptr;
}

bool GFile::Close() {
  // fclose writes out what is still buffered, so a full disk may show only here. The stream is
  // gone even when it fails, hence the unconditional reset below.
  const bool closed = !stream || std::fclose(stream) == 0;
  stream = nullptr;
  return closed;
}

int GFile::Read(void* buffer, int n) {
  if (!stream || n <= 0) return 0;
  return int(std::fread(buffer, 1, size_t(n), stream));
}

int GFile::Write(const void* data, int n) {
  if (!stream || n <= 0) return 0;
  // Written as one item of n bytes, so the result is n or 0, though after a 0 part of the data may
  // have reached the file.
  return std::fwrite(data, size_t(n), 1, stream) == 1 ? n : 0;
}

void GFile::Flush() {
  if (stream) std::fflush(stream);
}

int64_t GFile::Tell() { return stream ? int64_t(ftello(stream)) : 0; }

int GFile::Seek(int64_t offset, int whence) {
  if (!stream || whence < 0 || whence > 2) return -1;
  static_assert(SEEK_SET == 0 && SEEK_CUR == 1 && SEEK_END == 2);
  return fseeko(stream, off_t(offset), whence) == 0 ? 0 : -1;
}

int GFile::GetC() {
  if (!stream) return -1;
  const int c = std::fgetc(stream);
  return c == EOF ? -1 : c;
}

// Returns the line's length with its end, which is stored as '\n': "ab\r\ncd" gives 3, then 2 for
// the unfinished last line. The buffer needs max + 1 bytes, as the zero can land on buffer[max]. A
// result of 0 means end of file, or max characters without a line end, which the buffer then
// holds.
int GFile::GetS(char* buffer, int max) {
  if (!buffer || max < 0) return 0;
  for (int i = 0; i < max; ++i) {
    char c;
    if (Read(&c, 1) == 0) {
      buffer[i] = 0;
      return i;
    }
    if (c == '\r') {
      buffer[i] = '\n';
      buffer[i + 1] = 0;
      // Drop the line feed of a CR LF pair; anything else stays for the
      // next line.
      char next;
      if (Read(&next, 1) == 1 && next != '\n') Seek(-1, 1);
      return i + 1;
    }
    buffer[i] = c;
    if (c == '\n') {
      buffer[i + 1] = 0;
      return i + 1;
    }
  }
  buffer[max] = 0;
  return 0;
}

int32_t GFile::GetSize() {
  if (!stream) return 0;
  // fstat sees only what has left the stream's buffer, so without the flush recent writes would be
  // missing from the size.
  if (writable) std::fflush(stream);
  struct stat st;
  if (fstat(fileno(stream), &st) != 0) return 0;
  return st.st_size > INT32_MAX ? INT32_MAX : int32_t(st.st_size);
}

bool GFile::PutToken(unsigned short token) { return Write(&token, 2) > 0; }

bool GFile::TestToken(unsigned short token) {
  unsigned short value = 0;
  return Read(&value, 2) != 0 && value == token;
}

// Covers the whole file in blocks whatever the current position, which is put back afterwards so a
// caller in mid-read keeps its place.
uint32_t GFile::GetCRC() {
  const int64_t at = Tell();
  Seek(0, 0);
  uint32_t crc = 0;
  uint64_t total = 0;
  unsigned char block[65536];
  for (int got; (got = Read(block, int(sizeof(block)))) > 0; total += uint64_t(got))
    crc = CRCUpdate(crc, block, size_t(got));
  Seek(at, 0);
  return CRCFinish(crc, total);
}

// ---------------------------------------------------------------- GMemFile

GMemFile::~GMemFile() {
  DetachFromOwner();
  // An open growable block is still handed over here, but the result is lost; call Close first to
  // learn whether the entry was written.
  GMemFile::Close();
}

bool GMemFile::Open(const char* path, const char* /*mode*/) {
  Close();
  if (!path) return false;
  name = String(path);
  uint64_t length = 0;
  const int fd = disk::OpenForReading(path, &length);
  if (fd < 0) return false;
  // The limit is tested before the allocation, so an oversized file costs no memory. The extra
  // byte below also gives an empty file a non-null block, which the other methods take as open.
  bool ok = length <= uint64_t(kMaxMemFileSize);
  unsigned char* block =
      ok ? static_cast<unsigned char*>(std::malloc(size_t(length) + 1)) : nullptr;
  if (ok && !block) FatalExit(ExitOutOfMemory, "Not Enough Memory");
  ok = ok && disk::ReadAll(fd, block, size_t(length));
  ::close(fd);
  if (!ok) {
    std::free(block);
    return false;
  }
  // This zero lies outside size, so reads never return it.
  block[length] = 0;
  data = block;
  size = capacity = int32_t(length);
  position = 0;
  ownsData = true;
  return true;
}

// With owns set, the block must come from malloc, since it is later passed to free or realloc.
// When this returns false the block still belongs to the caller.
bool GMemFile::Open(void* block, long length, bool owns) {
  Close();
  if (!block || length < 0 || length > kMaxMemFileSize) return false;
  data = static_cast<unsigned char*>(block);
  size = capacity = int32_t(length);
  position = 0;
  ownsData = owns;
  return true;
}

bool GMemFile::OpenMapped(const char* path) {
  Close();
  if (!path) return false;
  name = String(path);
  uint64_t length = 0;
  void* address = disk::Map(path, &length);
  if (!address) return false;
  if (length > uint64_t(kMaxMemFileSize)) {
    disk::Unmap(address, length);
    return false;
  }
  data = static_cast<unsigned char*>(address);
  size = capacity = int32_t(length);
  position = 0;
  // CapacityFor refuses to grow a mapped block, so size stays the mapped length and Close can
  // unmap by it.
  ownsData = mapped = true;
  return true;
}

bool GMemFile::OpenGrowable(const char* path, const char* writerMode, GFileManager* target) {
  Close();
  name = String(path ? path : "");
  data = static_cast<unsigned char*>(std::malloc(kFirstBlock));
  if (!data) FatalExit(ExitOutOfMemory, "Not Enough Memory");
  capacity = kFirstBlock;
  size = position = 0;
  ownsData = true;
  // A non-empty mode together with a target is what makes Close hand the block over. Both are set
  // after the Close above, which clears them.
  std::strncpy(mode, writerMode ? writerMode : "", 2);
  mode[2] = 0;
  archiveTarget = target;
  return true;
}

// Returns 0 for a need that cannot be met: a borrowed or mapped block, or more than INT32_MAX
// bytes.
int64_t GMemFile::CapacityFor(int64_t needed) const {
  if (needed <= capacity) return capacity;
  if (!ownsData || mapped || needed > INT32_MAX) return 0;
  // Doubling keeps the number of reallocations low: from 4096, a need of 10000 gives 16384. The
  // 64-bit arithmetic lets the last doubling pass INT32_MAX before it is cut back.
  int64_t grown = std::max<int64_t>(capacity, kFirstBlock);
  while (grown < needed) grown *= 2;
  return std::min<int64_t>(grown, INT32_MAX);
}

bool GMemFile::Reserve(int64_t needed) {
  if (needed <= capacity) return true;
  const int64_t grown = CapacityFor(needed);
  if (grown == 0) return false;
  // The block may move, so a pointer into the data taken before a growing write is no longer
  // valid.
  void* block = std::realloc(data, size_t(grown));
  if (!block) FatalExit(ExitOutOfMemory, "Not Enough Memory");
  data = static_cast<unsigned char*>(block);
  capacity = int32_t(grown);
  return true;
}

bool GMemFile::Close() {
  // The entry is written before the block is freed, and the block is dropped even if that fails.
  // The resets below make a second Close do nothing and return true.
  const bool handed = !(data && mode[0] && archiveTarget) ||
                      archiveTarget->WriteArchiveEntry(mode, GetName(), data, size);
  if (ownsData) {
    if (mapped)
      disk::Unmap(data, uint64_t(size));
    else
      std::free(data);
  }
  data = nullptr;
  position = size = capacity = 0;
  ownsData = mapped = false;
  mode[0] = 0;
  archiveTarget = nullptr;
  return handed;
}

int GMemFile::Read(void* buffer, int n) {
  if (!data || n <= 0 || position >= size) return 0;
  n = std::min(n, size - position);
  // Records read many fields of a few bytes: those are copied in place
  // rather than through a call to the library's copy.
  const unsigned char* from = data + position;
  switch (n) {
    case 1: std::memcpy(buffer, from, 1); break;
    case 2: std::memcpy(buffer, from, 2); break;
    case 4: std::memcpy(buffer, from, 4); break;
    case 8: std::memcpy(buffer, from, 8); break;
    default: std::memcpy(buffer, from, size_t(n)); break;
  }
  position += n;
  return n;
}

int GMemFile::Write(const void* bytes, int n) {
  // All or nothing, as for the file form.
  if (!data || n <= 0 || !Reserve(int64_t(position) + n)) return 0;
  std::memcpy(data + position, bytes, size_t(n));
  position += n;
  // Writing after a seek back overwrites in place; size grows only when the write passes the old
  // end.
  size = std::max(size, position);
  return n;
}

int GMemFile::Seek(int64_t offset, int whence) {
  if (!data || whence < 0 || whence > 2) return -1;
  const int64_t base = whence == 0 ? 0 : whence == 1 ? position : size;
  // Offsets near the int64_t limits would overflow the sum.
  int64_t target;
  // A target equal to size is allowed, so writes can append. Anything beyond is refused, so no gap
  // of unset bytes can form.
  if (__builtin_add_overflow(base, offset, &target) || target < 0 || target > size) return -1;
  position = int32_t(target);
  return 0;
}

int GMemFile::GetC() {
  if (!data || position >= size) return -1;
  // The bytes are unsigned, so 0xFF comes back as 255 and not as the end mark -1.
  return data[position++];
}

// ---------------------------------------------------------------- strings

GMemFile* ReadIntoMemory(GFile& file) {
  const int32_t size = file.GetSize();  // a file being written is flushed first
  if (size < 0) return nullptr;
  // The extra byte keeps the request above zero for an empty file, so a null result here means a
  // failed allocation.
  void* block = std::malloc(size_t(size) + 1);
  if (!block) return nullptr;
  // The bytes are taken by their offsets, a disk file's through its
  // descriptor in one call: the file's own position stays, and its stream
  // never makes a buffer for bytes that would only pass through it.
  bool read = true;
  if (size > 0) {
    if (file.IsMemFile()) {
      const unsigned char* bytes = static_cast<GMemFile&>(file).GetPtr();
      read = bytes != nullptr;
      if (read) std::memcpy(block, bytes, size_t(size));
    } else {
      FILE* stream = file.GetFILE();
      read = stream && disk::ReadAllAt(fileno(stream), block, size_t(size), 0);
    }
  }
  auto* memory = new GMemFile;
  // A refused Open leaves the block with this function, which frees it; after success the new
  // GMemFile frees it, and the caller owns that object.
  if (!read || !memory->Open(block, size, true)) {
    std::free(block);
    delete memory;
    return nullptr;
  }
  return memory;
}

bool SaveString(GFile& file, const String& text) {
  // "abc" is stored as count 4 and four bytes, "" as count 1 and a lone zero, and a String without
  // a buffer as count 0 alone.
  const int32_t count = text.Size();
  if (file.Write(&count, 4) <= 0) return false;
  return count <= 0 || file.Write(text.AsChar(), count) > 0;
}

bool SaveByte(GFile& file, char value) { return file.Write(&value, 1) > 0; }

namespace {

bool ReadCount(GFile& file, int32_t& count) { return file.Read(&count, 4) == 4; }

// Reads n bytes in pieces, so a hostile count costs no more memory than the
// bytes that are really there.
bool ReadBytes(GFile& file, int32_t n, std::string& out) {
  // A memory file knows what is left, so a count too large is refused before any byte is copied.
  if (file.IsMemFile() && int64_t(n) > int64_t(file.GetSize()) - file.Tell()) return false;
  constexpr int32_t kPiece = 65536;
  out.clear();
  while (int32_t(out.size()) < n) {
    const int32_t want = std::min(kPiece, n - int32_t(out.size()));
    const size_t at = out.size();
    out.resize(at + size_t(want));
    if (file.Read(&out[at], want) != want) return false;
  }
  return true;
}

}  // namespace

bool ReadSizedString(GFile& file, String& text) {
  int32_t count;
  if (!ReadCount(file, count)) return false;
  // A count of 0 succeeds and leaves text as it was, so a reused String keeps its earlier value.
  if (count <= 0) return true;
  if (count > kMaxSizedString) return false;
  std::string bytes;
  if (!ReadBytes(file, count, bytes)) return false;
  // The count includes the zero: keep count - 1 bytes and terminate them.
  text = String(bytes.data(), count - 1);
  return true;
}

// Hands file back whatever the outcome, so a failed read cannot be told from the result.
GFile* ReadSizedString(GFile* file, String& text) {
  if (file) ReadSizedString(*file, text);
  return file;
}

bool ReadSizedString(GFile& file, char* buffer, int bufferSize) {
  if (!buffer || bufferSize <= 0) return false;
  buffer[0] = 0;
  int32_t count;
  if (!ReadCount(file, count) || count < 0 || count > kMaxSizedString) return false;
  if (count == 0) return true;
  // A string too long is cut but read to its end: count 10 into 4 bytes keeps three characters and
  // a zero, then skips 6 bytes, leaving the file at the next field.
  const int32_t kept = std::min(count, bufferSize);
  if (file.Read(buffer, kept) != kept) {
    buffer[0] = 0;
    return false;
  }
  buffer[kept - 1] = 0;
  for (int32_t rest = count - kept; rest > 0;) {
    char scratch[4096];
    const int32_t piece = std::min<int32_t>(rest, int32_t(sizeof(scratch)));
    // Failing here leaves the shortened text in buffer, unlike the failure above, which empties
    // it.
    if (file.Read(scratch, piece) != piece) return false;
    rest -= piece;
  }
  return true;
}

bool SaveElement(GFile& file, const String& text) { return SaveString(file, text); }

bool LoadElement(GFile& file, String& text) { return ReadSizedString(file, text); }
