/*
 * Makes missile flights and holds the one replaceable pointer to the factory in use, which starts
 * at a built-in factory with static lifetime.
 */
#include "physics/object/MissileFlight.h"

#include "physics/object/MPMissileController.h"

std::unique_ptr<MissileFlight> MissileFlightFactory::Create(KitWorld& world, KitBody& body,
                                                            float size, int kind) {
  return std::make_unique<MPMissileController>(world, body, size, uint32_t(kind),
                                               GetEngineMissileEnvironment());
}

namespace {

MissileFlightFactory& Engines() {
  static MissileFlightFactory factory;
  return factory;
}

MissileFlightFactory*& InstalledFactory() {
  static MissileFlightFactory* factory = &Engines();
  return factory;
}

}  // namespace

MissileFlightFactory& GetMissileFlightFactory() { return *InstalledFactory(); }

MissileFlightFactory* SetMissileFlightFactory(MissileFlightFactory* factory) {
  MissileFlightFactory* previous = InstalledFactory();
  // Null selects the built-in factory instead of being stored, so GetMissileFlightFactory can
  // dereference the pointer unchecked. An installed factory must outlive its use.
  InstalledFactory() = factory ? factory : &Engines();
  return previous;
}
