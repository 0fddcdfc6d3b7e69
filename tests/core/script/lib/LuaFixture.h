#pragma once
// A fresh engine Lua state for each test, with the engine's interface
// registered and every message box recorded instead of shown (errors of the
// chunks reach the default _ALERT, so they land in `boxes` too).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/base/MessageSink.h"
#include "core/script/Script.h"

class LuaTest : public testing::Test {
 protected:
  void SetUp() override {
    previousSink = SetMessageSink(&boxes);
    ASSERT_TRUE(script.Init());
  }
  void TearDown() override {
    script.Release();
    SetMessageSink(previousSink);
  }

  // Runs a chunk and fails the test when it raised an error.
  void Run(const std::string& chunk) {
    const size_t before = boxes.shown.size();
    const int top = script.GetTop();
    script.DoBuffer(chunk.c_str(), "=test");
    script.SetTop(top);
    ASSERT_EQ(boxes.shown.size(), before) << boxes.shown.back().text;
  }

  // The values of a Lua expression list, as numbers (booleans as 0 and 1,
  // anything else as NaN).
  std::vector<double> Values(const std::string& expressions) {
    const int top = script.GetTop();
    lua_State* L = script.GetState();
    std::vector<double> out;
    if (script.DoBuffer(("return " + expressions).c_str(), "=test")) {
      for (int i = top + 1; i <= lua_gettop(L); ++i) {
        if (lua_isboolean(L, i))
          out.push_back(lua_toboolean(L, i));
        else
          out.push_back(lua_isnumber(L, i) ? lua_tonumber(L, i) : NAN);
      }
    }
    script.SetTop(top);
    return out;
  }
  double Value(const std::string& expression) {
    const std::vector<double> values = Values(expression);
    return values.empty() ? NAN : values[0];
  }
  std::string Text(const std::string& expression) {
    const int top = script.GetTop();
    std::string out = "<none>";
    if (script.DoBuffer(("return " + expression).c_str(), "=test") &&
        lua_isstring(script.GetState(), -1))
      out = lua_tostring(script.GetState(), -1);
    script.SetTop(top);
    return out;
  }
  void SetText(const char* global, const std::string& value) {
    lua_State* L = script.GetState();
    lua_pushlstring(L, value.data(), value.size());
    lua_setfield(L, LUA_GLOBALSINDEX, global);
  }

  RecordingMessageSink boxes;
  MessageSink* previousSink = nullptr;
  Script script;
};
