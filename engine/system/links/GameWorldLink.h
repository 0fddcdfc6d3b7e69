#pragma once
// The world's link for the engine's spine (core/system/engine/
// EngineLinks.h): the system object makes a World with the game, ticks it,
// empties its delayed deletions after every game tick, releases its level
// and frees it in the states without a game, and hands the first
// pathfinder the view's viewport. The physics world's part (bodies'
// positions copied to entities) keeps the link base's absence until the
// client's physics lands. A single-player game
// started with "+map" has the link load that map (LoadLevel) behind the
// loading screen, and the engine's log says what it loaded (DescribeLevel).

#include <string>

class String;
class World;
class WorldLink;

WorldLink* GameWorldLink();

// "level: <map>: 7 meshes, 2 zones, 1 portal, 2 anti-portals; special
// zones: 1 death, 1 ice, 1 ladder, 1 switch".
std::string DescribeLevel(const World& world, const String& map);
