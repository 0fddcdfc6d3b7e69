/*
 * Creates, fades, draws and stores camera-facing sprites. Tick only stores the time step; Draw
 * then spends it, for a corona passing the answer of CoronaVisible to FadeTick and taking the size
 * from SizeAtDistance, before it writes six vertices to the shared sprite ring and sets the device
 * state. The texture is taken from the material system by name and given back on a change, on
 * cleanup or on destruction, while the name stays for a later RenderInitialize. Save and demo
 * records share one block format, and both readers parse it into a Block before FinishLoad applies
 * it.
 */
#include "world/lighting/Billboard.h"

#include <cmath>
#include <cstring>

#include "core/files/GFile.h"
#include "core/files/ReadRefusal.h"
#include "core/system/engine/EngineContext.h"
#include "render/device/RenderDevice.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "world/World.h"
#include "world/entities/EntityRecords.h"
#include "world/level/WorldMesh.h"
#include "world/registry/WorldPhysicsLink.h"

// The new billboard is returned as a bare pointer that the caller takes over; nothing here
// registers it with the world.
Entity* MakeBillboard(World&, EntityCreateArgs& args) {
  auto* billboard = new Billboard;
  billboard->SetFileAndName(args.fileName, args.fileLength, args.name, args.nameLength);
  return billboard;
}

namespace {

MaterialSystem* BillboardMaterials() {
  GraphicsDevice* graphics = EngineGraphics();
  return graphics ? graphics->materials : nullptr;
}

// The blend modes a billboard may ask of the sprite draw.
bool KnownBlend(int32_t mode) {
  // Mode 3 and values outside 0 to 5 are refused, which makes ReadBlock reject the record before
  // Draw can narrow the mode to a byte.
  return mode == 0 || mode == 1 || mode == 2 || mode == 4 || mode == 5;
}

// A colour channel 0..1 as a byte, truncated (and held to a byte: a
// brightening factor may push it past 1).
uint32_t ChannelByte(float value) {
  // The negated test also sends NaN to 0, which could not be converted to an integer. As an
  // example, 0.5 gives 127.5 and so 127.
  if (!(value > 0.0f)) return 0;
  return value >= 1.0f ? 255u : uint32_t(value * 255.0f);
}

bool Put(GFile* file, const void* data, int n) { return file->Write(data, n) == n; }

// Reads the raw bytes of T, arrays included: for Block::values that is 48 bytes in one call. T
// must be plain data, and a short read counts as failure.
template <class T>
bool Get(GFile* file, T& out) {
  return file->Read(&out, int(sizeof(T))) == int(sizeof(T));
}

}  // namespace

// What a record's billboard block holds, read whole before it is applied.
struct Billboard::Block {
  uint32_t billboardFlags = 0;
  int32_t blendMode = 0;
  String textureName;
  uint32_t colour = 0;
  // fadeTimer to pullBack, in the record's order.
  float values[12] = {};
  int32_t wasVisible = 0;
  int32_t occluded = 0;
  float lastStep = 0.0f;
  float occlusionCountdown = 0.0f;
};

// The box is a single point until UpdateBBox runs. Category 4 matches the cleared corona bit.
Billboard::Billboard() : Entity(kEntityBillboard) {
  gunPass = 4;
  localBox = BoundingBox(Vector(0, 0, 0), Vector(0, 0, 0));
  worldBox = localBox;
}

Billboard::~Billboard() {
  // The material system may already be gone, in which case the pointer is simply dropped.
  if (texture)
    if (MaterialSystem* materials = BillboardMaterials()) materials->ReleaseTexture(texture, false);
  texture = nullptr;
}

// The corona bit and the draw category change together; the other flag bits are kept.
void Billboard::SetCorona(bool on) {
  billboardFlags = on ? billboardFlags | kCorona : billboardFlags & ~kCorona;
  gunPass = on ? 6 : 4;
}

// Gives back the old texture before taking the new one. Without a material system the name is
// still kept, so RenderInitialize can fetch the texture later.
void Billboard::SetTexture(const char* textureFile, int textureFlags) {
  MaterialSystem* materials = BillboardMaterials();
  if (texture && materials) materials->ReleaseTexture(texture, false);
  texture = nullptr;
  if (!textureFile) return;
  // A name the save record cannot hold back (one leaving the textures'
  // folder, or longer than the record's field) is not kept: no texture.
  textureName = textureFile;
  // The limit counts the terminator, so a length of 255 passes and 256 is refused.
  if (textureName.Len() >= kMaxTextureName ||
      (textureName.Len() > 0 && !WorldMesh::IsSafeTextureName(textureName)))
    textureName = "";
  if (materials && textureName.Len() > 0)
    texture = materials->CreateTexture(textureName.AsChar(), uint32_t(textureFlags), 0);
}

// A size of 4 gives a half side of 2, while 0.3 is raised to 0.2. The world box uses worldMatrix
// as it stands, so the transform must be up to date first.
void Billboard::UpdateBBox() {
  const float half = std::fmax(0.5f * size, 0.2f);
  localBox = BoundingBox(Vector(-half, -half, -half), Vector(half, half, half));
  worldBox = localBox.Transform(worldMatrix);
}

void Billboard::FadeTick(bool visible, float seconds) {
  // These floors keep the divisions below defined; the negated tests catch NaN as well as zero and
  // negative values.
  if (!(fadeInTime > 0.0f)) fadeInTime = 0.0001f;
  if (!(fadeOutTime > 0.0f)) fadeOutTime = 0.0001f;
  if (!(maxAlpha > 0.0f)) maxAlpha = 0.0001f;
  // The timer runs up while visible and down while hidden, so a change has to convert it. With
  // maxAlpha 0.4, alpha 0.1 and a fade-out time of 1, it restarts at 0.25, which gives the same
  // alpha of 0.1.
  if (int32_t(visible) != wasVisible) {
    // The new fade starts where the opacity stands, not from its end.
    fadeTimer = alpha / maxAlpha * (visible ? fadeInTime : fadeOutTime);
    wasVisible = visible;
  }
  if (visible) {
    fadeTimer += seconds;
    alpha = maxAlpha * fadeTimer / fadeInTime;
    if (fadeTimer >= fadeInTime) {
      alpha = maxAlpha;
      fadeTimer = fadeInTime;
    }
  } else {
    fadeTimer -= seconds;
    alpha = fadeTimer / fadeOutTime * maxAlpha;
    // Reaching exactly zero is what lets Draw stop before it takes ring space.
    if (fadeTimer <= 0.0f) alpha = fadeTimer = 0.0f;
  }
}

// With the default fields, a distance of 5.5 gives 0.5 + 3.5 / 9 * 4.5 = 2.25. The division is
// reached only when the distance lies strictly between near and far, so the divisor is not zero
// even if the two are set equal or swapped.
float Billboard::SizeAtDistance(float distance) const {
  if (distance >= farDistance) return farSize;
  if (distance <= nearDistance) return nearSize;
  return nearSize + (farSize - nearSize) / (farDistance - nearDistance) * (distance - nearDistance);
}

void Billboard::RenderInitialize(RenderDevice*, MaterialSystem*, const char*) {
  SetTexture(textureName.AsChar(), 0);
}

// Leaves textureName alone, since RenderInitialize takes the texture again from it.
void Billboard::RenderCleanup(RenderDevice*, MaterialSystem* materials) {
  if (texture && materials) materials->ReleaseTexture(texture, false);
  texture = nullptr;
}

bool Billboard::CoronaVisible(const Vector& at, const Vector& eye, const Viewport& viewport,
                              bool coronasOn) {
  // With coronas switched off the distance is set to the limit, so the next test fails and the
  // glow fades out instead of vanishing at once.
  cameraDistance = coronasOn ? (at - eye).Length() : maxDistance;
  if (!(cameraDistance < maxDistance)) return false;
  // The countdown moves only for calls within range. At a step of 0.016 a new trace comes on the
  // seventh call, when 0.112 has passed the 0.1 period.
  occlusionCountdown -= lastStep;
  if (occlusionCountdown <= 0.0f) {
    Vector toward = at - eye;
    toward.Normalize();
    const Vector start = eye + toward * 0.3f;
    // Anything closer to the billboard than pullBack on this line does not hide it.
    const Vector end = at - toward * pullBack;
    World* owner = GetWorld() ? GetWorld() : GetRegistry();
    // Without a world, or with the end point out of view, the corona counts as hidden and no trace
    // is run.
    if (owner && viewport.frustum.PointTest(end))
      occluded = GetWorldPhysicsLink().LineTraceFirstHit(*owner, start, end) ? 1 : 0;
    else
      occluded = 1;
    occlusionCountdown = kOcclusionPeriod;
  }
  return !occluded;
}

void Billboard::Draw(RenderDevice* device, int pass) {
  GraphicsDevice* graphics = EngineGraphics();
  DeviceView* view = graphics ? graphics->GetActiveView() : nullptr;
  if (!device || !view) return;
  const Viewport& viewport = view->GetViewport();
  const Vector at = GetWorldPosition();
  const Vector eye = view->camera.GetPosition();

  if (IsCorona()) {
    // The fade must run before the alpha test below, or a corona that had faded out could never
    // come back.
    FadeTick(CoronaVisible(at, eye, viewport, graphics->coronas), lastStep);
    if (alpha > 0.0f) {
      size = SizeAtDistance(cameraDistance);
      UpdateBBox();
    }
  } else {
    alpha = maxAlpha;
  }
  // Also stops on a NaN alpha.
  if (!(alpha > 0.0f)) return;

  float rgb[3] = {float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                  float(colour & 0xFF) / 255.0f};
  const World* owner = GetWorld() ? GetWorld() : GetRegistry();
  // Bloom scales the colour but not the opacity; ChannelByte cuts off what goes past 1.
  if (graphics->bloom && owner && owner->bloomParams[0] > 0.0f)
    for (float& channel : rgb) channel *= owner->bloomParams[1];
  // Packs 0xAARRGGBB: white at alpha 0.5 becomes 0x7FFFFFFF.
  drawColour = ChannelByte(alpha) << 24 | ChannelByte(rgb[0]) << 16 | ChannelByte(rgb[1]) << 8 |
               ChannelByte(rgb[2]);
  drawPosition = at;

  // The camera's right and up axes (those of the cube map's picture in its
  // pass), scaled by the size and turned by the spin about the view
  // direction.
  const Camera& camera = view->camera;
  const bool cubemap = (uint32_t(pass) & kViewCubemapPass) != 0;
  const Vector right = cubemap ? camera.GetCubemapRightVector() : camera.GetRightVector();
  const Vector up = cubemap ? camera.GetCubemapUpVector() : camera.GetUpVector();
  const float c = std::cos(spin), s = std::sin(spin);
  // The two axes turn together and stay perpendicular: at a quarter turn r points along up and u
  // along minus right.
  const Vector r = (right * c + up * s) * size;
  const Vector u = (up * c - right * s) * size;

  SpriteRing& ring = graphics->sprites;
  SimpleVertex* out = ring.Take(6);
  // A full ring skips the drawing, but the fade has already moved on.
  if (!out) return;
  const SimpleVertex corners[6] = {
      {at - r + u, drawColour, {0, 0}}, {at + r + u, drawColour, {1, 0}},
      {at + r - u, drawColour, {1, 1}}, {at + r - u, drawColour, {1, 1}},
      {at - r - u, drawColour, {0, 1}}, {at - r + u, drawColour, {0, 0}}};
  std::memcpy(static_cast<void*>(out), corners, sizeof(corners));
  ring.Unlock();

  static const Matrix kIdentity = render_detail::kIdentity;
  // The corners are already in world space, so a world matrix left by an earlier draw would move
  // them a second time.
  device->SetWorldMatrix(&kIdentity);
  // The texture (white without one) times the vertex colour, which carries
  // the colour and the fade; every field of both stages is set, so nothing
  // the last draw left on them (operations, coordinates, transforms) shows.
  TextureStage stages[2];
  InitTextureStage(stages[0], 0, texture && IsDeviceHandle(texture->handle) ? texture->handle : -1);
  stages[0].colorOp = stages[0].alphaOp = kStageOpModulate;
  stages[0].colorArg = stages[0].alphaArg = kStageArgDiffuse;
  InitTextureStage(stages[1], 1, -1);
  stages[1].colorOp = stages[1].alphaOp = kStageOpDisable;
  device->SetTextureStages(stages, 2);
  const int buffer = ring.Buffer();
  device->SetStreams(&buffer, 1, -1, 0);
  const MaterialSystem* materials = graphics->materials;
  device->SetShader(materials ? materials->GetFixedShader(MaterialSystem::kFixedSimple) : -1,
                    kVertexShader);
  device->SetShader(-1, kPixelShader);
  // The world's fog applies to this draw; the last line of the method turns it off again for what
  // follows.
  if (owner) device->SetFog(owner->fog);
  RenderStateBlock states;
  // Coronas glow through what is in front of them (their line test hides
  // them); plain billboards are depth tested.
  states.testFlags = IsCorona() ? kStateColorWrite : kStateDepthTest | kStateColorWrite;
  states.extraFlags = kStateExtraAlways;
  states.depthFunc = kCompareLessEqual;
  // The alpha test lets everything through, so faint steps of a fade are not cut away.
  states.alphaFunc = kCompareAlways;
  states.alphaRef = 0;
  states.stencilFunc = kCompareAlways;
  states.stencilRef = 0;
  states.stencilMask = 255;
  states.stencilFail = states.stencilDepthFail = states.stencilPass = kStencilKeep;
  states.blend = uint8_t(blendMode);
  states.cull = kCullNone;
  states.fill = kFillSolid;
  device->SetRenderStates(&states);
  device->Draw(kTriangleList, ring.Start(), 2, -1, -1, 0);
  if (owner) device->SetFog(owner->fog.WithoutFog());
}

// --- Records -----------------------------------------------------------------------------

bool Billboard::WriteBlock(GFile* file) const {
  // This order is part of the record format and must match the field list in FinishLoad, because
  // the twelve floats are stored without names.
  const float values[12] = {fadeTimer,     fadeInTime,   fadeOutTime, alpha,
                            maxAlpha,      cameraDistance, farDistance, nearDistance,
                            farSize,       nearSize,     maxDistance, pullBack};
  const float tail[2] = {lastStep, occlusionCountdown};
  return Put(file, &billboardFlags, 4) && Put(file, &blendMode, 4) &&
         SaveString(*file, textureName) && Put(file, &colour, 4) && Put(file, values, 48) &&
         Put(file, &wasVisible, 4) && Put(file, &occluded, 4) && Put(file, tail, 8);
}

// Static and filling only the Block, so a refused record cannot touch a billboard. The checks on
// blend mode, name and finite numbers come after the whole block is read.
bool Billboard::ReadBlock(GFile* file, Block& out) {
  char name[kMaxTextureName];
  float tail[2];
  if (!Get(file, out.billboardFlags) || !Get(file, out.blendMode) ||
      !ReadSizedString(*file, name, int(sizeof(name))) || !Get(file, out.colour) ||
      !Get(file, out.values) || !Get(file, out.wasVisible) || !Get(file, out.occluded) ||
      !Get(file, tail))
    return false;
  out.textureName = name;
  out.lastStep = tail[0];
  out.occlusionCountdown = tail[1];
  if (!KnownBlend(out.blendMode)) return false;
  if (out.textureName.Len() > 0 && !WorldMesh::IsSafeTextureName(out.textureName)) return false;
  for (const float value : out.values)
    if (!std::isfinite(value)) return false;
  return std::isfinite(out.lastStep) && std::isfinite(out.occlusionCountdown);
}

// The order matters: the flags come before IsCorona is asked, and the transform before UpdateBBox,
// which uses the world matrix.
void Billboard::FinishLoad(const Block& block) {
  billboardFlags = block.billboardFlags;
  gunPass = IsCorona() ? 6 : gunPass;
  blendMode = block.blendMode;
  textureName = block.textureName;
  colour = block.colour;
  float* const fields[12] = {&fadeTimer, &fadeInTime,     &fadeOutTime, &alpha,
                             &maxAlpha,  &cameraDistance, &farDistance, &nearDistance,
                             &farSize,   &nearSize,       &maxDistance, &pullBack};
  for (int i = 0; i < 12; ++i) *fields[i] = block.values[i];
  // FadeTick compares this with 0 or 1, so a stored 5 has to become 1 or it would look like a
  // change of visibility.
  wasVisible = block.wasVisible != 0;
  occluded = block.occluded != 0;
  lastStep = block.lastStep;
  occlusionCountdown = block.occlusionCountdown;
  // The size is not in the record; a corona works out its own again when it is drawn.
  size = farSize;
  UpdateTransform(true);
  SetTexture(textureName.AsChar(), 0);
  UpdateBBox();
}

// ReadSavedRecord starts at the tag, so the kind, names and scale written before it must already
// have been consumed by then.
bool Billboard::SaveEntity(GFile* file) {
  if (!WriteEntityRecordHead(file, *this, scale, 0, kRecordTag)) return false;
  const float q[4] = {rotation.x, rotation.y, rotation.z, rotation.w};
  return Put(file, &position, 12) && Put(file, q, 16) && WriteBlock(file);
}

bool Billboard::ReadSavedRecord(GFile* file, RecordPass pass) {
  if (!file) return false;
  // The whole record is read and checked before anything changes.
  uint16_t tag = 0;
  EntityRecord base;
  float p[3], q[4];
  Block block;
  if (!Get(file, tag) || tag != kRecordTag || !ReadEntityRecord(file, base) || !Get(file, p) ||
      !Get(file, q) || !ReadBlock(file, block))
    return false;
  for (const float value : p)
    if (!std::isfinite(value)) return false;
  for (const float value : q)
    if (!std::isfinite(value)) return false;
  // The check pass ends here, after full parsing, without changing the entity.
  if (pass == RecordPass::kCheck) return CanTakeEntityRecord(base);
  if (!ApplyEntityRecord(base)) return false;
  position = Vector(p[0], p[1], p[2]);
  // The record holds x, y, z, w, but the constructor takes w first.
  rotation = Quaternion(q[3], q[0], q[1], q[2]);
  FinishLoad(block);
  return true;
}

bool Billboard::DemoWriteFull(GFile* file) {
  return file && Entity::DemoWriteFull(file) && WriteBlock(file);
}

// Unlike the saved record, this one has no tag, position or rotation of its own around the block;
// the base class reads its part first, in the order DemoWriteFull writes.
bool Billboard::DemoReadFull(GFile* file) {
  if (!file || !Entity::DemoReadFull(file)) return false;
  Block block;
  if (!ReadBlock(file, block)) return false;
  FinishLoad(block);
  return true;
}
