/*
 * Adapts GFile objects to the sound library's callbacks: open hands out a GFile pointer as the
 * opaque handle, and seek, read and close cast it back. A failed open or read comes back as 0.
 */
#include "audio/files/MilesFileCallbacks.h"

#include <climits>
#include <cstdio>

#include "core/files/AudioFileLock.h"
#include "core/files/GFile.h"
#include "core/files/GFileManager.h"

namespace {

uint32_t MilesFileOpen(const char* name, void** handle) {
  AudioFileLock lock;
  GFile* file = name ? GFileManAudio.CreateFileReader(name, "rb") : nullptr;
  if (!file) return 0;
  GFileManAudio.DetachFile(file);
  // setvbuf has to come before the stream's first read; a file that has no FILE stream skips it.
  if (FILE* stream = file->GetFILE()) std::setvbuf(stream, nullptr, _IONBF, 0);
  *handle = file;
  return 1;
}

void MilesFileClose(void* handle) {
  AudioFileLock lock;
  delete static_cast<GFile*>(handle);
}

int32_t MilesFileSeek(void* handle, int32_t offset, int32_t type) {
  AudioFileLock lock;
  auto* file = static_cast<GFile*>(handle);
  if (!file) return 0;
  const int origin = type == 1 ? 1 : type == 2 ? 2 : 0;
  if (file->Seek(int64_t(offset), origin) != 0) {
    file->Seek(0, 0);
    return 0;
  }
  const int64_t at = file->Tell();
  // Positions too large for 32 bits saturate: 3,000,000,000 is reported as 2,147,483,647 instead
  // of wrapping negative.
  return at > INT32_MAX ? INT32_MAX : int32_t(at);
}

uint32_t MilesFileRead(void* handle, void* buffer, uint32_t count) {
  AudioFileLock lock;
  auto* file = static_cast<GFile*>(handle);
  if (!file || !buffer) return 0;
  const int got = file->Read(buffer, count > INT_MAX ? INT_MAX : int(count));
  // A negative result would convert to a huge unsigned count, so it becomes 0.
  return got > 0 ? uint32_t(got) : 0;
}

}  // namespace

SoundFileCallbacks MilesFileCallbacks() {
  SoundFileCallbacks callbacks;
  callbacks.open = MilesFileOpen;
  callbacks.close = MilesFileClose;
  callbacks.seek = MilesFileSeek;
  callbacks.read = MilesFileRead;
  return callbacks;
}
