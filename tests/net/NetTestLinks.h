#pragma once
// The network tests' recording menu link and the scripts' side a device
// reads and calls (versions, Cfg, the hooks), without the test framework:
// the benchmarks use them too.

#include <string>
#include <vector>

#include "net/device/NetworkLinks.h"

namespace nettest {

// The menu's error callback, recorded as "code,text".
struct RecordingMenu : NetworkMenuLink {
  std::vector<std::string> reports;
  void ReportError(int code, const char* text) override {
    reports.push_back(std::to_string(code) + "," + text);
  }
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    taken.swap(reports);
    return taken;
  }
};

// The scripts' side the device reads and calls.
inline constexpr const char kScripts[] = R"(
ZJ_VERSION = "1.0"
ZJ_NETVERSION = "7"
Cfg = {}
Hud = {}
Game = {}
Events = {}
function Game:AfterClientDisconnected(n) table.insert(Events, "disconnected " .. n) end
)";

}  // namespace nettest
