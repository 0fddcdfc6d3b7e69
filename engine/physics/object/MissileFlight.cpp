#include "physics/object/MissileFlight.h"

namespace {

MissileFlightFactory& None() {
  static MissileFlightFactory factory;
  return factory;
}

MissileFlightFactory*& Installed() {
  static MissileFlightFactory* factory = &None();
  return factory;
}

}  // namespace

MissileFlightFactory& GetMissileFlightFactory() { return *Installed(); }

MissileFlightFactory* SetMissileFlightFactory(MissileFlightFactory* factory) {
  MissileFlightFactory* previous = Installed();
  Installed() = factory ? factory : &None();
  return previous;
}
