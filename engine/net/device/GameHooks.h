#pragma once
// The scripts' side of a connection's lifecycle: the Game table's hooks
// and the global functions the network code asks. Every value (a level
// name from the server, a variable's name and value from a peer) is pushed
// onto the Lua stack as an argument through the C API, never written into
// Lua source, so no text a peer sends can change what the scripts run.
//
// Calls are protected: an error in a hook goes to the scripts' _ALERT (or
// stderr) and the network code carries on. A missing Game table or hook is
// skipped. Nothing happens without an open Lua state. Main thread only.

#include <cstdint>
#include <initializer_list>

class String;

namespace gamehooks {

// One argument of a hook: a text, an integer or a boolean.
struct HookArgument {
  enum Kind : uint8_t { kText, kInteger, kBoolean };
  HookArgument(const char* text) : kind(kText), text(text) {}
  HookArgument(const String& text);
  HookArgument(int value) : kind(kInteger), integer(value) {}
  HookArgument(bool value) : kind(kBoolean), integer(value ? 1 : 0) {}
  Kind kind;
  const char* text = nullptr;
  int64_t integer = 0;
};

// Game:<method>(arguments); true when the hook ran without error.
bool CallGame(const char* method, std::initializer_list<HookArgument> arguments);
// The global function's one integer result for the arguments; `otherwise`
// when the function is missing, fails or answers no number.
int64_t CallForInteger(const char* function, std::initializer_list<HookArgument> arguments,
                       int64_t otherwise);
// Calls the global function with the arguments, no result.
bool CallGlobal(const char* function, std::initializer_list<HookArgument> arguments);

// "Game_GetLevelMapSize"(level): the scripts' measure of a level, compared
// between a client and its server (0 when the scripts give none).
int32_t LevelMapSize(const String& level);
// "Game_InterpretVariable"(name, value).
void InterpretVariable(const String& name, const String& value);

}  // namespace gamehooks
