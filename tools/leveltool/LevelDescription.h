#pragma once
// The level tool's reader: a plain-text description of boxes and rooms made
// into the level meshes of a map pack (written through the engine's own
// World::SaveMeshPakArray). Lengths are engine units; y points up; every
// coordinate lies within the world's, -1,000,000 .. 1,000,000
// (kWorldCoordinateLimit).
//
// One command a line; '#' starts a comment; words are separated by blanks.
// A box is six numbers: x0 y0 z0 x1 y1 z1 (two opposite corners). Names
// are letters, digits and '_', and they are the meshes' names, so their
// tags give the meshes their roles and flags when the level loads
// ("barrier", "actgrp<n>", "death", "ice", "ladder", "switch", "trans",
// "2sided", ...).
//
//   texture <name>               the texture of the geometry that follows
//                                (a path below the level's own texture
//                                folder, Data/textures/levels/<pack>/,
//                                <pack> being the map pack's file name
//                                without ".mpk"; the default is "notex")
//   room <name> <box>            a room: its floor, ceiling and walls seen
//                                from inside (mesh <name>) and its zone
//                                (mesh <name>_zone). Two rooms may not
//                                share a wall (faces in one plane that
//                                overlap): leave a wall between them
//   door <name> <room> <room> <box>
//                                a doorway through the wall between two
//                                rooms: the box spans it, from a wall of
//                                one room to a wall of the other. Each
//                                room gets a hole there and its half of
//                                the passage's sides; the doorway is the
//                                portal <name>_portal across the passage's
//                                middle, where both rooms' zones reach
//   opening <room> <box>         an opening in a wall, the floor or the
//                                ceiling of the room (a window, a
//                                skylight): the box lies against the face
//                                from outside; the face gets a hole there,
//                                the box's sides line it (part of the
//                                room's mesh) and its far side stays open.
//                                A flat box is a bare hole. The room's zone
//                                reaches down into an opening of its floor
//   box <name> <box>             a solid box seen from outside (a pillar, a
//                                crate, a barrier)
//   dome <name> <box>            a textured box seen from inside, with no
//                                zone (a sky pack's layer: "layer<nn>" in
//                                its name)
//   surface <name> <box>         a rectangle: the box is flat along one
//                                axis and seen from the side that axis
//                                points to (a pool's water, "water" in its
//                                name)
//   zone <name> <box>            a zone of its own (a death, ice, ladder or
//                                switch zone by its name); "_zone" is added
//                                to a name without "zone"
//   antiportal <name> <box>      a box that hides what lies behind it;
//                                "_antyp" is added to a name without "antyp"
//                                (a name with "antypswitch" makes a switch
//                                anti-portal)
//
// Vertices are NTU (position, normal, one texture coordinate pair, one
// tile per 4 units); every mesh has one material group. Triangles face the
// way they are seen from (clockwise from the front): rooms and zones
// inwards, boxes outwards.
//
// Limits. A line holds at most kMaxLineLength characters (its comment
// included): a longer one is refused as it is read, before the rest of it
// is. A mesh holds at most kMaxMeshVertices vertices, as many as the 16-bit
// indices of its record name and the engine draws: a room whose openings
// cut it into more pieces is refused, naming it, its count and the limit
// (it is not split: a mesh's name is what the scripts find it by and what
// gives it its role). A level holds at most World::kMaxPackMeshes meshes.
// Every refused line is named by its number with what was wrong or what
// its command takes, and nothing is written.

#include <cstddef>
#include <string>

#include "core/base/DynamicArray.h"

class WorldMesh;

namespace leveltool {

// The longest line a description may hold: five times the longest command
// (a door whose three names take the 200 characters a name may have, and
// six numbers of full precision: under 800), with room for a comment.
constexpr size_t kMaxLineLength = 4096;
// The most vertices a mesh may have: indices from 0 to 65535 (the engine
// refuses to draw a mesh of 65536 or more).
constexpr int kMaxMeshVertices = 65535;

// The meshes of the description, in the order of its commands (a room's
// geometry before its zone). False, with message "line <n>: <what>" and no
// meshes, for a description it cannot make.
bool BuildLevel(const std::string& description, DynamicArray<WorldMesh*>& meshes,
                std::string& message);

// Reads the description file and writes the map pack. False with a message
// when either fails.
bool WriteLevel(const char* descriptionPath, const char* packPath, std::string& message);

// Reads the description file and writes its meshes as an object package of
// level meshes, each under its own name: the items the scripts make with
// ENTITY.Create(1, package, name). False with a message when either fails.
bool WriteItems(const char* descriptionPath, const char* packagePath, std::string& message);

}  // namespace leveltool
