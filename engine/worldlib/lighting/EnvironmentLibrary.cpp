// ENVIRONMENT: the scripts' set-up of lighting environments.
#include "worldlib/lighting/EnvironmentLibrary.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/script/Script.h"
#include "core/script/ScriptNumbers.h"
#include "world/World.h"
#include "world/registry/ScriptEntities.h"
#include "world/lighting/Environment.h"

namespace {

constexpr float kByteUnit = 0.003921569f;

Environment* TheEnvironment(lua_State* L) {
  Entity* entity = ScriptEntity(L, 1, kEntityEnvironment);
  return entity ? entity->AsEnvironment() : nullptr;
}

uint32_t Colour(Script& script, int slot) {
  return uint32_t(ScriptNumberToFlags(script.GetNumber(slot, 0)));
}

void SetSwitch(Environment& environment, uint32_t bit, bool on) {
  environment.switches = on ? environment.switches | bit : environment.switches & ~bit;
}

void PutFloat(WaterSettings& water, int word, float value) {
  std::memcpy(&water.words[word - 1], &value, 4);
}

int SetAmbient(lua_State* L) {
  Script script(L);
  Environment* environment = TheEnvironment(L);
  if (!environment) return 0;
  SetSwitch(*environment, Environment::kAmbientOn, script.GetBool(2, false));
  environment->ambientColour = Colour(script, 3);
  return 0;
}

int SetEnvironmentDirLight(lua_State* L) {
  Script script(L);
  Environment* environment = TheEnvironment(L);
  if (!environment) return 0;
  SetSwitch(*environment, Environment::kDirLightOn, script.GetBool(2, false));
  environment->dirLight.SetDirection(
      Vector(script.GetFloat(3, 0), script.GetFloat(4, 0), script.GetFloat(5, 0)));
  environment->dirLight.colour = Colour(script, 6);
  environment->dirLight.intensity = script.GetFloat(7, 0);
  environment->transitionTime = script.GetFloat(8, 0);
  return 0;
}

int SetFog(lua_State* L) {
  Script script(L);
  Environment* environment = TheEnvironment(L);
  if (!environment) return 0;
  SetSwitch(*environment, Environment::kFogOn, script.GetBool(2, false));
  environment->fog.start = script.GetFloat(3, 0);
  environment->fog.end = script.GetFloat(4, 0);
  environment->fog.density = script.GetFloat(5, 0);
  environment->fog.color = Colour(script, 6);
  return 0;
}

int SetWater(lua_State* L) {
  Script script(L);
  if (Environment* environment = TheEnvironment(L))
    ReadWaterArguments(script, 2, environment->water, true);
  return 0;
}

int AddLight(lua_State* L) {
  Environment* environment = TheEnvironment(L);
  Entity* light = ScriptEntity(L, 2, kEntityLight);
  if (environment && light) environment->AddLight(light->AsLight());
  return 0;
}

int RemoveLight(lua_State* L) {
  Environment* environment = TheEnvironment(L);
  Entity* light = ScriptEntity(L, 2, kEntityLight);
  if (environment && light) environment->RemoveLight(light->AsLight());
  return 0;
}

int RemoveLights(lua_State* L) {
  if (Environment* environment = TheEnvironment(L)) environment->RemoveLights();
  return 0;
}

int ResetReflectList(lua_State* L) {
  if (Environment* environment = TheEnvironment(L)) environment->reflectMeshes.Clear();
  return 0;
}

int AddReflectMesh(lua_State* L) {
  Script script(L);
  Environment* environment = TheEnvironment(L);
  const World* world = EngineWorld();
  if (!environment || !world) return 0;
  const Entity* mesh = world->GetEntityByName(script.GetString(2, nullptr));
  if (mesh && mesh->AsMesh()) environment->reflectMeshes.Add(mesh->id);
  return 0;
}

}  // namespace

uint8_t QuantisedChannel(float channel) {
  const float scaled = channel * kByteUnit * 255.0f;
  if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) return 0;
  return uint8_t(uint32_t(int32_t(scaled)) & 0xFF);
}

float ChannelUnits(uint8_t b) { return float(b) * kByteUnit; }

void ReadWaterArguments(Script& script, int first, WaterSettings& water, bool environmentForm) {
  int slot = first;
  auto floats = [&](std::initializer_list<int> words) {
    for (const int word : words) PutFloat(water, word, script.GetFloat(slot++, 0));
  };
  auto colour = [&](int word) {
    for (int i = 0; i < 3; ++i)
      PutFloat(water, word + i, ChannelUnits(QuantisedChannel(script.GetFloat(slot++, 0))));
  };
  floats({1, 2});
  floats({9, 10, 11});
  colour(3);
  colour(6);
  floats({12, 13, 14, 15});
  const bool reflect = script.GetBool(slot++, false);
  const bool refract = script.GetBool(slot++, false);
  water.words[15] = (reflect ? 1u : 0u) | (refract ? 4u : 0u);
  if (environmentForm) {
    floats({17, 18, 19, 20, 21});
    const bool byte = script.GetBool(slot++, false);
    water.words[21] = (water.words[21] & ~0xFFu) | (byte ? 1u : 0u);
    floats({23, 24, 27, 28});
    floats({25, 26, 29, 30});
  } else {
    floats({23, 24, 27, 28});
  }
}

// lua library: The placed lighting environments' set-up. Every function takes the
//   environment's id first; an id that names no environment (nothing, or an entity of another
//   kind) changes nothing. None returns a value.
const luaL_Reg kEnvironmentLibrary[] = {
    // lua (id, on = false, colour = 0) -> nothing: Switches the environment's own ambient colour
    //   (0xAARRGGBB) on or off.
    {"SetAmbient", SetAmbient},
    // lua (id, on = false, dx = 0, dy = 0, dz = 0, colour = 0, intensity = 0, time = 0) -> nothing:
    //   Switches its own directional light, with its direction, colour and intensity, and the
    //   seconds entities take to fade into and out of the environment.
    {"SetDirLight", SetEnvironmentDirLight},
    // lua (id, on = false, start = 0, end = 0, density = 0, colour = 0) -> nothing: Switches its
    //   fog and sets it (the fog mode stays).
    {"SetFog", SetFog},
    // lua (id, 31 values = 0) -> nothing: Its water: two floats, three floats, two colours as
    //   red, green, blue 0-255 (each channel's integer part modulo 256: 256 is 0, -1 is 255),
    //   four floats, the reflection and refraction switches, five floats, a switch, then eight
    //   floats.
    {"SetWater", SetWater},
    // lua (id, light) -> nothing: Lists a light; a light an environment lists lights only the
    //   entities of environments that list it. Listed twice, it must be removed twice.
    {"AddLight", AddLight},
    // lua (id, light) -> nothing: Takes one listing of the light away.
    {"RemoveLight", RemoveLight},
    // lua (id) -> nothing: Takes every light away.
    {"RemoveLights", RemoveLights},
    // lua (id) -> nothing: Empties the list of reflecting meshes.
    {"ResetReflectList", ResetReflectList},
    // lua (id, name) -> nothing: Adds the level mesh of that name to the reflecting meshes
    //   (nothing for a name of another kind of entity).
    {"AddReflectMesh", AddReflectMesh},
    {nullptr, nullptr},
};
