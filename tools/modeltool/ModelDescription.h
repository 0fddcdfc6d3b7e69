#pragma once
// The model tool's reader: a plain-text description of a jointed figure
// made into a model file (".zjmdl": an object package whose entry 0 is the
// AnimatedMesh, written through the engine's package writer and the mesh's
// own Save) and one animation file (".ani", the layout in
// render/model/SkeletalAnimation.h) per clip. Lengths are metres, y points
// up, angles are degrees.
//
// One command a line; '#' starts a comment; words are separated by blanks.
// Names are letters, digits and '_'.
//
//   joint <name> <parent> <x> <y> <z>
//                     a joint at that offset from its parent's place ("-"
//                     for a root). Parents come before their children; the
//                     file keeps the joints depth-first (each joint's
//                     children in the order they are given), so joint 0 is
//                     the first root
//   shape <name> <texture>
//                     the geometry that follows belongs to this sub-mesh
//                     (its name chooses its material: "water", "add",
//                     "2sided"), drawn with that texture (a name below the
//                     model's texture folder)
//   box <influences> <x0> <y0> <z0> <x1> <y1> <z1>
//                     a box seen from outside, given by two opposite
//                     corners in the bind pose; every vertex is skinned to
//                     the influences
//   cylinder <top influences> <bottom influences> <x> <z> <radius> <y0> <y1> <sides>
//                     an upright cylinder (3 to 64 sides, closed at both
//                     ends) from y0 up to y1; the vertices of its upper ring
//                     and cap are skinned to the top influences, those of
//                     its lower ring and cap to the bottom ones
//   clip <name> <length> <keys>
//                     a clip of that many keys, evenly spaced from 0 up to
//                     before <length> (where a looping clip gets its closing
//                     key, a copy of the first). Its tracks follow:
//   turn <joint> <axis> <angle> ...
//                     one angle about the axis (x, y or z) per key; a
//                     joint's turns apply in the order given
//   move <joint> <x> <y> <z> ...
//                     three numbers per key: an offset added to the joint's
//                     place
//
// The figure's ragdoll, written as a physics scene (".hke") and its
// settings (".rde") beside the model when the description has bodies:
//
//   body <joint> <mass> <x0> <y0> <z0> <x1> <y1> <z1>
//                     a ragdoll body on the joint: a box given by two
//                     opposite corners in the bind pose, weighing mass kg
//                     (above 0); the scene body stands at the joint's place
//                     and its geometry is the box seen from there
//   socket <reference> <attached> <cone> <twist> <plane>
//                     a ragdoll joint between the bodies of two joints at
//                     the attached joint's place: its twist axis runs from
//                     the reference joint's place to the attached one's, it
//                     swings within the cone's half angle about it, twists
//                     within +-twist and leaves the plane across z (or x,
//                     for a twist axis along z) within +-plane
//   hinge <reference> <attached> <minimum> <maximum>
//                     a limited hinge about x at the attached joint's place,
//                     its angle within [minimum, maximum]
//   setting <joint> <key> <value>
//                     a line "key = value" in the joint's section of the
//                     settings (keys: Mass, LinearDamping, AngularDamping,
//                     Friction, Restitution)
//
// A joint has at most one body; sockets, hinges and settings name joints
// with bodies. Angles are degrees.
//
// Influences are one joint name (its weight 1) or joint=weight pairs joined
// by commas ("hip_l=0.5,knee_l=0.5"); weights are above 0 and at most 1.
//
// Every clip has a track for joint 0 (its bind pose when the clip neither
// turns nor moves it) and one for each joint it turns or moves, all with
// the clip's keys, written in joint order; the other joints keep their bind
// pose. A key's local matrix is the joint's turns (p x R1 x R2 ...) with
// the joint's place plus its move as translation.
//
// Vertices carry a position, the face's normal and texture coordinates (a
// box's faces and a cylinder's caps one tile each, a cylinder's side one
// tile around); triangles are clockwise seen from outside. Each shape has
// one material group.

#include <string>
#include <vector>

namespace modeltool {

struct ModelFiles {
  std::string package;  // the ".zjmdl" bytes
  // Each clip's name and its ".ani" bytes, in the order of the description.
  std::vector<std::pair<std::string, std::string>> clips;
  // The ragdoll's scene and settings; both empty for a figure without
  // bodies.
  std::string scene;
  std::string settings;
};

// Builds the model called name from the description. False, with message
// "line <n>: <what>" and the files empty, for a description it cannot make.
bool BuildModel(const std::string& name, const std::string& description, ModelFiles& files,
                std::string& message);

// Reads <description>, whose base name without extension names the model,
// and writes <folder>/<name>.zjmdl, <folder>/<name>.<clip>.ani and, for a
// figure with a ragdoll, <folder>/<name>.hke and <name>.rde. False with a
// message when either fails.
bool WriteModel(const char* descriptionPath, const char* folder, std::string& message);

}  // namespace modeltool
