#pragma once
// Sprites the scripts draw at once, in the current frame, through the
// particle system's ring (ParticleSystem::RenderSprites): a single textured
// quad (Sprite: a flare, a glow, a muzzle flash), camera-facing or turned
// by its own orientation, and a textured ribbon through a series of points
// (Sprite1DOF: a beam, a laser, a bolt), which may only turn about its own
// path.
//
// Both draw with the texture times the vertex colour on stage 0 (bilinear),
// stage 1 off, depth tested without depth writes, the sprite's blend mode,
// no culling, the identity world matrix, the fixed-function "fixedSimple"
// vertex shader and the world's fog (turned off again afterwards). A quad
// draws in the depth range 0 to 0.3 of the active viewport (it stays in
// front of what is near it) and puts the viewport back. A ribbon of n
// points takes 2n ring vertices (fewer than 2 points, or more than the ring
// holds, draw nothing) and leaves the ring's end on a multiple of four, so
// the particles' quad batches stay aligned.
//
// Ribbon modes: 0 the side is across the path and the line of sight, 1 the
// camera's right axis, 2 (and any other) its up axis; 10, 11, 12 the same
// with the texture's along-coordinate alternating 0, 1, 0, 1 instead of
// running from 0 to 1. Main thread only.

#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "render/device/FogSettings.h"

struct Viewport;

struct Sprite {
  Vector position{0, 0, 0};
  uint32_t colour = 0;  // ARGB, every corner
  float size = 0.0f;    // half-width and half-height
  float rotation = 0.0f;  // radians about the view axis (camera-facing)
  Quaternion orientation{1, 0, 0, 0};  // of a world-oriented sprite
  int32_t blendMode = 1;  // only its low byte is used
  int32_t texture = -1;   // device handle; -1 none
};

struct Sprite1DOF {
  DynamicArray<Vector> points;
  float width = 0.0f;  // full width of the ribbon
  uint32_t colour = 0;
  int32_t mode = 0;
  int32_t blendMode = 1;
  int32_t texture = -1;
};

// What a sprite takes of the frame it is drawn into: the active viewport
// (null: the device's viewport is left alone) and the world's fog.
struct SpriteFrame {
  const Viewport* viewport = nullptr;
  FogSettings fog;
};
