// LIGHT: the scripts' set-up of lights.
#include "worldlib/lighting/LightLibrary.h"

#include <cmath>

#include "core/math/Degrees.h"
#include "core/script/Script.h"
#include "core/script/ScriptNumbers.h"
#include "world/lighting/Light.h"
#include "world/registry/ScriptEntities.h"

namespace {

// The inner cone's share of the outer cone's angle.
constexpr float kInnerConeShare = 0.8f;

Light* TheLight(lua_State* L) {
  Entity* entity = ScriptEntity(L, 1, kEntityLight);
  return entity ? entity->AsLight() : nullptr;
}

int SetupLight(lua_State* L) {
  Script script(L);
  Light* light = TheLight(L);
  if (!light) return 0;
  const int type = script.GetInt(2, 0);
  light->SetType(type >= Light::kNoLight && type <= Light::kSpot ? type : Light::kNoLight);
  light->colour = uint32_t(ScriptNumberToFlags(script.GetNumber(3, 0)));
  // Numbers that are not finite would make a save that never loads.
  light->SetDirection(Vector(ScriptFiniteOr(script.GetFloat(4, 0), 0),
                             ScriptFiniteOr(script.GetFloat(5, 0), 0),
                             ScriptFiniteOr(script.GetFloat(6, 0), 0)));
  light->UpdateProj();
  light->intensity = ScriptFiniteOr(script.GetFloat(7, 0), 0);
  return 0;
}

int SetFalloff(lua_State* L) {
  Script script(L);
  Light* light = TheLight(L);
  if (!light) return 0;
  const float angle = ScriptFiniteOr(script.GetFloat(4, 0), 0) * kRadiansPerDegree;
  light->SetFalloff(ScriptFiniteOr(script.GetFloat(2, 0), 0));
  light->SetRadius(ScriptFiniteOr(script.GetFloat(3, 0), 0));
  light->SetConeAngleCos(std::cos(angle));
  light->innerConeCos = std::cos(angle * kInnerConeShare);
  return 0;
}

int SetIntensity(lua_State* L) {
  if (Light* light = TheLight(L)) light->intensity = ScriptFiniteOr(Script(L).GetFloat(2, 0), 0);
  return 0;
}

int SetDynamicFlag(lua_State* L) {
  if (Light* light = TheLight(L)) light->EnableDynamic(Script(L).GetBool(2, true));
  return 0;
}

int SetFakeSpecularFlag(lua_State* L) {
  if (Light* light = TheLight(L)) light->EnableFakeSpecular(Script(L).GetBool(2, true));
  return 0;
}

int SetLitParentFlag(lua_State* L) {
  if (Light* light = TheLight(L)) light->SetLitParent(Script(L).GetBool(2, true));
  return 0;
}

int SetProjector(lua_State* L) {
  if (Light* light = TheLight(L)) {
    const char* name = Script(L).GetString(2, nullptr);
    light->SetProjectorTexture(String(name ? name : ""));
  }
  return 0;
}

int SetImportant(lua_State* L) {
  if (Light* light = TheLight(L)) light->SetImportantDynamic(Script(L).GetBool(2, true));
  return 0;
}

}  // namespace

// lua library: The lights' set-up. Every function takes the light's id first; an id that names
//   no light (nothing, or an entity of another kind) changes nothing. None returns a value.
const luaL_Reg kLightLibrary[] = {
    // lua (id, type = 0, colour = 0, dx = 0, dy = 0, dz = 0, intensity = 0) -> nothing: Sets the
    //   type (1 directional, 2 point, 3 spot, else no light), the colour as 0xAARRGGBB, the
    //   direction and the intensity, and rebuilds the spot's projector. Numbers that are not
    //   finite count as 0 in every function of the library.
    {"Setup", SetupLight},
    // lua (id, falloff = 0, radius = 0, angle = 0) -> nothing: Full strength up to falloff, none
    //   past radius; the spot's outer cone angle in degrees (the inner cone is 0.8 of it).
    {"SetFalloff", SetFalloff},
    // lua (id, intensity = 0) -> nothing: The light's intensity.
    {"SetIntensity", SetIntensity},
    // lua (id, on = true) -> nothing: Puts the light into the level's list of dynamic lights (or
    //   takes it out).
    {"SetDynamicFlag", SetDynamicFlag},
    // lua (id, on = true) -> nothing: Marks the light as a fake specular light, which restricted
    //   entities ignore.
    {"SetFakeSpecularFlag", SetFakeSpecularFlag},
    // lua (id, on = true) -> nothing: The light lights only its parent, ahead of every other
    //   light.
    {"SetLitParentFlag", SetLitParentFlag},
    // lua (id, texture = nil) -> nothing: The texture a spot light projects; nil or "" for none.
    {"SetProjector", SetProjector},
    // lua (id, on = true) -> nothing: Marks a dynamic light as important: its light pass is drawn
    //   even when dynamic lights are otherwise skipped.
    {"SetImportant", SetImportant},
    {nullptr, nullptr},
};
