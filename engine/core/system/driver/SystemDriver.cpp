/*
 * Supplies time, sleep, polled timers and facts about the machine, nearly all of the timing
 * derived from Counter(). GetTimeStep and GetTimeFromTimerReset share timerMark, while each timer
 * keeps its own last firing and is addressed by its index in timers. Initialize ends by setting
 * timerMark, so the first time step does not include the start-up work before it.
 */
#include "core/system/driver/SystemDriver.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "core/base/EngineRand.h"
#include "core/system/driver/SystemClock.h"
#include "platform/files/DiskFiles.h"

SystemDriver::SystemDriver() = default;

SystemDriver::SystemDriver(SystemClock* injected) : clock(injected) {}

void SystemDriver::Initialize(InstanceHandle) {
  const std::string path = disk::ExecutablePath();
  const size_t slash = path.rfind('/');
  // "/opt/game/run" gives exeName "run" and baseDir "/opt/game/", slash kept. Without a slash the
  // whole path is the name and baseDir is empty.
  exeName = String(path.c_str() + (slash == std::string::npos ? 0 : slash + 1));
  baseDir = String(path.c_str(), slash == std::string::npos ? 0 : int(slash + 1));

  utsname machine;
  if (uname(&machine) == 0) {
    computerName = String(machine.nodename);
    systemName = String::Sprintf("%s %s %s %s", machine.sysname, machine.release, machine.version,
                                 machine.machine);
    systemKind = kSystemLinux;
  } else {
    systemName = "UNKNOWN";
    systemKind = kSystemUnknown;
  }

  tzset();
  // The effects generator keeps the seed VEX_RANDOM_SEED gave it at load, so
  // runs can be reproduced.
  if (!std::getenv("VEX_RANDOM_SEED")) EngineSrand(unsigned(std::time(nullptr)));
  ResetTimer();
}

void SystemDriver::ResetTimer() { timerMark = Counter(); }

// Moves the mark, so steps add up without gaps; GetTimeFromTimerReset afterwards counts from this
// call.
double SystemDriver::GetTimeStep() {
  const uint64_t now = Counter();
  lastTimeStep = double(now - timerMark) * secondsPerCycle;
  timerMark = now;
  return lastTimeStep;
}

double SystemDriver::GetTimeFromTimerReset() {
  return double(Counter() - timerMark) * secondsPerCycle;
}

double SystemDriver::GetTickCount() { return double(Counter()) * secondsPerCycle; }

// The cast wraps to 0 after 2^32 milliseconds, about 49.7 days.
uint32_t SystemDriver::GetCurrentTimeMS() { return uint32_t(Counter() / (cyclesPerSecond / 1000)); }

// Dropping four bits before the cut to 32 makes the value wrap every 2^36 cycles instead of 2^32,
// in steps of 16 cycles.
double SystemDriver::GetTSCLowDword() {
  return double(uint32_t(Counter() >> 4)) * secondsPerCycle * 16.0;
}

void SystemDriver::GetPureTickCount(uint32_t& low, uint32_t& high) {
  const uint64_t now = Counter();
  low = uint32_t(now);
  high = uint32_t(now >> 32);
}

void SystemDriver::MilisecondsToTickCount(uint32_t ms, uint32_t& low, uint32_t& high) const {
  // Widened before multiplying: 5000 ms at 1,000,000 cycles each is 5,000,000,000, which gives
  // high 1 and low 705,032,704.
  const uint64_t cycles = uint64_t(ms) * (cyclesPerSecond / 1000);
  low = uint32_t(cycles);
  high = uint32_t(cycles >> 32);
}

int SystemDriver::CreateTimer(uint32_t ms, bool fireAtOnce) {
  const uint64_t period = uint64_t(ms) * (cyclesPerSecond / 1000);
  const uint64_t now = Counter();
  // One cycle more than a period back, so the first test fires even when the
  // clock has not moved since (TestTimer wants strictly more than a period).
  timers.Add({fireAtOnce ? now - period - 1 : now, period});
  return timers.Size() - 1;
}

void SystemDriver::SetTimerPeriod(int index, uint32_t ms) {
  if (index < 0 || index >= timers.Size()) return;
  // The last firing stays, so the new period counts from it.
  timers[index].period = uint64_t(ms) * (cyclesPerSecond / 1000);
}

bool SystemDriver::TestTimer(int index) {
  if (index < 0 || index >= timers.Size()) return false;
  TimerRecord& timer = timers[index];
  const uint64_t now = Counter();
  // Unsigned subtraction stays right even if CreateTimer's back-dated start wrapped below zero:
  // the difference is still period + 1.
  if (now - timer.last <= timer.period) return false;
  // Restarts from now, so missed periods do not pile up: with period 100 and last 0, a test at 350
  // fires once and the next needs more than 450.
  timer.last = now;
  return true;
}

void SystemDriver::ExactSleep(uint32_t ms) { SleepNanoseconds(uint64_t(ms) * 1000000); }

void SystemDriver::SleepNanoseconds(uint64_t ns) {
  if (clock) {
    clock->SleepFor(ns);
  } else {
    MonotonicClock().SleepFor(ns);
  }
}

const char* SystemDriver::GetTimeAsString() {
  const std::time_t now = std::time(nullptr);
  std::tm local;
  // When strftime returns 0 the buffer's contents are unspecified, so it is emptied. The next call
  // overwrites the returned text.
  if (!localtime_r(&now, &local) || std::strftime(timeText, sizeof timeText, "%c", &local) == 0)
    timeText[0] = '\0';
  return timeText;
}

// Three 10 ms sleeps must fit in 35 ms and the fourth must pass it, which checks sleep and counter
// against each other.
bool SystemDriver::Test() {
  const uint64_t limit = 35 * (cyclesPerSecond / 1000);
  const uint64_t start = Counter();
  for (int i = 0; i < 3; ++i) {
    ExactSleep(10);
    if (Counter() - start > limit) return false;
  }
  ExactSleep(10);
  return Counter() - start > limit;
}

void SystemDriver::Dump(LogBuffer&) {}
