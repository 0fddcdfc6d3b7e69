#pragma once
// A recording script host for the editor frame's commands: every text run
// and every call (as the Lua it stands for, and its values as given); the
// texts listed in `failing` fail.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "editor/frame/FrameCommands.h"

class RecordingScripts : public FrameScripts {
 public:
  bool Run(const std::string& source) override {
    lines.push_back(source);
    runs.push_back(source);
    return !failing.count(source);
  }
  bool Call(const std::string& function, const std::vector<LuaArg>& args) override {
    const std::string text = DescribeCall(function, args);
    lines.push_back(text);
    calls.push_back({function, args});
    return !failing.count(text);
  }
  std::string LevelName() override { return level; }
  bool Restart(const std::string& cfgFile) override {
    lines.push_back("<restart " + cfgFile + ">");
    return true;
  }
  std::vector<std::string> lines;
  std::vector<std::string> runs;  // the texts run as source
  std::vector<std::pair<std::string, std::vector<LuaArg>>> calls;
  std::map<std::string, bool> failing;
  std::string level = "NoName";
};

