#pragma once
// CDedicatedServerLauncher: the dedicated-server launcher's logic, apart
// from its dialog (editor/ui/LauncherDialog.h), which shows the pages and
// calls it; without a display the host runs it with no view at all.
//
// Start: the General and Rules pages read from their controls (a bad value
// stops here, its message shown by the view); an empty server map list
// says "Please select a map!" (and the log names the configuration's list
// of maps for the game mode, with an example or the folder its levels come
// from); the pages' Lua lines and "Cfg:Save()" run in the current state;
// the engine's line is built ("+dedicatedserver
// +map <first server map> +port <port>", " +private" for a local server,
// " +interface <address>" for a chosen address longer than 5 characters);
// the Lua state is replaced by a fresh one and the engine started with the
// line. A server that did not start is reported ("The server could not be
// started.") and whatever engine object was made is deleted; the launcher
// stays stopped. A running server gets "Game_BackupServerSettings()" and
// "VexMenu.mapsOnServer = {...}" and the button reads "Stop".
//
// Stop: the same reading of the two pages, then "Game:Close()" (when the
// game is there) and the engine deleted; the Lua state stays until the
// next start. Exit writes the pages and "Cfg:Save()" and asks the program
// to end.
//
// The launcher reaches the program through LauncherHost (the Lua state,
// the engine's start and stop, boxes), which tests replace with a
// recording fake.

#include <string>
#include <vector>

#include "editor/launcher/ServerSettingsPages.h"

class GFileManager;
class Script;

enum LauncherPage { kGeneralPage = 0, kMapsPage, kRulesPage, kVotingPage, kConsolePage };

class LauncherHost {
 public:
  virtual ~LauncherHost() = default;
  // The Lua state the pages read and write.
  virtual Script& Lua() = 0;
  // Throws the state away and opens a fresh one, ready for the engine's
  // start (the host's Lua functions and start-up scripts in it).
  virtual void RestartLua() = 0;
  // Starts the engine with the line; true when it runs a server.
  virtual bool StartServer(const std::string& commandLine) = 0;
  // Deletes the engine, if one exists.
  virtual void StopServer() = 0;
  virtual bool EngineExists() = 0;
  virtual void ResetEngineTimer() = 0;
  virtual GFileManager& Files() = 0;
  virtual bool ZJInstalled() = 0;
  virtual void ShowBox(const std::string& text) = 0;
  virtual void Quit() = 0;
};

// The dialog's side: its pages' controls and the Start button.
class LauncherView {
 public:
  virtual ~LauncherView() = default;
  // Reads a page's controls into its members; false (its message shown)
  // when a value is refused.
  virtual bool ExchangeIn(LauncherPage) { return true; }
  // Writes a page's members into its controls.
  virtual void ExchangeOut(LauncherPage) {}
  virtual void SetStartText(const char*) {}
};

class CDedicatedServerLauncher {
 public:
  CDedicatedServerLauncher(LauncherHost& host, LauncherView* view = nullptr)
      : host_(host), view_(view ? view : &noView_) {}
  void SetView(LauncherView* view) { view_ = view ? view : &noView_; }

  // "Vexador Dedicated Server ver. " and the Lua global ZJ_VERSION.
  std::string Title();
  // The pages from Cfg: General, Rules, Maps (with the stored mode),
  // Voting; then the interface list.
  void LoadPages();
  // A mode chosen on the Maps page: its lists loaded again from Cfg.
  void LoadMapsForMode();
  void StartStop();
  void Exit();
  // The hidden "LUA" button's command, run as typed.
  void RunLuaCommand(const std::string& text);
  // The Console page's command: to "Hud_OnConsoleCommand" while the game's
  // console exists, else the box "Server is not started!".
  void SendConsoleCommand(const std::string& text);

  std::string CommandLine() const;
  std::string MapsOnServerLine() const;
  bool Running() const { return running_; }

  ServerGeneralPage general;
  ServerMapsPage maps;
  ServerRulesPage rules;
  ServerVotingPage voting;

  static const char* const kSelectAMap;
  static const char* const kNotStarted;
  static const char* const kServerFailed;

 private:
  bool ReadPage(LauncherPage page);
  bool ReadPages();
  void SavePages(bool readFirst);
  void Start();
  void Stop();
  void SayWhereTheMapsAre() const;

  LauncherHost& host_;
  LauncherView noView_;
  LauncherView* view_;
  bool running_ = false;
};
