#include "editor/game/HostLuaFunctions.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/base/MessageSink.h"
#include "core/script/Script.h"
#include "editor/game/ScriptErrorReport.h"
#include "editor/host/HostShell.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/graphics/RenderWindow.h"
#include "system/ORVSystem.h"

namespace {

HostLuaSettings gSettings;
bool gLogFullReported = false;
int gPersonsBoxes = 0;

const char* TimeText() {
  if (GEngine) return GEngine->driver.GetTimeAsString();
  static SystemDriver driver;
  return driver.GetTimeAsString();
}

void ResetEngineTimer() {
  if (GEngine) GEngine->ResetTimer();
}

// Leaves full screen before a box, so that the box is seen.
void LeaveFullScreen() {
  if (!GEngine) return;
  GraphicsDevice* graphics = GEngine->graphics;
  if (graphics && graphics->fullScreen && graphics->window) graphics->window->Minimize();
}

int Alert(lua_State* L) {
  // Whatever a script hands on as an error (a pcall's error value, a
  // table) is shown as tostring shows it; no argument shows an empty box.
  const int type = lua_type(L, 1);
  if (type == LUA_TNONE || type == LUA_TNIL || type == LUA_TSTRING || type == LUA_TNUMBER) {
    ShowScriptErrorBox(Script(L).GetString(1, nullptr));
    return 0;
  }
  ShowScriptErrorBox(ScriptPushValueText(L, 1));
  return 0;
}

int MsgBox(lua_State* L) {
  const char* text = Script(L).GetString(1, nullptr);
  if (!BoxesGoToTheLog()) LeaveFullScreen();
  ShowMessageBox(text ? text : "", "Script Message", kMsgTopMost | kMsgSetForeground);
  ResetEngineTimer();
  return 0;
}

int Exit(lua_State* L) {
  // A process's status is one byte; a number that is none (NaN, 256) still
  // says the run failed.
  const double status = Script(L).GetNumber(1, 0);
  gSettings.exitStatus = status == 0 ? 0 : status >= 1 && status <= 255 ? int(status) : 1;
  if (HostShell* shell = GetHostShell()) shell->PostClose();
  return 0;
}

int DoFile(lua_State* L) {
  Script script(L);
  const char* name = script.GetString(1, nullptr);
  const bool report = script.GetBool(2, true);
  script.DoFile(name, report);
  return 0;
}

int GetVexadorVersionString(lua_State* L) {
  lua_pushstring(L, "1.4");
  return 1;
}

int Nothing(lua_State*) { return 0; }

int PostMessage(lua_State* L) {
  Script script(L);
  const int a = script.GetInt(1, 0);
  const int b = script.GetInt(2, 0);
  if (HostShell* shell = GetHostShell()) shell->PostMainWindowMessage(kEditorPlayMessage, a, b);
  return 0;
}

int DSConsoleAddMessage(lua_State* L) {
  const char* text = Script(L).GetString(1, nullptr);
  if (!gSettings.dedicated || !gSettings.console) return 0;
  String line = StripColorCodes(text);
  line += "\n";
  gSettings.console->AddMessage(line);
  return 0;
}

int DSConsoleSetCurrText(lua_State* L) {
  const char* text = Script(L).GetString(1, nullptr);
  if (!gSettings.dedicated || !gSettings.console) return 0;
  gSettings.console->SetCommandText(String(text ? text : ""));
  return 0;
}

const luaL_Reg kEditorLibrary[] = {
    {"OnMsg", Nothing},
    {"AddObjectTemplate", Nothing},
    {"OutputText", Nothing},
    {"PostMessage", PostMessage},
    {nullptr, nullptr},
};

}  // namespace

bool BoxesGoToTheLog() {
  HostShell* shell = GetHostShell();
  if (!shell || !shell->HasDisplay()) return true;
  if (gPersonsBoxes > 0) return false;
  return (gSettings.dedicated && GEngine) || (GEngine && GEngine->InServerMode());
}

PersonsBox::PersonsBox() { ++gPersonsBoxes; }
PersonsBox::~PersonsBox() { --gPersonsBoxes; }

HostLuaSettings& GetHostLuaSettings() { return gSettings; }

void RegisterHostLuaFunctions(Script& script) {
  script.RegisterFunction("_ALERT", Alert);
  script.RegisterFunction("MsgBox", MsgBox);
  script.RegisterFunction("Exit", Exit);
  script.RegisterFunction("DoFile", DoFile);
  script.RegisterFunction("GetVexadorVersionString", GetVexadorVersionString);
  script.RegisterLibrary("EDITOR", kEditorLibrary, false);
  script.RegisterFunction("DSConsole_AddMessage", DSConsoleAddMessage);
  script.RegisterFunction("DSConsole_SetCurrText", DSConsoleSetCurrText);
}

String StripColorCodes(const char* text) {
  String out("");
  if (!text) return out;
  for (const char* p = text; *p; ++p) {
    if (*p == '#') {
      if (!p[1]) break;
      ++p;
      continue;
    }
    out += *p;
  }
  return out;
}

void ShowScriptErrorBox(const char* message) {
  const char* text = message ? message : "";
  ++gSettings.scriptErrors;
  if (!BoxesGoToTheLog()) LeaveFullScreen();
  if (AppendScriptErrorRecord("script_error.log", TimeText(), text) == LogAppend::kFull &&
      !gLogFullReported) {
    gLogFullReported = true;
    std::fprintf(stderr, "VexEditor: script_error.log is full; this run's later errors are not logged "
                         "(the next run sets it aside)\n");
  }
  // The host's sink shows the box, or writes it to the log (answering
  // Ignore) where no one can answer it.
  // The box's note on its Retry button is left out of the log's line.
  const int answer =
      ShowMessageBoxWithNote(text, "\n\n Press \"Retry\" to Debug.", "Script Error",
                             kMsgAbortRetryIgnore | kMsgTopMost | kMsgSetForeground);
  if (answer == kAnswerRetry) {
    const std::vector<std::string> command =
        ScriptEditorCommand(ConfiguredScriptEditor(), FindScriptLocation(text));
    StartProgram(command);
  }
  ResetEngineTimer();
  if (answer == kAnswerAbort) {
    // The engine goes first, while the scripts can still save the
    // configuration; the state is closed without returning into it.
    delete GEngine;
    GEngine = nullptr;
    GScript.Release();
    std::fflush(nullptr);
    // The run ended on a script error: a failure, never status 0.
    _exit(1);
  }
}
