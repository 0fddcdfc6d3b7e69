#pragma once
// The model's three records, each the entity's record (EntityRecords.h)
// with the model's own part after it. Little-endian; a "string" is an int32
// count that includes the terminating zero, then that many bytes (a count
// of 0 or less: no bytes); S is the mesh's shape count, N its clip count
// (clip 0, "$ragdoll", included), L the animation layers, J the joints.
//
// Save-game record (Model::SaveEntity writes all of it; the world's loader
// reads fields 1 to 5 and makes the model, LoadEntity reads the rest):
//
//   #   field              size      content
//   1   kind               4         int32 4
//   2   model file name    4 + n     string: the name the model was made with
//   3   name               4 + n     string
//   4   scale              4         float: the mesh's scale
//   5   centred            1         uint8: the flags' bit 0x80
//   6   tag                2         uint16 0x5E55
//   7   entity             37/44     the base record
//   8   position           12        three floats
//   9   rotation           16        x, y, z, then w
//   10  blend alpha        4         float
//   11  material name      4 + n     string (empty: no override)
//   12  shadow wanted      1         uint8 0 or 1
//   13  shape visibility   S         uint8 per shape, in mesh order
//   14  clip count         4         int32 N
//   15  clips 1 to N-1               a clip entry each (clip 0 is the mesh's own)
//   16  layer count        4         int32 L
//   17  layers             23 L      a layer entry each, the top layer first
//   18  physics object     1         uint8 1: its record follows (int32 kind,
//                                    float size, then its own)
//   19  ragdoll mode       1         uint8 1: the ragdoll's state record
//                                    follows; 0: field 20 follows
//   20  has ragdoll        1         uint8 1: the ragdoll's collision
//                                    settings follow
//
// Clip entry: uint8 present (0: no clip at this index, nothing more), then
// its name (string), its loop flag (uint8) and its movement curve's flags
// (int32, 0 for none): 10 bytes plus the name's count. A clip is loaded
// again at its index (or found, when already loaded); a curve is made again
// from the joint "ROOOT".
//
// Layer entry (23 bytes): clip index (uint8, the clip's place in the mesh's
// list; 255 for none), time, weight, speed (floats), loop, wait for full
// weight (uint8), fade time, fade length (floats).
//
// Per-frame demo record (Model::DemoWriteEntity):
//   int32 count of the bytes that follow, the entity's per-frame fields
//   (50 bytes, 56 with a parent), fields 13 to 17 above, uint8 ragdoll
//   mode and in ragdoll mode int32 J and every joint's matrix (16 floats,
//   row by row). count = 50 or 56 + S + 4 + the clip entries + 4 + 23 L
//   + 1 (+ 4 + 64 J in ragdoll mode).
//
// Demo creation record (Model::DemoWriteFull): the entity's creation part
// with the mesh's scale, float blend alpha, material name (string), uint8
// shadow wanted.
//
// Reading. Every reader reads and checks its own part whole before it
// changes anything: a cut record, a clip count past kMaxRecordClips or
// negative, a name past AnimatedMesh::kMaxName, a byte flag other than 0 or
// 1, a position, rotation or layer value that is not finite, or a ragdoll
// record for a model without a ragdoll refuses the record and leaves the
// model as it was. The nested records that follow (the physics object's,
// the ragdoll's) are read by their owners after the model's own part is in
// place; one of them refusing fails the load (the world then deletes the
// model). A demo frame is checked against its count before anything of it
// is applied.
//
// A layer whose clip index is 255 or names no clip of the list read back is
// dropped: a layer always plays a clip. Indices 0 to 254 survive a round
// trip; a layer playing a clip past them is written as 255.
//
// A model in ragdoll mode without a ragdoll writes ragdoll mode 0 and no
// ragdoll: there is no ragdoll record to write, and a reader would look for
// one. Its layers (the ragdoll clip) come back; the mode itself does not.

#include <cstdint>

constexpr uint16_t kModelRecordTag = 0x5E55;
constexpr int kModelLayerEntrySize = 23;
// The layer entry's clip index for none.
constexpr uint8_t kModelNoClip = 255;
// The most clips a record may list (the mesh's own cap).
constexpr int32_t kMaxRecordClips = 1024;
