#pragma once
// GFile and GMemFile: every byte the engine reads or writes.
//
// GFile is a stream over a C runtime FILE; GMemFile is the same interface over
// a block of memory (a file unpacked from a pack, a whole file read or mapped
// into memory, or the bytes of a file being written into an archive).
// Loaders never open files themselves: they ask the file manager, which hands
// out one or the other and owns it until GFileManager::Close.
//
// Ownership: a GFile owns its stream. A GMemFile owns its block when it
// allocated it (Open(path), the archive writers, a mapping) or when it was
// handed over with ownsData true; handed-over blocks must come from malloc,
// since an owned block is freed (or grown) with the C heap. Files are not
// copyable: a copy would share the stream or block that only one may close.
//
// Failures are return values: Open false, Read 0, Write 0, Seek -1, GetC -1,
// Close false. Both forms write all or nothing: Write answers n when all n
// bytes were written and 0 otherwise (also for n <= 0), so writers may
// compare the answer with the count or take any positive answer alike.
// Real files are opened case-insensitively when the exact path is missing
// (platform/files/DiskFiles.h); a folder never opens as a file.
//
// Binary conventions shared by every engine file (little-endian):
//   section token  unsigned 16-bit value (PutToken / TestToken)
//   string         signed 32-bit count including the terminating zero, then
//                  count bytes; a default-constructed String is the count 0
//   byte, int32, float  their raw bytes

#include <cstdint>
#include <cstdio>

#include "core/base/String.h"

class GFileManager;

// The largest file a GMemFile holds: 2 GiB - 1 byte (its size and position
// are 32-bit). Pack and zip entries larger than this fail to open.
constexpr int64_t kMaxMemFileSize = INT32_MAX;

class GFile {
 public:
  GFile() = default;
  GFile(const GFile&) = delete;
  GFile& operator=(const GFile&) = delete;
  virtual ~GFile();

  virtual bool Open(const char* path, const char* mode);
  // False when bytes written were lost on the way: the stream failed to
  // flush, or an archive did not take an archive writer's bytes.
  virtual bool Close();
  // Returns the number of bytes read.
  virtual int Read(void* buffer, int n);
  virtual int ReadA(void* buffer, int n) { return Read(buffer, n); }
  // n when all n bytes were written, else 0 (nothing written for n <= 0).
  virtual int Write(const void* data, int n);
  virtual void Flush();
  virtual int64_t Tell();
  // whence 0 from the start, 1 from the current position, 2 from the end;
  // 0 on success, -1 on failure (the position is then unchanged).
  virtual int Seek(int64_t offset, int whence);
  // The next byte (0 to 255), or -1 at the end or without a stream.
  virtual int GetC();
  // Reads one line into buffer, which must hold max + 1 bytes. Returns the
  // line's length with its line end turned into one '\n' (CR LF, LF and a
  // lone CR end a line alike); a last line without a line end comes back
  // without one. 0 at the end of the file, and for a line of max or more
  // characters. The buffer is always terminated.
  virtual int GetS(char* buffer, int max);
  // Size in bytes (at most INT32_MAX).
  virtual int32_t GetSize();
  virtual bool IsFile() { return true; }
  virtual bool IsMemFile() { return false; }
  virtual FILE* GetFILE() { return stream; }

  const char* GetName() const { return name.AsChar() ? name.AsChar() : ""; }
  GFileManager* GetOwner() const { return owner; }
  void SetOwner(GFileManager* manager) { owner = manager; }

  bool PutToken(unsigned short token);
  // Consumes two bytes whether or not they match.
  bool TestToken(unsigned short token);
  // POSIX cksum of the whole file; the position is kept.
  uint32_t GetCRC();

 protected:
  void DetachFromOwner();

  GFileManager* owner = nullptr;
  FILE* stream = nullptr;
  String name;
  bool writable = false;
};

class GMemFile : public GFile {
 public:
  GMemFile() = default;
  ~GMemFile() override;

  // Reads the whole file into a block of its own.
  bool Open(const char* path, const char* mode) override;
  // Takes a block of size valid bytes (at most kMaxMemFileSize; false for
  // more, the block left to the caller). With ownsData the block (from malloc)
  // is freed by Close and may grow when written past its end; without, writes
  // stop at its end.
  virtual bool Open(void* data, long size, bool ownsData);
  // Maps a real file into memory, copy-on-write: writes change only this
  // process's copy. A file truncated by another writer while it is mapped
  // faults on access; map only files nobody rewrites meanwhile.
  bool OpenMapped(const char* path);
  // An empty block of its own that grows as it is written. With a writer
  // mode ("wz", "wp") and a target, Close hands the bytes to the archive the
  // target is building, and is false when the archive did not take them; the
  // target must outlive the file (a manager closes the writers it still
  // tracks before it goes).
  bool OpenGrowable(const char* path, const char* writerMode, GFileManager* target);
  bool Close() override;

  int Read(void* buffer, int n) override;
  // Returns n, or 0 with nothing written when the bytes do not fit a block
  // that cannot grow (one not owned, or a mapping).
  int Write(const void* data, int n) override;
  void Flush() override {}
  int64_t Tell() override { return data ? position : 0; }
  // A position outside [0, size] fails and leaves the position as it was.
  int Seek(int64_t offset, int whence) override;
  int GetC() override;
  int32_t GetSize() override { return size; }
  bool IsFile() override { return true; }
  bool IsMemFile() override { return true; }
  FILE* GetFILE() override { return nullptr; }

  virtual unsigned char* GetPtr() { return data; }
  virtual unsigned char* GetCurPtr() { return data ? data + position : nullptr; }
  // The bytes not read yet, where they lie (none without a block), and the
  // position moved on over n of them (false, nothing moved, for n outside
  // them): a reader of many small fields parses them in place without a
  // call into the file for each.
  const unsigned char* Unread() const { return data ? data + position : nullptr; }
  int32_t UnreadSize() const { return data ? size - position : 0; }
  bool Consume(int64_t n) {
    if (n < 0 || n > UnreadSize()) return false;
    position += int32_t(n);
    return true;
  }
  // "wz" or "wp" for an archive writer, else "".
  const char* GetMode() const { return mode; }
  bool IsMapped() const { return mapped; }
  // The block OpenGrowable starts with.
  static constexpr int32_t kFirstBlock = 4096;
  // The bytes the block holds room for, and what writing up to needed bytes
  // would make it (the present room when they fit, 0 when they cannot), so
  // that callers can account for a growth before it happens.
  int32_t Capacity() const { return capacity; }
  int64_t CapacityFor(int64_t needed) const;

 private:
  bool Reserve(int64_t needed);

  char mode[3] = {0, 0, 0};
  bool ownsData = false;
  bool mapped = false;
  unsigned char* data = nullptr;
  int32_t position = 0;
  int32_t size = 0;
  int32_t capacity = 0;
  GFileManager* archiveTarget = nullptr;
};

// Free stream functions of every loader and writer.
bool SaveString(GFile& file, const String& text);
bool SaveByte(GFile& file, char value);

// Counted strings read from files are capped at this many bytes.
constexpr int kMaxSizedString = 16 * 1024 * 1024;

// Reads a 32-bit count n and n bytes into text. A count of 0 or less leaves
// text as it was and succeeds. A count over kMaxSizedString or a short read
// fails and leaves text as it was. The result is always terminated: its last
// byte is zero even when the file's was not.
bool ReadSizedString(GFile& file, String& text);
// The chained form of the model and entity readers: returns file.
GFile* ReadSizedString(GFile* file, String& text);
// The same into a fixed buffer of bufferSize bytes: the text is cut to fit,
// the rest of the count is skipped, and the buffer is always terminated.
// False on a negative or oversized count or a short read.
bool ReadSizedString(GFile& file, char* buffer, int bufferSize);

// DynamicArray's file form (declared in DynamicArray.h). Neither writes nor
// reads the count: the owner writes it, and before loading sizes the array
// with Resize(count). Plain elements go as one block of raw bytes; other
// element types need SaveElement/LoadElement overloads (String has them).
bool SaveElement(GFile& file, const String& text);
bool LoadElement(GFile& file, String& text);

template <class T>
inline bool DynamicArray<T>::SaveContents(GFile& file) const {
  if constexpr (kPlain) {
    const int64_t bytes = int64_t(count) * int64_t(sizeof(T));
    if (bytes == 0) return true;
    if (bytes > INT32_MAX) return false;
    return file.Write(data, int(bytes)) > 0;
  } else {
    for (int i = 0; i < count; ++i)
      if (!SaveElement(file, data[i])) return false;
    return true;
  }
}

template <class T>
inline bool DynamicArray<T>::LoadContents(GFile& file) {
  if constexpr (kPlain) {
    const int64_t bytes = int64_t(capacity) * int64_t(sizeof(T));
    if (bytes == 0) return true;
    if (bytes > INT32_MAX) return false;
    return file.Read(data, int(bytes)) == int(bytes);
  } else {
    for (int i = 0; i < count; ++i)
      if (!LoadElement(file, data[i])) return false;
    return true;
  }
}
