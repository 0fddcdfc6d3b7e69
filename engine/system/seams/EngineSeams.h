#pragma once
// The seams between the engine's spine (the system object, its states and
// frame, the game controller) and the subsystems it creates, drives and
// frees, gathered into one table: physics, sound, input, the network device
// with the demo recorder and the HTTP layer, the world, and the parts of
// rendering and of the user interface that belong to the graphics device.
//
// The system object holds each subsystem by a pointer to its own class
// (PhysicsEngine*, MilesEngine*, ...). It never calls such an object
// directly: every creation, call and release goes through the seam of that
// subsystem. So the spine builds before its subsystems exist, and tests
// install recording fakes that answer with tokens and log every call in
// order. Each seam is declared on the floor of the subsystem it reaches,
// with its slot (the seam in use and its default):
//   PhysicsSeam    physics/engine/PhysicsSeam.h
//   SoundSeam      audio/engine/SoundSeam.h
//   InputSeam      input/system/InputSeam.h
//   NetworkSeam    net/device/NetworkSeam.h
//   WorldSeam      world/registry/WorldSeam.h
//   RenderSeam     render/graphics/RenderSeam.h
//   InterfaceSeam  ui/hud/InterfaceSeam.h
// so a floor that must ask a subsystem beside or above it for something
// (the WORLD library the sound's speed, the console the demo recorder)
// goes through the same seam the tests watch, by that seam's own getter
// (GetNetworkSeam(), ...), without naming the rest of the engine.
//
// The base class of each seam is the subsystem's absence: its Create makes
// nothing (the pointer stays null and every user skips it), its queries
// answer "no" and its calls do nothing. A subsystem supplies a derived seam
// over its real class (system/seams/) and the engine's wiring makes it the
// default (SetDefaultEngineSeams, engine/system/wiring/EngineWiring.cpp);
// nothing else in the spine changes. For example the sound engine's seam is
//
//   class MilesSoundSeam : public SoundSeam {
//     MilesEngine* Create() override { return MilesEngine::Create(); }
//     bool StartedOk(MilesEngine* s) override { return s->StartedOk(); }
//     void Destroy(MilesEngine* s) override { delete s; }
//     void Tick(MilesEngine* s, float seconds) override { s->Tick(seconds); }
//     ...
//   };

#include "audio/engine/SoundSeam.h"
#include "input/system/InputSeam.h"
#include "net/device/NetworkSeam.h"
#include "physics/engine/PhysicsSeam.h"
#include "render/graphics/RenderSeam.h"
#include "ui/hud/InterfaceSeam.h"
#include "world/registry/WorldSeam.h"

struct EngineSeams {
  PhysicsSeam* physics = nullptr;
  SoundSeam* sound = nullptr;
  InputSeam* input = nullptr;
  NetworkSeam* network = nullptr;
  WorldSeam* world = nullptr;
  RenderSeam* render = nullptr;
  InterfaceSeam* ui = nullptr;
};

// The seams in use (each slot's); no member is ever null.
EngineSeams GetEngineSeams();
// Installs seams (not owned); a null member installs that subsystem's
// default. Returns the seams in use before, for the caller to put back.
EngineSeams SetEngineSeams(const EngineSeams& seams);
// The defaults (not owned): the system object's seams over the real
// subsystems. A null member is that subsystem's absence (the base class).
// The seams in use become the defaults too.
void SetDefaultEngineSeams(const EngineSeams& seams);
