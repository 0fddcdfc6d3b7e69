#include "scene/lib/MaterialLibrary.h"

#include "core/script/Script.h"
#include "world/registry/RenderScriptLink.h"
#include "render/materials/MaterialSystem.h"

namespace {

MaterialSystem* Materials() {
  RenderScriptLink* link = GetRenderScriptLink();
  return link ? link->GetMaterialSystem() : nullptr;
}

// The texture a script hands back, when the cache knows it.
Texture* TextureArgument(lua_State* L, int slot, MaterialSystem* materials) {
  void* value = Script(L).GetLightUD(slot, nullptr);
  return materials && materials->IsTexture(value) ? static_cast<Texture*>(value) : nullptr;
}

int Create(lua_State* L) {
  Script script(L);
  MaterialSystem* materials = Materials();
  if (!materials) {
    lua_pushnil(L);
    return 1;
  }
  const char* name = script.GetString(1, nullptr);
  const auto flags = uint32_t(script.GetInt(2, 0));
  lua_pushlightuserdata(L, materials->CreateTexture(name, flags, 0));
  return 1;
}

int Release(lua_State* L) {
  MaterialSystem* materials = Materials();
  if (Texture* texture = TextureArgument(L, 1, materials))
    materials->ReleaseTexture(texture, false);
  return 0;
}

int Replace(lua_State* L) {
  Script script(L);
  if (MaterialSystem* materials = Materials())
    materials->ReplaceTexture(script.GetString(1, nullptr), script.GetString(2, nullptr));
  return 0;
}

int Size(lua_State* L) {
  const Texture* texture = TextureArgument(L, 1, Materials());
  lua_pushnumber(L, texture ? texture->imageWidth : -1);
  lua_pushnumber(L, texture ? texture->imageHeight : -1);
  return 2;
}

int SetPriority(lua_State* L) {
  MaterialSystem* materials = Materials();
  Texture* texture = TextureArgument(L, 1, materials);
  if (texture && materials->GetDevice())
    materials->GetDevice()->SetTexturePriority(texture, Script(L).GetInt(2, 1));
  return 0;
}

}  // namespace

// lua library: Cached textures. A texture is a light user value (two Create calls of one name give
// the same one); a forged value, one of another library or one whose cache is gone counts as nil.
// Without a graphics device (a dedicated server, a -script run) Create answers nil and the others
// do nothing.
const luaL_Reg kMaterialLibrary[] = {
    // lua (name, flags = 0) -> texture or nil: The cached texture of the file, with one more
    //   reference; the "notex" texture when the file is missing; nil without a graphics device.
    //   The flags are hints for the device (0x4000 keeps the texture at zero references); the
    //   cache's own bits (0x1, 0x800, 0x1000, 0x2000) are ignored.
    {"Create", Create},
    // lua (texture) -> nothing: Drops one reference; the last one frees the texture.
    {"Release", Release},
    // lua (name, newName) -> nothing: The texture of name shows newName's file from now on (kept as
    //   it is when newName has none); a name the cache does not hold changes nothing.
    {"Replace", Replace},
    // lua (texture) -> width, height: The image's size; -1, -1 for nil or an unknown value.
    {"Size", Size},
    // lua (texture, priority = 1) -> nothing: The device's priority for keeping the texture in
    //   video memory.
    {"SetPriority", SetPriority},
    {nullptr, nullptr},
};
