#pragma once
// The handles and result codes shared by the zip reading layer (ZipReader,
// which the update procedure uses to unpack archives) and the zip writer.
//
// A handle is a small record {kind, object}: kind 1 holds a ZipReader, kind
// 2 a ZipWriter. CloseZip looks at the kind, so a caller can close either
// without knowing which it has. Result codes keep the values and texts
// callers of the zip layer have always seen.

#include <cstdint>

namespace updater {

enum ZipResult : uint32_t {
  kZipOk = 0,
  kZipNoDuplicate = 0x100,
  kZipNoFile = 0x200,
  kZipNoAlloc = 0x300,
  kZipWrite = 0x400,
  kZipNotFound = 0x500,
  kZipMore = 0x600,
  kZipCorrupt = 0x700,
  kZipRead = 0x800,
  kZipArguments = 0x10000,
  kZipNotMemory = 0x20000,
  kZipMemorySize = 0x30000,
  kZipFailed = 0x40000,
  kZipEnded = 0x50000,
  kZipMissize = 0x60000,
  kZipPartialUnzip = 0x70000,
  kZipMode = 0x80000,
  kZipNotInitialised = 0x1000000,
  kZipSeek = 0x2000000,
  kZipNoChange = 0x4000000,
  kZipFlate = 0x5000000,
};

enum ZipHandleKind : int { kZipReading = 1, kZipWriting = 2 };

struct ZipHandle {
  int kind;
  void* object;
};

// Closes a reading or a writing handle; a null handle goes to the reader's
// close (kZipArguments).
uint32_t CloseZip(ZipHandle* handle);

// The text of a result code, copied into buffer (shortened to fit, always
// terminated) when there is one; returns the text's length. Code 1 stands
// for the writer's last result on this thread.
uint32_t DescribeZipResult(uint32_t code, char* buffer, uint32_t length);

}  // namespace updater
