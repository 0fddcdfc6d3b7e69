#pragma once
// SystemDriver: the engine's window on the machine. A clock, the frame
// loop's step timer, periodic timers, an exact sleep, and a description of
// the machine (the executable's path, the host name, the operating system).
//
// Time is a counter of cycles read from a SystemClock; on this platform a
// cycle is one nanosecond of the monotonic clock (see SystemClock.h), so
// there is nothing to calibrate and a read costs no system call. The system
// object holds one driver by value; the rest of the engine reaches it
// through the system object, mostly for GetTickCount, GetCurrentTimeMS,
// ExactSleep and ResetTimer.
//
// The step timer (ResetTimer, GetTimeStep) has one user, the frame loop:
// every GetTimeStep moves its mark. Periodic timers are numbered from 0 in
// the order they are made; TestTimer answers true once a period has passed
// since it last did.
//
// The machine description is filled by Initialize: the executable from
// /proc/self/exe, the host name and the system from uname. The system is
// described as what it is ("Linux 6.1.0-18-amd64 #1 SMP ... x86_64", kind
// kSystemLinux), not as a Windows version. Texts have no length limit.
//
// Nothing here fails in a way callers see. Main thread only; the clock is
// not owned and must outlive the driver.

#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"
#include "core/system/driver/SystemClock.h"
#include "core/system/window/Window.h"

class LogBuffer;

// What GetOSKind answers: the Windows versions the engine once told apart,
// and the system it runs on now.
enum SystemKind : int {
  kSystemWindowsNT = 0,
  kSystemWindows2000 = 1,
  kSystemWindowsXP = 2,
  kSystemWindows95 = 3,
  kSystemWindows98 = 4,
  kSystemWindowsMe = 5,
  kSystemWin32s = 6,
  kSystemUnknown = 7,
  kSystemLinux = 8,
};

class SystemDriver {
 public:
  // A periodic timer: the counter at its last firing and its period, in
  // cycles.
  struct TimerRecord {
    uint64_t last;
    uint64_t period;
  };

  // On the monotonic clock, or on the given one (tests).
  SystemDriver();
  explicit SystemDriver(SystemClock* clock);

  // Reads the machine description and restarts the step timer. The
  // instance is the program's (see Window.h); Linux needs none to find the
  // executable.
  void Initialize(InstanceHandle instance = nullptr);

  double GetSecondsPerCycle() const { return secondsPerCycle; }
  void ResetTimer();
  // Seconds since the last GetTimeStep or ResetTimer; moves the mark.
  double GetTimeStep();
  double GetLastTimeStep() const { return lastTimeStep; }
  // Seconds since the mark; the mark stays.
  double GetTimeFromTimerReset();
  // Seconds of the counter.
  double GetTickCount();
  // Milliseconds of the counter, wrapping at 2^32.
  uint32_t GetCurrentTimeMS();
  // A coarse clock in seconds that wraps: bits 4 to 35 of the counter,
  // times 16 cycles.
  double GetTSCLowDword();
  void GetPureTickCount(uint32_t& low, uint32_t& high);
  // ms milliseconds in cycles, as two halves.
  void MilisecondsToTickCount(uint32_t ms, uint32_t& low, uint32_t& high) const;

  // A new periodic timer of ms milliseconds; when fireAtOnce, its first
  // TestTimer is true. Returns its number.
  int CreateTimer(uint32_t ms, bool fireAtOnce);
  void SetTimerPeriod(int index, uint32_t ms);
  // True, and the timer restarts, when more than its period has passed since
  // it last fired. False for a number that names no timer.
  bool TestTimer(int index);

  // Sleeps ms milliseconds (clock_nanosleep to a deadline: as exact as the
  // kernel's timers, which need no resolution requests here).
  void ExactSleep(uint32_t ms);
  // The same for ns nanoseconds.
  void SleepNanoseconds(uint64_t ns);
  // The local date and time as strftime's "%c" gives it. A buffer of the
  // driver's, overwritten by the next call.
  const char* GetTimeAsString();

  String GetExePath() const { return baseDir + exeName; }
  // The executable's folder, ending with '/'.
  const char* GetBaseDir() const { return baseDir.AsChar() ? baseDir.AsChar() : ""; }
  const String& GetExeName() const { return exeName; }
  const String& GetComputerName() const { return computerName; }
  String GetOSName() const { return systemName; }
  int GetOSKind() const { return systemKind; }

  // Checks that the clock agrees with the sleep: three sleeps of 10 ms must
  // not pass 35 ms, a fourth must.
  bool Test();
  // Nothing to report (the log is empty by design).
  void Dump(LogBuffer& log);

  // The counter now, in cycles.
  uint64_t Counter() { return clock ? clock->Now() : MonotonicNanoseconds(); }

 private:
  SystemClock* clock = nullptr;  // null: the monotonic clock, read directly
  double lastTimeStep = 0.0;
  String exeName = "";
  String baseDir = "";
  String computerName = "";
  String systemName = "";
  int systemKind = kSystemUnknown;
  uint64_t timerMark = 0;
  uint64_t cyclesPerSecond = 1000000000;
  double secondsPerCycle = 1e-9;
  DynamicArray<TimerRecord> timers;
  char timeText[64] = {};
};
