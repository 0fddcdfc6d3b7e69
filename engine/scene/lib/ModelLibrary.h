#pragma once
// MDL: the scripts' models (scene/model/Model.h): animations, joints,
// ragdolls, gibs, materials, textures, visibility, lighting, water impacts
// and the shadow map. Every function is a thin binding over the model's
// operations, its ragdoll's (RagdollControl.h, through ModelLinks) or the
// world's gibs (ModelLinks::MakeGib).
//
// Argument 1 is an entity id; a function acts only on a live model of the
// scripts' world (ScriptEntities.h), and the ragdoll functions only on a
// model that has a ragdoll. Every argument is read before anything is
// done; none raises: a missing id, an entity of another kind, a joint
// outside the skeleton, a required text not given or an argument of the
// wrong type (a table where a number goes, say) leave everything as it
// was and give the function's neutral result. The registration table in
// ModelLibrary.cpp lists each function with its defaults and results, in
// registration order (72 functions).

#include <lua.hpp>

extern const luaL_Reg kModelLibrary[];
