#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/script/ScriptHeap.h"
#include "tests/core/script/lib/LuaFixture.h"

namespace {

using VArrayLibrary = LuaTest;

TEST_F(VArrayLibrary, BezierPointsOfTheDocumentedCurves) {
  struct Case {
    const char* points;
    const char* t;
    std::vector<double> expected;
  } cases[] = {
      {"{0,0,0}, {1,0,0}, {2,0,0}", "0.5", {1, 0, 0}},
      {"{0,0,0}, {1,0,0}, {2,0,0}", "0", {0, 0, 0}},
      {"{0,0,0}, {1,0,0}, {2,0,0}", "1", {2, 0, 0}},
      {"{0,0,0}, {0,2,0}, {2,2,0}", "0.5", {0.5, 1.5, 0}},
      {"{0,0,0}, {0,2,0}, {2,2,0}", "2", {2, 2, 0}},
      {"{0,0,0}, {1,0,0}", "-1", {-1, 0, 0}},
      {"{0,0,0}, {0,0,4}, {0,4,4}, {4,4,4}", "0.25", {0.0625, 0.625, 2.3125}},
      {"{3,4,5}", "0.7", {3, 4, 5}},
      {"{3,4,5}", "-3", {3, 4, 5}},
      {"", "0.5", {0, 0, 0}},
      {"", "1", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    Run(std::string("list = VARRAY.Create() for _, p in ipairs({") + c.points +
        "}) do VARRAY.AddPoint(list, p[1], p[2], p[3]) end");
    const std::vector<double> got = Values(std::string("VARRAY.GetBezierPoint(list, ") + c.t + ")");
    Run("VARRAY.Delete(list)");
    ASSERT_EQ(got.size(), 3u);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(got[i], c.expected[i], 1e-6) << c.points << " at " << c.t;
  }
}

TEST_F(VArrayLibrary, MissingArgumentsTakeTheirDefaults) {
  Run("list = VARRAY.Create() VARRAY.AddPoint(list) VARRAY.AddPoint(list, 4)");
  EXPECT_EQ(Values("VARRAY.GetBezierPoint(list)"), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(Values("VARRAY.GetBezierPoint(list, 1)"), (std::vector<double>{4, 0, 0}));
  Run("VARRAY.Delete(list) VARRAY.Delete(VARRAY.Create()) VARRAY.Delete()");
}

TEST_F(VArrayLibrary, ForgedForeignAndDeletedListsAreRefused) {
  Run("list = VARRAY.Create() VARRAY.AddPoint(list, 1, 2, 3) "
      "other = ToLightUD(ToNumber(list) + 1000)");
  for (const char* forged : {"other", "ToLightUD(ToNumber(list) * 16)", "'list'", "{}"}) {
    Run(std::string("VARRAY.AddPoint(") + forged + ", 9, 9, 9) VARRAY.Delete(" + forged + ")");
    EXPECT_EQ(Values(std::string("VARRAY.GetBezierPoint(") + forged + ", 1)"),
              (std::vector<double>{0, 0, 0}))
        << forged;
  }
  EXPECT_EQ(Values("VARRAY.GetBezierPoint(list, 1)"), (std::vector<double>{1, 2, 3}));
  Run("VARRAY.Delete(list) VARRAY.Delete(list) VARRAY.AddPoint(list, 5, 5, 5)");
  EXPECT_EQ(Values("VARRAY.GetBezierPoint(list, 1)"), (std::vector<double>{0, 0, 0}));
  // A new list never takes the deleted one's handle.
  Run("again = VARRAY.Create()");
  EXPECT_EQ(Value("again ~= list"), 1);
}

TEST_F(VArrayLibrary, ListsLeftBehindAreFreedWithTheirState) {
  Run("for i = 1, 10 do local l = VARRAY.Create() VARRAY.AddPoint(l, i, i, i) end");
  script.Release();  // the leak checker holds anything left over against us
}

// Point lists live outside the Lua heap but count against the state's
// memory limit (VEX_SCRIPT_MEMORY_MB): the call that would pass it fails
// with "not enough memory", what was made before stays usable, and deleting
// the lists gives the room back.
TEST_F(VArrayLibrary, PointListsCountAgainstTheScriptMemoryLimit) {
  lua_State* L = script.GetState();
  const size_t limit = ScriptHeapLimit(L);
  const size_t small = ScriptHeapBytesInUse(L) + (4 << 20);
  ScriptHeapSetLimit(L, small);
  Run("list = VARRAY.Create()\n"
      "ok, message = pcall(function() for i = 1, 1e7 do VARRAY.AddPoint(list, i) end end)");
  EXPECT_EQ(Value("ok and 1 or 0"), 0);
  EXPECT_EQ(Text("message"), "not enough memory");
  EXPECT_GT(ScriptHeapEngineBytes(L), size_t(2) << 20);
  EXPECT_LE(ScriptHeapBytesInUse(L) + ScriptHeapEngineBytes(L), small);
  EXPECT_EQ(Value("VARRAY.GetBezierPoint(list, 0)"), 1);

  Run("lists = {}\n"
      "ok, message = pcall(function() for i = 1, 1e7 do lists[i] = VARRAY.Create() end end)");
  EXPECT_EQ(Value("ok and 1 or 0"), 0);
  EXPECT_EQ(Text("message"), "not enough memory");

  // Deleting gives the room back; only the list made when the table could
  // no longer hold it stays, unreachable, until the state closes.
  const uint64_t full = ScriptHeapEngineBytes(L);
  Run("VARRAY.Delete(list) for i = 1, #lists do VARRAY.Delete(lists[i]) end lists = nil");
  EXPECT_LT(ScriptHeapEngineBytes(L), 64u) << full;
  Run("list = VARRAY.Create() for i = 1, 1000 do VARRAY.AddPoint(list, i) end");
  ScriptHeapSetLimit(L, limit);
}

}  // namespace
