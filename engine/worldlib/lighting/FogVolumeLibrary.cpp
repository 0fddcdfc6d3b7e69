// FOGVOL: the scripts' set-up of fog and light volumes.
#include "worldlib/lighting/FogVolumeLibrary.h"

#include "core/script/Script.h"
#include "core/script/ScriptNumbers.h"
#include "world/registry/ScriptEntities.h"
#include "world/lighting/Volume.h"

namespace {

Volume* TheVolume(lua_State* L) {
  Entity* entity = ScriptEntity(L, 1, kEntityVolume);
  return entity ? entity->AsVolume() : nullptr;
}

int SetupFogVolume(lua_State* L) {
  Script script(L);
  Volume* volume = TheVolume(L);
  if (!volume) return 0;
  volume->colour = uint32_t(ScriptNumberToFlags(script.GetNumber(2, 0)));
  volume->depth = script.GetFloat(3, 0);
  return 0;
}

int GetProperties(lua_State* L) {
  Script script(L);
  const Volume* volume = TheVolume(L);
  if (!volume) return 0;
  script.PushInt(int((volume->colour >> 16) & 0xFF));
  script.PushInt(int((volume->colour >> 8) & 0xFF));
  script.PushInt(int(volume->colour & 0xFF));
  script.PushFloat(double(volume->depth));
  return 4;
}

}  // namespace

// lua library: The fog and light volumes' set-up. Every function takes the volume's id first;
//   an id that names no volume (nothing, or an entity of another kind) changes nothing and
//   answers nothing.
const luaL_Reg kFogVolumeLibrary[] = {
    // lua (id, colour = 0, depth = 0) -> nothing: The volume's colour as 0xRRGGBB and the
    //   distance over which its fog becomes opaque.
    {"Setup", SetupFogVolume},
    // lua (id) -> red, green, blue, depth: The colour's bytes (0-255) and the depth.
    {"GetProperties", GetProperties},
    {nullptr, nullptr},
};
