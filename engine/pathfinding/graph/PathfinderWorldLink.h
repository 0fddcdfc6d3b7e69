#pragma once
// The world's pathfinder link: the world makes, frees, saves and draws its
// pathfinders through it (SetWorldPathfinderLink). The engine's wiring
// installs it (system/wiring/EngineWiring.cpp).

class WorldPathfinderLink;

WorldPathfinderLink* WorldPathfinders();
