#pragma once
// The world's seam for the engine's spine (system/EngineSeams.h): the
// system object makes a World with the game, ticks it, empties its
// delayed deletions after every game tick, releases its level and frees
// it in the states without a game. The physics world's part (bodies'
// positions copied to entities) and the pathfinder's viewport keep the
// seam base's absence until those subsystems land.

class WorldSeam;

WorldSeam* GameWorldSeam();
