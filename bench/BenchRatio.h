#pragma once
// Side-by-side benchmarks: register our code as "Name/ours[/args]" and the
// baseline as "Name/baseline[/args]". After the run, every pair is printed as
// the ratio of our time per iteration to the baseline's (1.00x = as fast;
// below 1 = faster), so regressions show as ratios, not absolute times.
// A reference point measured beside them, "Name/<what>-floor[/args]", is
// printed against the same baseline as "Name <what>-floor".
// Run with repetitions (--benchmark_repetitions=N, best with
// --benchmark_enable_random_interleaving=true), each ratio is taken from the
// medians. A benchmark that also times the baseline itself, in batches
// alternating with its own (counter "baseline", in the same unit as its
// time), is compared with that figure instead: both sides then saw the same
// load of the machine.
//
// A program whose work runs partly on threads it does not own (a driver's)
// makes its reporter with cpuTime true: its ratios are then taken from the
// CPU time of the benchmark's own thread, and the wall-time ratio is
// printed beside each (a benchmark timing itself keeps the time it gave:
// beside its baseline, on the baseline's clock). A program whose sides are
// short runs of the main thread's own work takes it too: at a load above
// the machine's cores, wall time charges each side for the time slices the
// scheduler gave other programs inside it.
//
// A growth curve is registered as "Name/growth/<size>" at several sizes,
// its time per iteration being the work of that size (size units of it);
// after the ratios, each curve is printed as the time per unit at its
// largest size over the time per unit at its smallest (1.00x: linear;
// a quadratic curve grows with the sizes' ratio).
//
// End a benchmark file with VEX_BENCH_MAIN() instead of BENCHMARK_MAIN(); a
// main of its own calls RunBenchmarks, which may give the program default
// flags that the command line can still override.
//
// Goals. A pair's goal, the largest ratio that meets it, is registered at
// namespace scope with VEX_BENCH_GOAL("Particles40960", 1.3) under the label
// its ratio is printed with ("Name[/args]", "Name <what>-floor[/args]", a
// curve's "Name growth"); a label with arguments also takes the goal of its
// name alone ("Merge" holds "Merge/2000" and "Merge/20000"). A bound the
// run itself measures is named by the counter of the ours side's medians
// that holds it: VEX_BENCH_GOAL_FROM_COUNTER("Limited", "goal_ratio"). A
// counter's goal, VEX_BENCH_COUNTER_GOAL("IdleTick/ours", "budget_share",
// 0.1), holds that counter of the benchmark's medians (and of
// "IdleTick/ours/<args>") to at most the value. Each goal is printed beside
// its ratio or counter with "met" or "MISSED", and the misses again at the
// end as lines "GOAL MISSED ...", which scripts/bench.sh gathers into its
// summary. A miss does not fail the program (the machine is noisy); a goal
// whose benchmark did not run is not printed. A ratio or curve without a
// goal is printed with "goal NONE" and fails the program, as a failed
// benchmark does: no ratio goes unwatched (a floor, too, has one: the
// bound it is known to keep).
//
// A benchmark that cannot stand fails, and the program with it (exit 1):
// FailBenchmark skips it with the reason (its set-up failed, its sides
// disagree), and CheckSidesAgree is a pair's agreement check (each side
// hands over what its work ended with; they must match). The failures are
// kept for the whole run, so a failed repetition fails the program even
// when the report shows only the aggregates of the others; they are listed
// after the ratios, and a main of its own ends with BenchmarksPassed().

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "system/wiring/EngineWiring.h"

// Why the benchmarks of this run failed, each reason once.
inline std::set<std::string>& BenchFailures() {
  static std::set<std::string> failures;
  return failures;
}

inline bool BenchmarksPassed() { return BenchFailures().empty(); }

inline void FailBenchmark(benchmark::State& state, const std::string& why) {
  BenchFailures().insert(why);
  state.SkipWithError(why.c_str());
}

// The agreement check of the pair named pair: each side reports what its
// work ended with (a sum of heights, a count of hits); once both have, the
// side reporting second fails when the two differ by more than tolerance,
// relative to the larger of them (0: they must be equal).
inline void CheckSidesAgree(benchmark::State& state, const std::string& pair, bool ours,
                            double value, double tolerance = 0) {
  static std::map<std::string, std::array<std::optional<double>, 2>> ended;
  std::array<std::optional<double>, 2>& sides = ended[pair];
  sides[ours ? 0 : 1] = value;
  const std::optional<double>& other = sides[ours ? 1 : 0];
  if (!other) return;
  const double apart = std::fabs(value - *other);
  if (apart <= tolerance * std::max(std::fabs(value), std::fabs(*other))) return;
  char why[256];
  std::snprintf(why, sizeof why, "%s: the two sides disagree (ours %.9g, baseline %.9g)",
                pair.c_str(), ours ? value : *other, ours ? *other : value);
  FailBenchmark(state, why);
}

// The largest of a pair's differences, value by value, for an agreement
// check that compares many values: a NaN on either side (or both, or an
// infinity less itself) makes the largest difference NaN for good, so
// that Within fails however small the other differences are. (std::fmax
// and std::max would pass over the NaN.)
class LargestDifference {
 public:
  void Add(double ours, double baseline) { AddDifference(std::fabs(ours - baseline)); }
  void AddDifference(double difference) {
    if (!std::isnan(largest_) && !(difference <= largest_)) largest_ = difference;
  }
  double Value() const { return largest_; }
  // True while every difference was at most tolerance.
  bool Within(double tolerance) const { return largest_ <= tolerance; }

 private:
  double largest_ = 0;
};

struct BenchGoal {
  double most = 0;              // the largest value that meets the goal
  std::string boundCounter;     // else the counter of ours's medians holding it
};

// Goals by ratio label; counter goals by "benchmark name\ncounter".
inline std::map<std::string, BenchGoal>& BenchGoals() {
  static std::map<std::string, BenchGoal> goals;
  return goals;
}
inline std::map<std::string, double>& BenchCounterGoals() {
  static std::map<std::string, double> goals;
  return goals;
}

inline bool RegisterBenchGoal(const std::string& label, double most,
                              const std::string& boundCounter = std::string()) {
  BenchGoals()[label] = BenchGoal{most, boundCounter};
  return true;
}
inline bool RegisterBenchCounterGoal(const std::string& benchmark, const std::string& counter,
                                     double most) {
  BenchCounterGoals()[benchmark + "\n" + counter] = most;
  return true;
}

#define VEX_BENCH_CONCAT_(a, b) a##b
#define VEX_BENCH_CONCAT(a, b) VEX_BENCH_CONCAT_(a, b)
#define VEX_BENCH_GOAL(label, most) \
  [[maybe_unused]] static const bool VEX_BENCH_CONCAT(vexBenchGoal, __LINE__) = \
      RegisterBenchGoal(label, most)
#define VEX_BENCH_GOAL_FROM_COUNTER(label, counter) \
  [[maybe_unused]] static const bool VEX_BENCH_CONCAT(vexBenchGoal, __LINE__) = \
      RegisterBenchGoal(label, 0, counter)
#define VEX_BENCH_COUNTER_GOAL(benchmark, counter, most) \
  [[maybe_unused]] static const bool VEX_BENCH_CONCAT(vexBenchGoal, __LINE__) = \
      RegisterBenchCounterGoal(benchmark, counter, most)

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(bool cpuTime = false) : cpuTime_(cpuTime) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred)
        BenchFailures().insert(run.benchmark_name() + ": " + run.error_message);
      if (run.error_occurred || run.iterations == 0) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      // Name and arguments only: not the time kind, repetitions or min time.
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      // A side timed in batches beside its baseline gives its own time as
      // the iteration's, on the baseline's clock, whatever the program's;
      // so does any side that times itself (manual time: only part of its
      // iteration is its work).
      auto paired = run.counters.find("baseline");
      const bool ownTime = paired != run.counters.end() || run.run_name.time_type == "manual_time";
      (median ? medians_ : times_)[name] =
          cpuTime_ && !ownTime ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
      (median ? wallMedians_ : wall_)[name] = run.GetAdjustedRealTime();
      if (paired != run.counters.end()) (median ? pairedMedians_ : paired_)[name] = paired->second;
      for (const auto& [counter, value] : run.counters)
        (median ? counterMedians_ : counters_)[name][counter] = value;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, median] : medians_) times_[name] = median;
    for (const auto& [name, median] : pairedMedians_) paired_[name] = median;
    for (const auto& [name, median] : wallMedians_) wall_[name] = median;
    for (const auto& [name, medians] : counterMedians_) counters_[name] = medians;
    std::printf(cpuTime_ ? "\nours / baseline (CPU time of the benchmark's thread per iteration; "
                           "wall time beside):\n"
                         : "\nours / baseline (time per iteration):\n");
    for (const auto& [name, ours] : times_) {
      // Name/variant[/args]: the variant is ours or a floor.
      const size_t at = name.find('/');
      if (at == std::string::npos) continue;
      const size_t end = std::min(name.find('/', at + 1), name.size());
      const std::string variant = name.substr(at + 1, end - at - 1);
      const bool floor = variant.size() > 6 && variant.ends_with("-floor");
      if (variant != "ours" && !floor) continue;
      double baseline = 0;
      const std::string baselineName = name.substr(0, at) + "/baseline" + name.substr(end);
      if (auto it = paired_.find(name); it != paired_.end()) {
        baseline = it->second;
      } else if (auto it = times_.find(baselineName); it != times_.end()) {
        baseline = it->second;
      }
      if (baseline <= 0) continue;
      const std::string label =
          name.substr(0, at) + (floor ? " " + variant : std::string()) + name.substr(end);
      std::printf("  %-48s %6.2fx", label.c_str(), ours / baseline);
      if (cpuTime_ && wall_.count(baselineName) && wall_[baselineName] > 0)
        std::printf("   (wall %5.2fx)", wall_[name] / wall_[baselineName]);
      PrintGoal(label, ours / baseline, name);
    }
    // Growth curves: Name/growth/<size>, per unit at the largest size over
    // per unit at the smallest.
    std::map<std::string, std::map<double, double>> curves;
    for (const auto& [name, time] : times_) {
      const size_t at = name.find("/growth/");
      if (at == std::string::npos) continue;
      const double size = std::atof(name.c_str() + at + 8);
      if (size > 0) curves[name.substr(0, at)][size] = time;
    }
    for (const auto& [name, curve] : curves) {
      if (curve.size() < 2) continue;
      const auto& [smallest, smallTime] = *curve.begin();
      const auto& [largest, largeTime] = *curve.rbegin();
      if (smallTime <= 0) continue;
      char label[96];
      std::snprintf(label, sizeof label, "%s growth %g..%g", name.c_str(), smallest, largest);
      const double growth = (largeTime / largest) / (smallTime / smallest);
      std::printf("  %-48s %6.2fx   (per unit; sizes %gx apart)", label, growth,
                  largest / smallest);
      PrintGoal(name + " growth", growth, std::string());
    }
    // Counters with a goal, from the medians (a goal on "Name/ours" also
    // holds "Name/ours/<args>").
    for (const auto& [key, most] : BenchCounterGoals()) {
      const size_t at = key.find('\n');
      const std::string benchmark = key.substr(0, at), counter = key.substr(at + 1);
      for (auto& [name, counters] : counters_) {
        if (name != benchmark && !name.starts_with(benchmark + "/")) continue;
        auto value = counters.find(counter);
        if (value == counters.end()) continue;
        const std::string label = name + " " + counter;
        const bool met = value->second <= most;
        std::printf("  %-48s %9.4g   goal <= %g  %s\n", label.c_str(), value->second, most,
                    met ? "met" : "MISSED");
        if (!met)
          misses_.push_back(label + " " + Figure(value->second) + ", goal <= " + Figure(most));
      }
    }
    for (const std::string& miss : misses_) std::printf("  GOAL MISSED %s\n", miss.c_str());
    // A reason the report named a benchmark for is listed with that name.
    for (const std::string& failure : BenchFailures()) {
      const bool named = std::any_of(
          BenchFailures().begin(), BenchFailures().end(), [&](const std::string& other) {
            return other.size() > failure.size() + 2 && other.ends_with(": " + failure);
          });
      if (!named) std::printf("  FAILED %s\n", failure.c_str());
    }
  }

 private:
  static std::string Figure(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
  }

  // The goal of a printed ratio (label, or label without its arguments),
  // beside it, and the line ended; a miss is kept for the list at the end.
  // ours: the benchmark whose counters may hold the goal's bound.
  void PrintGoal(const std::string& label, double ratio, const std::string& ours) {
    auto goal = BenchGoals().find(label);
    if (goal == BenchGoals().end()) {
      const size_t at = label.find('/');
      if (at != std::string::npos) goal = BenchGoals().find(label.substr(0, at));
    }
    double most = 0;
    bool known = goal != BenchGoals().end();
    if (known && !goal->second.boundCounter.empty()) {
      auto run = counters_.find(ours);
      known = run != counters_.end() && run->second.count(goal->second.boundCounter);
      if (known) most = run->second[goal->second.boundCounter];
    } else if (known) {
      most = goal->second.most;
    }
    if (!known) {
      // Every printed ratio is held to a goal: one without fails the program.
      const std::string why =
          goal == BenchGoals().end()
              ? "has no goal (VEX_BENCH_GOAL)"
              : "has no counter \"" + goal->second.boundCounter + "\" to hold its goal";
      std::printf("   goal NONE: %s\n", why.c_str());
      BenchFailures().insert(label + ": the ratio " + why);
      return;
    }
    const bool met = ratio <= most;
    std::printf("   goal <= %.2fx  %s\n", most, met ? "met" : "MISSED");
    if (!met) misses_.push_back(label + " " + Figure(ratio) + "x, goal <= " + Figure(most) + "x");
  }

  bool cpuTime_;
  std::vector<std::string> misses_;
  std::map<std::string, std::map<std::string, double>> counters_;
  std::map<std::string, std::map<std::string, double>> counterMedians_;
  std::map<std::string, double> wall_;
  std::map<std::string, double> wallMedians_;
  std::map<std::string, double> times_;
  std::map<std::string, double> medians_;
  std::map<std::string, double> paired_;
  std::map<std::string, double> pairedMedians_;
};

// cpuTime: the ratios from the CPU time of the benchmark's thread (see
// RatioReporter).
inline int RunBenchmarks(int argc, char** argv, std::initializer_list<const char*> defaults,
                         bool cpuTime = false) {
  WireEngine();
  // Defaults first: a flag given again on the command line wins.
  std::vector<char*> args(argv, argv + argc);
  std::vector<char*> flags;
  for (const char* flag : defaults) flags.push_back(const_cast<char*>(flag));
  args.insert(args.begin() + (argc > 0 ? 1 : 0), flags.begin(), flags.end());
  int count = int(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter(cpuTime);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return BenchmarksPassed() ? 0 : 1;
}

// The CPU time of the calling thread as a clock. A side timed with it is
// not charged for the time the machine gave other programs meanwhile: on a
// machine with more runnable threads than cores, a wall clock charges each
// side for whichever time slices the scheduler happened to take inside it.
// Reading it is a system call (under a microsecond), charged to both sides
// alike.
struct ThreadCpuClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<ThreadCpuClock>;
  static constexpr bool is_steady = true;
  static time_point now() noexcept {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return time_point(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
  }
};

// One iteration runs the baseline, then ours, each timed: ours is the
// iteration's (manual) time, the baseline's mean goes to the counter
// "baseline" that the reporter pairs it with. Register with UseManualTime()
// and the default unit (nanoseconds). With prepare, each iteration first
// runs it untimed (fresh copies of the inputs both sides change). Clock is
// the wall clock unless the benchmark names another
// (TimeInAlternatingBatches<ThreadCpuClock>(...)).
template <class Clock = std::chrono::steady_clock, class Prepare, class Baseline, class Ours>
void TimeInAlternatingBatches(benchmark::State& state, Prepare&& prepare, Baseline&& baseline,
                              Ours&& ours) {
  typename Clock::duration baselineTime{};
  for (auto _ : state) {
    prepare();
    const typename Clock::time_point start = Clock::now();
    baseline();
    const typename Clock::time_point middle = Clock::now();
    ours();
    const typename Clock::time_point end = Clock::now();
    baselineTime += middle - start;
    state.SetIterationTime(std::chrono::duration<double>(end - middle).count());
  }
  state.counters["baseline"] =
      std::chrono::duration<double, std::nano>(baselineTime).count() / double(state.iterations());
}

template <class Clock = std::chrono::steady_clock, class Baseline, class Ours>
void TimeInAlternatingBatches(benchmark::State& state, Baseline&& baseline, Ours&& ours) {
  const auto nothing = [] {};
  TimeInAlternatingBatches<Clock>(state, nothing, baseline, ours);
}

#define VEX_BENCH_MAIN() \
  int main(int argc, char** argv) { return RunBenchmarks(argc, argv, {}); }
