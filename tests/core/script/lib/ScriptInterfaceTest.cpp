// The registration list against the documented interface: every global in
// its place, every library with its documented function count and
// constancy, nothing registered that its subsystem does not back yet. The
// documented tables stay whole; the list grows into them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/script/Script.h"
#include "core/script/ScriptExtensions.h"
#include "core/script/lib/ScriptInterface.h"

namespace {

const char* const kGlobals[] = {
    "_ALERT",
    "Log",
    "ToLightUD",
    "ToNumber",
    "GetGCCount",
    "AddBitFlag",
    "RemoveBitFlag",
    "ReplaceBitFlag",
    "IsBitFlag",
    "IsDedicatedServer",
    "IsFinalBuild",
    "IsConstPhysicsTick",
    "IsMPDemo",
    "IsNewNetcode",
    "IsZJInstalled",
    "IsGrixInstalled",
    "IsOnyxEdition",
    "DoFile",
    "DoString",
    "MsgBox",
    "Exit",
    "getregistry",
    "EulerToQuat",
    "NormalXToQuat",
    "NormalYToQuat",
    "NormalZToQuat",
    "QuatToEuler",
    "RotateQuatByAxisAngle",
    "VectorRotate",
    "VectorRotateByQuat",
    "VectorInverseRotateByQuat",
    "VectorAngle",
    "GetPlayerSpeed",
    "SetPlayerSpeed",
    "CreatePlayer",
    "GetEngineVersionString",
    "luaProfiler_LOGIC1",
    "luaProfiler_LOGIC2a",
    "luaProfiler_LOGIC2b",
    "luaProfiler_LOGIC2c",
    "luaProfiler_LOGIC3a",
    "luaProfiler_LOGIC3b",
    "luaProfiler_LOGIC3c",
    "luaProfiler_LOGIC4a",
    "luaProfiler_LOGIC5",
};

struct DocumentedLibrary {
  const char* name;
  int count;
};

const DocumentedLibrary kLibraries[] = {
    {"INP", 28},        {"MOUSE", 15},   {"MDL", 72},     {"MESH", 18},    {"ENTITY", 144},
    {"ENVIRONMENT", 9}, {"WORLD", 76},   {"R3D", 41},     {"LIGHT", 8},    {"BILLBOARD", 1},
    {"FS", 18},         {"SOUND", 32},   {"SOUND3D", 20}, {"SOUND2D", 15}, {"SND", 6},
    {"PLAYER", 13},     {"NET", 42},     {"HUD", 15},     {"CAM", 19},     {"WPT", 20},
    {"PATH", 5},        {"MATERIAL", 5}, {"REGION", 1},   {"PARTICLE", 8}, {"PHYSICS", 24},
    {"FOGVOL", 2},      {"GAMESPY", 4},  {"LANG", 1},     {"VARRAY", 4},   {"VMENU", 146},
    {"MBOARD", 5},      {"MPSTATS", 15}, {"CONSOLE", 17},
};

const ScriptInterfaceEntry* Listed(const char* name) {
  for (const ScriptInterfaceEntry& entry : ScriptInterfaceEntries())
    if (std::strcmp(entry.name, name) == 0) return &entry;
  return nullptr;
}

int TableSize(lua_State* L, int slot) {
  int size = 0;
  lua_pushnil(L);
  while (lua_next(L, slot)) {
    ++size;
    lua_pop(L, 1);
  }
  return size;
}

TEST(ScriptInterface, GlobalsComeFirstThenLibrariesEachInTheDocumentedOrder) {
  size_t global = 0, library = 0;
  bool inLibraries = false;
  for (const ScriptInterfaceEntry& entry : ScriptInterfaceEntries()) {
    ASSERT_TRUE((entry.function != nullptr) != (entry.library != nullptr)) << entry.name;
    if (entry.function) {
      ASSERT_FALSE(inLibraries) << entry.name << " comes after a library";
      while (global < std::size(kGlobals) && std::strcmp(kGlobals[global], entry.name) != 0)
        ++global;
      ASSERT_LT(global, std::size(kGlobals)) << entry.name << " is out of order or undocumented";
      ++global;
    } else {
      inLibraries = true;
      while (library < std::size(kLibraries) &&
             std::strcmp(kLibraries[library].name, entry.name) != 0)
        ++library;
      ASSERT_LT(library, std::size(kLibraries)) << entry.name << " is out of order or undocumented";
      ++library;
    }
  }
}

TEST(ScriptInterface, AfterInitEveryListedNameStandsAndNothingElseOfTheInterface) {
  Script script;
  ASSERT_TRUE(script.Init());
  lua_State* L = script.GetState();
  for (const char* name : kGlobals) {
    const ScriptInterfaceEntry* entry = Listed(name);
    lua_getglobal(L, name);
    if (entry)
      EXPECT_EQ(lua_tocfunction(L, -1), entry->function) << name;
    else
      EXPECT_TRUE(lua_isnil(L, -1)) << name << " is registered but not listed";
    lua_pop(L, 1);
  }
  for (const DocumentedLibrary& library : kLibraries) {
    const ScriptInterfaceEntry* entry = Listed(library.name);
    lua_getglobal(L, library.name);
    if (!entry) {
      EXPECT_TRUE(lua_isnil(L, -1)) << library.name << " is registered but not listed";
    } else {
      ASSERT_TRUE(lua_istable(L, -1)) << library.name;
      EXPECT_EQ(TableSize(L, lua_gettop(L)), library.count) << library.name;
      EXPECT_EQ(entry->constant, std::strcmp(library.name, "CONSOLE") != 0) << library.name;
      EXPECT_EQ(ScriptIsConstant(L, -1), entry->constant) << library.name;
    }
    lua_pop(L, 1);
  }
}

}  // namespace
