/*
 * Carries the launcher's server settings between the Lua table Cfg, typed texts and Lua source
 * lines. Loading reads Cfg through the small Cfg readers, which leave the Lua stack as they found
 * it. Saving goes the other way as text: SaveLines builds assignments and RunLuaLines executes
 * them in order, so a later line overrides an earlier one. Typed numbers and names are checked on
 * a copy of the page, which replaces the page only when every field has passed. The maps page also
 * searches the level folders and splits the names found between two lists, so a folder moved to
 * one leaves the other.
 */
#include "editor/launcher/ServerSettingsPages.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <lua.hpp>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"
#include "core/files/GFileManager.h"
#include "core/script/Script.h"
#include "net/handshake/PasswordCipher.h"

namespace {

// Longest server name or password that ReadText lets through, counted in bytes.
constexpr size_t kMaxTextLength = 15;

// Cfg.<key> pushed (nil when Cfg or the key is not there).
void PushCfg(lua_State* L, const char* key) {
  // Exactly one value is left on the stack whichever branch runs, so each caller pops one. Without
  // the test, indexing a Cfg that is nil would raise a Lua error.
  lua_getfield(L, LUA_GLOBALSINDEX, "Cfg");
  if (lua_istable(L, -1))
    lua_getfield(L, -1, key);
  else
    lua_pushnil(L);
  // Takes out Cfg itself from under the value.
  lua_remove(L, -2);
}

std::string CfgText(Script& script, const char* key) {
  lua_State* L = script.GetState();
  if (!L) return {};
  PushCfg(L, key);
  std::string text;
  // Numbers count as text too, so a password stored as 1234 without quotes loads as "1234". Other
  // types give an empty string.
  if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
    size_t length = 0;
    const char* value = lua_tolstring(L, -1, &length);
    // Copied before the pop, because Lua may free the string once it is off the stack. The
    // explicit length keeps any zero bytes inside it.
    text.assign(value, length);
  }
  lua_pop(L, 1);
  return text;
}

uint32_t CfgUnsigned(Script& script, const char* key) {
  lua_State* L = script.GetState();
  if (!L) return 0;
  PushCfg(L, key);
  // A string that Lua can convert counts as a number here, so "27" reads as 27.
  double value = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0;
  lua_pop(L, 1);
  // Written as a negated test so that NaN ends up as 0 along with negatives. The two bounds keep
  // the cast defined, since a double outside 32 bits may not be converted; fractions are cut, so
  // 2.7 gives 2.
  if (!(value > 0)) return 0;
  if (value >= 4294967295.0) return 4294967295u;
  return uint32_t(value);
}

bool CfgBool(Script& script, const char* key) {
  lua_State* L = script.GetState();
  if (!L) return false;
  PushCfg(L, key);
  // Lua's own truth rule: nil and false are false, while the number 0 and an empty string are
  // true.
  const bool value = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return value;
}

std::vector<std::string> CfgList(Script& script, const char* key) {
  std::vector<std::string> list;
  lua_State* L = script.GetState();
  if (!L) return list;
  PushCfg(L, key);
  if (lua_istable(L, -1)) {
    // Lua arrays start at 1. Entries that are not strings are skipped, numbers included, so the
    // result can be shorter than the table.
    const int count = int(lua_objlen(L, -1));
    for (int i = 1; i <= count; ++i) {
      lua_rawgeti(L, -1, i);
      size_t length = 0;
      const char* text = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &length) : nullptr;
      if (text) list.emplace_back(text, length);
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  return list;
}

const char* Bool(bool value) { return value ? "true" : "false"; }

// The overload is chosen by the argument's type, which must agree with the format: %u for this
// one, %s for the next. The buffer cuts longer output, so free text such as the server name is
// joined on through LuaQuoted instead.
std::string Line(const char* format, unsigned value) {
  char text[96];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Line(const char* format, const char* value) {
  char text[160];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Strips spaces and tabs at both ends: "  45\t" has its first kept character at 2 and its last at
// 3, giving "45". Text with nothing else in it gives an empty string.
std::string Trim(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  const size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// A typed whole number within [low, high]; the framework's prompts.
bool ReadUnsigned(const std::string& typed, uint32_t low, uint32_t high, uint32_t& value,
                  std::string& message) {
  const std::string text = Trim(typed);
  // Ten digits are enough for 4294967295, and the cap keeps std::stoull from overflowing and
  // throwing. Signs and inner blanks fail the digit test, so "-1" and "+5" are refused, as is a
  // number padded with zeros to eleven digits.
  bool digits = !text.empty() && text.size() <= 10;
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  const unsigned long long parsed = digits ? std::stoull(text) : 0;
  // Ten digits can still exceed 32 bits: 4294967296 gets this prompt, not the range prompt below.
  if (!digits || parsed > 4294967295ull) {
    message = "Please enter a positive integer.";
    return false;
  }
  if (parsed < low || parsed > high) {
    message = "Please enter an integer between " + std::to_string(low) + " and " +
              std::to_string(high) + ".";
    return false;
  }
  value = uint32_t(parsed);
  return true;
}

bool ReadText(const std::string& typed, std::string& value, std::string& message) {
  // The text is not trimmed, so blanks count and are kept. A refusal leaves the value alone.
  if (typed.size() > kMaxTextLength) {
    message = "Please enter no more than " + std::to_string(kMaxTextLength) + " characters.";
    return false;
  }
  value = typed;
  return true;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() &&
         strncasecmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

bool LessNoCase(const std::string& a, const std::string& b) {
  // Names that differ only in case are ordered by plain comparison, so "DM_A" comes before "dm_a"
  // and no two different names tie.
  const int order = strcasecmp(a.c_str(), b.c_str());
  return order != 0 ? order < 0 : a < b;
}

// A level folder the engine's command line can carry as one "+map" token.
bool CarriableMapName(const std::string& name) {
  if (name.empty()) return false;
  // The unsigned type matters: bytes from 0x80 up, as in UTF-8 names, would be negative in a
  // signed char and be refused as being below the blank.
  for (unsigned char c : name)
    if (c <= ' ' || c == '"' || c == 0x7F) return false;
  return true;
}

}  // namespace

std::string LuaQuoted(const std::string& text, char quote) {
  std::string out(1, quote);
  for (unsigned char c : text) {
    // Only the delimiter in use is escaped, so it's stays as it is between double quotes but
    // becomes it\'s between single ones.
    if (c == '\\' || c == static_cast<unsigned char>(quote)) {
      out += '\\';
      out += char(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      char code[8];
      // Always three digits, because Lua reads up to three after the backslash: byte 1 followed by
      // the character 2 must be \0012, as \12 would be read as byte 12.
      std::snprintf(code, sizeof code, "\\%03u", unsigned(c));
      out += code;
    } else {
      out += char(c);
    }
  }
  out += quote;
  return out;
}

void RunLuaLines(Script& script, const std::vector<std::string>& lines) {
  if (!script.Initialized()) return;
  for (const std::string& line : lines) {
    // Each line starts from the same stack height, and whatever it leaves behind is dropped before
    // the next one runs.
    const int top = script.GetTop();
    script.DoBuffer(line.c_str(), line.c_str());
    script.SetTop(top);
  }
}

// ---------------------------------------------------------------- General

void ServerGeneralPage::LoadFromCfg(Script& script, bool zjInstalled) {
  serverName = CfgText(script, "ServerName");
  password = CfgText(script, "ServerPassword");
  maxPlayers = uint8_t(CfgUnsigned(script, "MaxPlayers"));
  maxSpectators = uint8_t(CfgUnsigned(script, "MaxSpectators"));
  port = CfgUnsigned(script, "ServerPort");
  // The "Default" box is not stored in Cfg but derived from the port: 3455 ticks it and disables
  // the edit. A missing key reads as port 0, which leaves the box clear and the edit enabled.
  portDefault = port == kDefaultServerPort;
  portEnabled = !portDefault;
  publicServer = CfgBool(script, "PublicServer");
  // Whether the public choice can be changed depends on the caller's flag; the stored choice is
  // loaded either way.
  publicEnabled = zjInstalled;
  serverFps = CfgUnsigned(script, "ServerFPS");
  limitFps = CfgBool(script, "LimitServerFPS");
}

bool ServerGeneralPage::ExchangeIn(const Texts& typed, std::string& message,
                                   std::string* setting) {
  // All readers write into this copy, so a refusal at a late field also discards the fields
  // accepted before it. Members that have no text, such as publicServer, come through the copy
  // unchanged.
  ServerGeneralPage read = *this;
  // The reader has already set the message; this adds the key, so the caller can tell which field
  // to point at.
  const auto refused = [setting](const char* key) {
    if (setting) *setting = key;
    return false;
  };
  if (!ReadText(typed.serverName, read.serverName, message)) return refused("ServerName");
  if (!ReadText(typed.password, read.password, message)) return refused("ServerPassword");
  // The password travels through the connection's cipher, which holds
  // only its own alphabet: another character could never be typed in.
  if (!password_cipher::Accepts(String(read.password.c_str()))) {
    message = "The password may hold only letters, digits, '-' and '_'.";
    return refused("ServerPassword");
  }
  // The engine's port is 16 bits: a larger number would become another
  // port.
  if (!ReadUnsigned(typed.port, 1, 65535, read.port, message)) return refused("ServerPort");
  // ReadUnsigned writes 32 bits and the two counts hold 8, hence the detour. The limits of 8 and
  // 16 make the casts lossless.
  uint32_t value = 0;
  if (!ReadUnsigned(typed.maxSpectators, 0, 8, value, message)) return refused("MaxSpectators");
  read.maxSpectators = uint8_t(value);
  if (!ReadUnsigned(typed.maxPlayers, 1, 16, value, message)) return refused("MaxPlayers");
  read.maxPlayers = uint8_t(value);
  // A rate that is not used (its edit disabled) is not checked: it is
  // written as 45.
  if (limitFps && !ReadUnsigned(typed.serverFps, 30, 120, read.serverFps, message))
    return refused("ServerFPS");
  // Without a limit a readable rate is still kept, so it is there when the limit is switched on
  // again. Unreadable text leaves the old rate and its prompt is dropped.
  if (!limitFps) {
    uint32_t ignored = 0;
    std::string unused;
    if (ReadUnsigned(typed.serverFps, 0, 4294967295u, ignored, unused)) read.serverFps = ignored;
  }
  *this = read;
  return true;
}

ServerGeneralPage::Texts ServerGeneralPage::ExchangeOut() const {
  // The order must follow the fields of Texts, with spectators before players: they are all
  // strings, so a swap would compile unnoticed.
  return {serverName,
          password,
          std::to_string(port),
          std::to_string(unsigned(maxSpectators)),
          std::to_string(unsigned(maxPlayers)),
          std::to_string(serverFps)};
}

std::vector<std::string> ServerGeneralPage::SaveLines() const {
  std::vector<std::string> lines;
  lines.push_back("Cfg.ServerName     = " + LuaQuoted(serverName));
  lines.push_back("Cfg.ServerPassword = " + LuaQuoted(password));
  lines.push_back(Line("Cfg.MaxPlayers     = %u", maxPlayers));
  lines.push_back(Line("Cfg.MaxSpectators  = %u", maxSpectators));
  lines.push_back(Line("Cfg.ServerPort     = %u", port));
  lines.push_back(publicServer ? "Cfg.PublicServer = true" : "Cfg.PublicServer = false");
  lines.push_back(Line("Cfg.ServerFPS     = %u", serverFps));
  // The second assignment to Cfg.ServerFPS wins because the lines run in order. With a rate of 60
  // and no limit, Cfg goes to 60 and then 45, while the member keeps 60.
  if (!limitFps) {
    lines.push_back("Cfg.LimitServerFPS = false");
    lines.push_back("Cfg.ServerFPS     = 45");
  } else {
    lines.push_back("Cfg.LimitServerFPS = true");
  }
  return lines;
}

void ServerGeneralPage::SaveToCfg(Script& script) const { RunLuaLines(script, SaveLines()); }

// Ticking overwrites the typed port; clearing the box does not bring it back but leaves 3455 to be
// edited.
void ServerGeneralPage::SetPortDefault(bool ticked) {
  portDefault = ticked;
  portEnabled = !ticked;
  if (ticked) port = kDefaultServerPort;
}

void ServerGeneralPage::SetFpsLimit(bool limit) { limitFps = limit; }

void ServerGeneralPage::SpinMaxPlayers(int step) {
  // With 8 players a step of -1 gives 9. At 16 it gives 17, which is clamped back to 16.
  maxPlayers = std::clamp<uint8_t>(uint8_t(maxPlayers - step), 1, 16);
}

void ServerGeneralPage::SpinMaxSpectators(int step) {
  maxSpectators = std::clamp<uint8_t>(uint8_t(maxSpectators - step), 1, 8);
}

void ServerGeneralPage::SpinServerFps(int step) {
  // The unsigned arithmetic wraps on purpose for the up arrow: -1 becomes 4294967295, and
  // subtracting that from 60 gives 61.
  serverFps = std::clamp<uint32_t>(serverFps - uint32_t(step), 30, 120);
}

// ------------------------------------------------------------------ Rules

void ServerRulesPage::LoadFromCfg(Script& script) {
  // Values from Cfg are taken without the limits that typed text meets: a stored WeaponRespawnTime
  // of 700 loads and shows, and ExchangeIn then refuses it.
  fragLimit = CfgUnsigned(script, "FragLimit");
  timeLimit = CfgUnsigned(script, "TimeLimit");
  captureLimit = CfgUnsigned(script, "CaptureLimit");
  lmsLives = CfgUnsigned(script, "LMSLives");
  weaponRespawnTime = CfgUnsigned(script, "WeaponRespawnTime");
  weaponsStay = CfgBool(script, "WeaponsStay");
  allowBunnyhopping = CfgBool(script, "AllowBunnyhopping");
  allowForwardRJ = CfgBool(script, "AllowForwardRJ");
  allowBrightskins = CfgBool(script, "AllowBrightskins");
  powerupDrop = CfgBool(script, "PowerupDrop");
  powerups = CfgBool(script, "Powerups");
  teamDamage = CfgBool(script, "TeamDamage");
  clientConsoleLockdown = CfgBool(script, "ClientConsoleLockdown");
}

bool ServerRulesPage::ExchangeIn(const Texts& typed, std::string& message,
                                 std::string* setting) {
  ServerRulesPage read = *this;
  // Ties each text to its upper limit, its target in the copy and its Cfg key. The rows hold
  // references, so both typed and the copy must outlive the loop. Rows are checked in order and
  // the first bad one ends the exchange.
  const struct {
    const std::string& typed;
    uint32_t high;
    uint32_t& value;
    const char* key;
  } fields[] = {
      {typed.fragLimit, 4294967295u, read.fragLimit, "FragLimit"},
      {typed.timeLimit, 4294967295u, read.timeLimit, "TimeLimit"},
      {typed.captureLimit, 4294967295u, read.captureLimit, "CaptureLimit"},
      {typed.lmsLives, 4294967295u, read.lmsLives, "LMSLives"},
      {typed.weaponRespawnTime, 600, read.weaponRespawnTime, "WeaponRespawnTime"},
  };
  for (const auto& field : fields)
    if (!ReadUnsigned(field.typed, 0, field.high, field.value, message)) {
      if (setting) *setting = field.key;
      return false;
    }
  *this = read;
  return true;
}

ServerRulesPage::Texts ServerRulesPage::ExchangeOut() const {
  return {std::to_string(fragLimit), std::to_string(timeLimit), std::to_string(captureLimit),
          std::to_string(lmsLives), std::to_string(weaponRespawnTime)};
}

std::vector<std::string> ServerRulesPage::SaveLines() const {
  return {
      Line("Cfg.FragLimit         = %u", fragLimit),
      Line("Cfg.TimeLimit         = %u", timeLimit),
      Line("Cfg.CaptureLimit      = %u", captureLimit),
      Line("Cfg.LMSLives          = %u", lmsLives),
      Line("Cfg.WeaponsStay       = %s", Bool(weaponsStay)),
      Line("Cfg.WeaponRespawnTime = %u", weaponRespawnTime),
      Line("Cfg.AllowBunnyhopping = %s", Bool(allowBunnyhopping)),
      Line("Cfg.AllowForwardRJ    = %s", Bool(allowForwardRJ)),
      Line("Cfg.AllowBrightskins  = %s", Bool(allowBrightskins)),
      Line("Cfg.PowerupDrop       = %s", Bool(powerupDrop)),
      Line("Cfg.Powerups          = %s", Bool(powerups)),
      Line("Cfg.TeamDamage        = %s", Bool(teamDamage)),
      Line("Cfg.ClientConsoleLockdown = %s", Bool(clientConsoleLockdown)),
  };
}

void ServerRulesPage::SaveToCfg(Script& script) const { RunLuaLines(script, SaveLines()); }

void ServerRulesPage::Spin(uint32_t& member, int step) {
  // Worked out in 64 bits so that neither end wraps: 0 with a step of 1 gives -1 and is held at 0,
  // and 4294967295 with a step of -1 stays there.
  const int64_t value = int64_t(member) - step;
  member = uint32_t(std::clamp<int64_t>(value, 0, 4294967295ll));
}

// ----------------------------------------------------------------- Voting

const ServerVotingPage::Flag ServerVotingPage::kTable[kFlags] = {
    {"UserMapChange", "Map"},
    {"UserReloadMap", "Reload Map"},
    {"UserGameMode", "Game Mode"},
    {"UserKick", "Kick"},
    {"UserBankick", "Bankick"},
    {"UserMaxPlayers", "Max Players"},
    {"UserMaxSpectators", "Max Spectators"},
    {"UserTimeLimit", "Time Limit"},
    {"UserFragLimit", "Frag Limit"},
    {"UserCaptureLimit", "Capture Limit"},
    {"UserLMSLives", "Last Man Standing Lives"},
    {"UserPowerups", "Powerups"},
    {"UserPowerupDrop", "Powerup Drop"},
    {"UserWeaponsStay", "Weapons Stay"},
    {"UserWeaponRespawnTime", "Weapon Respawn Time"},
    {"UserTeamDamage", "Team Damage"},
    {"UserAllowBunnyhopping", "Allow Bunnyhopping"},
    {"UserAllowBrightskins", "Allow Brightskins"},
    {"UserAllowForwardRJ", "Allow Forward Rocket Jump"},
    {"UserStartupWeapon", "Startup Weapon"},
};

void ServerVotingPage::LoadFromCfg(Script& script) {
  // The index links flags, kTable and the formats in SaveLines: entry 3 is UserKick in all of
  // them. A new flag needs its place in both tables, as an entry left out would be a null pointer.
  for (int i = 0; i < kFlags; ++i) flags[i] = CfgBool(script, kTable[i].key);
}

std::vector<std::string> ServerVotingPage::SaveLines() const {
  // The keys padded as the configuration has them (two of them a blank
  // short).
  static const char* const kLines[kFlags] = {
      "Cfg.UserMapChange         = %s", "Cfg.UserReloadMap         = %s",
      "Cfg.UserGameMode          = %s", "Cfg.UserKick              = %s",
      "Cfg.UserBankick           = %s", "Cfg.UserMaxPlayers        = %s",
      "Cfg.UserMaxSpectators     = %s", "Cfg.UserTimeLimit         = %s",
      "Cfg.UserFragLimit         = %s", "Cfg.UserCaptureLimit     = %s",
      "Cfg.UserLMSLives         = %s",  "Cfg.UserPowerups          = %s",
      "Cfg.UserPowerupDrop       = %s", "Cfg.UserWeaponsStay       = %s",
      "Cfg.UserWeaponRespawnTime = %s", "Cfg.UserTeamDamage        = %s",
      "Cfg.UserAllowBunnyhopping = %s", "Cfg.UserAllowBrightskins  = %s",
      "Cfg.UserAllowForwardRJ    = %s", "Cfg.UserStartupWeapon     = %s",
  };
  std::vector<std::string> lines;
  for (int i = 0; i < kFlags; ++i) lines.push_back(Line(kLines[i], Bool(flags[i])));
  return lines;
}

void ServerVotingPage::SaveToCfg(Script& script) const { RunLuaLines(script, SaveLines()); }

// ------------------------------------------------------------------- Maps

const ServerMapsPage::Mode ServerMapsPage::kModeTable[kModes] = {
    {"Free For All", "ServerMapsFFA", "../Data/Levels/DM_*.*"},
    {"Team Deathmatch", "ServerMapsTDM", "../Data/Levels/DM_*.*"},
    {"Voosh", "ServerMapsVSH", "../Data/Levels/DM_*.*"},
    {"The Light Bearer", "ServerMapsTLB", "../Data/Levels/DM_*.*"},
    {"Quillmoor", "ServerMapsORV", "../Data/Levels/DMORV_*.*"},
    {"Capture The Flag", "ServerMapsCTF", "../Data/Levels/CTF_*.*"},
    {"Duel", "ServerMapsDUE", "../Data/Levels/DM_*.*"},
    {"Last Man Standing", "ServerMapsLMS", "../Data/Levels/DM_*.*"},
};

bool ServerMapsPage::IsBaseContentMap(const std::string& name) {
  static const char* const kBase[] = {"DM_Sacred", "DM_Cursed",   "DM_Illuminati",
                                      "DM_Unseen", "DM_Psycho",   "DMORV_Tower",
                                      "DMORV_Warehouse"};
  // Compares whole names without regard to case: "dm_sacred" matches, "DM_Sacred2" does not.
  for (const char* base : kBase)
    if (strcasecmp(name.c_str(), base) == 0) return true;
  return false;
}

const char* ServerMapsPage::MapListKey() const { return CurrentMode().key; }

void ServerMapsPage::InsertAvailable(const std::string& name) {
  // The binary search relies on the list being sorted by LessNoCase already, so names should enter
  // it through here.
  available.insert(std::upper_bound(available.begin(), available.end(), name, LessNoCase), name);
}

void ServerMapsPage::LoadFromCfg(Script& script, GFileManager& files, bool withMode,
                                 bool zjInstalled) {
  available.clear();
  server.clear();
  if (withMode) {
    // The stored text may be a shortened mode name: "team" selects "Team Deathmatch". The first
    // match in table order wins.
    const std::string stored = CfgText(script, "GameMode");
    for (int i = 0; i < kModes; ++i)
      if (StartsWithNoCase(kModeTable[i].text, stored)) {
        mode = i;
        break;
      }
  }
  // Read only after the stored mode has been applied, since the mode decides which folders are
  // searched.
  const char* pattern = CurrentMode().pattern;
  DynamicArray<String> folders;
  files.FindFiles(pattern, folders, 4);
  for (int i = 0; i < folders.Size(); ++i) {
    const std::string name = folders[i].AsChar() ? folders[i].AsChar() : "";
    if (name.empty() || name[0] == '_') continue;
    if (!zjInstalled && IsBaseContentMap(name)) continue;
    if (!CarriableMapName(name)) continue;
    InsertAvailable(name);
  }
  // The server list follows the order stored in Cfg but takes the folder's spelling. An entry
  // without a matching folder is dropped, and so is missing from the next save.
  for (const std::string& entry : CfgList(script, MapListKey())) {
    // Takes the first name that begins with the entry. Because a shorter name sorts before its
    // extensions, "dm_arena" picks "DM_Arena" and leaves "DM_Arena2".
    for (size_t i = 0; i < available.size(); ++i)
      if (StartsWithNoCase(available[i], entry)) {
        server.push_back(available[i]);
        available.erase(available.begin() + long(i));
        // The erase has shifted the list under the index, so the search must stop here.
        break;
      }
  }
}

void ServerMapsPage::SelectMode(Script& script, GFileManager& files, int index,
                                bool zjInstalled) {
  if (index < 0 || index >= kModes) return;
  mode = index;
  // Passing false keeps Cfg.GameMode from overriding the choice just made. Both lists are rebuilt
  // from Cfg, so moves that were not saved are lost.
  LoadFromCfg(script, files, false, zjInstalled);
}

bool ServerMapsPage::MoveToServer(int availableIndex) {
  if (availableIndex < 0 || availableIndex >= int(available.size())) return false;
  // Added at the end, so the order of the moves becomes the order of the saved list. Removing the
  // name leaves the other list sorted.
  server.push_back(available[size_t(availableIndex)]);
  available.erase(available.begin() + availableIndex);
  return true;
}

bool ServerMapsPage::MoveToAvailable(int serverIndex) {
  if (serverIndex < 0 || serverIndex >= int(server.size())) return false;
  // Goes back to its sorted place, not to the end.
  InsertAvailable(server[size_t(serverIndex)]);
  server.erase(server.begin() + serverIndex);
  return true;
}

std::string ServerMapsPage::MapItems() const {
  std::string items;
  // Every name is followed by a comma, which Lua allows before a closing brace: two maps give
  // 'DM_A','DM_B', and an empty list gives nothing. SaveLines adds the braces.
  for (const std::string& name : server) items += LuaQuoted(name, '\'') + ",";
  return items;
}

std::vector<std::string> ServerMapsPage::SaveLines() const {
  const std::string items = MapItems();
  std::vector<std::string> lines;
  // The same list is written twice: under the mode's own key, which LoadFromCfg reads back, and as
  // Cfg.ServerMaps.
  lines.push_back(std::string("Cfg.") + MapListKey() + "= {" + items + "}");
  lines.push_back("Cfg.ServerMaps = {" + items + "}");
  // With no mode selected Cfg.GameMode keeps its value, although the maps still go under the first
  // mode's key.
  if (mode >= 0 && mode < kModes)
    lines.push_back(std::string("Cfg.GameMode     = ") + LuaQuoted(kModeTable[mode].text));
  return lines;
}

void ServerMapsPage::SaveToCfg(Script& script) const { RunLuaLines(script, SaveLines()); }
