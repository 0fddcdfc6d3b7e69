/*
 * Runs the cross-fade between a model's clips. Activate puts a clip at index 0, and Tick moves
 * each layer's time before it shifts the weights, until the top layer passes weight 1 and the rest
 * are dropped.
 */
#include "scene/model/AnimationLayers.h"

#include <algorithm>
#include <cmath>

#include "render/model/SkeletalAnimation.h"

void AnimationLayer::Advance(float dt) {
  if (fadeTime < fadeLength) {
    fadeTime += dt;
    if (fadeTime > fadeLength) fadeTime = fadeLength;
  }
  if (waitForFullWeight && weight < 1.0f) return;
  time += dt * speed;
  const float length = clip ? clip->duration : 0.0f;
  // Adding one length before fmod lets a clip played backwards wrap past its start: with length 2,
  // a time of -0.1 becomes 1.9.
  if (loop) {
    // fmod by a zero length has no answer; such a clip stands at 0.
    time = length > 0.0f ? std::fmod(time + length, length) : 0.0f;
  } else if (time > length) {
    time = length;
  }
}

void AnimationLayerStack::Activate(SkeletalAnimation* clip, bool loop, bool waitForFullWeight,
                                   float speed, float fadeLength) {
  if (!clip) {
    Clear();
    return;
  }
  AnimationLayer fresh;
  fresh.clip = clip;
  fresh.speed = std::clamp(speed, -AnimationLayer::kMaxSpeed, AnimationLayer::kMaxSpeed);
  fresh.fadeLength = fadeLength;
  fresh.loop = loop;
  AnimationLayer top = fresh;
  for (int k = 0; k < layers.Size(); ++k) {
    if (layers[k].clip != clip) continue;
    // A looping clip already playing goes on where it is; a one-shot one
    // starts again from its beginning.
    if (loop) {
      // The layer keeps its own time, weight, speed and fade length here; those passed in serve a
      // fresh layer only.
      top = layers[k];
    } else {
      top = fresh;
      top.loop = false;
    }
    layers.Remove(k);
    break;
  }
  layers.Insert(top, 0);
  if (waitForFullWeight)
    for (int k = 1; k < layers.Size(); ++k) layers[k].waitForFullWeight = true;
  // Tick leaves the weights alone while there is a single layer, so its full weight has to be set
  // here.
  if (layers.Size() == 1) {
    layers[0].weight = 1.0f;
    layers[0].fadeTime = layers[0].fadeLength;
  }
}

void AnimationLayerStack::Tick(float dt) {
  const int count = layers.Size();
  for (int k = 0; k < count; ++k) layers[k].Advance(dt);
  if (layers.Size() <= 1) return;
  const float length = layers[0].fadeLength;
  // A fade of 0.5 s ticked by 0.1 s moves the weights by 0.2. Without a length the step is 1: a
  // fresh layer is at full weight after one Tick and the next Tick drops the others.
  const float step = length > 0.0f ? dt / length : 1.0f;
  layers[0].weight += step;
  if (layers[0].weight <= 1.0f) {
    float sum = layers[0].weight;
    for (int k = 2; k < layers.Size();) {
      layers[k].weight -= step;
      if (layers[k].weight >= 0.0f) {
        sum += layers[k].weight;
        ++k;
      } else {
        layers.Remove(k);
      }
    }
    layers[1].weight = 1.0f - sum;
  } else {
    layers[0].weight = 1.0f;
    layers.Shrink(1);
  }
}

void AnimationLayerStack::Clear() { layers.Clear(); }

AnimationLayer* AnimationLayerStack::FindLayer(const SkeletalAnimation* clip) {
  for (int k = 0; k < layers.Size(); ++k)
    if (layers[k].clip == clip) return &layers[k];
  return nullptr;
}

const AnimationLayer* AnimationLayerStack::FindLayer(const SkeletalAnimation* clip) const {
  return const_cast<AnimationLayerStack*>(this)->FindLayer(clip);
}

void AnimationLayerStack::Append(const AnimationLayer& layer) {
  if (layer.clip) layers.Add(layer);
}
