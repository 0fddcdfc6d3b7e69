/*
 * Holds the one program-wide pointer to the installed model source, which starts at and falls back
 * to a do-nothing default.
 */
#include "physics/world/ModelJoints.h"

namespace {

ModelJoints& None() {
  static ModelJoints source;
  return source;
}

ModelJoints*& Installed() {
  static ModelJoints* source = &None();
  return source;
}

}  // namespace

ModelJoints& GetModelJoints() { return *Installed(); }

ModelJoints* SetModelJoints(ModelJoints* source) {
  ModelJoints* previous = Installed();
  Installed() = source ? source : &None();
  return previous;
}
