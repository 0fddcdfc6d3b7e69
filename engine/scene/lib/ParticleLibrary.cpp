#include "scene/lib/ParticleLibrary.h"

#include <cstring>

#include "core/script/Script.h"
#include "core/system/diagnostics/EngineLog.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/particles/ParticleSystem.h"
#include "scene/effects/ParticleEffect.h"
#include "scene/lib/ParticleEffectLink.h"
#include "world/registry/RenderScriptLink.h"

namespace {

ParticleEffectLink gNoEffects;
ParticleEffectLink* gEffects = &gNoEffects;

ParticleEffectControl* Effect(lua_State* L) {
  return GetParticleEffectLink().FindEffect(Script(L).GetInt(1, 0));
}

Vector ReadParticleVector(Script& script, int slot) {
  const float x = script.GetFloat(slot, 0);
  const float y = script.GetFloat(slot + 1, 0);
  const float z = script.GetFloat(slot + 2, 0);
  return Vector(x, y, z);
}

int AddEmitter(lua_State* L) {
  Script script(L);
  const int id = script.GetInt(1, 0);
  const char* name = script.GetString(2, nullptr);
  // A name longer than the effect's save record holds is no emitter's.
  const size_t length = name ? std::strlen(name) : 0;
  if (length >= size_t(ParticleEffect::kMaxEmitterName)) {
    GEngineLog.Print("PARTICLE.AddEmitter: an emitter name of %zu bytes is refused (at most %d)",
                     length, ParticleEffect::kMaxEmitterName - 1);
    name = nullptr;
  }
  ParticleEffectControl* effect = GetParticleEffectLink().FindEffect(id);
  GraphicsDevice* graphics = GetRenderScriptLink()->GetGraphicsDevice();
  ParticleEmitter* emitter =
      effect && name && graphics ? graphics->particles.CreateEmitter(name, false) : nullptr;
  if (!emitter) {
    script.PushInt(0);
    return 1;
  }
  const int slot = effect->AddEmitter(emitter);
  // A full effect takes no owner: handing the instance back at once lets
  // the next request of its name take it again instead of losing it.
  if (slot < 0) emitter->Deactivate(1);
  script.PushInt(slot);
  return 1;
}

int SetupEmitter(lua_State* L) {
  Script script(L);
  const int slot = script.GetInt(2, 0);
  const float scale = script.GetFloat(3, 0);
  const Vector offset = ReadParticleVector(script, 4);
  const Vector angles = ReadParticleVector(script, 7);
  ParticleEffectControl* effect = Effect(L);
  if (effect && slot >= 0 && slot < effect->EmitterCount())
    effect->SetupEmitter(slot, scale, offset, angles);
  return 0;
}

int SetEvolve(lua_State* L) {
  const bool on = Script(L).GetBool(2, true);
  ParticleEffectControl* effect = Effect(L);
  if (!effect) return 0;
  for (int slot = 0; slot < effect->EmitterCount(); ++slot) {
    ParticleEmitter* emitter = effect->Emitter(slot);
    if (!emitter) continue;
    if (on)
      emitter->flags |= kEmitterEvolve | kEmitterActive;
    else
      emitter->flags &= ~kEmitterEvolve;
  }
  return 0;
}

int Die(lua_State* L) {
  ParticleEffectControl* effect = Effect(L);
  if (!effect) return 0;
  effect->DetachFromParent();
  for (int slot = 0; slot < effect->EmitterCount(); ++slot)
    if (ParticleEmitter* emitter = effect->Emitter(slot)) emitter->Deactivate(0);
  return 0;
}

int SetParentOffset(lua_State* L) {
  Script script(L);
  const Vector offset = ReadParticleVector(script, 2);
  const bool jointByName = lua_type(L, 5) == LUA_TSTRING;
  const char* jointName = jointByName ? lua_tostring(L, 5) : nullptr;
  const int jointNumber = jointByName ? -1 : script.GetInt(5, -1);
  const Vector rotationOffset = ReadParticleVector(script, 6);
  const bool ownRotation = !script.IsNil(11);
  const Vector angles = ownRotation ? ReadParticleVector(script, 9) : Vector(0, 0, 0);
  ParticleEffectControl* effect = Effect(L);
  if (!effect) return 0;
  const int joint = jointByName ? effect->ParentJointIndex(jointName) : jointNumber;
  effect->SetParentOffset(offset, joint, rotationOffset);
  if (ownRotation) {
    Quaternion rotation;
    rotation.SetEuler(angles.x, angles.y, angles.z);
    effect->SetOwnRotation(rotation);
  }
  return 0;
}

int SetImmortal(lua_State* L) {
  const bool on = Script(L).GetBool(2, true);
  if (ParticleEffectControl* effect = Effect(L)) effect->SetKeepWhenFinished(on);
  return 0;
}

int Restart(lua_State* L) {
  if (ParticleEffectControl* effect = Effect(L)) effect->Restart();
  return 0;
}

int SetFixedTransform(lua_State* L) {
  const bool on = Script(L).GetBool(2, false);
  if (ParticleEffectControl* effect = Effect(L)) effect->SetFixedTransform(on);
  return 0;
}

}  // namespace

ParticleEffectLink& GetParticleEffectLink() { return *gEffects; }

ParticleEffectLink* SetParticleEffectLink(ParticleEffectLink* link) {
  ParticleEffectLink* previous = gEffects;
  gEffects = link ? link : &gNoEffects;
  return previous;
}

// lua library: Particle effects and their emitters. The first argument is the id of a particle
// effect entity; any other id (none, another kind, gone) makes every function do nothing
// (AddEmitter answers 0). Emitters are the files of ../Data/Scripts/Emitters/: a number there
// that is not finite ("nan", "inf") counts as an absent key, and colours and alphas (0 to 1) are
// drawn as bytes clamped to 0 .. 255. Every effect draws its particles from one pool of
// 40960; an emitter file's MaxParticles is not held below it, so one emitter may take them all,
// and the others spawn again as particles die.
const luaL_Reg kParticleLibrary[] = {
    // lua (id = 0, emitterName) -> slot: Adds an instance of the emitter file to the effect: its
    //   slot 0..14, -1 when the effect holds 15 already (the instance is handed back at once),
    //   0 without a usable id, a name (a name leaving the emitter folder, or of 256 bytes or
    //   more, which a save could not hold, is refused) or a graphics device.
    {"AddEmitter", AddEmitter},
    // lua (id = 0, slot = 0, scale = 0, x = 0, y = 0, z = 0, ax = 0, ay = 0, az = 0) -> nothing:
    //   The slot's scale, offset and angles (degrees); the emitter is placed again. A slot
    //   outside the effect's emitters, or a number that is not finite, does nothing; the scale is
    //   held to -100 .. 100 and the offset to -1e6 .. 1e6.
    {"SetupEmitter", SetupEmitter},
    // lua (id = 0, on = true) -> nothing: Every emitter keeps spawning (and is switched on) or
    //   stops after its current burst.
    {"SetEvolve", SetEvolve},
    // lua (id = 0) -> nothing: Detaches the effect from its parent; its emitters spawn no more,
    //   immortal ones included, and the effect ends when the last particle dies.
    {"Die", Die},
    // lua (id = 0, x = 0, y = 0, z = 0, joint = -1, px = 0, py = 0, pz = 0[, ox, oy, oz]) -> nothing:
    //   The place relative to the parent: offset and joint (an index -1 .. 127, or a joint name;
    //   taken only when the parent is a model; -1 is none); px, py, pz pull the effect that far
    //   toward the active camera along each axis. With an eleventh argument the effect turns by
    //   ox, oy, oz (radians) on top of the parent's rotation. Offsets held to -1e6 .. 1e6; a
    //   number that is not finite changes nothing.
    {"SetParentOffset", SetParentOffset},
    // lua (id = 0, on = true) -> nothing: A kept effect is not deleted when its emitters end.
    {"SetImmortal", SetImmortal},
    // lua (id = 0) -> nothing: Places and restarts every emitter.
    {"Restart", Restart},
    // lua (id = 0, on = false) -> nothing: Emitters placed in the effect's own space, the effect's
    //   position applied when drawing.
    {"SetFixedTransform", SetFixedTransform},
    {nullptr, nullptr}};
