#pragma once
// The scripts' side of the engine's messages, for tests: RecordScriptMessages
// defines a Game_GetMsg that keeps each message as one line, "NAME value
// value ..." (numbers with %g, texts as they are, other values by their
// type); TakeScriptMessages answers the lines so far and empties the list.
// GScript must be initialised.

#include <string>
#include <vector>

#include "core/script/Script.h"
#include "core/script/ScriptObject.h"

inline void RecordScriptMessages() {
  GScript.DoString(
      "Messages = {} function Game_GetMsg(m, ...) local t = {m} "
      "for i = 1, select('#', ...) do local v = select(i, ...) "
      "t[#t + 1] = type(v) == 'number' and string.format('%%g', v) or type(v) == 'string' and v "
      "or type(v) end "
      "table.insert(Messages, table.concat(t, ' ')) end");
}

inline std::vector<std::string> TakeScriptMessages() {
  std::vector<std::string> out;
  GScript.DoString("MessageCount = #Messages");
  const int n = GScript.Globals()["MessageCount"].GetInt();
  for (int i = 1; i <= n; ++i) {
    GScript.DoString("Message = Messages[%d]", i);
    out.push_back(GScript.Globals()["Message"].GetString());
  }
  GScript.DoString("Messages = {}");
  return out;
}
