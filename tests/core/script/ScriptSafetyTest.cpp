// What the script host refuses or survives: precompiled chunks, runaway
// memory, and an _ALERT that fails itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/script/Script.h"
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

}  // namespace
