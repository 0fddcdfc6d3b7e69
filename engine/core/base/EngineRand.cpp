/*
 * Steps one shared 32-bit state with wrapping unsigned arithmetic, so equal seeds give equal
 * sequences.
 */
#include "core/base/EngineRand.h"

#include "core/script/MersenneTwister.h"

namespace {

unsigned gState = LoadTimeRandomSeed();

}  // namespace

int EngineRand() {
  gState = gState * 214013u + 2531011u;
  return int((gState >> 16) & 0x7FFFu);
}

void EngineSrand(unsigned seed) { gState = seed; }
