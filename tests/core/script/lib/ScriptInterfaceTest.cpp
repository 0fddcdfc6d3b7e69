// The registration list against the documented interface: every global in
// its place, every library with its documented function count (a library
// built in steps by several subsystems: its documented names in order) and
// constancy, every table holding exactly its list's functions, nothing
// registered that its subsystem does not back yet. The documented tables
// stay whole; the list grows into them.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/script/Script.h"
#include "core/script/ScriptExtensions.h"
#include "core/script/lib/ScriptInterface.h"

namespace {

// The order here is part of the contract: the ordering test walks this array with a cursor that
// only moves forward. A name may stand here before the registration list has it. The ordering test
// then skips over it, and the test after Init expects that global to be nil, so each name here is
// either listed and registered or wholly absent.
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

// One row per library table. Rows are matched to registration entries by exact name, and their
// order in the array below is the order the entries must follow.
struct DocumentedLibrary {
  const char* name;
  // Counts entries of the registration list, not distinct keys of the Lua table. A name that
  // stands twice counts twice, so ENTITY has 144 here although GetName and PO_MoveCenterOfMass
  // each take up two of those places.
  int count;
};

// For a library that kNamedLibraries also holds, the count is the size its name array must have,
// and the registered list may still be shorter. For the others, such as MDL with 72, the
// registered list must have exactly this many entries as soon as the library is listed at all.
const DocumentedLibrary kLibraries[] = {
    {"INP", 28},        {"MOUSE", 15},   {"MDL", 72},     {"MESH", 18},    {"ENTITY", 144},
    {"ENVIRONMENT", 9}, {"WORLD", 76},   {"R3D", 41},     {"LIGHT", 8},    {"BILLBOARD", 1},
    {"FS", 18},         {"SOUND", 32},   {"SOUND3D", 20}, {"SOUND2D", 15}, {"SND", 6},
    {"PLAYER", 13},     {"NET", 42},     {"HUD", 15},     {"CAM", 19},     {"WPT", 20},
    {"PATH", 5},        {"MATERIAL", 5}, {"REGION", 1},   {"PARTICLE", 8}, {"PHYSICS", 24},
    {"FOGVOL", 2},      {"GAMESPY", 4},  {"LANG", 1},     {"VARRAY", 4},   {"VMENU", 144},
    {"MBOARD", 5},      {"MPSTATS", 15}, {"CONSOLE", 17},
};

// The documented functions, in registration order, of the libraries whose
// entries come from several subsystems (each adds its own in their places
// as it lands). A name may stand twice, with the same function.
const char* const kEntityNames[] = {
    "Create", "Release", "GetPtrByIndex", "GetIndex", "Exist", "GetType", "GetName", "GetFileName",
    "SetTimeToDie", "GetWorldPosition", "GetPosition", "SetPosition", "GetCenter", "SetLocalBBox",
    "GetDimensions", "SetPosAndRotRelativeToCamera", "SetRotation", "GetRotation", "SetRotationQ",
    "GetRotationQ", "SetOrientation", "GetOrientation", "GetVelocity", "GetName", "SetVelocity",
    "SetAngularVelocity", "SetScale", "SetAmbient", "SeesPoint", "SeesEntity", "UnregisterChild",
    "RegisterChild", "UnregisterAllChildren", "KillAllChildren", "KillAllChildrenByName",
    "GetChildByName", "ComputeChildMatrix", "AddLight", "ResetLights", "Draw", "Tick",
    "EnableCollisions", "EnableCollisionsToAll", "EnableCollisionsToMesh",
    "EnableCollisionsToRagdoll", "EnableLineTraceCollisions", "CanLineTraceCollision", "EnableDraw",
    "EnableTick", "EnableDemonic", "EnableGunPass", "IsDrawEnabled", "RemoveFromIntersectionSolver",
    "AddToIntersectionSolver", "RemoveRagdollFromIntersectionSolver", "RemoveRagdoll",
    "RecreateRagdollIfNone", "AddRagdollToIntersectionSolver", "SpawnStaticDecal", "SpawnDecal",
    "SpawnOrientedDecal", "UpdateDecal", "ReloadDecalSystem", "AttachTrailToBones", "ExplodeItem",
    "DamageItem", "RenderBBox", "SetKillByParent", "Pick", "IsWater", "IsFixedMesh",
    "EnableDeathZoneTest", "ComputeLocalPoint", "TransformLocalPointToWorld",
    "EnableNetworkSynchronization", "SetSynchroString", "GetSynchroString", "PortalVisibilityTest",
    "PO_Exist", "PO_Create", "PO_GetMaxSphereRay", "PO_Remove", "PO_Activate", "PO_IsActive",
    "PO_Enable", "PO_IsEnabled", "PO_Move", "PO_SetMonsterMovementConst", "PO_Rotate",
    "PO_SetSightParams", "PO_GetPawnFloorPos", "PO_GetPawnHeadPos", "PO_SetPawnHeadPos", "PO_Hit",
    "PO_AccumulateRotation", "PO_Impulse", "PO_EnableGravity", "PO_SetGravity",
    "PO_EnableSpeedDamping", "PO_MaintainLinearMovement", "PO_MaintainPosition",
    "PO_MaintainVelocity", "PO_MaintainAngularVelocity", "PO_SetAsTransporter",
    "PO_SetFreedomOfRotation", "PO_SetFriction", "PO_SetMass", "PO_GetMass",
    "PO_ScaleInertiaTensor", "PO_SetHardDeactivator", "PO_SetRestitution", "PO_SetMonsterType",
    "PO_GetCollisionGroup", "PO_SetCollisionGroup", "PO_SetLinearDamping", "PO_SetAngularDamping",
    "PO_GetLinearDamping", "PO_GetAngularDamping", "PO_SetFlying", "PO_SetPlayerFlying",
    "PO_SetEntitySteered", "PO_SetMovedByExplosions", "PO_SetPinned", "PO_IsPinned", "PO_IsFlying",
    "PO_IsOnFloor", "PO_AddAction", "PO_RemoveAction", "PO_GetAction", "PO_SetAction",
    "PO_IsActionState", "PO_MoveCenterOfMass", "PO_MoveCenterOfMass", "PO_GetPhysicsBody",
    "PO_LineTrace", "PO_SetPlayerShocked", "PO_GetType", "PO_JumpedInLastAction", "PO_IsFixed",
    "PO_SetGrenade", "PO_SetMissile", "PO_IsOnLadder", "PO_HideFromPrediction", "UpdatePart",
};
// Catches a slip in editing the array while compiling: a lost comma would silently join two
// neighbouring string literals into one name and leave 143 elements. Two swapped names keep the
// size and pass here, so the order rests on the array itself. The number is the one in the ENTITY
// row of kLibraries and has to change together with it.
static_assert(std::size(kEntityNames) == 144);

// LoadMap to GetEntityList form one sequence across all subsystems. A new registration goes
// between its neighbours from this array, not at the end of the registered list, or the cursor in
// the step-by-step test will already have passed its name.
const char* const kWorldNames[] = {
    "LoadMap", "ApplyTweaks", "SetGamePaused", "IsGamePaused", "SetGameVisible", "LineTrace",
    "MultiplayerExplosion", "LineTraceHitPlayerBalls", "LineTraceFixedGeom", "LineTraceFirstHit",
    "HitPhysicObject", "AddEntity", "RemoveEntity", "Explosion2", "ExplosionUp",
    "ExplosionParabolic", "LateVBsBegin", "LateVBsEnd", "SetupFog", "SetupWater", "SetupSky",
    "LoadSky", "LoadLowQualitySky", "SetupSkyLayer", "InitSky", "AmbientColor", "GetAmbientColor",
    "EnableDeathZone", "SetFarClipDist", "SetInLoadingScreen", "IsPortalEnabled", "UseSwitchZones",
    "EnableOcclude", "EnablePortal", "IsAntiPortalEnabled", "EnableAntiPortal", "DeleteAntiPortal",
    "CreateEnabledAntiPortalFromClosedConvexMesh", "IsUnderwater", "MakeUnderwater", "SetDirLight",
    "UpdateAllEntities", "CheckStartGlass", "FlashSkyTexture", "SetDynamicSpecular",
    "SetWorldSpeed", "FindEntityByName", "EnumeratePortals", "EnumerateAntiPortals",
    "EnableGhostsFX", "EnableDemonFX", "EnableSuperDemonFX", "SetRenderTarget", "DemonFXParams",
    "BloomFXParams", "DemonFXWarp", "GetFrameCounter", "AdvanceFrameCounter", "SetMaxFPS",
    "SetPhysicsFPS", "EnableDrawMeshGroup", "SetTimeToDeleteMeshGroup",
    "SetCollisionGroupMeshGroup", "Release", "GetFileName", "Init", "SaveGame", "LoadGame",
    "SetDrawDynLights", "GetLastExplodedEntities", "SwitchToState", "EnableOccludeAntiPortals",
    "DeleteDelayedEntities", "DeleteDyingEntities", "FindEnvironmentAtPoint", "GetEntityList",
};
// Same number as the WORLD row of kLibraries; the step-by-step test compares the two again when it
// runs.
static_assert(std::size(kWorldNames) == 76);

const char* const kRenderNames[] = {
    "RenderLine", "RenderBox", "RenderTranslucentBox", "ScreenTo3D", "DistToCamera", "ComputeSZ",
    "VectorToScreen", "DistToLine", "DistToLine2D", "ClosestPointOnLine", "DrawPath", "DrawSphere",
    "DrawDirLight", "DrawSpotLight", "RGB", "RGBA", "ScreenSize", "ClearZBuffer", "ClearScreen",
    "ApplyVideoSettings", "GetAvailableResolutions", "SetResolution",
    "SetContrastGammaAndBrightness", "SetCameraFOV", "GetCameraFOV", "DrawSprite",
    "DrawSprite1DOF", "EnableShadows", "EnableBloom", "EnableWarpEffects", "SetWaterQuality",
    "IsFullscreen", "Spr_Create", "Spr_AddPoint", "Spr_Render", "GetHWClass", "SetTexFiltering",
    "SetParticlesDetail", "Flip", "KeepDecals", "GetFPS",
};
// Same number as the R3D row of kLibraries, so adding a name means changing the array, this line
// and that row.
static_assert(std::size(kRenderNames) == 41);
const char* const kConsoleNames[] = {
    "AddMessage",     "Activate",       "IsActive",    "Print",         "SetMPMsgColor",
    "SetMPMsgPosition", "SetMPMsgFont", "SetCurrentText", "GetCurrentText", "GetCursorPos",
    "SetFont",        "DemoRecord",     "DemoStop",    "DemoPlay",      "DemoIsPlaying",
    "DemoRecordPlayer", "DemoGetLastFPS",
};
// CONSOLE has a name array like the other libraries built in steps, but it is also the one library
// whose table the test after Init expects not to be constant.
static_assert(std::size(kConsoleNames) == 17);

const char* const kMenuNames[] = {
    "Activate", "Active", "Clear", "ClearScreen", "SetMenuWidth", "SetTopPosition", "SetMovieLoop",
    "SetItemsFadeLength", "SetItemsDrawShadow", "SetShowItemsFrame", "SetBackground",
    "SetWaitTime", "ShowMouse", "PauseSounds", "ResumeSounds", "StopSound", "PlaySound",
    "ResetRoomType", "ShowMenu", "ReturnToGame", "SwitchToMenu", "SwitchToBoard", "PlayMovie",
    "ShowCredits", "RunningInGame", "GetTextColor", "LaunchURL", "SetRegistryBonus1",
    "SetRegistryBonus2", "SetRegistryBonus3", "GetRegistryBonus1", "GetRegistryBonus2",
    "GetRegistryBonus3", "AddTextButton", "AddCheckbox", "AddTextButtonEx", "AddSlider",
    "AddKeyControl", "AddSimpleKeyConf", "AddScroller", "AddTextEdit", "AddSliderImage",
    "AddServerList", "AddPassword", "AddNumEdit", "AddList", "AddWeaponList", "AddMapTable",
    "AddNumRange", "AddLoadSave", "AddStaticText", "AddImageButton", "AddKeyList", "AddBorder",
    "AddTabGroup", "AddPlayerModel", "AddColorPicker", "AddCharPicker", "AddImageButtonEx",
    "SetItemText", "SetItemDesc", "SetItemPosition", "SetItemAction", "SetItemFonts",
    "SetItemFontsTex", "SetItemColors", "SetItemExitMovie", "SetItemAlign", "SetItemWidth",
    "SetItemVisibility", "SetItemApplyRequired", "SetItemWarning", "SetItemSounds", "EnableItemBG",
    "DisableItem", "EnableItem", "SetScrollerHeight", "SetButtonGlowAnim", "SetBorderSize",
    "SetBorderColCount", "SetBorderColumn", "SetBorderHeader", "SetBorderScroller",
    "SetScrollerForBorder", "SetKeyItemIndex", "SetSliderFullWidth", "SetStaticTextRect",
    "AddImageToSlider", "AddImageToButtonEx", "ChangeTextButtonExValue", "SetCheckboxValue",
    "SetListMaxHeight", "SetListBorderWidth", "SetListSeparatorPos", "GetListSeparatorPos",
    "AddItemToList", "AddSaveGameToList", "ClearList", "MoveListItemUp", "MoveListItemDown",
    "GetListItems", "GetSelectedSGSlot", "SetAllowSave", "IsItemChecked", "IsSliderFloat",
    "GetNumRangeValue", "GetSliderValue", "GetImageButtonExValue", "GetTextEditValue",
    "GetPrimaryKey", "GetAlternateKey", "GetSimpleKey", "AddServerToList", "GetSelectedServerIP",
    "GetSelectedServerPort", "RefreshServerList", "StopServerList", "StartServer", "JoinServer",
    "FillMapTable", "UpdateMapTable", "RemoveMapFromTable", "RemoveAllMapsFromServer",
    "GetSelectedMap", "GetMapsOnServer", "AddMapToServer", "ActivateMap", "SwitchToMap",
    "SwitchToLevelSel", "MapReset", "MapNextLevel", "MapGetCurrLevelCardIndex", "MapGetCurrLevel",
    "MapGetCurrChapter", "MapSetCurrLevel", "AddLevelToMap", "MapGetLevelCardCondition",
    "MapGetCurrLevelCardCondition", "MapGetCurrLevelName", "ActivateLoadingScreen",
    "SetProgressIcon", "SetLoadingScreenOverall", "GetLoadingScreenOverall", "LoadingProgress",
};
// Same number as the VMENU row. ENTITY has 144 as well, so equal sizes would not reveal that two
// arrays had been exchanged in kNamedLibraries; the name comparison would, once either library is
// listed.
static_assert(std::size(kMenuNames) == 144);

// Pairs a library with its documented names. The span only views the array, which lets arrays of
// different lengths share one table; the arrays are static, so the views stay valid for the whole
// run.
struct NamedLibrary {
  const char* name;
  std::span<const char* const> functions;
};

// Left out of kNamedLibraries on purpose of the rules: with no entry there, Named gives null for
// MDL and the test after Init demands the full count, while the last test compares this array name
// by name. Adding it to kNamedLibraries would relax the first of these to an upper limit.
const char* const kModelNames[] = {
    "SetAnim", "LoadAnim", "GetAnim", "EnableRagdoll", "MakeGib", "IsRagdoll", "IsRagdollActive",
    "GetRagdollCollisionGroup", "SetRagdollCollisionGroup", "ApplyPointImpulseToRagdoll",
    "GetAnimLength", "GetAnimTime", "SetAnimTime", "SetAnimTimeScale", "GetAnimTimeScale",
    "GetJointIndex", "GetRagdollJointPos", "GetJointPos", "GetRagdollJointRotation",
    "GetJointRotation", "CopyMatrixFromJointToJoint", "TransformPointByJoint",
    "BreakConstraintsForJoint", "ApplyVelocitiesToAllJoints", "MoveAllJoints",
    "GetJointFromHavokBody", "ApplyVelocitiesToJoint", "ApplyVelocitiesToJointLinked",
    "SetJointPositionLowLevel", "ApplyPositionToJoint", "ApplyRotationToJoint",
    "ApplyRotationQuaternionToJoint", "GetVelocitiesFromJoint", "SetAnimMovementCurve",
    "GetAnimMovement", "SetMaterialSpecular", "SetBlendAlpha", "SetMaterialRefractFresnel",
    "SetMeshVisibility", "SetMeshLighting", "SetTexture", "SetTexturesPriority",
    "EnableNormalMaps", "SetMaterial", "SetWaterImpact", "UpdateWaterImpact",
    "SetRagdollMovedByExplosions", "SetRagdollHardDeactivator", "ResetMaterialSpecular",
    "DrawJointNames", "SetHeadTrackCurve", "SetHeadTrackRot", "ApplyJointRotation", "SetPinned",
    "IsPinned", "SetPinnedJoint", "IsPinnedJoint", "EnableJoint", "JointsLinked",
    "EternallyFreeze", "ResetFrame", "SetRagdollBreakablesThreshold", "SetRagdollFriction",
    "SetRagdollRestitution", "SetRagdollLinearDamping", "SetRagdollAngularDamping",
    "SetRagdollDeactivationHardness", "GetClosestJoint", "GetJointName", "LineTrace",
    "RagdollSelfExplosion", "CreateShadowMap",
};
// Same number as the MDL row of kLibraries. Both are compared with the registered list, this array
// in the last test and the row in the test after Init, so they have to change together.
static_assert(std::size(kModelNames) == 72);

// The size of this array is not fixed while compiling; the step-by-step test compares it with the
// 42 of the NET row when it runs, even while NET is not listed.
const char* const kNetNames[] = {
    "MsgCreate", "MsgWriteVar", "MsgReadVar", "MsgSend", "UpdatePlayerData", "GetClientPing",
    "GetClientPacketLoss", "ClientPingReset", "MsgWriteToFile", "MsgReadFromFile", "GetClientID",
    "LoadMapOnServer", "SendEmptyPacket", "IsSpectator", "SetSpectator", "GetPushLatency",
    "SetPushLatency", "GetSimulatedLatency", "SetSimulatedLatency", "CanConnectNewClient",
    "Disconnect", "DisconnectClient", "BanClient", "ClientConnected", "PredictionOn",
    "UpdateFramerateLock", "GetLastFrameLatency", "SetStatsShow", "SetStatsNrToAvg",
    "SetStatsUpdateDelay", "SetServerFramerate", "SetClientBandwidth", "GetClientBandwidth",
    "SetupGameSpyVariable", "SetGameSpyVariable", "SetEnemyPredictionInterpolation",
    "SendVariable", "RecordPlayersInfo", "IsPlayingRecording", "DemoPlay", "DemoRecord",
    "DemoStop",
};

// Being in this table changes how a library is judged: its registered list may be incomplete, but
// what it holds must follow the named order. Each name here also needs a row in kLibraries,
// because the step-by-step test asserts that it finds one.
const NamedLibrary kNamedLibraries[] = {
    {"ENTITY", kEntityNames},
    {"WORLD", kWorldNames},
    {"R3D", kRenderNames},
    {"CONSOLE", kConsoleNames},
    {"NET", kNetNames},
    {"VMENU", kMenuNames},
};

// The result picks the rule for the count in the test after Init: a pointer allows a partly filled
// library, null demands the exact documented count.
const NamedLibrary* Named(const char* library) {
  for (const NamedLibrary& named : kNamedLibraries)
    if (std::strcmp(named.name, library) == 0) return &named;
  return nullptr;
}

// Collects pointers to the entries up to the terminating one, whose name is null; that one is not
// included. Order and repeated names are kept, which the order and count checks depend on. The
// pointers lead into the list itself, so it has to outlive the vector, and the list must not be
// null. A list holding just the terminator gives an empty vector.
std::vector<const luaL_Reg*> Functions(const luaL_Reg* list) {
  std::vector<const luaL_Reg*> out;
  for (const luaL_Reg* function = list; function->name; ++function) out.push_back(function);
  return out;
}

// Returns the first entry with this name, or null when the interface does not register it yet.
// Callers treat null as a valid state, except for MDL, which must be listed. The pointer leads
// into the storage behind ScriptInterfaceEntries(), which therefore has to outlast this call.
const ScriptInterfaceEntry* Listed(const char* name) {
  for (const ScriptInterfaceEntry& entry : ScriptInterfaceEntries())
    if (std::strcmp(entry.name, name) == 0) return &entry;
  return nullptr;
}

// Counts the keys stored in the table itself, since lua_next does not consult metamethods. The
// slot must be an absolute index: the key and value pushed here shift what a negative index such
// as -1 refers to.
int TableSize(lua_State* L, int slot) {
  int size = 0;
  // A nil key makes lua_next start at the first pair.
  lua_pushnil(L);
  while (lua_next(L, slot)) {
    ++size;
    // Drops the value only. The key has to stay on top, because the next lua_next takes it to find
    // the following pair. When no pair is left, lua_next removes the key and pushes nothing, so
    // the stack ends as it began.
    lua_pop(L, 1);
  }
  return size;
}

// Each documented array gets a cursor that moves past a name once it is matched. Listed names must
// therefore form a subsequence of the documented ones: with _ALERT, Log and ToNumber listed, the
// cursor goes to 1, then 2, skips ToLightUD and ends at 4. A ToLightUD listed after that is not
// found, the cursor runs to the end and the assertion fails. A repeated entry fails the same way.
TEST(ScriptInterface, GlobalsComeFirstThenLibrariesEachInTheDocumentedOrder) {
  size_t global = 0, library = 0;
  bool inLibraries = false;
  for (const ScriptInterfaceEntry& entry : ScriptInterfaceEntries()) {
    // Exactly one of the two pointers must be set; the branch below takes an entry without a
    // function to be a library.
    ASSERT_TRUE((entry.function != nullptr) != (entry.library != nullptr)) << entry.name;
    if (entry.function) {
      // The first library closes the part for globals, and the flag is never reset.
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

// Walks the documented names instead of the registration list, so that names not listed yet can be
// checked for absence. An entry outside the documented names is the ordering test's concern.
TEST(ScriptInterface, AfterInitEveryListedNameStandsAndNothingElseOfTheInterface) {
  Script script;
  ASSERT_TRUE(script.Init());
  lua_State* L = script.GetState();
  for (const char* name : kGlobals) {
    const ScriptInterfaceEntry* entry = Listed(name);
    // Pushes one value in either case, nil for an absent global, so the single pop at the end of
    // the loop balances both branches.
    lua_getglobal(L, name);
    if (entry)
      EXPECT_EQ(ScriptEntryFunction(L, -1), entry->function) << name;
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
      const std::vector<const luaL_Reg*> functions = Functions(entry->library);
      // A Lua table has one slot per name however often the list repeats it, so its size is
      // compared with the distinct names. A complete ENTITY list of 144 entries leaves a table of
      // 142.
      std::set<std::string> distinct;
      for (const luaL_Reg* function : functions) {
        distinct.insert(function->name);
        lua_getfield(L, -1, function->name);
        // Both entries of a repeated name are compared with the same slot, so they pass only when
        // they share one function.
        EXPECT_EQ(ScriptEntryFunction(L, -1), function->func) << library.name << "." << function->name;
        lua_pop(L, 1);
      }
      // The fields have been popped again, so the top of the stack is the library table and
      // lua_gettop gives its absolute index. Every listed name was looked up above; an equal size
      // then means the table holds nothing beyond them.
      EXPECT_EQ(TableSize(L, lua_gettop(L)), int(distinct.size())) << library.name;
      // An upper limit for libraries that are still growing, the exact count for those registered
      // whole.
      if (const NamedLibrary* named = Named(library.name))
        EXPECT_LE(functions.size(), named->functions.size()) << library.name;
      else
        EXPECT_EQ(int(functions.size()), library.count) << library.name;
      // CONSOLE is the one table scripts may change; every other library has to be marked
      // constant.
      EXPECT_EQ(entry->constant, std::strcmp(library.name, "CONSOLE") != 0) << library.name;
      // The line above checks the flag in the list, this one checks that the live table in the Lua
      // state agrees with it.
      EXPECT_EQ(ScriptIsConstant(L, -1), entry->constant) << library.name;
    }
    lua_pop(L, 1);
  }
}

// A library whose entries come from several subsystems registers documented
// names only, each in its documented place; a name that stands twice there
// stands with the same function both times. Complete, it is the whole list.
TEST(ScriptInterface, ALibraryBuiltInStepsHoldsItsDocumentedNamesInOrder) {
  for (const NamedLibrary& named : kNamedLibraries) {
    const DocumentedLibrary* documented = nullptr;
    for (const DocumentedLibrary& library : kLibraries)
      if (std::strcmp(library.name, named.name) == 0) documented = &library;
    // Has to stop the test, since the next line reads through the pointer.
    ASSERT_NE(documented, nullptr) << named.name;
    EXPECT_EQ(int(named.functions.size()), documented->count) << named.name;
    const ScriptInterfaceEntry* entry = Listed(named.name);
    // A library no subsystem has added yet is not a failure; just the size of its documented array
    // has been checked by then.
    if (!entry) continue;
    // Index of the next documented place still free. Taking the earliest match each time is enough
    // to accept any list that keeps the order. If ENTITY listed GetFileName (place 7) and then
    // GetName, the cursor would pass the GetName at 6 and match the one at 23.
    size_t at = 0;
    std::map<std::string, lua_CFunction> seen;
    for (const luaL_Reg* function : Functions(entry->library)) {
      while (at < named.functions.size() && std::strcmp(named.functions[at], function->name) != 0)
        ++at;
      ASSERT_LT(at, named.functions.size())
          << named.name << "." << function->name << " is out of order or undocumented";
      ++at;
      // For a name seen before, emplace inserts nothing and returns the earlier element with added
      // false, so the check compares this function with the one registered first.
      const auto [first, added] = seen.emplace(function->name, function->func);
      EXPECT_TRUE(added || first->second == function->func)
          << named.name << "." << function->name << " stands twice with two functions";
    }
  }
}

// A library one subsystem registers whole: exactly its documented names,
// in their order.
TEST(ScriptInterface, TheModelLibraryIsWholeInItsDocumentedOrder) {
  const ScriptInterfaceEntry* entry = Listed("MDL");
  ASSERT_NE(entry, nullptr);
  const std::vector<const luaL_Reg*> functions = Functions(entry->library);
  // Stops the test on a different size, because the loop uses the registered list's length to
  // index kModelNames.
  ASSERT_EQ(functions.size(), std::size(kModelNames));
  for (size_t i = 0; i < functions.size(); ++i)
    EXPECT_STREQ(functions[i]->name, kModelNames[i]) << i;
}

}  // namespace
