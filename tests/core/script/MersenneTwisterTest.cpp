/*
 * Checks the random generator on its own, then through the script functions math.random and
 * math.randomseed. The direct tests hold it to fixed words for known seeds, to the bounds of its
 * ranges and to one word used per draw. Scripts draw from the global GMersenneTwister, so the
 * tests that count draws copy it before running a script and afterwards compare the next word of
 * both. Script errors are read back from a table that the fixture's own _ALERT fills.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/base/EngineRand.h"
#include "core/script/MersenneTwister.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"

namespace {

TEST(MersenneTwister, SeedingFillsTheWordsByTheMultiplicativeRule) {
  MersenneTwister mt(0);
  EXPECT_EQ(mt.Word(0), 4294967295u);  // 0 * 29943829 - 1
  // The same rule applied to word 0: modulo 2^32, 4294967295 acts as -1, so this is -29943829 - 1,
  // which wraps to 4265023466.
  EXPECT_EQ(mt.Word(1), 4265023466u);
  EXPECT_EQ(mt.Index(), MersenneTwister::kWords);
}

TEST(MersenneTwister, FirstWordsOfKnownSeeds) {
  struct Case {
    uint32_t seed;
    uint32_t words[4];
  } cases[] = {{0, {181098056u, 1322118616u, 1109610203u, 2924309234u}},
               {12345, {4016299990u, 2640418188u, 2548030383u, 1417632955u}}};
  for (const Case& c : cases) {
    MersenneTwister mt(c.seed);
    for (uint32_t expected : c.words) EXPECT_EQ(mt.NextWord(), expected) << c.seed;
  }
}

TEST(MersenneTwister, SecondRegenerationContinuesTheSequence) {
  MersenneTwister mt(12345);
  // These words are dropped, so the ones compared below are the 351st to 355th of a seed whose
  // first four the test above holds.
  for (int i = 0; i < 350; ++i) mt.NextWord();
  const uint32_t expected[] = {838851347u, 363860088u, 107527501u, 340422816u, 3758653442u};
  for (uint32_t e : expected) EXPECT_EQ(mt.NextWord(), e);
}

TEST(MersenneTwister, RangeEdges) {
  MersenneTwister mt(7);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(mt.RangeInt(4, 4), 4);
    EXPECT_EQ(mt.RangeInt(9, 3), 3);  // max < min gives max
    const int r = mt.RangeInt(-5, 5);
    EXPECT_GE(r, -5);
    EXPECT_LE(r, 5);
    const double u = mt.Uniform();
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
  }
  // The full range has 2^32 values, one more than 32 bits can count, so a width worked out as max
  // - min + 1 in 32 bits would wrap to 0.
  const int wide = mt.RangeInt(INT32_MIN, INT32_MAX);
  (void)wide;  // any value: must not overflow
}

// A reversed range has its answer without any randomness, yet it must still use up a word, or two
// generators with equal seeds would fall out of step.
TEST(MersenneTwister, EveryDrawConsumesOneWord) {
  MersenneTwister a(3), b(3);
  a.RangeInt(9, 3);
  b.NextWord();
  EXPECT_EQ(a.NextWord(), b.NextWord());
}

TEST(MersenneTwister, TheLoadSeedComesFromTheEnvironmentWhenSet) {
  setenv("VEX_RANDOM_SEED", "424242", 1);
  EXPECT_EQ(LoadTimeRandomSeed(), 424242u);
  setenv("VEX_RANDOM_SEED", "not a number", 1);
  const uint32_t clock = LoadTimeRandomSeed();
  (void)clock;
  // The environment belongs to the whole process, so the variable is taken away again before other
  // tests run.
  unsetenv("VEX_RANDOM_SEED");
}

class MathRandomTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(script.Init());
    script.DoString("alerts = {} function _ALERT(m) table.insert(alerts, m) end");
  }
  // Script tables count from 1, so the count is also the index of the newest alert. With no alert
  // it gives an empty text, in which a search for a message fails as an ordinary mismatch.
  std::string LastAlert() {
    ScriptObject alerts = script.Globals()["alerts"];
    return alerts.GetCount() ? alerts[alerts.GetCount()].GetString() : "";
  }
  bool Global(const char* name) { return script.Globals()[name].GetBool(); }
  Script script;
};

TEST_F(MathRandomTest, ResultsStayInTheirRanges) {
  // ok starts true and is only ever set to false, so one bad draw in the 5000 rounds still shows
  // at the end.
  script.DoString(
      "ok = true for i = 1, 5000 do\n"
      "  local u = math.random() if u < 0 or u >= 1 then ok = false end\n"
      "  if math.random(1) ~= 1 then ok = false end\n"
      "  if math.random(5, 5) ~= 5 then ok = false end\n"
      "  local m = math.random(6) if m < 1 or m > 6 or m ~= math.floor(m) then ok = false end\n"
      "  local r = math.random(-3, 3) if r < -3 or r > 3 then ok = false end\n"
      "end");
  EXPECT_TRUE(Global("ok"));
}

TEST_F(MathRandomTest, DrawsFromTheEnginesGenerator) {
  MersenneTwister copy = GMersenneTwister;
  script.DoString("u = math.random()");
  // math.random() is one whole number from 0 to 32766 divided by 32767, so its largest result is
  // 32766 / 32767, just under 1.
  const double expected = double(copy.RangeInt(0, 32766)) / 32767.0;
  EXPECT_EQ(script.Globals()["u"].GetFloat(), float(expected));
  script.DoString("math.randomseed(1)");  // seeds the 15-bit effects generator only
  EXPECT_EQ(GMersenneTwister.NextWord(), copy.NextWord());
}

TEST_F(MathRandomTest, RandomSeedRepeatsTheEffectsGenerator) {
  script.DoString("math.randomseed(77)");
  const int first = EngineRand();
  const int second = EngineRand();
  script.DoString("math.randomseed(77)");
  EXPECT_EQ(EngineRand(), first);
  EXPECT_EQ(EngineRand(), second);
}

TEST_F(MathRandomTest, RandomSeedErrorsKeepTheLanguagesOldWording) {
  struct Case {
    const char* call;
    const char* error;
  } cases[] = {
      {"math.randomseed()", "bad argument #1 to `randomseed' (number expected, got no value)"},
      {"math.randomseed({})", "bad argument #1 to `randomseed' (number expected, got table)"}};
  for (const Case& c : cases) {
    script.DoString("%s", c.call);
    EXPECT_NE(LastAlert().find(c.error), std::string::npos) << c.call << ": " << LastAlert();
  }
}

TEST_F(MathRandomTest, ArgumentErrors) {
  struct Case {
    const char* call;
    const char* error;
  } cases[] = {{"math.random(0)", "bad argument #1 to `random' (interval is empty)"},
               {"math.random(3, 2)", "bad argument #2 to `random' (interval is empty)"},
               {"math.random(1, 2, 3)", "wrong number of arguments"},
               {"math.random('x')", "bad argument #1 to `random' (number expected, got string)"}};
  for (const Case& c : cases) {
    // Copied anew for each case, since the check at the end of the loop moves the global generator
    // one word further.
    MersenneTwister copy = GMersenneTwister;
    script.DoString("%s", c.call);
    EXPECT_NE(LastAlert().find(c.error), std::string::npos) << c.call << ": " << LastAlert();
    copy.NextWord();  // the failing call consumed its word too
    EXPECT_EQ(GMersenneTwister.NextWord(), copy.NextWord()) << c.call;
  }
}

}  // namespace
