#pragma once
// The links between the engine's spine (the system object, its states and
// frame, the game controller) and the subsystems it creates, drives and
// frees, gathered into one table: physics, sound, input, the network device
// with the demo recorder and the HTTP layer, the world, and the parts of
// rendering and of the user interface that belong to the graphics device.
//
// The system object holds each subsystem by a pointer to its own class
// (PhysicsEngine*, MilesEngine*, ...). It never calls such an object
// directly: every creation, call and release goes through the link of that
// subsystem. So the spine builds before its subsystems exist, and tests
// install recording fakes that answer with tokens and log every call in
// order. Each link is declared on the floor of the subsystem it reaches,
// with its slot (the link in use and its default):
//   PhysicsLink    physics/engine/PhysicsLink.h
//   SoundLink      audio/engine/SoundLink.h
//   InputLink      input/system/InputLink.h
//   NetworkLink    net/device/NetworkLink.h
//   WorldLink      world/registry/WorldLink.h
//   RenderLink     render/graphics/RenderLink.h
//   InterfaceLink  ui/hud/InterfaceLink.h
// so a floor that must ask a subsystem beside or above it for something
// (the WORLD library the sound's speed, the console the demo recorder)
// goes through the same link the tests watch, by that link's own getter
// (GetNetworkLink(), ...), without naming the rest of the engine.
//
// The base class of each link is the subsystem's absence: its Create makes
// nothing (the pointer stays null and every user skips it), its queries
// answer "no" and its calls do nothing. A subsystem supplies a derived link
// over its real class (system/links/) and the engine's wiring makes it the
// default (SetDefaultEngineLinks, engine/system/wiring/EngineWiring.cpp);
// nothing else in the spine changes. For example the sound engine's link is
//
//   class MilesSoundLink : public SoundLink {
//     MilesEngine* Create() override { return MilesEngine::Create(); }
//     bool StartedOk(MilesEngine* s) override { return s->StartedOk(); }
//     void Destroy(MilesEngine* s) override { delete s; }
//     void Tick(MilesEngine* s, float seconds) override { s->Tick(seconds); }
//     ...
//   };

#include "audio/engine/SoundLink.h"
#include "input/system/InputLink.h"
#include "net/device/NetworkLink.h"
#include "physics/engine/PhysicsLink.h"
#include "render/graphics/RenderLink.h"
#include "ui/hud/InterfaceLink.h"
#include "world/registry/WorldLink.h"

struct EngineLinks {
  PhysicsLink* physics = nullptr;
  SoundLink* sound = nullptr;
  InputLink* input = nullptr;
  NetworkLink* network = nullptr;
  WorldLink* world = nullptr;
  RenderLink* render = nullptr;
  InterfaceLink* ui = nullptr;
};

// The links in use (each slot's); no member is ever null.
EngineLinks GetEngineLinks();
// Installs links (not owned); a null member installs that subsystem's
// default. Returns the links in use before, for the caller to put back.
EngineLinks SetEngineLinks(const EngineLinks& links);
// The defaults (not owned): the system object's links over the real
// subsystems. A null member is that subsystem's absence (the base class).
// The links in use become the defaults too.
void SetDefaultEngineLinks(const EngineLinks& links);
