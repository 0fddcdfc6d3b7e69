#pragma once
// Side-by-side benchmarks: register our code as "Name/ours[/args]" and the
// baseline as "Name/baseline[/args]". After the run, every pair is printed as
// the ratio of our time per iteration to the baseline's (1.00x = as fast;
// below 1 = faster), so regressions show as ratios, not absolute times.
//
// End a benchmark file with VEX_BENCH_MAIN() instead of BENCHMARK_MAIN().

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nours / baseline (time per iteration):\n");
    for (const auto& [name, ours] : times_) {
      const size_t at = name.find("/ours");
      if (at == std::string::npos) continue;
      std::string baseline = name;
      baseline.replace(at, 5, "/baseline");
      auto it = times_.find(baseline);
      if (it == times_.end() || it->second <= 0) continue;
      std::printf("  %-48s %6.2fx\n", (name.substr(0, at) + name.substr(at + 5)).c_str(),
                  ours / it->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

#define VEX_BENCH_MAIN()                                  \
  int main(int argc, char** argv) {                       \
    benchmark::Initialize(&argc, argv);                   \
    RatioReporter reporter;                               \
    benchmark::RunSpecifiedBenchmarks(&reporter);         \
    benchmark::Shutdown();                                \
    return 0;                                             \
  }
