#pragma once
// The dedicated-server launcher's settings pages, apart from their windows:
// General ("Server"), Rules, Maps ("Mode && Maps") and Voting. Each page
// keeps its members, fills them from the scripts' Cfg table (LoadFromCfg),
// reads typed texts into them with the controls' limits (ExchangeIn, which
// names the first bad value and changes nothing), gives them back as texts
// (ExchangeOut), and writes them into Cfg as Lua assignment lines
// (SaveLines, run by SaveToCfg) in the layout the configuration has always
// had. Texts go into those lines as Lua string literals, escaped, so a
// quote in a server name arrives as typed.
//
// Cfg is read through the state's API: a key that is not there reads as
// empty text, 0, false or an empty list.

#include <cstdint>
#include <string>
#include <vector>

class GFileManager;
class Script;

// A Lua string literal holding the text as it is, in the quote given.
std::string LuaQuoted(const std::string& text, char quote = '"');

// Runs each line as Lua text as it is (a '%' is no format directive).
void RunLuaLines(Script& script, const std::vector<std::string>& lines);

// The port a server takes when none is set.
constexpr uint32_t kDefaultServerPort = 3455;

class ServerGeneralPage {
 public:
  struct Texts {
    std::string serverName, password, port, maxSpectators, maxPlayers, serverFps;
  };

  void LoadFromCfg(Script& script, bool zjInstalled);
  // A refused text leaves the page as it was; the message is the
  // control's prompt, and `setting` (when given) names the configuration's
  // key of the refused value.
  bool ExchangeIn(const Texts& typed, std::string& message, std::string* setting = nullptr);
  Texts ExchangeOut() const;
  std::vector<std::string> SaveLines() const;
  void SaveToCfg(Script& script) const;

  // The port's "Default" box: ticked disables the port's edit and sets the
  // port to 3455; cleared enables the edit.
  void SetPortDefault(bool ticked);
  // "Limit" (true) or "Default" (false) for the frame rate: the rate's edit
  // and arrows are enabled only with a limit.
  void SetFpsLimit(bool limit);
  // The arrows: the member minus the arrow's step (up reports -1), kept in
  // its range (max players 1..16, max spectators 1..8 in 8 bits, frame
  // rate 30..120).
  void SpinMaxPlayers(int step);
  void SpinMaxSpectators(int step);
  void SpinServerFps(int step);

  std::string serverName, password;
  uint32_t port = 0;
  uint8_t maxSpectators = 0;
  uint8_t maxPlayers = 1;
  uint32_t serverFps = 0;
  bool publicServer = true;  // "Public (GameSpy)", else "Local"
  bool publicEnabled = true;
  bool portDefault = false;
  bool portEnabled = true;
  bool limitFps = false;
  // The interface chosen for "+interface" (empty: none).
  std::string interfaceAddress;
};

class ServerRulesPage {
 public:
  struct Texts {
    std::string fragLimit, timeLimit, captureLimit, lmsLives, weaponRespawnTime;
  };

  void LoadFromCfg(Script& script);
  // A refused text leaves the page as it was; the message is the
  // control's prompt, and `setting` (when given) names the configuration's
  // key of the refused value.
  bool ExchangeIn(const Texts& typed, std::string& message, std::string* setting = nullptr);
  Texts ExchangeOut() const;
  std::vector<std::string> SaveLines() const;
  void SaveToCfg(Script& script) const;
  // Arrows: the member minus the step, not below 0.
  static void Spin(uint32_t& member, int step);

  uint32_t fragLimit = 0, timeLimit = 0, captureLimit = 0, lmsLives = 0;
  uint32_t weaponRespawnTime = 0;
  bool weaponsStay = false, allowBunnyhopping = false, allowForwardRJ = false,
       allowBrightskins = false, powerupDrop = false, powerups = false, teamDamage = false,
       clientConsoleLockdown = false;
};

class ServerVotingPage {
 public:
  static constexpr int kFlags = 20;
  struct Flag {
    const char* key;
    const char* label;
  };
  static const Flag kTable[kFlags];

  void LoadFromCfg(Script& script);
  std::vector<std::string> SaveLines() const;
  void SaveToCfg(Script& script) const;

  bool flags[kFlags] = {};
};

class ServerMapsPage {
 public:
  struct Mode {
    const char* text;
    const char* key;
    const char* pattern;
  };
  static constexpr int kModes = 8;
  static const Mode kModeTable[kModes];
  // The selected mode (FFA's without one).
  const Mode& CurrentMode() const { return kModeTable[mode >= 0 && mode < kModes ? mode : 0]; }
  // The base content's maps, listed only when it is installed.
  static bool IsBaseContentMap(const std::string& name);

  // Empties both lists; with `withMode`, selects the first mode that begins
  // with Cfg.GameMode (without regard to case; none keeps the selection);
  // lists the mode's level folders (not those starting with '_', nor base
  // content that is not installed, nor names the engine's command line
  // cannot carry) and moves the mode's stored maps to the server list.
  void LoadFromCfg(Script& script, GFileManager& files, bool withMode, bool zjInstalled);
  // A new mode chosen: the lists are loaded again for it.
  void SelectMode(Script& script, GFileManager& files, int index, bool zjInstalled);
  // ">>" and "<<": false without such an entry.
  bool MoveToServer(int availableIndex);
  bool MoveToAvailable(int serverIndex);
  std::vector<std::string> SaveLines() const;
  void SaveToCfg(Script& script) const;
  // The map-list key of the selected mode (FFA's without one).
  const char* MapListKey() const;
  // "{'a','b',}" of the server list, each name a Lua literal.
  std::string MapItems() const;

  int mode = 0;  // -1: none selected
  std::vector<std::string> available;  // kept sorted
  std::vector<std::string> server;     // in the order maps were added

 private:
  void InsertAvailable(const std::string& name);
};
