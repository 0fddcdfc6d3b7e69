// The editor frame's commands against a recording script host and scripted
// windows, without an engine: the Lua each command runs, the values it
// hands over, its state flags, its prompts and what a failure leaves in the
// output window.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "core/base/MessageSink.h"
#include "editor/frame/FrameCommandIds.h"
#include "editor/frame/FrameCommands.h"
#include "platform/registry/RegistryFile.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/editor/frame/RecordingScripts.h"
#include "tests/support/TempFolder.h"

using namespace frame_cmd;

namespace {

// Prompts answered with the values queued (none queued: Cancel).
class ScriptedWindows : public FrameWindows {
 public:
  // The prompt is recorded before it is answered, so cancelled ones appear in asked too. An entry
  // reads caption, label and offered value, as in "Scale Lights|Factor|2.5".
  bool AskValue(ValuePrompt& prompt) override {
    asked.push_back(prompt.caption + "|" + prompt.label + "|" + FormatDialogFloat(prompt.value));
    if (values.empty()) return false;
    prompt.value = values.front();
    // Each value serves one prompt, so a test queues as many values as it expects prompts to be
    // confirmed.
    values.erase(values.begin());
    return true;
  }
  bool AskConnect(ConnectChoice&) override { return false; }
  bool AskFloors(FloorChoice&) override { return false; }
  // The text comes in holding what the prompt offers and leaves holding what was typed. Unlike the
  // queued values, typed is not used up: it answers every prompt until the test changes it, and
  // while empty it means Cancel.
  bool AskScriptCommand(std::string& text) override {
    asked.push_back("script|" + text);
    if (typed.empty()) return false;
    text = typed;
    return true;
  }
  std::string AskWalkMapFile(bool, bool) override { return {}; }
  void SaveLevelAs(const std::string& caption) override { saveDialogs.push_back(caption); }
  // Shares the list with the save dialogs; the angle brackets keep the entry apart from a caption.
  void ShowFileSystem() override { saveDialogs.push_back("<files>"); }
  void NewView() override { ++views; }
  void CloseProgram() override { closed = true; }
  void Output(const std::string& text) override { output += text; }

  std::vector<float> values;
  std::string typed;
  std::vector<std::string> asked;
  std::vector<std::string> saveDialogs;
  std::string output;
  int views = 0;
  bool closed = false;
};

using Lines = std::vector<std::string>;

class FrameCommands : public ::testing::Test {
 protected:
  // The message sink is global. The one replaced is kept and put back in TearDown, since boxes
  // ends with the fixture and would leave a dangling pointer behind.
  void SetUp() override { previous = SetMessageSink(&boxes); }
  void TearDown() override { SetMessageSink(previous); }
  // Runs the command and answers the Lua it ran.
  std::vector<std::string> Ran(int id) {
    // Cleared first, so the result holds this command's lines alone. Execute must return true even
    // for a command that is cancelled or disabled; false is for unknown ids.
    scripts.lines.clear();
    EXPECT_TRUE(commands.Execute(id)) << id;
    return scripts.lines;
  }

  RecordingMessageSink boxes;
  MessageSink* previous = nullptr;
  RecordingScripts scripts;
  ScriptedWindows windows;
  // Declared after scripts and windows because its initialiser uses both, and members are built in
  // the order of their declaration.
  CMainFrameCommands commands{scripts, windows, "mine.ini"};
};

TEST_F(FrameCommands, EachCommandRunsItsLua) {
  struct Case {
    int id;
    // The level name the scripts report; "NoName" stands for a level that has not been saved under
    // a name.
    const char* level;
    Lines lua;
  };
  // The two long reloads run the same steps and differ only in the argument of Game:Init. The
  // order matters: the game is closed before the restart, and the settings and the level come
  // after Init has run in the new state.
  const Case cases[] = {
      {kNewProject, "lev", {"Game:NewLevel('NoName')"}},
      {kSaveLevelProperties, "lev", {"GObjects:SaveToCurrentLevel('lev')"}},
      {kSaveLevelAndObjects, "lev", {"Game:SaveLevel('lev',true)"}},
      {kSaveLights, "lev", {"GObjects:Save('CLight')", "GObjects:Save('CEnvironment')"}},
      {kSaveAreas, "lev", {"GObjects:Save('CArea')"}},
      {kSaveItems, "lev", {"GObjects:Save('CItem')"}},
      {kSaveSounds, "lev", {"GObjects:Save('CSound')"}},
      {kReloadTemplates, "lev", {"Game:ReloadTemplates()"}},
      {kApplyTweaks, "lev", {"Tweak:Load()"}},
      {kReloadObjects, "lev", {"Game:LoadLevel('lev')"}},
      {kReloadObjects, "NoName", {"Game:LoadLevel('NoName')"}},
      {kReloadScripts, "lev",
       {"Game:Close()", "<restart mine.ini>", "Game:Init(true)", "Editor.Enabled = false",
        "Cfg.Shadows = 0", "Game:LoadLevel('lev')", "Game.Active = false"}},
      {kReloadAll, "NoName",
       {"Game:Close()", "<restart mine.ini>", "Game:Init()", "Editor.Enabled = false",
        "Cfg.Shadows = 0", "Game:LoadLevel('NoName')", "Game.Active = false"}},
      {kEditAreas, "lev", {"Editor:OnMsg('OnEnableAreas',true)"}},
      {kEditLights, "lev", {"Editor:OnMsg('OnEnableLights',true)"}},
      {kEditSounds, "lev", {"Editor:OnMsg('OnEnableSounds',true)"}},
      {kEditBillboards, "lev", {"Editor.EditBillboardsAndDecals=true"}},
      {kEditAcoustics, "lev", {"Editor:OnMsg('OnEnableAcousticEnvs',true)"}},
      {kDisableDataCache, "lev", {"PrecacheDisabled = true"}},
      {kShowFloors, "lev", {"Editor:OnMsg('OnEnableFloorsEdit',1)"}},
      {kShowWaypoints, "lev", {"Editor:OnMsg('OnEnableWaypointsEdit',1)"}},
      // Commands that only call the engine run no Lua without one.
      {kStartLevel, "lev", {}},
      {kLoadLevel, "lev", {}},
      {kCloseLevel, "lev", {}},
      {kModeWireframe, "lev", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Each case gets its own host, windows and commands, because the switches keep their state: on
    // shared commands a second run of kEditAreas would send false.
    RecordingScripts fresh;
    fresh.level = c.level;
    ScriptedWindows quiet;
    CMainFrameCommands mine(fresh, quiet, "mine.ini");
    EXPECT_TRUE(mine.Execute(c.id));
    // The whole list is compared, so an extra line or a changed order fails as well.
    EXPECT_EQ(fresh.lines, c.lua);
    EXPECT_EQ(quiet.output, "");
  }
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_FALSE(commands.Execute(12345)) << "not a command of the frame";
}

// The switches tell the scripts every change, and their check marks follow.
TEST_F(FrameCommands, ModeSwitchesToggleAndReportTheirNewState) {
  struct Case {
    int id;
    const char* on;
    const char* off;
  };
  const Case cases[] = {
      {kEditAreas, "Editor:OnMsg('OnEnableAreas',true)", "Editor:OnMsg('OnEnableAreas',false)"},
      {kEditBillboards, "Editor.EditBillboardsAndDecals=true",
       "Editor.EditBillboardsAndDecals=false"},
      {kDisableDataCache, "PrecacheDisabled = true", "PrecacheDisabled = false"},
      {kShowFloors, "Editor:OnMsg('OnEnableFloorsEdit',1)", "Editor:OnMsg('OnEnableFloorsEdit',0)"},
      {kShowWaypoints, "Editor:OnMsg('OnEnableWaypointsEdit',1)",
       "Editor:OnMsg('OnEnableWaypointsEdit',0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Checkable is asked by id alone, without an object; the mark itself comes from State and
    // changes with each run.
    EXPECT_TRUE(CMainFrameCommands::Checkable(c.id));
    EXPECT_FALSE(commands.State(c.id).checked);
    EXPECT_EQ(Ran(c.id), Lines{c.on});
    EXPECT_TRUE(commands.State(c.id).checked);
    EXPECT_EQ(Ran(c.id), Lines{c.off});
    EXPECT_FALSE(commands.State(c.id).checked);
  }
  // Audio without a sound engine: only the check mark.
  EXPECT_EQ(Ran(kDisableAudio), Lines{});
  EXPECT_TRUE(commands.State(kDisableAudio).checked);
  // The pathfinder switch without a world: the flag alone.
  EXPECT_EQ(Ran(kUsePathfinder2), Lines{});
  // The flag and the check mark are both looked at, since the mark has to follow the flag.
  EXPECT_TRUE(commands.usePathfinder2);
  EXPECT_TRUE(commands.State(kUsePathfinder2).checked);
}

// Level names from the scripts reach Lua as string values: quotes, brackets
// and Lua code in a name stay a name.
TEST_F(FrameCommands, LevelNamesAreValuesNeverSource) {
  // The name holds the closing marks of all three kinds of Lua string, then a call, then a comment
  // sign to swallow the rest of a line. Pasted into any kind of literal, it would break out.
  const std::string name = "it's ]] a \"level\"') Exit() --";
  scripts.level = name;
  for (int id : {kSaveLevelProperties, kSaveLevelAndObjects, kReloadObjects}) {
    SCOPED_TRACE(id);
    scripts.calls.clear();
    // Saving level and objects runs only while the level is pristine, so the flag is set before
    // each command.
    commands.levelPristine = true;
    ASSERT_TRUE(commands.Execute(id));
    // The test stops here if nothing was called, because the next lines index the first call and
    // its first argument.
    ASSERT_EQ(scripts.calls.size(), 1u);
    ASSERT_GE(scripts.calls[0].second.size(), 1u);
    EXPECT_EQ(scripts.calls[0].second[0].kind, LuaArg::kString);
    EXPECT_EQ(scripts.calls[0].second[0].text, name);
  }
  // Commands that run source text instead of a call are recorded in runs; no part of the name may
  // turn up there.
  for (const std::string& source : scripts.runs)
    EXPECT_EQ(source.find("Exit() --"), std::string::npos) << "pasted into source: " << source;
  // The readable form of a call escapes quotes, backslashes and line ends, so a name with a line
  // break still prints on one line.
  EXPECT_EQ(DescribeCall("Game:LoadLevel", {LuaArg::Text("a'b\\c\n")}),
            "Game:LoadLevel('a\\'b\\\\c\\n')");
}

TEST_F(FrameCommands, UnnamedLevelsFallBackToSaveAsOrAreRefused) {
  scripts.level = "NoName";
  EXPECT_EQ(Ran(kSaveLevelProperties), Lines{});
  EXPECT_EQ(Ran(kSaveLevelAndObjects), Lines{});
  EXPECT_EQ(Ran(kSaveAllAs), Lines{});
  EXPECT_EQ(Ran(kNewProject), Lines{"Game:NewLevel('NoName')"});
  // One dialog for each of the four commands, in the order run. A new project differs from the
  // saves: it runs its Lua and asks for a name as well.
  EXPECT_EQ(windows.saveDialogs,
            (Lines{"Save All As", "Save All As", "Save All As", "Create New Project"}));
  // These four save a single kind of object and offer no dialog. Without a named level they show
  // one message and run nothing.
  for (int id : {kSaveLights, kSaveAreas, kSaveItems, kSaveSounds}) {
    boxes.shown.clear();
    EXPECT_EQ(Ran(id), Lines{});
    ASSERT_EQ(boxes.shown.size(), 1u) << id;
    EXPECT_EQ(boxes.shown[0].text, "You must first create project.");
  }
}

// Start Level passes true only to the first start after a reload; saving
// the level's objects waits for the next reload.
TEST_F(FrameCommands, StartAndPauseFollowTheLevelFlags) {
  scripts.level = "lev";
  // Two flags drive these states. Start and Pause follow levelStopped, while saving follows
  // levelPristine; both flags are true at first.
  EXPECT_TRUE(commands.State(kStartLevel).enabled);
  EXPECT_FALSE(commands.State(kPauseLevel).enabled);
  EXPECT_TRUE(commands.State(kSaveLevelAndObjects).enabled);
  commands.Execute(kStartLevel);
  EXPECT_FALSE(commands.levelStopped);
  EXPECT_FALSE(commands.levelPristine);
  EXPECT_FALSE(commands.State(kStartLevel).enabled);
  EXPECT_TRUE(commands.State(kPauseLevel).enabled);
  EXPECT_FALSE(commands.State(kSaveLevelAndObjects).enabled);
  // The command checks its own state, so running it by id while it is disabled saves nothing
  // either.
  EXPECT_EQ(Ran(kSaveLevelAndObjects), Lines{}) << "disabled: nothing saved";
  commands.Execute(kPauseLevel);
  EXPECT_TRUE(commands.levelStopped);
  // Pausing stops the level but does not make it pristine: its objects may have changed since the
  // start, and only the reload below brings both flags back to true.
  EXPECT_FALSE(commands.levelPristine);
  EXPECT_FALSE(commands.State(kSaveLevelAndObjects).enabled);
  commands.Execute(kReloadObjects);
  EXPECT_TRUE(commands.levelStopped);
  EXPECT_TRUE(commands.levelPristine);
  EXPECT_TRUE(commands.State(kSaveLevelAndObjects).enabled);
  for (int id : {kToggleBreakpoint, kStepOver, kStepInto, kClearBreakpoints, kFindPath})
    EXPECT_FALSE(commands.State(id).enabled) << id;
}

// Prompts offer their last accepted value; Cancel runs nothing and keeps
// the value.
TEST_F(FrameCommands, PromptsRunOnOkAndRememberTheirValue) {
  // One confirmed prompt serves two calls, since lights and environments are scaled by the same
  // factor.
  windows.values = {2.5f};
  EXPECT_EQ(Ran(kScaleLights),
            (Lines{"GObjects:Rescale(2.5,'CLight')", "GObjects:Rescale(2.5,'CEnvironment')"}));
  EXPECT_EQ(Ran(kScaleLights), Lines{}) << "cancelled";
  windows.values = {0.5f};
  EXPECT_EQ(Ran(kScaleItems), Lines{"GObjects:Rescale(0.5,'CItem')"});
  // Each command remembers its own factor: items are still offered 1 after the lights were given
  // 2.5. The cancelled prompt is listed too, and shows the remembered 2.5.
  EXPECT_EQ(windows.asked,
            (Lines{"Scale Lights|Factor|1", "Scale Lights|Factor|2.5", "Scale Items|Factor|1"}));
}

// The typed command runs as it is (never as a format), is offered again,
// and a failure is said in the output window.
TEST_F(FrameCommands, ScriptCommandRunsTheTypedTextAndReportsAFailure) {
  // The percent signs are the point: used as a format, %d would look for an argument that was
  // never passed and %% would shrink to one sign.
  windows.typed = "x = string.format('%d%%', 5)";
  EXPECT_EQ(Ran(kScriptCommand), Lines{"x = string.format('%d%%', 5)"});
  windows.typed = "error('no')";
  // A line is made to fail by its exact text. It is still recorded, so the check below sees it.
  scripts.failing["error('no')"] = true;
  EXPECT_EQ(Ran(kScriptCommand), Lines{"error('no')"});
  EXPECT_EQ(windows.output, "Command failed: error('no')\n");
  windows.typed.clear();
  EXPECT_EQ(Ran(kScriptCommand), Lines{}) << "cancelled";
  // Each prompt offers the text run before it, even the one that failed, so it can be corrected
  // rather than typed again.
  EXPECT_EQ(windows.asked,
            (Lines{"script|", "script|x = string.format('%d%%', 5)", "script|error('no')"}));
}

TEST_F(FrameCommands, AFailedCommandSaysSoInTheOutputWindow) {
  scripts.level = "lev";
  scripts.failing["Game:ReloadTemplates()"] = true;
  scripts.failing["Game:SaveLevel('lev',true)"] = true;
  commands.Execute(kReloadTemplates);
  commands.Execute(kSaveLevelAndObjects);
  // Both commands go on to report, and the messages add up in the order run. A call with arguments
  // is shown in the same form that is recorded.
  EXPECT_EQ(windows.output,
            "Command failed: Game:ReloadTemplates()\nCommand failed: Game:SaveLevel('lev',true)\n");
}

// Extract Game Data asks first; cancelled it does nothing, else it makes
// the folders and extracts each pack in turn.
TEST_F(FrameCommands, ExtractGameDataAsksThenExtractsEveryPack) {
  TempFolder tree;
  ASSERT_EQ(mkdir((tree.Path() + "/Bin").c_str(), 0755), 0);
  // The folder is spelled in lower case like the ones the command makes below it. The Lua lines
  // say ../Data, which is another folder on a case-sensitive file system, but here those lines are
  // only recorded.
  ASSERT_EQ(mkdir((tree.Path() + "/data").c_str(), 0755), 0);
  // The command uses paths that begin with "..", so the working directory has to be a folder
  // beside data.
  ScopedDirectory bin(tree.Path() + "/Bin");
  ASSERT_TRUE(bin.entered);
  boxes.answer = kAnswerCancel;
  EXPECT_EQ(Ran(kExtractGameData), Lines{});
  struct stat info;
  EXPECT_NE(stat("../data/maps", &info), 0) << "nothing made when cancelled";
  boxes.answer = kAnswerOk;
  // Seven packs go into three folders: the numbered Maps and Textures packs are extracted into the
  // folder of the first one, after it.
  EXPECT_EQ(Ran(kExtractGameData),
            (Lines{"FS.ExtractPack('../Data/Levels.pak','../Data/Levels')",
                   "FS.ExtractPack('../Data/Maps.pak','../Data/Maps')",
                   "FS.ExtractPack('../Data/Maps1.pak','../Data/Maps')",
                   "FS.ExtractPack('../Data/Maps2.pak','../Data/Maps')",
                   "FS.ExtractPack('../Data/Textures.pak','../Data/Textures')",
                   "FS.ExtractPack('../Data/Textures1.pak','../Data/Textures')",
                   "FS.ExtractPack('../Data/Textures2.pak','../Data/Textures')"}));
  for (const char* folder : {"../data/textures", "../data/levels", "../data/maps"})
    EXPECT_EQ(stat(folder, &info), 0) << folder;
  ASSERT_EQ(boxes.shown.size(), 3u) << "asked twice, then the result";
  // Box 0 is the question that was cancelled, box 1 the one accepted and box 2 the result.
  EXPECT_EQ(boxes.shown[1].caption, "Extract Game Data");
  EXPECT_EQ(boxes.shown[2].text, "Successful");
  EXPECT_EQ(boxes.shown[2].caption, "Extract Game Data");
}

TEST_F(FrameCommands, WindowCommandsReachTheFrame) {
  commands.Execute(kNewView);
  commands.Execute(kFileSystemMonitor);
  commands.Execute(kExit);
  EXPECT_EQ(windows.views, 1);
  // The marker is what ScriptedWindows::ShowFileSystem adds, so this shows that the monitor was
  // opened and no save dialog was.
  EXPECT_EQ(windows.saveDialogs, Lines{"<files>"});
  EXPECT_TRUE(windows.closed);
}

// Closing the frame writes the two switches as profile values; other
// values of the settings file stay.
TEST_F(FrameCommands, TheProfileValuesAreWrittenIntoTheSettingsFile) {
  TempFolder folder;
  const std::string path = folder.Path() + "/registry.ini";
  registry::RegistryFile before;
  // A value the commands know nothing of is put into the file first, to see whether saving merges
  // into the file or replaces it.
  before.Set("Software\\Sepulvane\\Vexador", "LastPort", {registry::ValueType::kDword, {}, 3455});
  ASSERT_TRUE(before.Save(path));
  commands.Execute(kDisableAudio);
  ASSERT_TRUE(commands.SaveProfile(path));
  registry::RegistryFile after;
  ASSERT_TRUE(after.Load(path));
  // Audio was switched off once above, so its value is 1. The data cache switch was not touched
  // and is still written, as a number of 0.
  EXPECT_EQ(after.Query(CMainFrameCommands::kProfileKey, "DisabledAudio").number, 1u);
  EXPECT_EQ(after.Query(CMainFrameCommands::kProfileKey, "DisabledDataCache").type,
            registry::ValueType::kDword);
  EXPECT_EQ(after.Query(CMainFrameCommands::kProfileKey, "DisabledDataCache").number, 0u);
  EXPECT_EQ(after.Query("Software\\Sepulvane\\Vexador", "LastPort").number, 3455u);
  // An empty path names no file, and the failure is returned to the caller.
  EXPECT_FALSE(commands.SaveProfile(""));
}

}  // namespace
