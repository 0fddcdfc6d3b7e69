#pragma once
// ServerQueryReplies: a status reply's content from a network device's
// ServerInfo and the scripts' Cfg and MPCfg tables.
//
// Status: host name, game type, map, version, passworded ("1" with a
// password), the present player slots, most players.
//
// Rules, in this order (numbers as decimal text; Cfg booleans "true" or
// "false", a number counting as true when not 0; a missing value: "false",
// "0" or ""):
//   gamevariant gamestate teamplay fraglimit teamfraglimit timeelapsed
//   timelimit numplayers numspectators maxplayers maxspectators;
//   redteamscore blueteamscore redteam blueteam, only when MPCfg.GameMode
//   is "Team Deathmatch", "Capture The Flag" or "Last Man Standing" (red:
//   the present players of team 1; blue: every other present player; the
//   team lists are slot numbers 1-16 separated by blanks);
//   admin email url location modname (Cfg.Admin ... Cfg.ModName) and os
//   (the operating system's name), each only when not empty;
//   cfg_* from Cfg (see the table in ServerQueryReplies.cpp);
//   cfg_votingallowed, 20 characters "0"/"1" for the User* switches;
//   RUVEProxy (empty); then every key the scripts added, by its value.
//
// Players: one per present slot in slot order, with every field: name,
// the name of the team slot the team number selects (none for a number
// outside 0-15), skin "red" for team 1 else "blue", score, ping, an empty
// time.

#include "net/query/MasterServerReporter.h"

class NetworkDevice2;

class ServerQueryReplies : public QueryReplySource {
 public:
  explicit ServerQueryReplies(const NetworkDevice2& device) : device(device) {}

  void FillStatus(MasterServerReporter& reply) override;
  void FillRules(MasterServerReporter& reply) override;
  void FillPlayers(MasterServerReporter& reply) override;

 private:
  const NetworkDevice2& device;
};
