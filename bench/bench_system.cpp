// The system driver's clock against the bare system call it stands on.
#include <time.h>

#include <cstdint>

#include "bench/BenchRatio.h"
#include "core/system/driver/SystemDriver.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("TimerRead", 1.3);
VEX_BENCH_GOAL("TickCount", 1.3);

namespace {

void Timer_ours(benchmark::State& state) {
  SystemDriver driver;
  // The mark is set once, ahead of the loop, so only the reads are timed.
  driver.ResetTimer();
  double sum = 0;
  for (auto _ : state) {
    sum += driver.GetTimeFromTimerReset();
    // Nothing else uses the sum; without this the compiler could drop the work that builds it.
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(Timer_ours)->Name("TimerRead/ours");

// The same answer (seconds since a mark) straight from the system call.
uint64_t Nanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Widened before multiplying, so the product has 64 bits whatever the size of time_t: 5 s and 7
  // ns give 5000000007, past 32 bits.
  return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

void Timer_baseline(benchmark::State& state) {
  const uint64_t mark = Nanoseconds();
  double sum = 0;
  for (auto _ : state) {
    // Subtracts in whole nanoseconds, then scales: 1500000000 past the mark adds 1.5.
    sum += double(Nanoseconds() - mark) * 1e-9;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(Timer_baseline)->Name("TimerRead/baseline");

void TickCount_ours(benchmark::State& state) {
  SystemDriver driver;
  double sum = 0;
  for (auto _ : state) {
    sum += driver.GetTickCount();
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(TickCount_ours)->Name("TickCount/ours");

void TickCount_baseline(benchmark::State& state) {
  double sum = 0;
  for (auto _ : state) {
    // No mark here: the whole clock reading is scaled to seconds.
    sum += double(Nanoseconds()) * 1e-9;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(TickCount_baseline)->Name("TickCount/baseline");

}  // namespace

VEX_BENCH_MAIN()
