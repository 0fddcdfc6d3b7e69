#pragma once
// The animation layers of a model: a short stack of clips being played,
// the newest on top. The top layer fades in over its fade length while the
// ones below fade out; once it has fully faded in the others are dropped.
// Index 0 is the top (newest) layer, index 1 the layer it replaces, higher
// indices older layers still fading out.
//
// The clips belong to the mesh (render/model/AnimatedMesh.h); a layer only
// points at one. Weights of all layers but the top one's predecessor are
// kept by Tick; layer 1 takes what the others leave (1 - their sum), which
// may go below 0 while three or more layers fade. The blend that reads the
// weights (Model::ComputeFrameMatrix) skips a layer whose running weight sum
// would be 0, so such a remainder never divides by zero.
//
// A looping clip of length 0 has nowhere to wrap: its time stays 0.
//
// Main thread only.

#include "core/base/DynamicArray.h"

class SkeletalAnimation;

struct AnimationLayer {
  // Speeds are held to +-kMaxSpeed, and a speed or fade length that is not
  // a finite number is refused: the times they advance stay finite, which
  // the model's save record needs.
  static constexpr float kMaxSpeed = 100.0f;

  SkeletalAnimation* clip = nullptr;  // owned by the mesh
  float time = 0.0f;                  // seconds into the clip
  float weight = 0.0f;
  float speed = 1.0f;  // seconds of clip per second of game
  bool loop = false;   // wrap at the end instead of holding the last frame
  // The time does not advance while the weight is below 1.
  bool waitForFullWeight = false;
  float fadeTime = 0.0f;    // seconds faded in so far, at most fadeLength
  float fadeLength = 0.0f;  // seconds the layer takes to fade in

  // Fade time, then (unless waiting for full weight) the clip time.
  void Advance(float dt);
};

class AnimationLayerStack {
 public:
  // Puts the clip on top (see the .cpp for which state an already playing
  // clip keeps); a null clip removes every layer. waitForFullWeight makes
  // every older layer stop its time while it fades out. The only layer
  // always has weight 1. The speed is held to +-AnimationLayer::kMaxSpeed
  // (the callers refuse one that is not finite).
  void Activate(SkeletalAnimation* clip, bool loop, bool waitForFullWeight, float speed,
                float fadeLength);
  // Advances every layer by dt and moves the weights one step of the top
  // layer's fade.
  void Tick(float dt);
  // Every layer gone; the storage freed.
  void Clear();
  // Puts a layer under the others as it is (a record read back); a layer
  // without a clip is not taken.
  void Append(const AnimationLayer& layer);

  // The first layer playing the clip, or null.
  AnimationLayer* FindLayer(const SkeletalAnimation* clip);
  const AnimationLayer* FindLayer(const SkeletalAnimation* clip) const;

  bool Empty() const { return layers.Size() == 0; }
  int Count() const { return layers.Size(); }
  AnimationLayer& operator[](int i) { return layers[i]; }
  const AnimationLayer& operator[](int i) const { return layers[i]; }

 private:
  DynamicArray<AnimationLayer> layers;
};
