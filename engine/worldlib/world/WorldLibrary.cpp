// WORLD: the level's life cycle and the engine's controls.
#include "worldlib/world/WorldLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "audio/engine/MilesEngine.h"
#include "audio/engine/SoundLink.h"
#include "core/base/MessageSink.h"
#include "core/files/DataPath.h"
#include "core/script/Script.h"
#include "core/system/diagnostics/EngineLog.h"
#include "core/system/engine/EngineContext.h"
#include "core/system/engine/GameControl.h"
#include "input/system/InputLink.h"
#include "input/system/InputSystem.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/engine/PhysicsLink.h"
#include "physics/lib/WorldPhysicsFunctions.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/graphics/RenderLink.h"
#include "world/World.h"
#include "world/level/LoadingScreenLink.h"
#include "world/registry/ScriptEntities.h"
#include "world/registry/WorldPhysicsLink.h"
#include "worldlib/world/WorldLibraryEntries.h"

namespace {

// The physics steps per second a script may ask for.
constexpr int kLeastPhysicsRate = 30;
constexpr int kMostPhysicsRate = 120;
constexpr int kDefaultPhysicsRate = 45;
// The scales a level may be prepared at: a level of a few hundred units
// then stays within what the physics kit's hulls and the zones' planes
// compute in single precision, whatever unit it was built in.
constexpr float kLeastLevelScale = 0.001f;
constexpr float kMostLevelScale = 1000.0f;

int LoadMap(lua_State* L) {
  Script script(L);
  World* world = EngineWorld();
  if (!world) return 0;
  const char* path = script.GetString(1, nullptr);
  const char* text = script.GetString(2, nullptr);
  world->levelText = text ? String(text) : String();
  const String name(path ? path : "");
  world->mapTitle = String::StripExtension(String::BaseName(name));
  world->mapFileName = String::BaseName(name);
  // Only map packs and object packages of levels: a case-sensitive look
  // for either anywhere in the path.
  if (!path || (!std::strstr(path, ".dat") && !std::strstr(path, ".mpk"))) return 0;
  // The loading screen shows from here; the scripts hide it once the level
  // stands (VMENU.ActivateLoadingScreen(false)).
  if (GraphicsDevice* graphics = EngineGraphics())
    GetLoadingScreenLink().ActivateLoadingScreen(graphics, true);
  world->lightmapDoubling = script.GetBool(4, false);
  world->sharedCubeMap = script.GetBool(5, false);
  // The shadow maps of the level's models: Init makes them in this shape.
  // A level loaded over one that was not released may still have them:
  // another shape frees them on the device they were made on.
  GraphicsDevice* graphics = EngineGraphics();
  world->MeshCache().SetShadowMapPool(
      script.GetInt(6, AnimatedMeshManager::kDefaultShadowMapSize),
      script.GetInt(7, AnimatedMeshManager::kDefaultShadowMaps),
      graphics ? graphics->device : nullptr);
  world->LoadMeshPak(path);
  // A map that is not there (or is refused) loads nothing: no file name
  // then, so neither the scripts nor the network game take the level for
  // a loaded one.
  world->ForgetNameOfAnEmptyLevel();
  // 0 stays stored, and so does a scale that is not finite, as 0; Init
  // prepares the level at scale 1 then. A positive scale is held to the
  // range a level can be prepared at.
  const float scale = script.GetFloat(3, 0.0f);
  world->worldScale =
      !std::isfinite(scale) ? 0.0f
      : scale > 0.0f        ? std::clamp(scale, kLeastLevelScale, kMostLevelScale)
                            : scale;
  return 0;
}

int ApplyTweaks(lua_State*) {
  if (EnginePhysics()) GetPhysicsLink().ApplyTweaks(EnginePhysics());
  return 0;
}

int SetGamePaused(lua_State* L) {
  Script script(L);
  if (Engine() && Engine()->Game()) Engine()->Game()->paused = script.GetBool(1, false);
  return 0;
}

int IsGamePaused(lua_State* L) {
  Script script(L);
  script.PushBool(Engine() && Engine()->Game() && Engine()->Game()->paused);
  return 1;
}

int SetGameVisible(lua_State* L) {
  Script script(L);
  GraphicsDevice* graphics = EngineGraphics();
  DeviceView* view = graphics ? graphics->GetActiveView() : nullptr;
  if (view) GetRenderLink().SetScreenFlag(view, !script.GetBool(1, false));
  return 0;
}

int LateVBsBegin(lua_State*) {
  if (World* world = EngineWorld()) world->lateVBs = true;
  return 0;
}

int LateVBsEnd(lua_State*) {
  if (World* world = EngineWorld()) {
    world->lateVBs = false;
    world->ProcessLateVBs();
  }
  return 0;
}

// Entities made by ENTITY.Create are registered but in no list until a
// script places them: then they tick, are zoned, lit and drawn.
int AddEntity(lua_State* L) {
  Entity* entity = ScriptEntity(L, 1);
  if (!entity) return 0;
  EngineWorld()->AddEntity(entity);
  if (Script(L).GetBool(2, false)) {
    entity->flags |= kEntityAlwaysVisible;
    entity->EnableDraw(false);
  }
  return 0;
}

int RemoveEntity(lua_State* L) {
  if (Entity* entity = ScriptEntity(L, 1)) EngineWorld()->RemoveEntity(entity);
  return 0;
}

int SetInLoadingScreen(lua_State* L) {
  Script script(L);
  World* world = EngineWorld();
  if (!world) return 0;
  world->inLoadingScreen = script.GetBool(1, false);
  if (!world->inLoadingScreen && EngineInput()) GetInputLink().Reset(EngineInput());
  return 0;
}

int UpdateAllEntities(lua_State*) {
  if (World* world = EngineWorld()) world->UpdateAllEntities();
  return 0;
}

int SetWorldSpeed(lua_State* L) {
  Script script(L);
  if (!Engine()) return 0;
  const bool wasOne = Engine()->timeMultiplier == 1.0;
  const float speed = script.GetFloat(1, 1.0f);
  Engine()->SetTimeMultiplier(speed);
  if (MilesEngine* sound = EngineSound()) {
    SoundLink* link = &GetSoundLink();
    link->SetSpeed(sound, (speed - 1.0f) * 0.5f + 1.0f);
    // A speed below 0 has no low pass of its own: it filters as 0 does.
    link->SetLowPass(sound, std::sqrt(speed > 0.0f ? speed : 0.0f));
    if (!wasOne && Engine()->timeMultiplier == 1.0) link->Reset(sound);
  }
  return 0;
}

int GetFrameCounter(lua_State* L) {
  Script script(L);
  World* world = EngineWorld();
  script.PushInt(world ? world->frameCounter : 0);
  return 1;
}

int AdvanceFrameCounter(lua_State*) {
  if (World* world = EngineWorld()) ++world->frameCounter;
  return 0;
}

int SetMaxFPS(lua_State* L) {
  Script script(L);
  if (!Engine()) return 0;
  const int fps = script.GetInt(1, 0);
  // Nothing but a positive rate limits the frame.
  Engine()->framePeriod = fps > 0 ? 1.0 / fps : 0.0;
  return 0;
}

int SetPhysicsFPS(lua_State* L) {
  Script script(L);
  if (!Engine() || !EnginePhysics()) return 0;
  int rate = script.GetInt(1, kDefaultPhysicsRate);
  if (rate < kLeastPhysicsRate) rate = kLeastPhysicsRate;
  if (rate > kMostPhysicsRate) rate = kMostPhysicsRate;
  GetPhysicsLink().SetStepRate(EnginePhysics(), rate);
  return 0;
}

int Release(lua_State* L) {
  Script script(L);
  World* world = EngineWorld();
  if (!world) return 0;
  if (script.GetBool(1, true))
    world->Release(script.GetString(2, nullptr));
  else
    world->ReleaseWithoutMap();
  return 0;
}

int GetFileName(lua_State* L) {
  World* world = EngineWorld();
  // Release (and a load that unloaded the level) leaves the name empty: no
  // level, as before any.
  if (!world || world->mapFileName.Len() == 0) {
    lua_pushnil(L);
    return 1;
  }
  // Without its folder, however the level was loaded: LoadMap keeps the
  // name so, a "+map" level its path.
  const String name = String::BaseName(world->mapFileName);
  lua_pushlstring(L, name.AsChar() ? name.AsChar() : "", size_t(name.Len()));
  return 1;
}

// Makes the level's physics world (when the engine has physics and the
// level none yet), prepares the level, which builds its bodies, and starts
// the physics world.
int Init(lua_State* L) {
  World* world = EngineWorld();
  if (!world) return 0;
  Script script(L);
  const float massScale = script.GetFloat(1, 1.0f);
  const bool hasFriction = !script.IsNil(2), hasRestitution = !script.IsNil(3);
  const float friction = script.GetFloat(2, 0), restitution = script.GetFloat(3, 0);
  const float period = script.GetFloat(4, 5.0f);
  const float threshold = script.GetFloat(5, 0.3f);
  const bool keepGlassWhole = script.GetBool(6, false);
  WorldPhysicsLink& physics = GetWorldPhysicsLink();
  if (!world->GetPhysicsWorld())
    world->SetPhysicsWorld(physics.MakePhysicsWorld(*world, period, threshold));
  physics.SetLevelPhysicsValues(world->GetPhysicsWorld(), massScale,
                                hasFriction ? &friction : nullptr,
                                hasRestitution ? &restitution : nullptr);
  // A level loaded without a scale is prepared at scale 1.
  world->Init(world->worldScale > 0.0f ? world->worldScale : 1.0f);
  if (!keepGlassWhole) world->BuildGlasses();
  physics.StartPhysicsWorld(world->GetPhysicsWorld(), keepGlassWhole);
  return 0;
}

// A save game's file, checked as the scripts' writes are: inside the data
// folder, also once the links on its path are followed ("../../x.sav", an
// absolute path or a folder linked elsewhere are refused). A save replaces
// its file whole, so a link standing there is replaced, not followed; a
// load reads through it. The log says why not; the box the scripts' caller
// sees says only that it failed.
const char* SaveGamePath(lua_State* L, const char* what, bool replacing) {
  const char* file = Script(L).GetString(1, nullptr);
  std::string why = "no file name";
  if (file && IsInDataFolderOnDisk(file, &why, replacing)) return file;
  GEngineLog.Print("%s %s: %s", what, file ? PrintableText(file).c_str() : "(none)", why.c_str());
  return nullptr;
}

// Both answer whether they went through; a failure still shows its box.
int SaveGame(lua_State* L) {
  const char* file = SaveGamePath(L, "save game not written to", true);
  const bool saved = Engine() && file && Engine()->SaveGameFile(file);
  if (!saved) ShowMessageBox("SaveGame failed!!!", "Error", kMsgTopMost);
  Script(L).PushBool(saved);
  return 1;
}

int LoadGame(lua_State* L) {
  const char* file = SaveGamePath(L, "save game not loaded from", false);
  const bool loaded = Engine() && file && Engine()->LoadGameFile(file);
  if (!loaded) ShowMessageBox("LoadGame failed!!!", "Error", kMsgTopMost);
  Script(L).PushBool(loaded);
  return 1;
}

int SwitchToState(lua_State* L) {
  Script script(L);
  if (Engine()) Engine()->SwitchToState(script.GetInt(1, 0));
  return 0;
}

int DeleteDelayedEntities(lua_State*) {
  if (World* world = EngineWorld()) world->DeleteDelayedEntities();
  return 0;
}

int DeleteDyingEntities(lua_State*) {
  if (World* world = EngineWorld()) world->DeleteDyingEntities();
  return 0;
}

}  // namespace

using namespace luaworld;

// lua library: The level and the engine's frame: loading, preparing, saving and dropping the
//   level, pausing, the world's speed and the frame rates. Without a world (outside a game state)
//   the level's functions do nothing and answer 0 or nil.
const luaL_Reg kWorldLibrary[] = {
    // lua (path, text, scale = 0, doubled = false, cube = false, size = 128, slots = 24) -> nothing:
    //   Stores the level text and the map's names, then, when the path holds ".dat" or ".mpk"
    //   (case-sensitive; any other path loads nothing), the lightmap doubling and shared cube map
    //   switches and the shape of the models' shadow-map pool (size x size texels, 1 to 4096; 0 to
    //   256 slots), loads the map pack or object package and stores the scale for Init (a
    //   positive one held to 0.001 to 1000; one that is no finite number stored as 0, none).
    //   Over a level not released its meshes join that level. It answers nothing: after
    //   WORLD.Release, a pack that is missing, damaged or empty loads nothing, a line on the
    //   terminal and in the log says why ("level: map pack ... not loaded: ..."), and
    //   GetFileName() answers nil; over a level not released the level stays, under the new
    //   name, and saves are still made (release first to learn whether a pack loaded); a path
    //   without ".dat" or ".mpk" as written (case-sensitive) loads nothing and says nothing, and
    //   GetFileName() answers its name.
    {"LoadMap", LoadMap},
    // lua () -> nothing: Reads the physics tweaks from the Tweak tables again (only with a physics
    //   engine).
    {"ApplyTweaks", ApplyTweaks},
    // lua (paused = false) -> nothing: Stops or restarts the game's logic, physics, sound and
    //   world steps.
    {"SetGamePaused", SetGamePaused},
    // lua () -> boolean: Whether the game is paused.
    {"IsGamePaused", IsGamePaused},
    // lua (visible = false) -> nothing: Shows or hides the game picture of the active view (only
    //   with a graphics device).
    {"SetGameVisible", SetGameVisible},
    // lua (x1, y1, z1, x2, y2, z2) -> hit, distance, px, py, pz, nx, ny, nz, body, id: The nearest
    //   hit of the segment in the level's physics world, past bodies hidden from traces: its
    //   distance from the start, point, normal, body and entity id (nil for a body of no
    //   entity); false alone for no hit, no level or a point that is not finite.
    {"LineTrace", luaworld::LineTrace},
    // lua (x, y, z, strength = 0, radius = 0, shooter = -1, b = 0, value = 0, up = 1) -> nothing:
    //   The multiplayer explosion: pushes every object within the radius away from the point by
    //   strength x (1 - (1 - Tweak.MultiPlayerMove.MinimalExplosionImpulse) x distance /
    //   radius), upward parts times up, passing over players whose models show the blast no
    //   joint, and sends each one's entity "EXPLOSION" (entity, point, the explosion's number,
    //   shooter, b, value times the same share).
    {"MultiplayerExplosion", luaworld::MultiplayerExplosion},
    // lua (x1, y1, z1, x2, y2, z2) -> as LineTrace: The same, and players' hidden bodies count.
    {"LineTraceHitPlayerBalls", luaworld::LineTraceHitPlayerBalls},
    // lua (x1, y1, z1, x2, y2, z2) -> as LineTrace: The same against fixed bodies only.
    {"LineTraceFixedGeom", luaworld::LineTraceFixedGeom},
    // lua (x1, y1, z1, x2, y2, z2) -> boolean: Whether anything but hidden bodies and glass lies
    //   on the segment.
    {"LineTraceFirstHit", luaworld::LineTraceFirstHit},
    // lua (body, px, py, pz, ix, iy, iz) -> nothing: An impulse (kg x m/s: the body's speed
    //   changes by it over the body's mass) at the point of a moving body of the level's physics
    //   world (any other pointer does nothing). The point is held to the world's range (+-1e6),
    //   the impulse to one that changes the body's speed by at most 10000 m/s.
    {"HitPhysicObject", luaworld::HitPhysicObject},
    // lua (id = 0, special = false) -> nothing: Places a registered entity in the world: it joins
    //   the entity list (once), its zones and its lighting environment, so it ticks and is drawn;
    //   special also marks it always visible and switches its drawing off. An id that names no
    //   entity does nothing.
    {"AddEntity", AddEntity},
    // lua (id = 0) -> nothing: Takes the entity out of the world's list and zones; it is not
    //   deleted and keeps its id, so AddEntity places it again.
    {"RemoveEntity", RemoveEntity},
    // lua (x, y, z, strength = 0, radius = 0, a = -1, b = 0, value = 0) -> nothing: Pushes every
    //   object within the radius away from the point by strength x (1 - distance / radius) and
    //   sends each one's entity "EXPLOSION" (entity, point, the explosion's number, a, b,
    //   value x sin((1 - distance / radius) x pi/2)).
    {"Explosion2", luaworld::Explosion2},
    // lua (x, y, z, strength = 0, radius = 0, maximum = 0, spread = 0) -> nothing: Throws resting
    //   objects within the radius upwards, at most maximum fast, varied by the spread.
    {"ExplosionUp", luaworld::ExplosionUp},
    // lua (x, y, z, time = 0, radius = 0, tx, ty, tz) -> nothing: Throws resting objects within
    //   the radius towards the target, timed to come down after the time (s): sideways a quarter
    //   faster than reaching the target needs, upwards up to 15 % more; nothing for a time or
    //   radius of 0 or less.
    {"ExplosionParabolic", luaworld::ExplosionParabolic},
    // lua () -> nothing: Meshes made ready for drawing from now on wait for LateVBsEnd to make
    //   their vertex buffers.
    {"LateVBsBegin", LateVBsBegin},
    // lua () -> nothing: Makes the vertex buffers of the meshes that waited since LateVBsBegin.
    {"LateVBsEnd", LateVBsEnd},
    // lua (mode = 0, start = 0, end = 0, density = 0, colour = 0) -> nothing: The level's fog
    //   (only with a graphics device): mode 0 turns it off and keeps its values; a positive mode
    //   is linear fog, a negative one gives its low byte as the device's fog mode.
    {"SetupFog", SetupFog},
    // lua (21 values = 0) -> nothing: The level's water: two floats, three floats, two colours as
    //   red, green, blue 0-255 (wrapping as AmbientColor's), four floats, the reflection and
    //   refraction switches, four floats; the water mesh, when the level has one, takes its
    //   shader again.
    {"SetupWater", SetupWater},
    // lua (on = 0) -> nothing: Shows (non-zero) or hides the sky in the active view.
    {"SetupSky", SetupSky},
    // lua (path, height = 0, angle = 0) -> count: Loads the sky's layers from a sky map pack (the
    //   first mesh whose name holds "layer00", then "layer01", ... to "layer99"; the other meshes
    //   are dropped), its height above the camera and its
    //   turn in degrees, and shows the sky when a layer was loaded; 0 without a graphics device
    //   and on the simplest hardware class (1), where nothing is loaded.
    {"LoadSky", LoadSky},
    // lua (path, height = 0, angle = 0) -> count: As LoadSky on every hardware class.
    {"LoadLowQualitySky", LoadLowQualitySky},
    // lua (layer = 0, 14 values) -> nothing: A sky layer's blend mask, light map and base texture
    //   names (folder "Skies/"), the base texture's rotation speed, pan u, pan v (0) and tile u,
    //   tile v (1), then the second texture's name and the same five numbers; nothing for a
    //   layer the sky lacks.
    {"SetupSkyLayer", SetupSkyLayer},
    // lua () -> nothing: Makes the sky layers' render state (only with a graphics device).
    {"InitSky", InitSky},
    // lua (red = 0, green = 0, blue = 0, scale = 1) -> nothing: The level's ambient colour
    //   (0-255 each, whole numbers; larger ones wrap round modulo 256) and the ambient scale of
    //   the lit passes.
    {"AmbientColor", AmbientColor},
    // lua () -> red, green, blue, scale: The level's ambient colour (0-255 each) and scale;
    //   nothing without a world.
    {"GetAmbientColor", GetAmbientColor},
    // lua (name, on = false) -> nothing: Switches the first death zone of exactly that name.
    {"EnableDeathZone", EnableDeathZone},
    // lua (distance = 0) -> nothing: The far clip distance of the level's views.
    {"SetFarClipDist", SetFarClipDist},
    // lua (on = false) -> nothing: While on, loading and creating entities count on the loading
    //   screen; turned off, the input system starts afresh (the mouse is not centred).
    {"SetInLoadingScreen", SetInLoadingScreen},
    // lua (name) -> boolean: Whether the portal of that name is open (false for no name; true
    //   for a name no portal bears).
    {"IsPortalEnabled", IsPortalEnabled},
    // lua (on = true) -> nothing: Whether switch zones switch their anti-portals.
    {"UseSwitchZones", UseSwitchZones},
    // lua (on = true) -> nothing: Portal occlusion of the active view (only with a graphics
    //   device).
    {"EnableOcclude", EnableOcclude},
    // lua (name, on = false) -> nothing: Opens or closes every portal of that name.
    {"EnablePortal", EnablePortal},
    // lua (name) -> boolean: Whether the anti-portal of that name occludes (false for no name;
    //   true for a name no anti-portal bears).
    {"IsAntiPortalEnabled", IsAntiPortalEnabled},
    // lua (name, on = false) -> nothing: Switches every anti-portal of that name.
    {"EnableAntiPortal", EnableAntiPortal},
    // lua (name) -> nothing: Deletes the anti-portal of that name.
    {"DeleteAntiPortal", DeleteAntiPortal},
    // lua (mesh) -> name: Makes an enabled anti-portal of a closed convex level mesh and puts it
    //   into the zones it touches; "" for an id that names no level mesh or a mesh that is not
    //   closed.
    {"CreateEnabledAntiPortalFromClosedConvexMesh", CreateEnabledAntiPortalFromClosedConvexMesh},
    // lua () -> boolean: Whether the level's physics world is underwater (false without one).
    {"IsUnderwater", luaworld::IsUnderwater},
    // lua (on = false) -> nothing: Switches the level's physics underwater (gravity and every
    //   object's damping follow Tweak.Underwater) or back; the mode in force changes nothing.
    {"MakeUnderwater", luaworld::MakeUnderwater},
    // lua (dx = 0, dy = 0, dz = 0, colour = 0, intensity = 0) -> nothing: The level's
    //   directional light: direction, colour (0xAARRGGBB) and intensity.
    {"SetDirLight", SetDirLight},
    // lua () -> nothing: Every placed entity computes its transform and zones again.
    {"UpdateAllEntities", UpdateAllEntities},
    // lua (body, px, py, pz, radius = 0.5, dx, dy, dz) -> boolean: When the body of the level's
    //   physics world carries a glass pane, hits the pane at the point within the radius along
    //   the direction (a struck shard falls) and answers true; false for any other body or
    //   pointer.
    {"CheckStartGlass", luaworld::CheckStartGlass},
    // lua (seconds = 0, frame = 0) -> nothing: Shows that frame of the first sky layer's texture
    //   for the seconds (lightning); a frame the texture lacks ends a running flash.
    {"FlashSkyTexture", FlashSkyTexture},
    // lua (red = 0, green = 0, blue = 0, value = 0) -> nothing: The specular colour (0-255 each,
    //   wrapping round as AmbientColor's) and value of the vertex-lit level meshes.
    {"SetDynamicSpecular", SetDynamicSpecular},
    // lua (speed = 1) -> nothing: Game seconds per real second (0 or less stops the game's
    //   clock; a frame's step is never more than a second); the sounds' pitch becomes
    //   (speed - 1) / 2 + 1 and their low pass the square root of the speed, and going back to 1
    //   restarts every sound.
    {"SetWorldSpeed", SetWorldSpeed},
    // lua (name) -> id: The first placed entity whose name is the text ignoring case; 0 for
    //   none, an empty text or no text.
    {"FindEntityByName", FindEntityByName},
    // lua () -> table: The names of the level's portals, in order.
    {"EnumeratePortals", EnumeratePortals},
    // lua () -> table: The names of the level's anti-portals, in order.
    {"EnumerateAntiPortals", EnumerateAntiPortals},
    // lua (n = 0) -> nothing: The ghost effect on for n other than 0.
    {"EnableGhostsFX", EnableGhostsFX},
    // lua (on = false) -> nothing: The demon effect.
    {"EnableDemonFX", EnableDemonFX},
    // lua (on = false) -> nothing: The super demon effect.
    {"EnableSuperDemonFX", EnableSuperDemonFX},
    // lua (target = 0, n = 0, source1, weight1, ...) -> nothing: The active view draws into effect
    //   target 1 to 3, composed of n (0 to 3) effect targets (0 to 4) with their weights; another
    //   target draws to the screen again. A count or source out of range changes nothing.
    {"SetRenderTarget", SetRenderTarget},
    // lua (a = 1, b = 0, c = 0.3, d = 0.7) -> nothing: The demon effect's parameters 1, 2, 4 and 5.
    {"DemonFXParams", DemonFXParams},
    // lua (a = 0.25, b = 0, colour = 0, d = 0.8) -> nothing: The bloom effect's threshold,
    //   intensity (0 turns it off), tint and the fog volumes' colour scale.
    {"BloomFXParams", BloomFXParams},
    // lua (w = 0) -> nothing: The demon effect's warp (its parameter 3).
    {"DemonFXWarp", DemonFXWarp},
    // lua () -> integer: The world's frame counter (0 without a world).
    {"GetFrameCounter", GetFrameCounter},
    // lua () -> nothing: Adds 1 to the world's frame counter.
    {"AdvanceFrameCounter", AdvanceFrameCounter},
    // lua (fps = 0) -> nothing: At most fps game ticks per second; 0 (or less) for no limit.
    {"SetMaxFPS", SetMaxFPS},
    // lua (steps = 45) -> nothing: Physics steps per second, kept within 30 to 120 (only with a
    //   physics engine).
    {"SetPhysicsFPS", SetPhysicsFPS},
    // lua (group = 0, enable = true) -> nothing: Shows or hides every level mesh of the mesh
    //   group (the low byte of the number).
    {"EnableDrawMeshGroup", EnableDrawMeshGroup},
    // lua (group = 0, time = 0, spread = 0) -> nothing: The mesh group's moving meshes and active
    //   meshes go within time -+ spread seconds; with time 0 at once (the meshes hidden and out
    //   of the level, not deleted); a time or spread that is not finite changes nothing.
    {"SetTimeToDeleteMeshGroup", SetTimeToDeleteMeshGroup},
    // lua (group = 0, collision = 0) -> nothing: The collision group of the mesh group's physics
    //   objects and of the fixed bodies standing for its active meshes.
    {"SetCollisionGroupMeshGroup", SetCollisionGroupMeshGroup},
    // lua (withMap = true, nextMap = nil) -> nothing: Unloads the whole level, or with false only
    //   what was made at run time and the environments; nextMap is not used.
    {"Release", Release},
    // lua () -> text: The loaded map's file name without its folder (after `LoadMap` and `+map`
    //   alike); nil before any.
    {"GetFileName", GetFileName},
    // lua (mass = 1, friction, restitution, period = 5, threshold = 0.3, keep = false) -> nothing:
    //   Before play: makes the level's physics world (the deactivator's period and threshold;
    //   none without physics), gives the level's own movable meshes the mass scale (not the
    //   bodies ENTITY.PO_Create makes, whose mass its row gives) and its fixed bodies the
    //   friction and restitution (0.5 each unless given), prepares the loaded level (at the
    //   scale LoadMap stored, 1 for none), which builds its bodies, and starts the physics world
    //   (objects made so far asleep unless keep, which is also to keep glass panes whole). A
    //   movable mesh whose name the scripts' Level_GetActiveMeshesData(name) answers with a
    //   positive number other than 1 takes that number instead of the mass scale (not on a
    //   network client).
    {"Init", Init},
    // lua (file) -> saved: Saves the game into the file, which must lie inside the data folder,
    //   also with the links on its path followed: true when it did. The save is read back
    //   through the checks a load makes before it replaces the file, which is written whole or
    //   not at all: a save its load would refuse is not made and the last one stays. No save
    //   is made once the level is unloaded (WORLD.Release, a load that failed). A box says
    //   "SaveGame failed!!!" when it could not, and the log why (then false). What a save holds:
    //   how the level changed since it loaded and the entities made at run time of kinds 1
    //   (meshes, with their physics objects), 2, 3, 4, 6, 8, 10 and 11 (sounds, unless played
    //   with dontSave); never kind 0 (a player, a plain box), regions, volumes or environments.
    {"SaveGame", SaveGame},
    // lua (file) -> loaded: Loads a save game of the loaded level from inside the data folder
    //   (as SaveGame): true when it did. The whole file is checked before anything changes: a
    //   save that is damaged, cut short, of another level or made without a physics engine
    //   (when this run has one) is refused and the level runs on as it was. A box says
    //   "LoadGame failed!!!" when it could not (then false), and the log why: the file, the
    //   section, the record (an entity's id and kind, or the record's number) and the value
    //   refused. Each saved entity comes back under its saved id (an entity of a kind a save
    //   holds that has the id now goes); entities of kind 0 (the player) stay as they are. Then
    //   the engine calls the scripts' SaveGame:AfterLoadEntities(), which every game that loads
    //   must define (a table SaveGame with that function; without it each load is a script
    //   error). It must not unload or play a level: the load then answers false (the restored
    //   entities went with their level, and the level the scripts put in place stands).
    {"LoadGame", LoadGame},
    // lua (mode = 0) -> nothing: The dynamic lights' mode; mode 2 on a device of class 5 or more
    //   also draws their shadows.
    {"SetDrawDynLights", SetDrawDynLights},
    // lua () -> table: The ids of the pieces the last item broken apart left (ENTITY.ExplodeItem),
    //   by keys 1, 2, ...; pieces deleted since are left out.
    {"GetLastExplodedEntities", GetLastExplodedEntities},
    // lua (state = 0) -> nothing: Switches the engine's state (0 ends the game's subsystems).
    {"SwitchToState", SwitchToState},
    // lua (on = true) -> nothing: Anti-portal occlusion of the active view (only with a
    //   graphics device).
    {"EnableOccludeAntiPortals", EnableOccludeAntiPortals},
    // lua () -> nothing: Deletes the entities queued for deletion.
    {"DeleteDelayedEntities", DeleteDelayedEntities},
    // lua () -> nothing: Queues for deletion every placed entity with a time to die running,
    //   however much of it is left (not the timed-out meshes of a mesh group).
    {"DeleteDyingEntities", DeleteDyingEntities},
    // lua (x = 0, y = 0, z = 0) -> id: The first environment of the level's table (in name
    //   order) that holds the point; nil for none or without a world.
    {"FindEnvironmentAtPoint", FindEnvironmentAtPoint},
    // lua (kind = 0) -> table: Every placed entity of the kind (0 base, 1 mesh, 2 light, ...,
    //   11 sound): its id as key, its name as value.
    {"GetEntityList", GetEntityList},
    {nullptr, nullptr},
};
