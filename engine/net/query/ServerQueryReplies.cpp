/*
 * Supplies the three parts of a status reply: the status values, the rules and the players. Each
 * call reads the device's ServerInfo, and the rules also read the script tables, so changes show
 * in the next reply and nothing is cached here. Most configuration rules come from tables that
 * pair the key sent with the Cfg field read and the kind that decides its text. The device is held
 * by reference and must outlive this object.
 */
#include "net/query/ServerQueryReplies.h"

#include <cstdio>
#include <iterator>

#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "core/system/engine/EngineContext.h"
#include "net/device/NetworkDevice2.h"
#include "net/device/ServerReporting.h"

namespace {

enum class CfgKind { kBoolean, kNumber, kText };

// One rule row. The key and the field are separate because they do not always correspond:
// "cfg_limitfps" reads LimitServerFPS.
struct CfgRule {
  const char* key;
  const char* field;
  CfgKind kind;
};

constexpr CfgRule kCfgRules[] = {
    {"cfg_allowbrightskins", "AllowBrightskins", CfgKind::kBoolean},
    {"cfg_allowbunnyhopping", "AllowBunnyhopping", CfgKind::kBoolean},
    {"cfg_allowforwardrj", "AllowForwardRJ", CfgKind::kBoolean},
    {"cfg_capturelimit", "CaptureLimit", CfgKind::kNumber},
    {"cfg_dedicatedserver", "DedicatedServer", CfgKind::kBoolean},
    {"cfg_fraglimit", "FragLimit", CfgKind::kNumber},
    {"cfg_gamemode", "GameMode", CfgKind::kText},
    {"cfg_limitfps", "LimitServerFPS", CfgKind::kBoolean},
    {"cfg_maxplayers", "MaxPlayers", CfgKind::kNumber},
    {"cfg_maxspectators", "MaxSpectators", CfgKind::kNumber},
    {"cfg_nowarmup", "NoWarmup", CfgKind::kBoolean},
    {"cfg_powerupdrop", "PowerupDrop", CfgKind::kBoolean},
    {"cfg_powerups", "Powerups", CfgKind::kBoolean},
    {"cfg_public", "PublicServer", CfgKind::kBoolean},
    {"cfg_serverfps", "ServerFPS", CfgKind::kNumber},
    {"cfg_servername", "ServerName", CfgKind::kText},
    {"cfg_serverport", "ServerPort", CfgKind::kNumber},
};

// Kept apart from kCfgRules because cfg_password is sent between the two tables and does not fit a
// row. Row order is the order on the wire.
constexpr CfgRule kLaterCfgRules[] = {
    {"cfg_stopmatchonteamquit", "StopMatchOnTeamQuit", CfgKind::kBoolean},
    {"cfg_teamdamage", "TeamDamage", CfgKind::kBoolean},
    {"cfg_timelimit", "TimeLimit", CfgKind::kNumber},
    {"cfg_warmuptime", "WarmUpTime", CfgKind::kNumber},
    {"cfg_weaponrespawntime", "WeaponRespawnTime", CfgKind::kNumber},
    {"cfg_weaponsstay", "WeaponsStay", CfgKind::kBoolean},
};

// Position carries the meaning: character i of cfg_votingallowed is switch i, so UserKick, at
// index 7, is the eighth character. Inserting or reordering entries changes what every shifted
// character says to a reader.
constexpr const char* kVotingSwitches[] = {
    "UserAllowBrightskins", "UserAllowBunnyhopping", "UserAllowForwardRJ", "UserBankick",
    "UserCaptureLimit",     "UserFragLimit",         "UserGameMode",       "UserKick",
    "UserLMSLives",         "UserMapChange",         "UserMaxPlayers",     "UserMaxSpectators",
    "UserPowerupDrop",      "UserPowerups",          "UserReloadMap",      "UserTeamDamage",
    "UserTimeLimit",        "UserWeaponRespawnTime", "UserWeaponsStay",    "UserStartupWeapon"};

constexpr const char* kTeamModes[] = {"Team Deathmatch", "Capture The Flag", "Last Man Standing"};

ScriptObject CfgValue(const char* table, const char* field) {
  return GScript.Globals()[table][field];
}

// Only booleans and numbers can be true. A string, even "true", and a missing value both give
// false.
bool Truth(const ScriptObject& value) {
  if (value.IsBool()) return value.GetBool();
  return value.IsNumber() && value.GetFloat() != 0.0f;
}

String Text(const ScriptObject& value) {
  return value.IsString() ? String(value.GetString()) : String("");
}

String RuleText(const CfgRule& rule) {
  const ScriptObject value = CfgValue("Cfg", rule.field);
  switch (rule.kind) {
    case CfgKind::kBoolean: return Truth(value) ? "true" : "false";
    case CfgKind::kNumber: return String::Sprintf("%d", value.IsNumber() ? value.GetInt() : 0);
    case CfgKind::kText: return Text(value);
  }
  return "";
}

void AddNumber(MasterServerReporter& reply, const char* key, int value) {
  // The longest int, "-2147483648", takes 11 characters and a terminator, so 16 bytes hold any
  // value.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  reply.AddRule(key, text);
}

void AddCfgRules(MasterServerReporter& reply, const CfgRule* rules, int count) {
  for (int i = 0; i < count; ++i) reply.AddRule(rules[i].key, RuleText(rules[i]).AsChar());
}

void AddUnlessEmpty(MasterServerReporter& reply, const char* key, const String& value) {
  if (value.Len() > 0) reply.AddRule(key, value.AsChar());
}

// Reads MPCfg.GameMode, whereas the cfg_gamemode rule sends Cfg.GameMode; the two are separate
// values, and only this one decides whether the team rules go out.
bool TeamMode() {
  const String mode = Text(CfgValue("MPCfg", "GameMode"));
  for (const char* m : kTeamModes)
    if (mode == String(m)) return true;
  return false;
}

}  // namespace

void ServerQueryReplies::FillStatus(MasterServerReporter& reply) {
  const ServerInfo& info = device.serverInfo;
  // Only whether a password is set goes out, as 1 or 0, never its text.
  reply.Status(info.hostName.AsChar(), info.gameType.AsChar(), info.mapName.AsChar(),
               info.gameVersion.AsChar(), info.password.Len() > 0 ? 1 : 0,
               server_reporting::PresentPlayers(info), info.maxPlayers);
}

void ServerQueryReplies::FillRules(MasterServerReporter& reply) {
  const ServerInfo& info = device.serverInfo;
  AddNumber(reply, "gamevariant", info.gameVariantNumber);
  reply.AddRule("gamestate", info.gameState.AsChar());
  AddNumber(reply, "teamplay", info.teamPlay);
  AddNumber(reply, "fraglimit", info.fragLimit);
  AddNumber(reply, "teamfraglimit", info.teamFragLimit);
  AddNumber(reply, "timeelapsed", info.timeElapsed);
  AddNumber(reply, "timelimit", info.timeLimit);
  // This is the count stored in ServerInfo, while FillStatus sends the one PresentPlayers works
  // out from it.
  AddNumber(reply, "numplayers", info.numPlayers);
  AddNumber(reply, "numspectators", info.numSpectators);
  AddNumber(reply, "maxplayers", info.maxPlayers);
  AddNumber(reply, "maxspectators", info.maxSpectators);

  // Example: slot index 0 on team 1 with score 5, index 2 on team 2 with score 3 and index 4 on
  // team 1 with score -1 give redteamscore 4, blueteamscore 3, redteam "1 5" and blueteam "3".
  if (TeamMode()) {
    int red = 0, blue = 0;
    String redList = "", blueList = "";
    for (int i = 0; i < ServerInfo::kSlots; ++i) {
      const PlayerSlot& p = info.players[i];
      if (!p.present) continue;
      String& list = p.team == 1 ? redList : blueList;
      (p.team == 1 ? red : blue) += p.score;
      // The blank goes in front of every number but the first, so the list has no leading or
      // trailing separator.
      if (list.Len() > 0) list += ' ';
      list += String::Sprintf("%d", i + 1);
    }
    AddNumber(reply, "redteamscore", red);
    AddNumber(reply, "blueteamscore", blue);
    reply.AddRule("redteam", redList.AsChar() ? redList.AsChar() : "");
    reply.AddRule("blueteam", blueList.AsChar() ? blueList.AsChar() : "");
  }

  AddUnlessEmpty(reply, "admin", Text(CfgValue("Cfg", "Admin")));
  AddUnlessEmpty(reply, "email", Text(CfgValue("Cfg", "Email")));
  AddUnlessEmpty(reply, "url", Text(CfgValue("Cfg", "URL")));
  AddUnlessEmpty(reply, "location", Text(CfgValue("Cfg", "Location")));
  AddUnlessEmpty(reply, "modname", Text(CfgValue("Cfg", "ModName")));
  // Without an engine context there is no driver to ask, and the rule is left out.
  if (Engine()) AddUnlessEmpty(reply, "os", Engine()->driver.GetOSName());

  AddCfgRules(reply, kCfgRules, int(std::size(kCfgRules)));
  // Sent as a flag and not through a table row, because a kText row would put the password itself
  // in the reply.
  reply.AddRule("cfg_password", Text(CfgValue("Cfg", "ServerPassword")).Len() > 0 ? "1" : "0");
  AddCfgRules(reply, kLaterCfgRules, int(std::size(kLaterCfgRules)));

  // Sized from the switch table, plus one for the terminator that AddRule's text needs; adding a
  // switch lengthens the string without further changes.
  char voting[std::size(kVotingSwitches) + 1];
  for (size_t i = 0; i < std::size(kVotingSwitches); ++i)
    voting[i] = Truth(CfgValue("Cfg", kVotingSwitches[i])) ? '1' : '0';
  voting[std::size(kVotingSwitches)] = 0;
  reply.AddRule("cfg_votingallowed", voting);
  reply.AddRule("RUVEProxy", "");

  for (int i = 0; i < info.serverKeys.Size(); ++i) {
    const ServerKey& key = info.serverKeys[i];
    reply.AddRule(key.name.AsChar() ? key.name.AsChar() : "",
                  key.value.AsChar() ? key.value.AsChar() : "");
  }
}

void ServerQueryReplies::FillPlayers(MasterServerReporter& reply) {
  const ServerInfo& info = device.serverInfo;
  for (const PlayerSlot& p : info.players) {
    // Empty slots are skipped, so a player's place in the reply is not the slot number. With slots
    // 1 and 3 taken, the reply has two players while the team lists still name 1 and 3.
    if (!p.present) continue;
    // The team number is used as an index into info.teams, so the range check must come first. A
    // number outside it gives an empty team name, and the player is still sent, with the blue
    // skin.
    const bool teamKnown = p.team >= 0 && p.team < ServerInfo::kSlots;
    const String team = teamKnown ? info.teams[p.team].name : String("");
    const String score = String::Sprintf("%d", p.score);
    const String ping = String::Sprintf("%u", unsigned(p.ping));
    reply.AddPlayer(p.name.AsChar() ? p.name.AsChar() : "", team.AsChar() ? team.AsChar() : "",
                    p.team == 1 ? "red" : "blue", score.AsChar(), ping.AsChar(), "");
  }
}
