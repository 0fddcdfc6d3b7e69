#pragma once
// The rules of the editor's small dialogs, apart from their windows
// (editor/ui/EditorDialogs.h): number exchange, the save-level name check,
// the resolution choice of the options dialog and the file system monitor's
// rows.

#include <string>
#include <vector>

#include "core/base/String.h"

class GFileManager;
class ORVSystem;
class Script;

// Number exchange: values are shown with up to 6 significant digits; a
// text that does not read as a whole number (blanks around it allowed) is
// refused with "Please enter a number.".
extern const char* const kEnterANumber;
std::string FormatDialogFloat(float value);
bool ParseDialogFloat(const std::string& text, float& value);

// A value prompt's members change only when OK is accepted; Cancel keeps
// the previous value whatever was typed.
struct ValuePrompt {
  std::string caption;
  std::string label;
  float value = 0;
  // The typed text on OK: false (the value kept) with the message to show.
  bool Accept(const std::string& typed, std::string& message);
};

// The save-level dialog's check of a typed name, blanks at both ends
// removed: refused when a folder of that name exists under
// "../Data/Levels/" ("Project already exist! Please change the name."),
// when it is empty or its first character lies outside 'A' to 'z' ("Please
// enter a valid name."). A name that could leave the levels folder (a
// slash, a backslash, "..") or holds control characters is refused as
// invalid too.
enum class LevelNameCheck { kOk, kExists, kInvalid };
extern const char* const kProjectExists;
extern const char* const kInvalidName;
LevelNameCheck CheckLevelName(const String& typed, GFileManager& files, String& name);
// Runs Game:SaveLevel(name) with the name as an argument (never as Lua
// text).
void SaveLevel(Script& script, const String& name);

// The options dialog's resolutions, and the entry that Cfg.Resolution (with
// 'X' read as 'x') selects; -1 for none.
const std::vector<std::string>& ResolutionChoices();
int ResolutionIndex(const char* configured);
// The setting written back for an entry: its text with 'x' as 'X'.
std::string ResolutionSetting(const std::string& choice);
// Sets Cfg.Resolution to the text through the Lua API.
void SetCfgResolution(Script& script, const std::string& setting);

// The options dialog's two switches over the running engine: the input
// system's mouse inversion and the graphics device's shadows. Read gives
// -1 when there is nothing to switch (no engine, or it has no input system
// or no graphics device), else 0 or 1; Flip turns it over and answers
// false when there is nothing to switch.
enum class OptionSwitch { kInverseMouse, kShadows };
int ReadOptionSwitch(const ORVSystem* engine, OptionSwitch which);
bool FlipOptionSwitch(ORVSystem* engine, OptionSwitch which);

// The action editor: the item of the action list that the dialog selects
// for an action name (the first that begins with the name, case as typed;
// -1 for none and for an empty name), and the description shown for an
// action (TXT.Actions[name]: a string or a number as text, else empty).
int FindActionItem(const std::vector<std::string>& items, const std::string& name);
std::string ActionDescription(Script& script, const std::string& name);

// The file system monitor: one row per file the manager knows, in table
// order (number from 0, the name, "[d] " before loose files on disk, the
// pack's file name), and the folders with the files listed in them.
struct FileRow {
  std::string number;
  std::string name;
  std::string pack;
};
struct FolderRows {
  std::string name;
  std::vector<std::string> files;
};
std::vector<FileRow> FileSystemRows(const GFileManager& files);
std::vector<FolderRows> FileSystemFolders(const GFileManager& files);
std::string FileCountText(size_t count);
