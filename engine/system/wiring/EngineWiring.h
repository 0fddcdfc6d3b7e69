#pragma once
// The engine's wiring: where every link by which a lower floor reaches a
// higher one gets its working implementation. A floor owns each interface
// it calls up through and answers as that part's absence until it is
// wired; nothing is installed by a static initialiser, so this one
// function lists the whole wiring.
//
// The system object wires the engine when it is made; programs that use the
// engine without one (the tests' main, the tools, the benchmarks) call it
// first thing. Only the first call wires: later ones (another system object
// in the same process) leave in place whatever a test installed since. A
// test replaces a piece through that piece's own setter, which returns the
// link in use before, and puts it back when done. Main thread only.
//
// Two kinds of link are an object's own and come and go with it, so they
// are installed by that object rather than here: the system object's
// answers to the core Lua globals, the input system and the render
// window's close (ORVSystem.cpp: without an engine those calls answer as
// no engine is there), and a physics engine's level link
// (physics/world/PhysicsLevelLink.h: the world's physics is the physics
// engine's while it exists).

void WireEngine();
