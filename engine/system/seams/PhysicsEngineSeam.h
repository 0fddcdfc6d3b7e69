#pragma once
// The physics engine's seam for the engine's system object
// (system/seams/EngineSeams.h): a PhysicsEngine made and started when a state
// with physics begins, stepped every frame, deleted in state 0.

class PhysicsSeam;

PhysicsSeam* PhysicsEngineSeam();
