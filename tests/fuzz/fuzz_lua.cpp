// Arbitrary text run by the script host: a fresh state per input, opened as
// the engine opens it (with the engine's Lua interface), the text run through
// DoBuffer and again through DoString. Nothing may crash the host, end the
// process or leave the stack unbalanced, whatever the text does.
//
// What the state cannot do here, and why:
//   - no files and no processes: io, os, FS, DoFile, dofile and loadfile are
//     removed, and print writes nothing;
//   - an instruction budget shared by all its coroutines: once kBudget
//     instructions are spent, every further one raises an error, so a script
//     that catches the error cannot go on;
//   - a memory limit of kMemory bytes (the state's own, ScriptHeap.h);
//   - no pattern matching (string.find, match, gmatch, gsub) and a bounded
//     string.rep: they run inside the language's C library, beyond the
//     instruction budget, and their worst cases (backtracking, a repetition
//     of an empty text a billion times) are the language's, not the host's;
//   - no getregistry: the registry is the host's own bookkeeping, which the
//     game's scripts are trusted not to take apart.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/base/MessageSink.h"
#include "core/script/Script.h"

namespace {

constexpr long kBudget = 200000;
constexpr int kStep = 1000;
constexpr size_t kMemory = 64u << 20;

// Every thread counts its own instructions (a coroutine inherits the hook),
// so the budget left is kept here, for all of them.
long gLeft = 0;

void SpendBudget(lua_State* L, lua_Debug*) {
  gLeft -= kStep;
  if (gLeft > 0) return;
  lua_sethook(L, SpendBudget, LUA_MASKCOUNT, 1);
  luaL_error(L, "instruction budget spent");
}

void StartBudget(lua_State* L) {
  gLeft = kBudget;
  lua_sethook(L, SpendBudget, LUA_MASKCOUNT, kStep);
}

class SilentSink : public MessageSink {
 public:
  int Show(const char*, const char*, unsigned) override { return kAnswerOk; }
};

const char kSandbox[] = R"(
io, os, FS, DoFile, dofile, loadfile, getregistry = nil
print = function() end
string.find, string.match, string.gmatch, string.gsub = nil
local rep = string.rep
string.rep = function(s, n)
  s, n = tostring(s), tonumber(n) or 0
  if n > 1000000 or #s * n > 4000000 then error("string.rep: too long for the fuzzer") end
  return rep(s, n)
end
alerts = 0
function _ALERT(message) alerts = alerts + 1 end
)";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static SilentSink sink;
  SetMessageSink(&sink);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  Script script;
  if (!script.Init()) std::abort();
  if (!script.DoBuffer(kSandbox, "=sandbox")) std::abort();
  script.SetMemoryLimit(kMemory);
  lua_State* L = script.GetState();
  const int top = script.GetTop();

  StartBudget(L);
  script.DoBuffer(text.c_str(), "=fuzz");
  script.SetTop(top);
  StartBudget(L);
  // The same text as DoString runs it: the text is its own chunk name.
  script.DoString("%s", text.c_str());
  lua_sethook(L, nullptr, 0, 0);
  if (script.GetTop() != top) std::abort();
  return 0;
}
