// The subsystems' part of the engine's Lua interface, handed to the script
// host through its one registration hook. The host keeps the order; this
// table only says which entries exist. A subsystem that lands adds its
// library (or global) here; its place in the registration follows from its
// name.
//
// Every function a script can call is described beside its registration,
// and docs/lua-reference.md is written from those lines (tools/luaref). A
// library's table in its own file:
//
//   // lua library: The level's entities. What holds for every function
//   //   (ids, what answers without a world) in a sentence or two.
//   const luaL_Reg kEntityLibrary[] = {
//       // lua (id, x = 0, y = 0, z = 0) -> ok: Moves the entity; false for
//       //   an unknown id.
//       {"SetPos", SetPos},
//       ...
//       {nullptr, nullptr}};
//
// then one line here, ScriptLibrary("ENTITY", kEntityLibrary) (the table's
// C++ name unique in the engine). A global function gets the same
// "// lua (arguments) -> results: what it does" line just above its
// ScriptGlobal("Name", function) entry below. Arguments as the function
// reads them by position, optional ones with their default ("x = 0") or in
// brackets; results in the order pushed, "nothing" when none. After adding
// or changing one, write the reference again:
//   cmake --build --preset test --target lua_reference
// The test LuaReference.* names every registered function that has no such
// line (with its file and line) and fails while the reference is stale.
#include "system/EngineScriptInterface.h"

#include "core/script/lib/ScriptInterface.h"
#include "input/lib/InputLibrary.h"
#include "netgame/lib/GameSpyLibrary.h"
#include "netgame/lib/NetLibrary.h"
#include "pathfinding/lib/WaypointLibraries.h"
#include "physics/lib/PhysicsLibrary.h"
#include "physics/lib/PlayerLibrary.h"
#include "scene/lib/CameraLibrary.h"
#include "scene/lib/MaterialLibrary.h"
#include "scene/lib/ModelLibrary.h"
#include "scene/lib/ParticleLibrary.h"
#include "scene/lib/RenderLibrary.h"
#include "ui/lib/InterfaceLibraries.h"
#include "worldlib/entity/EntityLibrary.h"
#include "worldlib/level/MeshLibrary.h"
#include "worldlib/level/RegionLibrary.h"
#include "worldlib/lighting/BillboardLibrary.h"
#include "worldlib/lighting/EnvironmentLibrary.h"
#include "worldlib/lighting/FogVolumeLibrary.h"
#include "worldlib/lighting/LightLibrary.h"
#include "worldlib/world/WorldLibrary.h"
#include "worldsound/SoundScriptLibraries.h"

namespace {

const ScriptInterfaceEntry kSubsystems[] = {
    // lua () -> speed, jumpStrength: The players' walking speed and jump strength
    //   (Tweak.PlayerMove.PlayerSpeed and JumpStrength as the physics engine holds them; 9 and
    //   1.1 without physics).
    ScriptGlobal("GetPlayerSpeed", GetPlayerSpeed),
    // lua (speed = 0, jumpStrength = the current one) -> nothing: Sets both, the speed held to
    //   0 .. 50 m/s and the jump strength to 0 .. 10 (refused when not a finite number); nothing
    //   without physics.
    ScriptGlobal("SetPlayerSpeed", SetPlayerSpeed),
    // lua (name = "tempshit", keepRagdoll = false) -> id: A player entity: a hidden model of that
    //   file (scale 0.155, 100 m up; one whose file is missing draws nothing), its ragdoll
    //   dropped unless keepRagdoll, with a player's physics object whose head is at the camera;
    //   nil, with a message box, when no model can be made (no world, a file name of 4096 bytes
    //   or more, every entity id taken).
    ScriptGlobal("CreatePlayer", CreatePlayer),
    ScriptLibrary("INP", kInputLibrary),
    ScriptLibrary("MOUSE", kMouseLibrary),
    ScriptLibrary("MDL", kModelLibrary),
    ScriptLibrary("MESH", kMeshLibrary),
    ScriptLibrary("ENTITY", kEntityLibrary),
    ScriptLibrary("ENVIRONMENT", kEnvironmentLibrary),
    ScriptLibrary("R3D", kRenderLibrary),
    ScriptLibrary("LIGHT", kLightLibrary),
    ScriptLibrary("BILLBOARD", kBillboardLibrary),
    ScriptLibrary("SOUND", kSoundLibrary),
    ScriptLibrary("SOUND3D", kSound3DLibrary),
    ScriptLibrary("SOUND2D", kSound2DLibrary),
    ScriptLibrary("SND", kSndLibrary),
    ScriptLibrary("PLAYER", kPlayerLibrary),
    ScriptLibrary("NET", kNetLibrary),
    ScriptLibrary("GAMESPY", kGameSpyLibrary),
    ScriptLibrary("CAM", kCameraLibrary),
    ScriptLibrary("WPT", kWaypointLibrary),
    ScriptLibrary("PATH", kPathLibrary),
    ScriptLibrary("MATERIAL", kMaterialLibrary),
    ScriptLibrary("REGION", kRegionLibrary),
    ScriptLibrary("PARTICLE", kParticleLibrary),
    ScriptLibrary("PHYSICS", kPhysicsLibrary),
    ScriptLibrary("FOGVOL", kFogVolumeLibrary),
    ScriptLibrary("WORLD", kWorldLibrary),
    ScriptLibrary("HUD", kHudLibrary),
    ScriptLibrary("VMENU", kMenuLibrary),
    ScriptLibrary("MBOARD", kBoardLibrary),
    ScriptLibrary("CONSOLE", kConsoleLibrary, false),
    ScriptLibrary("MPSTATS", kMPStatsLibrary),
};

}  // namespace

std::span<const ScriptInterfaceEntry> SubsystemEntries() { return kSubsystems; }
