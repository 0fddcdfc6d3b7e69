#pragma once
// FileView: reads pieces of a file that stays open for long (a mounted pack)
// without a system call per read.
//
// The whole file is mapped read-only and pieces are copied out of the
// mapping. The file may be rewritten or cut short by another program while it
// is open: a write watch in the change journal (platform/files/
// ChangeJournal.h) tells when to take its size again, so a piece the file no
// longer holds fails (false) instead of reading what is past its new end; a
// file cut short in the very moment of a copy makes the copy fail too (the
// bus error of the mapping is caught for that copy alone, never taken for a
// crash). Without the journal the size is taken (fstat) on every read;
// without a mapping every read is a pread.
//
// The view borrows the descriptor: the owner closes it after Close. One
// thread uses a view at a time.

#include <cstddef>
#include <cstdint>

namespace disk {

class FileView {
 public:
  FileView() = default;
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;
  ~FileView() { Close(); }

  // size: the file's size as the caller found it on opening fd.
  void Open(int fd, uint64_t size);
  void Close();
  bool IsMapped() const { return map_ != nullptr; }

  // Copies n bytes at offset into out; false, with out undefined, when the
  // file does not hold them any more or cannot be read.
  bool Read(uint64_t offset, void* out, size_t n);

 private:
  bool Refresh();

  int fd_ = -1;
  const unsigned char* map_ = nullptr;
  uint64_t mapSize_ = 0;
  uint64_t size_ = 0;
  int watch_ = -1;
  uint64_t checkedAt_ = 0;
};

// pread until n bytes are in or the file ends; true when all n were read.
bool ReadAt(int fd, uint64_t offset, void* buffer, size_t n);

// memcpy from a file mapping; false when the mapping faulted (the file was
// cut short under it) instead of the process dying of the bus error. Other
// bus errors (a fault on out, one elsewhere, one sent by kill) reach the
// handler that was installed before, or its default action.
bool CopyFromMapping(void* out, const void* mapped, size_t n);

}  // namespace disk
