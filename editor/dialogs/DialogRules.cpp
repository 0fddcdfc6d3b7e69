/*
 * Decides what the editor's small dialogs accept and what they show. Typed text is parsed or
 * checked into an output argument, and the result tells the dialog whether to go on; list rows and
 * texts are built afresh on request. The parts that reach the running game go through the Lua
 * state or the engine pointer and give up quietly when it is null. SaveLevel and ActionDescription
 * leave the Lua stack at the height they found.
 */
#include "editor/dialogs/DialogRules.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files/GFileManager.h"
#include "core/files/GPack.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "input/system/InputSystem.h"
#include "render/graphics/GraphicsDevice.h"
#include "system/ORVSystem.h"
#include "editor/game/HostLuaFunctions.h"

const char* const kEnterANumber = "Please enter a number.";
const char* const kProjectExists = "Project already exist! Please change the name.";
const char* const kInvalidName = "Please enter a valid name.";

std::string FormatDialogFloat(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", double(value));
  return text;
}

bool ParseDialogFloat(const std::string& text, float& value) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const double parsed = std::strtod(begin, &end);
  if (end == begin) return false;
  while (*end == ' ' || *end == '\t') ++end;
  // strtod also reads "inf" and "nan", so isfinite turns those away, and the 3.4e38 limit keeps
  // the cast to float in range. With "12 " the loop above ends at the terminator and 12 is taken;
  // "12a" stops at 'a' and is refused.
  if (*end || !std::isfinite(parsed) || std::fabs(parsed) > 3.4e38) return false;
  value = float(parsed);
  return true;
}

bool ValuePrompt::Accept(const std::string& typed, std::string& message) {
  // Parsing goes into a local, so a refused text leaves both the old value and the caption's label
  // untouched.
  float parsed = 0;
  if (!ParseDialogFloat(typed, parsed)) {
    message = kEnterANumber;
    return false;
  }
  value = parsed;
  return true;
}

namespace {

String Trimmed(const String& text) {
  const char* begin = text.AsChar() ? text.AsChar() : "";
  const char* end = begin + std::strlen(begin);
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (begin < end && blank(*begin)) ++begin;
  while (end > begin && blank(end[-1])) --end;
  return String(begin, int(end - begin));
}

// True for a name that must not become part of a path: besides separators and "..", it catches the
// wildcards '*' and '?', since CheckLevelName puts the name into a file search. The cast to
// unsigned char keeps bytes from 0x80 up from counting as negative and so as control characters.
bool LeavesTheFolder(const char* name) {
  if (std::strchr(name, '/') || std::strchr(name, '\\') || std::strstr(name, "..")) return true;
  for (const char* p = name; *p; ++p)
    if (static_cast<unsigned char>(*p) < 0x20 || *p == '*' || *p == '?') return true;
  return false;
}

}  // namespace

LevelNameCheck CheckLevelName(const String& typed, GFileManager& files, String& name) {
  // The trimmed name is handed back even when the answer is a refusal.
  name = Trimmed(typed);
  const char* text = name.AsChar() ? name.AsChar() : "";
  // The range test compares character codes, so a digit is refused ("2Docks") while '_' passes, as
  // it lies between 'Z' and 'a'. The test for an empty name comes first.
  if (!*text || text[0] < 'A' || text[0] > 'z' || LeavesTheFolder(text))
    return LevelNameCheck::kInvalid;
  DynamicArray<String> found;
  files.FindFiles((String("../Data/Levels/") + name).AsChar(), found, 4);
  return found.Size() > 0 ? LevelNameCheck::kExists : LevelNameCheck::kOk;
}

void SaveLevel(Script& script, const String& name) {
  lua_State* L = script.GetState();
  if (!L) return;
  const int top = lua_gettop(L);
  lua_getfield(L, LUA_GLOBALSINDEX, "Game");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "SaveLevel");
    // The Game table is pushed again as self, which makes two arguments with the name. If Game is
    // not a table, nothing is called.
    lua_pushvalue(L, -2);
    lua_pushlstring(L, name.AsChar() ? name.AsChar() : "", size_t(name.Len()));
    if (ScriptProtectedCall(L, 2, 0) != 0) ShowScriptErrorBox(lua_tostring(L, -1));
  }
  lua_settop(L, top);
}

const std::vector<std::string>& ResolutionChoices() {
  static const std::vector<std::string> choices = {"640x480", "800x600", "1024x768", "1280x1024",
                                                   "1600x1200"};
  return choices;
}

int ResolutionIndex(const char* configured) {
  std::string wanted = configured ? configured : "";
  for (char& c : wanted)
    if (c == 'X') c = 'x';
  // Entries must match in full: "1024X768" becomes "1024x768" and gives 2, while null becomes an
  // empty text and gives -1.
  const std::vector<std::string>& choices = ResolutionChoices();
  for (size_t i = 0; i < choices.size(); ++i)
    if (choices[i] == wanted) return int(i);
  return -1;
}

std::string ResolutionSetting(const std::string& choice) {
  std::string setting = choice;
  for (char& c : setting)
    if (c == 'x') c = 'X';
  return setting;
}

void SetCfgResolution(Script& script, const std::string& setting) {
  lua_State* L = script.GetState();
  if (!L) return;
  lua_pushlstring(L, setting.data(), setting.size());
  // script writes Cfg.Resolution: the editor's video dialog's choice.
  ScriptSetField(L, "Cfg", "Resolution");
}

int ReadOptionSwitch(const ORVSystem* engine, OptionSwitch which) {
  if (!engine) return -1;
  if (which == OptionSwitch::kInverseMouse) return engine->input ? int(engine->input->invertMouse) : -1;
  return engine->graphics ? int(engine->graphics->shadows) : -1;
}

bool FlipOptionSwitch(ORVSystem* engine, OptionSwitch which) {
  // The read doubles as the null check, so the pointers used below are known to be set.
  if (ReadOptionSwitch(engine, which) < 0) return false;
  if (which == OptionSwitch::kInverseMouse)
    engine->input->invertMouse = !engine->input->invertMouse;
  else
    engine->graphics->shadows = !engine->graphics->shadows;
  return true;
}

int FindActionItem(const std::vector<std::string>& items, const std::string& name) {
  // An empty name would match the first item, because a comparison of zero characters succeeds.
  if (name.empty()) return -1;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].compare(0, name.size(), name) == 0) return int(i);
  return -1;
}

std::string ActionDescription(Script& script, const std::string& name) {
  if (!script.GetState() || name.empty()) return "";
  const ScriptObject value = script.Globals()["TXT"]["Actions"][name.c_str()];
  if (value.IsString()) return value.GetString();
  if (value.IsNumber()) {
    lua_State* L = script.GetState();
    value.PushValue();
    // lua_tostring converts the pushed copy in place, and the text is copied before the pop
    // because Lua may free the string afterwards.
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
  }
  return "";
}

std::vector<FileRow> FileSystemRows(const GFileManager& files) {
  std::vector<FileRow> rows;
  const FileIndex* index = files.GetFileIndex();
  if (!index) return rows;
  for (int i = 0; i < index->EntryCount(); ++i) {
    if (index->IsFree(i)) continue;
    const auto& entry = index->EntryAt(i);
    const FIdx* file = entry.value;
    const char* key = entry.key.AsChar() ? entry.key.AsChar() : "";
    FileRow row;
    // Numbers count rows, not table slots: with slots 0 and 2 in use, the rows are 0 and 1.
    row.number = std::to_string(rows.size());
    // An entry without a file record is shown as a loose file, with an empty pack column.
    const bool packed = file && file->pack;
    row.name = packed ? key : std::string("[d] ") + key;
    if (packed) row.pack = file->pack->GetFName();
    rows.push_back(row);
  }
  return rows;
}

std::vector<FolderRows> FileSystemFolders(const GFileManager& files) {
  std::vector<FolderRows> folders;
  const FolderIndex* index = files.GetFolderIndex();
  if (!index) return folders;
  for (int i = 0; i < index->EntryCount(); ++i) {
    if (index->IsFree(i)) continue;
    const auto& entry = index->EntryAt(i);
    // Folders whose file list is empty get no row.
    if (!entry.value.head) continue;
    FolderRows folder;
    folder.name = entry.key.AsChar() ? entry.key.AsChar() : "";
    for (const FIdx* file = entry.value.head; file; file = file->next)
      folder.files.push_back(file->name);
    folders.push_back(folder);
  }
  return folders;
}

std::string FileCountText(size_t count) { return "Files: " + std::to_string(count); }
