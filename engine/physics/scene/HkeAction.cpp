#include "physics/scene/HkeAction.h"

#include "physics/scene/HkeSubspace.h"

const HkeRegistry<HkeAction, Subspace>& HkeActionRegistry() {
  // The action classes list their creators here as they are built; until
  // then every action block is reported and skipped.
  static const HkeRegistry<HkeAction, Subspace> registry;
  return registry;
}
