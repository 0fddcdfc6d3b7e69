/*
 * Holds the one process-wide mutex, made on first use, thread-safely.
 */
#include "core/files/AudioFileLock.h"

std::recursive_mutex& GFileManAudioMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}
