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
// printed beside each.
//
// End a benchmark file with VEX_BENCH_MAIN() instead of BENCHMARK_MAIN(); a
// main of its own calls RunBenchmarks, which may give the program default
// flags that the command line can still override.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(bool cpuTime = false) : cpuTime_(cpuTime) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      // Name and arguments only: not the time kind, repetitions or min time.
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      (median ? medians_ : times_)[name] =
          cpuTime_ ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
      (median ? wallMedians_ : wall_)[name] = run.GetAdjustedRealTime();
      auto paired = run.counters.find("baseline");
      if (paired != run.counters.end()) (median ? pairedMedians_ : paired_)[name] = paired->second;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, median] : medians_) times_[name] = median;
    for (const auto& [name, median] : pairedMedians_) paired_[name] = median;
    for (const auto& [name, median] : wallMedians_) wall_[name] = median;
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
      if (cpuTime_ && wall_.count(baselineName) && wall_[baselineName] > 0)
        std::printf("  %-48s %6.2fx   (wall %5.2fx)\n", label.c_str(), ours / baseline,
                    wall_[name] / wall_[baselineName]);
      else
        std::printf("  %-48s %6.2fx\n", label.c_str(), ours / baseline);
    }
  }

 private:
  bool cpuTime_;
  std::map<std::string, double> wall_;
  std::map<std::string, double> wallMedians_;
  std::map<std::string, double> times_;
  std::map<std::string, double> medians_;
  std::map<std::string, double> paired_;
  std::map<std::string, double> pairedMedians_;
};

inline int RunBenchmarks(int argc, char** argv, std::initializer_list<const char*> defaults) {
  // Defaults first: a flag given again on the command line wins.
  std::vector<char*> args(argv, argv + argc);
  std::vector<char*> flags;
  for (const char* flag : defaults) flags.push_back(const_cast<char*>(flag));
  args.insert(args.begin() + (argc > 0 ? 1 : 0), flags.begin(), flags.end());
  int count = int(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

// One iteration runs the baseline, then ours, each timed: ours is the
// iteration's (manual) time, the baseline's mean goes to the counter
// "baseline" that the reporter pairs it with. Register with UseManualTime().
template <class Baseline, class Ours>
void TimeInAlternatingBatches(benchmark::State& state, Baseline&& baseline, Ours&& ours) {
  using Clock = std::chrono::steady_clock;
  Clock::duration baselineTime{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    baseline();
    const Clock::time_point middle = Clock::now();
    ours();
    const Clock::time_point end = Clock::now();
    baselineTime += middle - start;
    state.SetIterationTime(std::chrono::duration<double>(end - middle).count());
  }
  state.counters["baseline"] =
      std::chrono::duration<double, std::nano>(baselineTime).count() / double(state.iterations());
}

#define VEX_BENCH_MAIN() \
  int main(int argc, char** argv) { return RunBenchmarks(argc, argv, {}); }
