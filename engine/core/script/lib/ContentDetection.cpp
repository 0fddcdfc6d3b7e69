/*
 * Answers yes-or-no questions about installed content by counting the files that match fixed
 * patterns. The host's functions and the script globals share the same helpers; for the language
 * check the host asks GScript's state and a global asks its caller's.
 */
#include "core/script/lib/ContentDetection.h"

#include <cstring>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"
#include "core/files/GFileManager.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"

namespace {

int CountDataFiles(const char* pattern) {
  DynamicArray<String> names;
  GFileMan.FindFiles(pattern, names, 2);
  return names.Size();
}

bool LanguageIsPolish(lua_State* L) {
  // Without a state the language counts as not Polish, so ZJInstalled answers true without
  // searching for files.
  if (!L) return false;
  const ScriptObject language = ScriptObject(L, LUA_GLOBALSINDEX)["Cfg"]["Language"];
  return language.IsString() && std::strcmp(language.GetString(), "polish") == 0;
}

bool ZJInstalled(lua_State* L) {
  if (!LanguageIsPolish(L)) return true;
  for (const char* pattern :
       {"../Data/Maps/1x0*.mpk", "../Data/Maps/2x0*.mpk", "../Data/Maps/3x0*.mpk"})
    if (CountDataFiles(pattern) <= 3) return false;
  return true;
}

}  // namespace

bool IsZJInstalled() { return ZJInstalled(GScript.GetState()); }

bool IsGrixInstalled() { return CountDataFiles("../Data/Maps/C6L*.mpk") >= 4; }

bool IsOnyxEdition() { return CountDataFiles("../Data/Textures/HUD/Menu_onyx.dds") >= 1; }

namespace luaglobal {

int IsZJInstalled(lua_State* L) {
  lua_pushboolean(L, ZJInstalled(L));
  return 1;
}

int IsGrixInstalled(lua_State* L) {
  lua_pushboolean(L, ::IsGrixInstalled());
  return 1;
}

int IsOnyxEdition(lua_State* L) {
  lua_pushboolean(L, ::IsOnyxEdition());
  return 1;
}

}  // namespace luaglobal
