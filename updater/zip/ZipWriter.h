#pragma once
// ZipWriter: writes zip archives into a file (a FIFO included), onto an open
// file descriptor (a pipe included) or into memory, from files, descriptors,
// memory blocks and folders, deflated (zlib, level 8) or stored, optionally
// with the traditional zip encryption.
//
// Archive layout (all values little-endian; no zip64, so an archive holds at
// most 65535 entries and no entry or offset reaches 4 GiB):
//
//   local header   50 4B 03 04, version needed 20, flags, method, DOS time,
//                  DOS date, CRC-32, compressed size, size, name length,
//                  extra length 17, name, extra "UT" (0x5455): 13 bytes,
//                  flags 7, modified, accessed, created (seconds since 1970)
//   [12 bytes]     encryption header, when a password is set
//   data           deflate (method 8) or the bytes as they are (method 0)
//   [descriptor]   50 4B 07 08, CRC-32, compressed size, size: written when
//                  the output cannot be rewound (its position cannot be
//                  read: a pipe, a FIFO) or the entry is encrypted;
//                  otherwise the local header is rewritten in place with the
//                  final values and flag bit 3 cleared
//   central dir    50 4B 01 02, version made by 0x0B17, version needed 20,
//                  flags, method, time, date, CRC, sizes, name length,
//                  extra length 9, comment 0, disk 0, internal attributes
//                  (bit 0: text), external attributes, offset of the local
//                  header from the start of the output file; name; "UT"
//                  with 5 bytes: flags 7, modified
//   end record     50 4B 05 06, disks 0, entry counts, directory size,
//                  directory offset, comment length 0
//
// Flags: bit 3 (descriptor) at first, bit 0 when encrypted, bit 1 (the
// deflate level is 8). Method 0 for folders and for names whose suffix after
// the last "." is Z, zip, zoo, arc, lzh, arj, gz or tgz (any case): they are
// compressed already. External attributes: low byte read-only (1) and folder
// (16); high 16 bits a Unix mode: regular 0x8000 or folder 0x4000, owner
// read 0x100, owner write 0x80 unless read-only, owner execute 0x40 when the
// source file has it. Folders are 0x41C00010; memory sources and pipes
// 0x80000000. DOS times are local time.
//
// Every call records its result as the thread's last result (LastResult,
// DescribeZipResult(1, ...)). After a failed write the writer refuses every
// further entry with kZipFailed.

#include <cstdint>

#include "updater/zip/ZipHandle.h"

namespace updater {

struct ZipTarget {
  enum Kind { kHandle = 1, kFile = 2, kMemory = 3 };
  Kind kind = kFile;
  int fd = -1;                 // kHandle: writing starts at its position
  const char* path = nullptr;  // kFile: created anew
  void* memory = nullptr;      // kMemory: the caller's block, or null for
  uint64_t size = 0;           // a block of this size made by the writer

  static ZipTarget Handle(int fd) { return {kHandle, fd}; }
  static ZipTarget File(const char* path) { return {kFile, -1, path}; }
  static ZipTarget Memory(void* block, uint64_t size) {
    return {kMemory, -1, nullptr, block, size};
  }
};

struct ZipSource {
  enum Kind { kHandle = 1, kFile = 2, kMemory = 3, kFolder = 4 };
  Kind kind = kFile;
  int fd = -1;                 // kHandle (not closed by the writer)
  int64_t sizeHint = -1;       // kHandle: the size when the descriptor cannot tell
  const char* path = nullptr;  // kFile
  const void* data = nullptr;  // kMemory
  uint64_t length = 0;

  static ZipSource Handle(int fd, int64_t sizeHint = -1) { return {kHandle, fd, sizeHint}; }
  static ZipSource File(const char* path) { return {kFile, -1, -1, path}; }
  static ZipSource Memory(const void* data, uint64_t length) {
    return {kMemory, -1, -1, nullptr, data, length};
  }
  static ZipSource Folder() { return {kFolder}; }
};

class ZipWriter {
 public:
  // An empty password counts as none. Null on failure (LastResult says why).
  static ZipHandle* Create(const ZipTarget& target, const char* password = nullptr);
  static uint32_t Add(ZipHandle* handle, const char* name, const ZipSource& source);
  // Finishes the archive and gives the memory block and the archive's length.
  static uint32_t GetMemory(ZipHandle* handle, void** memory, uint64_t* length);
  // Finishes the archive when it is not finished and frees the writer.
  static uint32_t Close(ZipHandle* handle);
  static uint32_t LastResult();

  class Archive;  // the writer's state, behind a kZipWriting handle
};

}  // namespace updater
