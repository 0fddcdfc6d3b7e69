#pragma once
// PARTICLE: the scripts' particle effects. Emitters come from the graphics
// device's particle system (by file name); the effects are the world's
// particle effect entities, reached through ParticleEffectLink.h.
//
// PARTICLE, in registration order: AddEmitter, SetupEmitter, SetEvolve,
// Die, SetParentOffset, SetImmortal, Restart, SetFixedTransform (the
// registration table in ParticleLibrary.cpp describes each).

#include <lua.hpp>

extern const luaL_Reg kParticleLibrary[];
