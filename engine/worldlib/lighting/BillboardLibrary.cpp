// BILLBOARD: the scripts' set-up of billboards and coronas.
#include "worldlib/lighting/BillboardLibrary.h"

#include "core/script/Script.h"
#include "core/script/ScriptNumbers.h"
#include "world/registry/ScriptEntities.h"
#include "world/lighting/Billboard.h"

namespace {

// The script's blend numbers 1 to 4 as the draw's blend modes; any other
// number draws without blending.
int32_t BlendMode(int number) {
  switch (number) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 3:
      return 4;
    case 4:
      return 5;
    default:
      return 0;
  }
}

int SetupCorona(lua_State* L) {
  Script script(L);
  Entity* entity = ScriptEntity(L, 1, kEntityBillboard);
  Billboard* billboard = entity ? entity->AsBillboard() : nullptr;
  if (!billboard) return 0;
  billboard->maxAlpha = ScriptFiniteOr(script.GetFloat(2, 0), 0);
  billboard->fadeInTime = ScriptFiniteOr(script.GetFloat(3, 0), 0);
  billboard->fadeOutTime = ScriptFiniteOr(script.GetFloat(4, 0), 0);
  billboard->nearSize = ScriptFiniteOr(script.GetFloat(5, 0), 0);
  billboard->nearDistance = ScriptFiniteOr(script.GetFloat(6, 0), 0);
  billboard->farSize = ScriptFiniteOr(script.GetFloat(7, 0), 0);
  billboard->farDistance = ScriptFiniteOr(script.GetFloat(8, 0), 0);
  billboard->maxDistance = ScriptFiniteOr(script.GetFloat(9, 0), 0);
  billboard->pullBack = ScriptFiniteOr(script.GetFloat(10, 0), 0);
  billboard->SetTexture(script.GetString(11, nullptr), script.GetBool(15, false) ? 8 : 0);
  billboard->colour = uint32_t(ScriptNumberToFlags(script.GetNumber(12, 0)));
  billboard->blendMode = BlendMode(script.GetInt(13, 0));
  billboard->SetCorona(!script.GetBool(14, false));
  billboard->size = billboard->farSize;
  billboard->UpdateBBox();
  return 0;
}

}  // namespace

// lua library: Billboards and coronas. Its function takes the billboard's id first; an id that
//   names no billboard (nothing, or an entity of another kind) changes nothing.
const luaL_Reg kBillboardLibrary[] = {
    // lua (id, [settings ...]) -> nothing: Sets the billboard up from the arguments after the id,
    //   in order, each 0 (nil, false) when missing: full opacity, fade-in and fade-out seconds,
    //   the size near the camera and the distance up to which it holds, the size far away and
    //   the distance from which it holds, the distance from which it is never shown, how far
    //   short of it the corona's line test stops, its texture file, its colour 0xRRGGBB, the
    //   blend (1 alpha, 2 add, 3 filter, 4 translucent, else none), plain (true: always
    //   shown, not a corona) and the texture flag. Numbers that are not finite count as 0; a
    //   texture name that leaves the textures' folder gives no texture.
    {"SetupCorona", SetupCorona},
    {nullptr, nullptr},
};
