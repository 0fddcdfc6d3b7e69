#pragma once
// The physics engine's link for the engine's system object
// (system/links/EngineLinks.h): a PhysicsEngine made and started when a state
// with physics begins, stepped every frame, deleted in state 0.

class PhysicsLink;

PhysicsLink* PhysicsEngineLink();
