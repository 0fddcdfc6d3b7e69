// WORLD: the level's look (fog, water, ambient colour, directional light,
// far clip distance, dynamic lights, render targets, screen effects) and
// its portals, anti-portals, zones and occlusion switches.
#include <cstring>

#include "core/script/Script.h"
#include "core/script/ScriptNumbers.h"
#include "render/device/RenderDevice.h"
#include "render/graphics/GraphicsDevice.h"
#include "world/registry/RenderScriptLink.h"
#include "scene/view/View.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"
#include "worldlib/lighting/EnvironmentLibrary.h"
#include "world/registry/ScriptEntities.h"
#include "worldlib/world/WorldLibraryEntries.h"
#include "world/lighting/Environment.h"
#include "world/zones/AntiPortal.h"
#include "world/zones/Portal.h"
#include "world/zones/Zone.h"

namespace luaworld {

namespace {

// Null while the render link holds no graphics device, so callers test the result before using it.
GraphicsDevice* LinkGraphics() { return GetRenderScriptLink()->GetGraphicsDevice(); }

// The device's active view as a View, or null when there is no device. Callers treat null as a
// reason to leave all view settings alone.
View* ActiveView() {
  GraphicsDevice* graphics = LinkGraphics();
  return graphics ? AsView(graphics->GetActiveView()) : nullptr;
}

// Answers 0 when either the graphics object or its inner device is absent, so callers can compare
// classes without a null test of their own.
int HardwareClass() {
  GraphicsDevice* graphics = LinkGraphics();
  return graphics && graphics->device ? graphics->device->hwClass : 0;
}

// Reads the slot as a script number and converts it to 32 colour bits through ScriptNumberToFlags;
// a missing argument starts from 0.
uint32_t LookColour(Script& script, int slot) {
  return uint32_t(ScriptNumberToFlags(script.GetNumber(slot, 0)));
}

// A name argument: null for nil, a missing argument or an empty text.
const char* Name(Script& script, int slot) {
  const char* name = script.GetString(slot, nullptr);
  return name && *name ? name : nullptr;
}

}  // namespace

// --- The look of the level ------------------------------------------------------------

int SetupFog(lua_State* L) {
  // Takes mode, start, end, density and colour. Although only the world is written, the call does
  // nothing without a graphics device.
  Script script(L);
  World* world = EngineWorld();
  if (!world || !LinkGraphics()) return 0;
  const int mode = script.GetInt(1, 0);
  // Mode 0 only clears the switch; the stored fog values stay as they were. Any other mode
  // rewrites all of them, so omitted arguments become 0 and do not keep their old values.
  if (mode == 0) {
    world->fogOn = false;
    return 0;
  }
  world->fogOn = true;
  // Every positive mode selects linear fog, while a negative one keeps its low eight bits: 5 gives
  // kFogLinear, and -1 gives 255.
  world->fog.mode = mode > 0 ? uint8_t(kFogLinear) : uint8_t(uint32_t(mode) & 0xFF);
  world->fog.start = script.GetFloat(2, 0);
  world->fog.end = script.GetFloat(3, 0);
  world->fog.density = script.GetFloat(4, 0);
  world->fog.color = LookColour(script, 5);
  return 0;
}

int SetupWater(lua_State* L) {
  Script script(L);
  World* world = EngineWorld();
  if (!world) return 0;
  // The arguments from slot 1 on go into the world's water settings whether or not a water mesh
  // exists. The mesh's shader is set up only afterwards, once the new settings are in place.
  ReadWaterArguments(script, 1, world->water, false);
  if (world->waterMesh)
    if (WorldMesh* mesh = world->waterMesh->AsMesh()) mesh->SetupWaterShader();
  return 0;
}

// Quantises three channels and stores them in the default environment, with the scale kept apart
// on the world. An omitted channel becomes 0 and an omitted scale 1.
int AmbientColor(lua_State* L) {
  Script script(L);
  World* world = EngineWorld();
  if (!world) return 0;
  const uint32_t red = QuantisedChannel(script.GetFloat(1, 0));
  const uint32_t green = QuantisedChannel(script.GetFloat(2, 0));
  const uint32_t blue = QuantisedChannel(script.GetFloat(3, 0));
  // Alpha is forced to 0xFF. The packing needs each channel to fit in eight bits: quantised values
  // 255, 128 and 0 give 0xFFFF8000.
  world->DefaultEnvironment().ambientColour = 0xFF000000u | red << 16 | green << 8 | blue;
  world->ambientScale = script.GetFloat(4, 1.0f);
  return 0;
}

// Returns four values: red, green and blue as the stored integers from 0 to 255, then the scale.
// They are the quantised channels, not necessarily the exact numbers AmbientColor was given.
// Without a world it returns no values at all.
int GetAmbientColor(lua_State* L) {
  Script script(L);
  World* world = EngineWorld();
  if (!world) return 0;
  const uint32_t colour = world->DefaultEnvironment().ambientColour;
  script.PushInt(int((colour >> 16) & 0xFF));
  script.PushInt(int((colour >> 8) & 0xFF));
  script.PushInt(int(colour & 0xFF));
  script.PushFloat(world->ambientScale);
  return 4;
}

int SetDirLight(lua_State* L) {
  Script script(L);
  World* world = EngineWorld();
  if (!world) return 0;
  // A reference into the default environment, so the writes below change the world's light
  // directly. Each omitted argument counts as 0.
  Light& light = world->DefaultEnvironment().dirLight;
  light.SetDirection(Vector(script.GetFloat(1, 0), script.GetFloat(2, 0), script.GetFloat(3, 0)));
  light.colour = LookColour(script, 4);
  light.intensity = script.GetFloat(5, 0);
  return 0;
}

int SetFarClipDist(lua_State* L) {
  if (World* world = EngineWorld()) world->farClip = Script(L).GetFloat(1, 0);
  return 0;
}

int SetDynamicSpecular(lua_State* L) {
  Script script(L);
  World* world = EngineWorld();
  if (!world) return 0;
  // The three colour channels are quantised first and then turned back into units, so they hold
  // stepped values; the fourth component is stored exactly as given.
  for (int i = 0; i < 3; ++i)
    world->dynamicSpecular[i] = ChannelUnits(QuantisedChannel(script.GetFloat(1 + i, 0)));
  world->dynamicSpecular[3] = script.GetFloat(4, 0);
  return 0;
}

int SetDrawDynLights(lua_State* L) {
  World* world = EngineWorld();
  if (!world) return 0;
  world->dynamicLightsMode = Script(L).GetInt(1, 0);
  // Shadows need both mode 2 and hardware of at least the NV30 class. They are worked out again on
  // each call, so any other mode switches them off.
  world->dynamicShadows = HardwareClass() >= kHwClassNV30 && world->dynamicLightsMode == 2;
  return 0;
}

// A count or a source number out of range refuses the whole call: the
// view keeps what it had.
int SetRenderTarget(lua_State* L) {
  Script script(L);
  World* world = EngineWorld();
  View* view = ActiveView();
  if (!world || !view) return 0;
  // The number of effect targets, taken from the array's own type, so the range check on source
  // numbers follows the array if its size changes.
  constexpr int kTargets = int(std::size(WorldRenderTargets{}.effects));
  const int target = script.GetInt(1, 0);
  // A target outside 1 to 3 is the way to switch composition off: it clears the view's target and
  // its source count.
  if (target < 1 || target > 3) {
    view->renderTarget = nullptr;
    view->composeCount = 0;
    return 0;
  }
  const int count = script.GetInt(2, 0);
  if (count < 0 || count > 3) return 0;
  // Sources are collected here and checked in full before the view is touched, which is what lets
  // a bad one leave the view unchanged.
  int sources[3] = {0, 0, 0};
  for (int i = 0; i < count; ++i) {
    // Sources and weights alternate from slot 3. With a count of 2, the sources are in slots 3 and
    // 5 and their weights in slots 4 and 6.
    sources[i] = script.GetInt(3 + 2 * i, 0);
    if (sources[i] < 0 || sources[i] >= kTargets) return 0;
  }
  view->renderTarget = world->renderTargets.effects[target];
  view->composeCount = count;
  for (int i = 0; i < count; ++i) {
    view->composeTextures[i] = world->renderTargets.effects[sources[i]];
    view->composeWeights[i] = script.GetFloat(4 + 2 * i, 0);
  }
  return 0;
}

int EnableGhostsFX(lua_State* L) {
  if (World* world = EngineWorld()) world->ghostEffect = Script(L).GetInt(1, 0) != 0;
  return 0;
}

int EnableDemonFX(lua_State* L) {
  if (World* world = EngineWorld()) world->demonEffect = Script(L).GetBool(1, false);
  return 0;
}

int EnableSuperDemonFX(lua_State* L) {
  if (World* world = EngineWorld()) world->superDemonEffect = Script(L).GetBool(1, false);
  return 0;
}

// Fills slots 0, 1, 3 and 4 of the parameters. Slot 2 belongs to DemonFXWarp and is left alone, so
// the third argument goes to slot 3 and the two calls can come in either order.
int DemonFXParams(lua_State* L) {
  Script script(L);
  World* world = EngineWorld();
  if (!world) return 0;
  world->demonParams[0] = script.GetFloat(1, 1.0f);
  world->demonParams[1] = script.GetFloat(2, 0.0f);
  world->demonParams[3] = script.GetFloat(3, 0.3f);
  world->demonParams[4] = script.GetFloat(4, 0.7f);
  return 0;
}

int DemonFXWarp(lua_State* L) {
  if (World* world = EngineWorld()) world->demonParams[2] = Script(L).GetFloat(1, 0);
  return 0;
}

// The tint is a colour: its 32 bits are kept as they are in its slot.
int BloomFXParams(lua_State* L) {
  Script script(L);
  World* world = EngineWorld();
  if (!world) return 0;
  // Omitted arguments fall back to these defaults and not to the values set earlier.
  world->bloomParams[0] = script.GetFloat(1, 0.25f);
  world->bloomParams[1] = script.GetFloat(2, 0.0f);
  const uint32_t tint = LookColour(script, 3);
  std::memcpy(&world->bloomParams[2], &tint, 4);
  world->bloomParams[3] = script.GetFloat(4, 0.8f);
  return 0;
}

// --- Portals, anti-portals, zones and occlusion ------------------------------------------

int IsPortalEnabled(lua_State* L) {
  Script script(L);
  World* world = EngineWorld();
  const char* name = Name(script, 1);
  // Always pushes one boolean: no world, no usable name and a disabled portal all answer false.
  script.PushBool(world && name && world->IsPortalEnabled(name));
  return 1;
}

// Leaving out the second argument disables the portal.
int EnablePortal(lua_State* L) {
  Script script(L);
  World* world = EngineWorld();
  if (const char* name = Name(script, 1); world && name)
    world->EnablePortal(name, script.GetBool(2, false));
  return 0;
}

int IsAntiPortalEnabled(lua_State* L) {
  Script script(L);
  World* world = EngineWorld();
  const char* name = Name(script, 1);
  script.PushBool(world && name && world->IsAntiPortalEnabled(name));
  return 1;
}

int EnableAntiPortal(lua_State* L) {
  Script script(L);
  World* world = EngineWorld();
  if (const char* name = Name(script, 1); world && name)
    world->EnableAntiPortal(name, script.GetBool(2, false));
  return 0;
}

int DeleteAntiPortal(lua_State* L) {
  Script script(L);
  World* world = EngineWorld();
  if (const char* name = Name(script, 1); world && name) world->DeleteAntiPortal(name);
  return 0;
}

// Only a level mesh can become an anti-portal: an id of another kind gives
// the empty string like a missing one.
int CreateEnabledAntiPortalFromClosedConvexMesh(lua_State* L) {
  Script script(L);
  World* world = EngineWorld();
  // The requested kind makes this null for anything but a mesh, so AsMesh below is called only on
  // a mesh entity.
  Entity* entity = ScriptEntity(L, 1, kEntityMesh);
  if (!world || !entity) {
    script.PushString("");
    return 1;
  }
  auto* antiPortal = new AntiPortal(entity->AsMesh());
  antiPortal->disabled = 0;
  // Until the anti-portal joins the world's list this function owns it, so a mesh whose
  // adjacencies cannot be built must have it deleted here. Nothing else points to it yet.
  if (!antiPortal->BuildTriangleAdjacencies()) {
    delete antiPortal;
    script.PushString("");
    return 1;
  }
  world->antiPortals.Add(antiPortal);
  // The same pointer also goes to every normal zone whose box test passes against the
  // anti-portal's box, so one anti-portal can be listed in several zones.
  for (int i = 0; i < world->NormalZoneCount(); ++i) {
    Zone* zone = world->NormalZoneAt(i);
    if (zone && zone->BoxTest(antiPortal->box)) zone->antiPortals.Add(antiPortal);
  }
  script.PushString(antiPortal->name.AsChar() ? antiPortal->name.AsChar() : "");
  return 1;
}

namespace {

// Builds a Lua array of the names in list order. A null list gives an empty table, so scripts can
// loop over the result even when there is no world.
template <class T>
int PushNames(lua_State* L, const DynamicArray<T*>* list) {
  Script script(L);
  script.NewTable();
  for (int i = 0; list && i < list->Size(); ++i) {
    const char* name = (*list)[i]->name.AsChar();
    lua_pushstring(L, name ? name : "");
    // Stores the name and pops it, leaving the table on top for the next round. Lua arrays start
    // at 1, so element 0 goes to index 1.
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

}  // namespace

int EnumeratePortals(lua_State* L) {
  World* world = EngineWorld();
  return PushNames(L, world ? &world->portals : nullptr);
}

int EnumerateAntiPortals(lua_State* L) {
  World* world = EngineWorld();
  return PushNames(L, world ? &world->antiPortals : nullptr);
}

int EnableDeathZone(lua_State* L) {
  Script script(L);
  World* world = EngineWorld();
  if (!world) return 0;
  const char* given = script.GetString(1, nullptr);
  const String name(given ? given : "");
  const bool on = script.GetBool(2, false);
  for (int i = 0; i < world->deathZones.Size(); ++i) {
    Zone* zone = world->deathZones[i];
    const String own(zone->name.AsChar() ? zone->name.AsChar() : "");
    if (!(own == name)) continue;
    zone->zoneFlags =
        on ? zone->zoneFlags | Zone::kZoneEnabled : zone->zoneFlags & uint8_t(~Zone::kZoneEnabled);
    // Only the first death zone with a matching name is changed; later ones with the same name
    // keep their state.
    break;
  }
  return 0;
}

int UseSwitchZones(lua_State* L) {
  if (World* world = EngineWorld()) world->UseSwitchZones(Script(L).GetBool(1, true));
  return 0;
}

int EnableOcclude(lua_State* L) {
  if (View* view = ActiveView()) {
    const bool on = Script(L).GetBool(1, true);
    view->flags = on ? view->flags | kViewOcclude : view->flags & ~uint32_t(kViewOcclude);
  }
  return 0;
}

int EnableOccludeAntiPortals(lua_State* L) {
  if (View* view = ActiveView()) {
    const bool on = Script(L).GetBool(1, true);
    // The flag means skip, so its sense is reversed: switching occlusion by anti-portals on clears
    // the bit, and switching it off sets it.
    view->flags = on ? view->flags & ~uint32_t(kViewSkipAntiPortals)
                     : view->flags | kViewSkipAntiPortals;
  }
  return 0;
}

}  // namespace luaworld
