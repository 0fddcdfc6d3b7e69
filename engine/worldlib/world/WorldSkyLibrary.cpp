// WORLD: the level's sky (loading a sky pack, its layers' textures and
// transforms, its render state, the view's sky switch, the lightning
// flash).
#include "core/math/Degrees.h"
#include "core/script/Script.h"
#include "render/device/RenderDevice.h"
#include "render/graphics/GraphicsDevice.h"
#include "world/World.h"
#include "world/registry/RenderScriptLink.h"
#include "world/registry/ScriptEntities.h"
#include "world/sky/Sky.h"
#include "worldlib/world/WorldLibraryEntries.h"

namespace luaworld {

namespace {

GraphicsDevice* SkyGraphics() { return GetRenderScriptLink()->GetGraphicsDevice(); }

// Changes only the sky bit of the active view's flags and does nothing when there is no device or
// view.
void SetSkyBit(bool on) {
  GraphicsDevice* graphics = SkyGraphics();
  DeviceView* view = graphics ? graphics->GetActiveView() : nullptr;
  if (!view) return;
  if (on)
    view->flags |= kViewSky;
  else
    view->flags &= ~uint32_t(kViewSky);
}

// Turns a missing argument into an empty String, so no null text pointer reaches the String
// constructor.
String Text(Script& script, int slot) {
  const char* text = script.GetString(slot, nullptr);
  return String(text ? text : "");
}

// Shared by both sky loaders, and returns the count that Load reports. With anyClass false,
// fixed-function hardware is refused: the answer is 0, and the current sky and its switch stay as
// they were.
int LoadSkyPack(lua_State* L, bool anyClass) {
  Script script(L);
  World* world = EngineWorld();
  GraphicsDevice* graphics = SkyGraphics();
  int count = 0;
  if (world && graphics &&
      (anyClass || !graphics->device || graphics->device->hwClass != kHwClassFixedFunction)) {
    count = world->sky.Load(script.GetString(1, nullptr), graphics->device, graphics->materials);
    // Height and angle are replaced even when Load reports 0. The script gives the angle in
    // degrees and the sky keeps radians, so 180 is stored as about 3.14.
    world->sky.height = script.GetFloat(2, 0);
    world->sky.angle = script.GetFloat(3, 0) * kRadiansPerDegree;
    // The view's sky switch follows the result, so a load that yields nothing also turns off a sky
    // shown before.
    SetSkyBit(count > 0);
  }
  script.PushInt(count);
  return 1;
}

}  // namespace

// Switches drawing on the view only; the loaded sky and its layers are not touched.
int SetupSky(lua_State* L) {
  SetSkyBit(Script(L).GetInt(1, 0) != 0);
  return 0;
}

int LoadSky(lua_State* L) { return LoadSkyPack(L, false); }

int LoadLowQualitySky(lua_State* L) { return LoadSkyPack(L, true); }

int SetupSkyLayer(lua_State* L) {
  Script script(L);
  World* world = EngineWorld();
  if (!world) return 0;
  const int index = script.GetInt(1, 0);
  SkyLayer* layer = world->sky.GetLayer(index);
  // An index without a layer ends the call before anything is written.
  if (!layer) return 0;
  // Slots 2 to 4 name textures, 5 to 9 hold the base texture's numbers, and 10 to 15 repeat that
  // pattern for the second texture. Every field is overwritten, so omitted numbers return to their
  // defaults: 0, or 1 for the last two of each set of four.
  layer->blendMask = Text(script, 2);
  layer->lightMap = Text(script, 3);
  layer->baseTexture = Text(script, 4);
  layer->baseExtra = script.GetFloat(5, 0);
  layer->baseParams[0] = script.GetFloat(6, 0);
  layer->baseParams[1] = script.GetFloat(7, 0);
  layer->baseParams[2] = script.GetFloat(8, 1.0f);
  layer->baseParams[3] = script.GetFloat(9, 1.0f);
  layer->secondTexture = Text(script, 10);
  layer->secondExtra = script.GetFloat(11, 0);
  layer->secondParams[0] = script.GetFloat(12, 0);
  layer->secondParams[1] = script.GetFloat(13, 0);
  layer->secondParams[2] = script.GetFloat(14, 1.0f);
  layer->secondParams[3] = script.GetFloat(15, 1.0f);
  GraphicsDevice* graphics = SkyGraphics();
  // Comes after all the fields are set, so the layer is applied with its new values. Without
  // graphics it still runs, with null for the device and materials.
  world->sky.ApplyLayer(index, graphics ? graphics->device : nullptr,
                        graphics ? graphics->materials : nullptr);
  return 0;
}

int InitSky(lua_State* L) {
  (void)L;
  World* world = EngineWorld();
  GraphicsDevice* graphics = SkyGraphics();
  // Takes no arguments and needs both a world and graphics, since the sky's render state is set up
  // with the device and its materials.
  if (world && graphics) world->sky.RenderInitialize(graphics->device, graphics->materials);
  return 0;
}

int FlashSkyTexture(lua_State* L) {
  Script script(L);
  if (World* world = EngineWorld())
    world->sky.FlashTexture(script.GetFloat(1, 0), script.GetInt(2, 0));
  return 0;
}

}  // namespace luaworld
