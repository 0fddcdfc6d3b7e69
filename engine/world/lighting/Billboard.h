#pragma once
// Billboard: the entity of kind 8, one textured square that always faces
// the camera, drawn at the entity's world position through the graphics
// device's sprite ring (render/sprites/SpriteRing.h). In corona mode (what
// BILLBOARD.SetupCorona sets up unless told otherwise) it is a light's
// glow: it shows only while the line from the camera to it is free, fades
// in and out over its fade times and grows from nearSize to farSize
// between nearDistance and farDistance from the camera.
//
// Corona visibility (Draw): nearer than maxDistance (and with the graphics
// device's corona switch on) a line is traced through the world's physics
// world from 0.3 past the camera to pullBack short of the billboard, at
// most every 0.1 s; between traces the last answer holds. An end point
// outside the camera's view volume counts as hidden. The fade follows the
// answer every drawn frame (FadeTick); a billboard that is not drawn does
// not fade. A plain billboard shows at maxAlpha.
//
// Records (little-endian; counted strings are int32 count with the
// terminator, then the bytes):
//   level and save record: int32 kind 8, counted file name, counted name,
//   float scale, uint8 0, uint16 tag 0x5E90, the entity record
//   (EntityRecords.h), position (3 floats), rotation x, y, z, then w, and
//   the billboard block;
//   billboard block: uint32 billboardFlags, int32 blendMode, counted
//   texture name, uint32 colour (0xAARRGGBB), floats fadeTimer,
//   fadeInTime, fadeOutTime, alpha, maxAlpha, cameraDistance, farDistance,
//   nearDistance, farSize, nearSize, maxDistance, pullBack, int32
//   wasVisible, int32 occluded, floats lastStep, occlusionCountdown;
//   demo creation record: the entity's creation part, then the block.
// A record is read whole, the entity record and the block, before
// anything changes: a short record, a blend mode the sprite draw does not
// know, a value that is not finite or a texture name that is not a plain
// file name refuses it and leaves the entity as it was.
//
// Main thread only.

#include <cstdint>

#include "core/base/String.h"
#include "core/math/Vector.h"
#include "world/entities/Entity.h"

class Texture;
struct Viewport;

class Billboard : public Entity {
 public:
  static constexpr uint32_t kCorona = 1;  // bit of billboardFlags
  static constexpr uint16_t kRecordTag = 0x5E90;
  // Seconds between two line tests of a corona.
  static constexpr float kOcclusionPeriod = 0.1f;
  // The longest texture name a record may hold (terminator included).
  static constexpr int kMaxTextureName = 256;

  Billboard();
  ~Billboard() override;
  Billboard(const Billboard&) = delete;
  Billboard& operator=(const Billboard&) = delete;

  // --- Entity operations -----------------------------------------------------
  void RenderInitialize(RenderDevice* device, MaterialSystem* materials,
                        const char* folder) override;
  void RenderCleanup(RenderDevice* device, MaterialSystem* materials) override;
  void Draw(RenderDevice* device, int pass) override;
  // Keeps the step for the next Draw's fade (no ambient fade).
  void Tick(float seconds) override { lastStep = seconds; }
  bool ReadSavedRecord(GFile* file, RecordPass pass) override;
  bool SavedRecordStaysInEntity() const override { return true; }
  bool SaveEntity(GFile* file) override;
  bool DemoReadEntity(GFile* file) override { return Entity::DemoReadEntity(file); }
  bool DemoWriteEntity(GFile* file) override { return Entity::DemoWriteEntity(file); }
  bool DemoReadFull(GFile* file) override;
  bool DemoWriteFull(GFile* file) override;

  // --- Set-up -------------------------------------------------------------------
  // Corona mode on (draw category 6) or off (plain, category 4).
  void SetCorona(bool on);
  bool IsCorona() const { return (billboardFlags & kCorona) != 0; }
  // Null releases the texture held and keeps the name; otherwise the name
  // is kept and its texture taken from the material system (none for a
  // name that is not a plain file name, or without a material system).
  void SetTexture(const char* textureFile, int textureFlags);
  Texture* GetTexture() const { return texture; }
  // The local box: a cube of half side max(size / 2, 0.2) about the
  // origin; the world box through the world matrix.
  void UpdateBBox();
  // One step of the fade toward visible or hidden (see the .cpp).
  void FadeTick(bool visible, float seconds);
  // The edge length at a camera distance (nearSize up to nearDistance,
  // farSize from farDistance, linear between).
  float SizeAtDistance(float distance) const;

  // --- Fields -------------------------------------------------------------------
  uint32_t billboardFlags = 0;
  int32_t blendMode = 1;
  String textureName;
  uint32_t colour = 0xFFFFFFFF;  // 0xAARRGGBB; the A byte is not drawn
  float fadeTimer = 0.0f;
  float fadeInTime = 0.5f;
  float fadeOutTime = 0.5f;
  float alpha = 0.0f;
  float maxAlpha = 0.4f;
  float cameraDistance = 1.0f;
  float farDistance = 10.0f;
  float nearDistance = 1.0f;
  float farSize = 4.0f;
  float nearSize = 0.5f;
  float maxDistance = 80.0f;
  float pullBack = 1.0f;
  int32_t wasVisible = 0;
  int32_t occluded = 1;
  Vector drawPosition{0, 0, 0};
  uint32_t drawColour = 0;
  float size = 4.0f;
  // Turn of the square about the view direction, radians.
  float spin = 0.0f;
  float lastStep = 0.0f;
  float occlusionCountdown = kOcclusionPeriod;

 private:
  struct Block;
  bool WriteBlock(GFile* file) const;
  static bool ReadBlock(GFile* file, Block& out);
  // Applies a read block, then size, transform, texture and box.
  void FinishLoad(const Block& block);
  // The corona's visibility for this frame (line test every period).
  bool CoronaVisible(const Vector& at, const Vector& eye, const Viewport& viewport,
                     bool coronasOn);

  Texture* texture = nullptr;
};

class Entity;
class World;
struct EntityCreateArgs;

// The world's maker of billboards (World::SetEntityMaker). The engine's wiring installs it
// (system/wiring/EngineWiring.cpp).
Entity* MakeBillboard(World& world, EntityCreateArgs& args);
