#pragma once
// The engine's wiring: where every link by which a lower floor reaches a
// higher one gets its working implementation. A floor owns each interface
// it calls up through and answers as that part's absence until it is
// wired. This one function installs them all, but for the few listed
// below.
//
// The system object wires the engine when it is made; programs that use the
// engine without one (the tests' main, the tools, the benchmarks) call it
// first thing. Only the first call wires: later ones (another system object
// in the same process) leave in place whatever a test installed since. A
// test replaces a piece through that piece's own setter, which returns the
// link in use before, and puts it back when done. Main thread only.
//
// Installed elsewhere (scripts/check-wiring.py holds this list against the
// code: the first block against every static initialiser of engine/ that
// installs something, the second against the calls it names):
//
// By static initialisers, when the library loads: the object factory's
// registrations, by which the core's factory (core/objects/Object.h) makes
// the persistent classes of the floors above it by class name from the
// start, before any code has run (object packages are read by programs
// that wire nothing):
//   static  render/model/AnimatedMesh.cpp  AnimatedMesh::registration
//   static  render/model/AnimatedMesh.cpp  AnimatedMeshMatPal::registration
//   static  world/zones/Zone.cpp           Zone::registration
//   static  world/zones/Portal.cpp         Portal::registration
//   static  world/zones/AntiPortal.cpp     AntiPortal::registration
//   static  world/level/WorldMesh.cpp      WorldMesh::registration
//
// By an object, for its own life: links that are the object's own and come
// and go with it. The system object's answers to the core Lua globals, the
// input system and the render window's close (without an engine those
// calls answer as no engine is there); a physics engine's level link (the
// world's physics is the physics engine's while it exists); a world's
// screen textures, which the materials read while that world holds its
// render targets; and a spectator node's capture of the world's entities:
//   object  system/ORVSystem.cpp                SetScriptSystemLink
//   object  system/ORVSystem.cpp                SetInputEngineLink
//   object  system/ORVSystem.cpp                SetQuitLink
//   object  physics/world/PhysicsLevelLink.cpp  SetWorldPhysicsLink
//   object  world/level/LevelInit.cpp           SetScreenTextureSource
//   object  system/SpectatorNode.cpp            SetCaptureSource

void WireEngine();
