#pragma once
// Checks that a call waits for AudioFileLock. The call runs on a thread of
// its own while the test's thread holds the lock; a call that takes the same
// lock cannot return until the lock is let go, whatever the timing, while
// one that skips it returns well within the wait.

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "core/files/AudioFileLock.h"

struct AudioFileLockProbe {
  bool returnedUnderLock = false;  // the call came back while the lock was held
  bool returned = false;           // the call came back once the lock was free
};

inline AudioFileLockProbe ProbeAudioFileLock(const std::function<void()>& call) {
  std::atomic<bool> started{false}, done{false};
  AudioFileLockProbe probe;
  std::thread caller;
  {
    AudioFileLock lock;
    caller = std::thread([&] {
      started = true;
      call();
      done = true;
    });
    while (!started) std::this_thread::yield();
    for (int i = 0; i < 100 && !done; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    probe.returnedUnderLock = done;
  }
  caller.join();
  probe.returned = done;
  return probe;
}
