// The CONSOLE library.
#include <cstdint>

#include "core/script/Script.h"
#include "net/device/NetworkLink.h"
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

int ConsoleActivate(lua_State* L) {
  GameConsole* console = Console();
  if (!console) return 0;
  Script script(L);
  console->Activate(script.GetBool(1, true), script.GetInt(2, 0));
  return 0;
}

int ConsoleIsActive(lua_State* L) {
  GameConsole* console = Console();
  Script(L).PushBool(console && console->IsActive());
  return 1;
}

int ConsolePrint(lua_State* L) {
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

int ConsoleSetFont(lua_State* L) {
  GameConsole* console = Console();
  if (!console) return 0;
  Script script(L);
  console->SetFont(String(script.GetString(1, "")), script.GetInt(2, 0));
  return 0;
}

// The demo recorder belongs to the networking side: reached through its
// link, made by the first command that needs one.
NetworkLink& Demos() { return GetNetworkLink(); }

int DemoRecord(lua_State* L) {
  const char* file = Script(L).GetString(1, nullptr);
  if (file && Demos().DemoRecorder(true)) Demos().DemoStartRecording(file);
  return 0;
}

int DemoStop(lua_State*) {
  if (Demos().DemoRecorder(false)) Demos().DemoStop();
  return 0;
}

int DemoPlay(lua_State* L) {
  Script script(L);
  const char* file = script.GetString(1, nullptr);
  const bool timeDemo = script.GetBool(2, false), screenshots = script.GetBool(3, false);
  if (!file || !Demos().DemoRecorder(true)) return 0;
  if (Demos().DemoStartPlaying(file, timeDemo, screenshots))
    if (GameConsole* console = Console()) console->Activate(false, 0);
  return 0;
}

int DemoIsPlaying(lua_State* L) {
  Script(L).PushBool(Demos().DemoRecorder(false) && Demos().DemoIsPlaying());
  return 1;
}

int DemoRecordPlayer(lua_State* L) {
  Script script(L);
  if (Demos().DemoRecorder(false))
    Demos().DemoRecordPlayer(script.GetInt(1, 0), uint16_t(script.GetInt(2, 0)),
                             script.GetInt(3, 0), script.GetInt(4, 0));
  return 0;
}

int DemoGetLastFPS(lua_State* L) {
  if (!Demos().DemoRecorder(false)) return 0;
  lua_pushnumber(L, Demos().DemoLastFPS());
  return 1;
}

}  // namespace

// lua library: The in-game console and its message lines. Lines typed into
//   it go to Hud_OnConsoleCommand (Hud_OnSayToAll, Hud_OnSayToTeam in the say
//   modes) at the next tick; Tab calls Hud_OnConsoleTab. Without a graphics
//   device every function but the demo ones does nothing and answers
//   nothing, IsActive false. Message lines show while the console is
//   closed: the last 4, each for 15 seconds. The demo functions drive the
//   demo recorder; demos are the files ../Recordings/<name>.zjd, and a name
//   with a folder or ".." opens nothing (the console says so). The table is
//   not constant.
const luaL_Reg kConsoleLibrary[] = {
    // lua (text, colour = 0xFFFFBA7A) -> nothing: Adds the text to the
    //   console's output and as a message line, in the ARGB colour.
    {"AddMessage", AddMessage},
    // lua (open = true, mode = 0) -> nothing: Opens (with an empty line) or
    //   closes the console; mode 0 console, 1 say to all, 2 say to team.
    {"Activate", ConsoleActivate},
    // lua () -> open: True while the console is open.
    {"IsActive", ConsoleIsActive},
    // lua (text) -> nothing: Adds the text to the output in the console's
    //   colour and as a message line in the message colour.
    {"Print", ConsolePrint},
    // lua (red = 0, green = 0, blue = 0) -> nothing: The colour message
    //   lines given in white (0xFFFFFFFF, as Print's are) are drawn in.
    {"SetMPMsgColor", SetMPMsgColor},
    // lua (x = 0, y = 0) -> nothing: Where the message lines are drawn, in
    //   units of a 1024 x 768 screen.
    {"SetMPMsgPosition", SetMPMsgPosition},
    // lua (name = "", pattern = "", size = 0) -> nothing: The message lines'
    //   font, its pattern texture and size.
    {"SetMPMsgFont", SetMPMsgFont},
    // lua (text = "") -> nothing: Replaces the input line (cut to 1023
    //   characters); the cursor goes to its end.
    {"SetCurrentText", SetCurrentText},
    // lua () -> text: The input line.
    {"GetCurrentText", GetCurrentText},
    // lua () -> index: The cursor's place in the input line (0 before the
    //   first character).
    {"GetCursorPos", GetCursorPos},
    // lua (name = "", size = 0) -> nothing: The console's font and size.
    {"SetFont", ConsoleSetFont},
    // lua (file) -> nothing: Starts recording a demo named file (the
    //   recorder made when there is none), stopping what it did before.
    {"DemoRecord", DemoRecord},
    // lua () -> nothing: Stops the demo being recorded or played; a played
    //   one ends back in the main menu.
    {"DemoStop", DemoStop},
    // lua (file, timeDemo = false, screenshots = false) -> nothing: Plays the
    //   demo named file (the recorder made when there is none); the console
    //   closes once it plays. A time demo plays one recorded frame per engine
    //   frame without its sounds and measures the frame rate; screenshots
    //   saves every frame in ../Data/DemoScreenshots and makes it a time
    //   demo. A missing, damaged or other version's file plays nothing and
    //   the console says why.
    {"DemoPlay", DemoPlay},
    // lua () -> playing: True while a demo plays; makes no recorder.
    {"DemoIsPlaying", DemoIsPlaying},
    // lua (a = 0, b = 0, c = 0, d = 0) -> nothing: Writes the active
    //   camera's view (angles, eye, field of view) into the frame being
    //   recorded, once a frame; the four numbers are not used.
    {"DemoRecordPlayer", DemoRecordPlayer},
    // lua () -> fps: The frame rate the last time demo measured (0 before
    //   one, and once a demo that is not timed starts); nothing without a
    //   recorder.
    {"DemoGetLastFPS", DemoGetLastFPS},
    {nullptr, nullptr}};
