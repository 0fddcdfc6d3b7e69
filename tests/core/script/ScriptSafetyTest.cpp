// What the script host refuses or survives: precompiled chunks, runaway
// memory, and an _ALERT that fails itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/script/Script.h"
#include "core/script/ScriptHeap.h"
#include "core/script/ScriptObject.h"
#include "tests/support/TempFolder.h"

namespace {

class ScriptSafety : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(script.Init());
    script.DoString("alerts = {} function _ALERT(m) table.insert(alerts, m) end");
  }

  std::string Global(const char* name) {
    const char* text = script.Globals()[name].GetString();
    return text ? text : "(nil)";
  }
  int AlertCount() { return script.Globals()["alerts"].GetCount(); }
  std::string LastAlert() {
    const char* text = script.Globals()["alerts"][AlertCount()].GetString();
    return text ? text : "(none)";
  }

  Script script;
};

// Compiled by the language itself: string.dump of a function that would set
// `ran`.
std::string BinaryChunk(Script& script) {
  script.DoString("chunk = string.dump(function() ran = true return 'ran' end)");
  lua_State* L = script.GetState();
  lua_getglobal(L, "chunk");
  size_t length = 0;
  const char* bytes = lua_tolstring(L, -1, &length);
  std::string out(bytes ? bytes : "", length);
  lua_pop(L, 1);
  return out;
}

TEST_F(ScriptSafety, PrecompiledChunksAreRefusedByEveryLoader) {
  TempFolder dir;
  const std::string binary = BinaryChunk(script);
  ASSERT_EQ(binary.substr(0, 4), "\x1bLua");
  const std::string plain = dir.Write("binary.lua", binary);
  const std::string shebang = dir.Write("shebang.lua", "#!/usr/bin/lua\n" + binary);
  script.DoString("plain, shebang = [[%s]], [[%s]]", plain.c_str(), shebang.c_str());

  // Each returns the text of its failure, or "ran" when the chunk ran.
  const char* loaders[] = {
      "local f, e = loadstring(chunk) return f and f() or e",
      "local f, e = loadstring(chunk, '=named') return f and f() or e",
      // The chunk handed over in pieces, after an empty one.
      "local pieces = {'', chunk:sub(1, 3), chunk:sub(4)} local i = 0 "
      "local f, e = load(function() i = i + 1 return pieces[i] end) return f and f() or e",
      "local f, e = loadfile(plain) return f and f() or e",
      "local f, e = loadfile(shebang) return f and f() or e",
      "local ok, e = pcall(dofile, plain) return e",
  };
  for (const char* loader : loaders) {
    script.DoString("result = (function() %s end)()", loader);
    EXPECT_NE(Global("result").find("binary chunk"), std::string::npos)
        << loader << ": " << Global("result");
  }

  // The engine's own runs send the refusal to _ALERT.
  const int before = AlertCount();
  EXPECT_FALSE(script.DoBuffer(binary.c_str(), "=buffer"));
  EXPECT_TRUE(script.DoFile(plain.c_str(), false)) << "the file was found and handed to Lua";
  script.DoString("%s", binary.c_str());
  ASSERT_EQ(AlertCount(), before + 3);
  EXPECT_NE(LastAlert().find("binary chunk"), std::string::npos) << LastAlert();
  EXPECT_TRUE(script.Globals()["ran"].IsNil()) << "no precompiled chunk ever ran";
}

TEST_F(ScriptSafety, SourceTextStillLoadsThroughEveryLoader) {
  TempFolder dir;
  const std::string file = dir.Write("source.lua", "#!/usr/bin/lua\nreturn 'from file'\n");
  script.DoString("path = [[%s]]", file.c_str());
  script.DoString(
      "a = loadstring('return \"loaded\"')()\n"
      "local pieces = {'', 'return ', '\"pieces\"'} local i = 0\n"
      "b = load(function() i = i + 1 return pieces[i] end)()\n"
      "c = loadfile(path)()\n"
      "d = dofile(path)\n"
      "e = select(2, loadstring('syntax error here'))\n"
      "f = select(2, loadfile(path .. '.missing'))");
  EXPECT_EQ(Global("a"), "loaded");
  EXPECT_EQ(Global("b"), "pieces");
  EXPECT_EQ(Global("c"), "from file");
  EXPECT_EQ(Global("d"), "from file");
  EXPECT_NE(Global("e").find("'=' expected"), std::string::npos) << Global("e");
  EXPECT_NE(Global("f").find("cannot open"), std::string::npos) << Global("f");
  EXPECT_EQ(AlertCount(), 0) << LastAlert();
}

// Without a limit of its own, the state once grew until the machine ran
// out: now a script that asks for more than the limit fails with the
// language's memory error, and the engine goes on.
TEST_F(ScriptSafety, ARunawayScriptFailsWithNotEnoughMemoryUnderTheDefaultLimit) {
  // Doubling a text: at 2^30 bytes it passes the default limit of 1 GiB.
  script.DoString("local s = 'x' for i = 1, 31 do s = s .. s end big = s");
  ASSERT_EQ(AlertCount(), 1);
  EXPECT_NE(LastAlert().find("not enough memory"), std::string::npos) << LastAlert();
  EXPECT_TRUE(script.Globals()["big"].IsNil());
  script.DoString("after = 'still running'");
  EXPECT_EQ(Global("after"), "still running");
}

TEST_F(ScriptSafety, TheMemoryLimitIsASetting) {
  EXPECT_EQ(script.GetMemoryLimit(), kDefaultScriptMemoryLimit);
  EXPECT_EQ(kDefaultScriptMemoryLimit, size_t(1) << 30);
  script.SetMemoryLimit(8 << 20);
  EXPECT_EQ(script.GetMemoryLimit(), size_t(8) << 20);
  script.DoString("local t = {} for i = 1, 1e8 do t[i] = {} end");
  ASSERT_EQ(AlertCount(), 1) << "what the run held was collected before _ALERT ran";
  EXPECT_NE(LastAlert().find("not enough memory"), std::string::npos) << LastAlert();
  EXPECT_LE(ScriptHeapBytesInUse(script.GetState()), size_t(8) << 20);
  script.DoString("t = {} for i = 1, 1000 do t[i] = {} end done = 'yes'");
  EXPECT_EQ(Global("done"), "yes");
  EXPECT_EQ(AlertCount(), 1);

  // Filled by a global, the state refuses the scripts more, yet the engine's
  // own reads between runs still work.
  script.DoString("filled = {} for i = 1, 1e8 do filled[i] = {} end");
  EXPECT_GT(script.Globals()["filled"].GetCount(), 1000);
  lua_pushnil(script.GetState());
  lua_setglobal(script.GetState(), "filled");
  // 0 lifts the limit.
  script.SetMemoryLimit(0);
  script.DoString("local s = string.rep('y', 16 * 1024 * 1024) size = tostring(#s)");
  EXPECT_EQ(Global("size"), "16777216");
}

TEST_F(ScriptSafety, WhenAlertFailsItselfBothMessagesAreWritten) {
  script.DoString("function _ALERT(m) error('the handler broke') end");
  testing::internal::CaptureStderr();
  script.DoString("error('the original fault')");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("the original fault"), std::string::npos) << err;
  EXPECT_NE(err.find("the handler broke"), std::string::npos) << err;
}

}  // namespace
