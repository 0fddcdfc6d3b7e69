#pragma once
// The lock of GFileManAudio.
//
// The sound library reads sound files through GFileManAudio from its own
// threads as well as from the main thread, and a file manager is not safe
// to share between threads. Every use of GFileManAudio (the sound engine's
// file callbacks, its size queries, the host mounting sound packs) holds
// this one process-wide lock for the whole call:
//
//   { AudioFileLock lock; size = GFileManAudio.FileSize(path); }
//
// It is recursive, so a holder may call another holder.

#include <mutex>

std::recursive_mutex& GFileManAudioMutex();

class AudioFileLock {
 public:
  AudioFileLock() : guard_(GFileManAudioMutex()) {}

 private:
  std::lock_guard<std::recursive_mutex> guard_;
};
