#pragma once
// One subsystem's seam: the one in use, the default the engine's wiring
// installs, and the base class as the subsystem's absence until it does.
// Each seam's own floor keeps its slot (PhysicsSeamSlot(), ...), so a floor
// asks a subsystem through the seam a test may have replaced without
// knowing the rest of the engine.
//
// A seam's base class is its subsystem's absence: its Create makes nothing,
// its queries answer "no" and its calls do nothing. The wiring installs the
// working seam as the default (SetDefaultEngineSeams in
// engine/system/wiring/EngineWiring.cpp); a test puts a fake in its place
// through the slot or the engine's table of seams (SetEngineSeams,
// system/seams/EngineSeams.h) and puts back what it returns. A seam is
// called only with objects its own Create returned (never with null), and
// on the main thread only.

template <class Seam>
class SeamSlot {
 public:
  SeamSlot() = default;
  SeamSlot(const SeamSlot&) = delete;
  SeamSlot& operator=(const SeamSlot&) = delete;

  // The seam in use; never null.
  Seam& InUse() { return *installed_; }
  // Puts a seam (not owned) in use, null: the default. Returns the seam in
  // use before, for the caller to put back.
  Seam* Install(Seam* seam) {
    Seam* previous = installed_;
    installed_ = seam ? seam : defaults_;
    return previous;
  }
  // Makes a seam (not owned) the default and puts it in use; null: the
  // absence.
  void SetDefault(Seam* seam) {
    defaults_ = seam ? seam : &absence_;
    installed_ = defaults_;
  }

 private:
  Seam absence_;
  Seam* defaults_ = &absence_;
  Seam* installed_ = &absence_;
};
