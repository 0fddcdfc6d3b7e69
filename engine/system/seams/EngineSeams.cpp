/*
 * Gathers the seven subsystem slots into one table, so that they can be read, swapped or given
 * defaults together.
 */
#include "system/seams/EngineSeams.h"

// The braces fill EngineSeams by position, so this order must match the order of its fields.
EngineSeams GetEngineSeams() {
  return {&GetPhysicsSeam(), &GetSoundSeam(),  &GetInputSeam(),    &GetNetworkSeam(),
          &GetWorldSeam(),   &GetRenderSeam(), &GetInterfaceSeam()};
}

// Each Install hands back the seam it replaced, so passing the returned table in again undoes the
// swap.
EngineSeams SetEngineSeams(const EngineSeams& seams) {
  return {PhysicsSeamSlot().Install(seams.physics), SoundSeamSlot().Install(seams.sound),
          InputSeamSlot().Install(seams.input),     NetworkSeamSlot().Install(seams.network),
          WorldSeamSlot().Install(seams.world),     RenderSeamSlot().Install(seams.render),
          InterfaceSeamSlot().Install(seams.ui)};
}

void SetDefaultEngineSeams(const EngineSeams& seams) {
  PhysicsSeamSlot().SetDefault(seams.physics);
  SoundSeamSlot().SetDefault(seams.sound);
  InputSeamSlot().SetDefault(seams.input);
  NetworkSeamSlot().SetDefault(seams.network);
  WorldSeamSlot().SetDefault(seams.world);
  RenderSeamSlot().SetDefault(seams.render);
  InterfaceSeamSlot().SetDefault(seams.ui);
}
