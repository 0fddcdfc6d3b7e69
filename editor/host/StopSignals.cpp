/*
 * Keeps the first stop signal in a flag for polling; a late repeat ends the process directly.
 */
#include "editor/host/StopSignals.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace {
volatile sig_atomic_t stopSignal = 0;
volatile sig_atomic_t firstAt = 0;  // monotonic seconds of the first signal

// Only async-signal-safe calls here.
void OnStopSignal(int signal) {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (stopSignal == 0) {
    stopSignal = signal;
    firstAt = sig_atomic_t(now.tv_sec);
  } else if (now.tv_sec - firstAt >= kStopGraceSeconds) {
    _exit(128 + signal);
  }
}
}  // namespace

void CatchStopSignals() {
  stopSignal = 0;
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int StopSignalled() { return stopSignal; }
