/*
 * Keeps two tables of seam pointers, the defaults and those in use, built on first use from
 * do-nothing base objects so that no member is null.
 */
#include "core/system/engine/EngineSeams.h"

namespace {

// The base classes: every subsystem absent.
EngineSeams Absences() {
  // Static, because the returned pointers must outlive the call.
  static PhysicsSeam physics;
  static SoundSeam sound;
  static InputSeam input;
  static NetworkSeam network;
  static WorldSeam world;
  static RenderSeam render;
  static InterfaceSeam ui;
  return {&physics, &sound, &input, &network, &world, &render, &ui};
}

template <class Seam>
Seam* OrDefault(Seam* seam, Seam* fallback) {
  return seam ? seam : fallback;
}

EngineSeams Completed(const EngineSeams& seams, const EngineSeams& defaults) {
  return {OrDefault(seams.physics, defaults.physics), OrDefault(seams.sound, defaults.sound),
          OrDefault(seams.input, defaults.input),     OrDefault(seams.network, defaults.network),
          OrDefault(seams.world, defaults.world),     OrDefault(seams.render, defaults.render),
          OrDefault(seams.ui, defaults.ui)};
}

EngineSeams& Defaults() {
  static EngineSeams seams = Absences();
  return seams;
}

EngineSeams& Installed() {
  static EngineSeams seams = Defaults();
  return seams;
}

}  // namespace

const EngineSeams& GetEngineSeams() { return Installed(); }

EngineSeams SetEngineSeams(const EngineSeams& seams) {
  // A copy, since Installed() returns a reference that the next line overwrites.
  const EngineSeams previous = Installed();
  // A null member takes the default, not the seam in use: passing only physics also resets sound.
  Installed() = Completed(seams, Defaults());
  return previous;
}

void SetDefaultEngineSeams(const EngineSeams& seams) {
  // Filled from Absences(), so a null member drops the earlier default too.
  Defaults() = Completed(seams, Absences());
  Installed() = Defaults();
}
