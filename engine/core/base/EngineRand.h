#pragma once
// EngineRand: the engine's small random generator for gameplay and effects
// (random directions, decal rolls, ...), with the 15-bit range 0..32767 that
// the engine's formulas are written for. The C library's rand() is not used:
// on this platform its range is 0..2^31-1 and would scale every formula
// wrongly.
//
// A linear congruential generator (x = x * 214013 + 2531011, result bits
// 16..30). Seeded once at load from VEX_RANDOM_SEED when set (so runs can be
// reproduced), else from the clock; EngineSrand reseeds it (the scripts'
// math.randomseed belongs here). Main thread only, no lock.

constexpr int EngineRandMax = 32767;

int EngineRand();
void EngineSrand(unsigned seed);
