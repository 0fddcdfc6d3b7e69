// The CONSOLE library.
#include <cstdint>

#include "core/script/Script.h"
#include "ui/hud/HUD.h"
#include "ui/hud/HudLink.h"
#include "ui/lib/InterfaceLibraries.h"

namespace {

GameConsole* Console() {
  HUD* hud = GetScriptHud();
  return hud ? &hud->Console() : nullptr;
}

uint32_t PackedArgument(lua_State* L, int slot, uint32_t fallback) {
  if (lua_isnoneornil(L, slot)) return fallback;
  Script(L).GetFloat(slot, 0.0f);  // the usual error for a value of another type
  const double value = lua_tonumber(L, slot);
  if (!(value == value)) return fallback;
  const double clamped = value < -4294967296.0 ? -4294967296.0
                         : value > 4294967295.0 ? 4294967295.0
                                                : value;
  return uint32_t(int64_t(clamped));
}

int AddMessage(lua_State* L) {
  GameConsole* console = Console();
  if (!console) return 0;
  const char* text = Script(L).GetString(1, nullptr);
  if (!text) return 0;
  const uint32_t colour = PackedArgument(L, 2, GameConsole::kConsoleColour);
  console->AddLine(String(text), colour);
  console->AddMPMessage(String(text), colour);
  return 0;
}

int Activate(lua_State* L) {
  GameConsole* console = Console();
  if (!console) return 0;
  Script script(L);
  console->Activate(script.GetBool(1, true), script.GetInt(2, 0));
  return 0;
}

int IsActive(lua_State* L) {
  GameConsole* console = Console();
  Script(L).PushBool(console && console->IsActive());
  return 1;
}

int Print(lua_State* L) {
  GameConsole* console = Console();
  if (!console) return 0;
  const char* text = Script(L).GetString(1, nullptr);
  if (!text) return 0;
  console->AddLine(String(text), GameConsole::kConsoleColour);
  console->AddMPMessage(String(text), 0xFFFFFFFFu);
  return 0;
}

int SetMPMsgColor(lua_State* L) {
  GameConsole* console = Console();
  if (!console) return 0;
  Script script(L);
  const uint32_t red = uint32_t(script.GetInt(1, 0)) & 0xFF;
  const uint32_t green = uint32_t(script.GetInt(2, 0)) & 0xFF;
  const uint32_t blue = uint32_t(script.GetInt(3, 0)) & 0xFF;
  console->SetMPMsgColor(0xFF000000u + red * 65536 + green * 256 + blue);
  return 0;
}

int SetMPMsgPosition(lua_State* L) {
  GameConsole* console = Console();
  if (!console) return 0;
  Script script(L);
  console->SetMPMsgPosition(script.GetInt(1, 0), script.GetInt(2, 0));
  return 0;
}

int SetMPMsgFont(lua_State* L) {
  GameConsole* console = Console();
  if (!console) return 0;
  Script script(L);
  console->SetMPMsgFont(String(script.GetString(1, "")), String(script.GetString(2, "")),
                        script.GetInt(3, 0));
  return 0;
}

int SetCurrentText(lua_State* L) {
  GameConsole* console = Console();
  if (!console) return 0;
  console->SetCurrentText(String(Script(L).GetString(1, "")));
  return 0;
}

int GetCurrentText(lua_State* L) {
  GameConsole* console = Console();
  if (!console) return 0;
  const String text = console->GetCurrentText();
  Script(L).PushString(text.AsChar() ? text.AsChar() : "");
  return 1;
}

int GetCursorPos(lua_State* L) {
  GameConsole* console = Console();
  if (!console) return 0;
  Script(L).PushInt(console->GetCursorPos());
  return 1;
}

int SetFont(lua_State* L) {
  GameConsole* console = Console();
  if (!console) return 0;
  Script script(L);
  console->SetFont(String(script.GetString(1, "")), script.GetInt(2, 0));
  return 0;
}

}  // namespace

// lua library: The in-game console and its message lines. Lines typed into
//   it go to Hud_OnConsoleCommand (Hud_OnSayToAll, Hud_OnSayToTeam in the say
//   modes) at the next tick; Tab calls Hud_OnConsoleTab. Without a graphics
//   device every function does nothing and answers nothing, IsActive false.
//   The table is not constant.
const luaL_Reg kConsoleLibrary[] = {
    // lua (text, colour = 0xFFFFBA7A) -> nothing: Adds the text to the
    //   console's output and as a message line, in the ARGB colour.
    {"AddMessage", AddMessage},
    // lua (open = true, mode = 0) -> nothing: Opens (with an empty line) or
    //   closes the console; mode 0 console, 1 say to all, 2 say to team.
    {"Activate", Activate},
    // lua () -> open: True while the console is open.
    {"IsActive", IsActive},
    // lua (text) -> nothing: Adds the text to the output in the console's
    //   colour and as a message line in the message colour.
    {"Print", Print},
    // lua (red = 0, green = 0, blue = 0) -> nothing: The colour of message
    //   lines added without one.
    {"SetMPMsgColor", SetMPMsgColor},
    // lua (x = 0, y = 0) -> nothing: Where the message lines are drawn, in
    //   units of a 1024 x 768 screen.
    {"SetMPMsgPosition", SetMPMsgPosition},
    // lua (name = "", pattern = "", size = 0) -> nothing: The message lines'
    //   font, its pattern texture and size.
    {"SetMPMsgFont", SetMPMsgFont},
    // lua (text = "") -> nothing: Replaces the input line; the cursor goes to
    //   its end.
    {"SetCurrentText", SetCurrentText},
    // lua () -> text: The input line.
    {"GetCurrentText", GetCurrentText},
    // lua () -> index: The cursor's place in the input line (0 before the
    //   first character).
    {"GetCursorPos", GetCursorPos},
    // lua (name = "", size = 0) -> nothing: The console's font and size.
    {"SetFont", SetFont},
    {nullptr, nullptr}};
