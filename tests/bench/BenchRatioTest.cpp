// The benchmarks' ratio reporter and agreement checks (bench/BenchRatio.h),
// fed runs made here as a benchmark's would come: every ratio it prints is
// held to a goal, and a check fails on a NaN however it comes.

#include "bench/BenchRatio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A run of a benchmark named "Name/variant[/args]" taking seconds an
// iteration, its counters given.
benchmark::BenchmarkReporter::Run RunOf(const std::string& function, const std::string& args,
                                        double seconds,
                                        std::map<std::string, double> counters = {}) {
  benchmark::BenchmarkReporter::Run run;
  run.run_name.function_name = function;
  run.run_name.args = args;
  run.family_index = run.per_family_instance_index = 0;
  run.repetition_index = 0;
  run.repetitions = 1;
  run.statistics = nullptr;
  run.iterations = 1;
  run.time_unit = benchmark::kSecond;
  run.real_accumulated_time = run.cpu_accumulated_time = seconds;
  for (const auto& [name, value] : counters) run.counters[name] = benchmark::Counter(value);
  return run;
}

// What the reporter printed after the runs and which reasons it failed for.
struct Reported {
  std::string text;
  std::set<std::string> failures;
};

Reported Report(const std::vector<benchmark::BenchmarkReporter::Run>& runs) {
  BenchFailures().clear();
  RatioReporter reporter;
  testing::internal::CaptureStdout();
  reporter.ReportRuns(runs);
  reporter.Finalize();
  Reported out{testing::internal::GetCapturedStdout(), BenchFailures()};
  BenchFailures().clear();
  return out;
}

class BenchRatioTest : public testing::Test {
 protected:
  void SetUp() override {
    goals = BenchGoals();
    BenchGoals().clear();
  }
  void TearDown() override { BenchGoals() = goals; }
  std::map<std::string, BenchGoal> goals;
};

// A ratio, floor or growth curve without a goal is printed as such and
// fails the program; with its goal (by its label, or its name without the
// arguments) it is met or missed, and a miss fails nothing.
TEST_F(BenchRatioTest, EveryPrintedRatioIsHeldToAGoalOrFailsTheProgram) {
  using Run = benchmark::BenchmarkReporter::Run;
  const std::vector<Run> runs = {
      RunOf("Pair/ours", "", 1.2),           RunOf("Pair/baseline", "", 1.0),
      RunOf("Sized/ours", "64", 3.0),        RunOf("Sized/baseline", "64", 2.0),
      RunOf("Pair/memcpy-floor", "", 0.5),   RunOf("Curve/growth", "100", 1.0),
      RunOf("Curve/growth", "1600", 20.0),   RunOf("Bound/ours", "", 2.0, {{"baseline", 1.0}}),
  };
  const struct {
    const char* what;
    std::vector<std::pair<std::string, double>> goals;
    std::vector<std::string> failing;  // the labels whose ratio has no goal
    bool boundCounter;                 // Bound's goal is its counter "limit"
  } cases[] = {
      {"no goal at all", {}, {"Pair", "Sized/64", "Pair memcpy-floor", "Curve growth", "Bound"}, false},
      {"every goal",
       {{"Pair", 1.3}, {"Sized", 1.3}, {"Pair memcpy-floor", 1}, {"Curve growth", 1.3},
        {"Bound", 1.5}},
       {},
       false},
      {"a floor's goal is its own",
       {{"Pair", 1.3}, {"Sized/64", 2}, {"Curve growth", 1.3}, {"Bound", 3}},
       {"Pair memcpy-floor"},
       false},
      {"a bound from a counter the run lacks",
       {{"Pair", 1.3}, {"Sized", 1.3}, {"Pair memcpy-floor", 1}, {"Curve growth", 1.3}},
       {"Bound"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BenchGoals().clear();
    for (const auto& [label, most] : c.goals) RegisterBenchGoal(label, most);
    if (c.boundCounter) RegisterBenchGoal("Bound", 0, "limit");
    const Reported reported = Report(runs);
    EXPECT_EQ(reported.failures.size(), c.failing.size()) << reported.text;
    for (const std::string& label : c.failing) {
      bool named = false;
      for (const std::string& failure : reported.failures) named |= failure.starts_with(label + ": ");
      EXPECT_TRUE(named) << label << "\n" << reported.text;
    }
    const size_t none = [&] {
      size_t count = 0;
      for (size_t at = reported.text.find("goal NONE"); at != std::string::npos;
           at = reported.text.find("goal NONE", at + 1))
        ++count;
      return count;
    }();
    EXPECT_EQ(none, c.failing.size());
  }
  // With every goal, a missed one is named and fails nothing.
  BenchGoals().clear();
  for (const auto& [label, most] : cases[1].goals) RegisterBenchGoal(label, most);
  RegisterBenchGoal("Sized", 1.2);
  const Reported missed = Report(runs);
  EXPECT_TRUE(missed.failures.empty());
  EXPECT_NE(missed.text.find("GOAL MISSED Sized/64 1.5x, goal <= 1.2x"), std::string::npos)
      << missed.text;
}

// A side timed in batches beside its baseline (its time the manual one, the
// baseline's a counter on the same clock) keeps that time in a program whose
// ratios are otherwise taken from the CPU time: the process's CPU time of
// its iterations holds the baseline's batches too.
TEST_F(BenchRatioTest, APairTimedInBatchesKeepsItsOwnClockInACpuTimeProgram) {
  RegisterBenchGoal("Paired", 1.3);
  benchmark::BenchmarkReporter::Run run = RunOf("Paired/ours", "", 0, {{"baseline", 1000}});
  run.time_unit = benchmark::kNanosecond;
  run.real_accumulated_time = 1200e-9;  // ours: 1,200 ns an iteration
  run.cpu_accumulated_time = 2200e-9;   // both sides' batches
  BenchFailures().clear();
  RatioReporter reporter(true);
  testing::internal::CaptureStdout();
  reporter.ReportRuns({run});
  reporter.Finalize();
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_NE(text.find("1.20x   goal <= 1.30x  met"), std::string::npos) << text;
  EXPECT_TRUE(BenchFailures().empty());
}

// In a program whose ratios are taken from the CPU time, a pair that times
// only part of its iterations (manual time) keeps the times it gave, while
// an ordinary pair is compared by CPU time, its wall time beside.
TEST_F(BenchRatioTest, APairTimingItselfKeepsItsTimesInACpuTimeProgram) {
  RegisterBenchGoal("Manual", 1.3);
  RegisterBenchGoal("Plain", 1.3);
  struct Side {
    const char* name;
    bool manual;
    double wallNs, cpuNs;
  } sides[] = {{"Manual/ours", true, 200, 2000},
               {"Manual/baseline", true, 1000, 2000},
               {"Plain/ours", false, 300, 120},
               {"Plain/baseline", false, 100, 100}};
  std::vector<benchmark::BenchmarkReporter::Run> runs;
  for (const Side& side : sides) {
    benchmark::BenchmarkReporter::Run run = RunOf(side.name, "", 0);
    run.time_unit = benchmark::kNanosecond;
    run.run_name.time_type = side.manual ? "manual_time" : "";
    run.real_accumulated_time = side.wallNs * 1e-9;
    run.cpu_accumulated_time = side.cpuNs * 1e-9;
    runs.push_back(run);
  }
  BenchFailures().clear();
  RatioReporter reporter(true);
  testing::internal::CaptureStdout();
  reporter.ReportRuns(runs);
  reporter.Finalize();
  const std::string text = testing::internal::GetCapturedStdout();
  const auto line = [&](const std::string& label) {
    const size_t at = text.find("  " + label + " ");
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
  };
  EXPECT_NE(line("Manual").find(" 0.20x "), std::string::npos) << text;
  EXPECT_NE(line("Plain").find(" 1.20x   (wall  3.00x)"), std::string::npos) << text;
  EXPECT_TRUE(BenchFailures().empty());
}

// The largest of many differences: a NaN on either side, on both, or an
// infinity less itself stays the largest, however small or large the
// differences around it, so the check fails.
TEST(LargestDifference, ANaNOnEitherSideFailsTheCheck) {
  const struct {
    const char* what;
    std::vector<std::pair<double, double>> pairs;
    bool within;
  } cases[] = {
      {"alike", {{1, 1}, {2, 2.0000001}}, true},
      {"apart", {{1, 1}, {2, 2.1}}, false},
      {"ours NaN", {{1, 1}, {kNaN, 2}, {3, 3}}, false},
      {"the baseline's NaN", {{1, 1}, {2, kNaN}, {3, 3}}, false},
      {"both NaN", {{kNaN, kNaN}}, false},
      {"a NaN first, then a larger difference", {{kNaN, 0}, {0, 100}}, false},
      {"a larger difference first, then a NaN", {{0, 100}, {kNaN, 0}}, false},
      {"an infinity on both sides", {{kInfinity, kInfinity}}, false},
      {"an infinity on one", {{kInfinity, 1}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LargestDifference largest;
    for (const auto& [ours, baseline] : c.pairs) largest.Add(ours, baseline);
    EXPECT_EQ(largest.Within(1e-5), c.within) << largest.Value();
  }
}

}  // namespace
