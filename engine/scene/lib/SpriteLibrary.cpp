// R3D's sprite entries (SpriteLibrary.h).
#include "scene/lib/SpriteLibrary.h"

#include "core/script/Script.h"
#include "core/script/ScriptHandles.h"
#include "core/script/ScriptHeap.h"
#include "core/script/ScriptNumbers.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "render/sprites/Sprites.h"
#include "scene/view/View.h"
#include "world/World.h"
#include "world/registry/RenderScriptLink.h"

namespace {

// The graphics device with its render device, else null.
GraphicsDevice* SpriteDevice() {
  GraphicsDevice* graphics = GetRenderScriptLink()->GetGraphicsDevice();
  return graphics && graphics->device ? graphics : nullptr;
}

// The device handle of a named texture, -1 for none. The library keeps one
// reference of each texture it was asked for, so that a sprite drawn every
// frame neither reads its file again nor piles up references.
int32_t SpriteTexture(GraphicsDevice& graphics, const char* name) {
  MaterialSystem* materials = graphics.materials;
  if (!name || !materials) return -1;
  Texture* texture = materials->CreateTexture(name, 0, 0);
  if (!texture) return -1;
  if (texture != materials->GetBuiltIn(MaterialSystem::kNoTex) && texture->references > 1)
    materials->ReleaseTexture(texture, false);
  return texture->handle;
}

// What the sprite draws into: the active view's camera, viewport and the
// world's fog. False without an active view.
bool Frame(GraphicsDevice& graphics, const Camera*& camera, SpriteFrame& frame) {
  DeviceView* view = graphics.GetActiveView();
  if (!view) return false;
  camera = &view->GetCamera();
  frame.viewport = &view->GetViewport();
  if (View* sceneView = AsView(view))
    if (World* world = sceneView->GetWorld()) frame.fog = world->fog;
  return true;
}

uint32_t ReadSpriteColour(Script& script, int slot) {
  return uint32_t(ScriptNumberToFlags(script.GetNumber(slot, 0)));
}

Vector ReadSpriteVector(Script& script, int first) {
  return Vector(script.GetFloat(first, 0), script.GetFloat(first + 1, 0),
                script.GetFloat(first + 2, 0));
}

void Draw(GraphicsDevice& graphics, const Sprite1DOF& sprite) {
  const Camera* camera = nullptr;
  SpriteFrame frame;
  if (Frame(graphics, camera, frame)) graphics.particles.RenderSprites(*camera, sprite, frame);
}

void DeleteSprite(void* sprite) { delete static_cast<Sprite1DOF*>(sprite); }

// What a ribbon the scripts hold costs against the state's memory limit:
// the ribbon, its handle and the points its buffer has room for.
size_t SpriteBytes(int capacity) {
  return sizeof(Sprite1DOF) + ScriptHandles::HandleBytes() + size_t(capacity) * sizeof(Vector);
}

}  // namespace

int R3DDrawSprite(lua_State* L) {
  GraphicsDevice* graphics = SpriteDevice();
  if (!graphics) return 0;
  Script script(L);
  Sprite sprite;
  sprite.position = ReadSpriteVector(script, 1);
  sprite.size = script.GetFloat(4, 0);
  sprite.rotation = script.GetFloat(5, 0);
  sprite.colour = ReadSpriteColour(script, 6);
  sprite.texture = SpriteTexture(*graphics, script.GetString(7, nullptr));
  const bool worldOriented = script.GetBool(8, false);
  sprite.orientation = Quaternion(script.GetFloat(9, 1.0f), script.GetFloat(10, 0),
                                  script.GetFloat(11, 0), script.GetFloat(12, 0));
  sprite.blendMode = 1;
  const Camera* camera = nullptr;
  SpriteFrame frame;
  if (Frame(*graphics, camera, frame))
    graphics->particles.RenderSprites(*camera, sprite, worldOriented, frame);
  return 0;
}

int R3DDrawSprite1DOF(lua_State* L) {
  GraphicsDevice* graphics = SpriteDevice();
  if (!graphics) return 0;
  Script script(L);
  Sprite1DOF sprite;
  sprite.points.Add(ReadSpriteVector(script, 1));
  sprite.points.Add(ReadSpriteVector(script, 4));
  sprite.width = script.GetFloat(7, 0);
  sprite.colour = ReadSpriteColour(script, 8);
  sprite.texture = SpriteTexture(*graphics, script.GetString(9, nullptr));
  sprite.mode = script.GetInt(10, 0);
  Draw(*graphics, sprite);
  return 0;
}

int R3DSprCreate(lua_State* L) {
  GraphicsDevice* graphics = SpriteDevice();
  ScriptHandles* handles = ScriptHandles::Of(L);
  if (!graphics || !handles) return 0;
  if (!ScriptHeapCharge(L, SpriteBytes(0))) return ScriptMemoryError(L);
  Script script(L);
  auto* sprite = new Sprite1DOF;
  sprite->width = script.GetFloat(1, 0);
  sprite->colour = ReadSpriteColour(script, 2);
  sprite->texture = SpriteTexture(*graphics, script.GetString(3, nullptr));
  sprite->mode = script.GetInt(4, 0);
  // The table owns the sprite until Spr_Render takes it back; one never
  // rendered goes with the Lua state.
  void* handle = handles->Add(ScriptHandles::kSprite, sprite, DeleteSprite);
  if (!handle) {
    ScriptHeapRefund(L, SpriteBytes(0));
    return 0;
  }
  lua_pushlightuserdata(L, handle);
  return 1;
}

int R3DSprAddPoint(lua_State* L) {
  ScriptHandles* handles = ScriptHandles::Of(L);
  if (!SpriteDevice() || !handles) return 0;
  auto* sprite = static_cast<Sprite1DOF*>(
      handles->Find(Script(L).GetLightUD(1, nullptr), ScriptHandles::kSprite));
  if (!sprite) return 0;
  bool refused = false;
  {
    Script script(L);
    const Vector point = ReadSpriteVector(script, 2);
    // A growth is charged before the buffer grows.
    DynamicArray<Vector>& points = sprite->points;
    const int capacity = points.CapacityFor(int64_t(points.Size()) + 1);
    refused = capacity > points.Capacity() &&
              !ScriptHeapCharge(L, size_t(capacity - points.Capacity()) * sizeof(Vector));
    if (!refused) points.Add(point);
  }
  return refused ? ScriptMemoryError(L) : 0;
}

int R3DSprRender(lua_State* L) {
  GraphicsDevice* graphics = SpriteDevice();
  ScriptHandles* handles = ScriptHandles::Of(L);
  if (!graphics || !handles) return 0;
  auto* sprite = static_cast<Sprite1DOF*>(
      handles->Remove(Script(L).GetLightUD(1, nullptr), ScriptHandles::kSprite));
  if (!sprite) return 0;
  ScriptHeapRefund(L, SpriteBytes(sprite->points.Capacity()));
  Draw(*graphics, *sprite);
  delete sprite;
  return 0;
}
