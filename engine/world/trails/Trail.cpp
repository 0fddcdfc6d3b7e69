/*
 * Samples one or more attachment points into a ring of timed nodes and draws the nodes as triangle
 * strips. Each Tick takes the points' places from the parent, lets AddNode store or rewrite a node
 * and has CutTail drop the ones too old; Draw reads the ring without changing it. The ring is
 * described by maxNodes, stride, head and tail, and AddNode does nothing until Init has sized it,
 * which AttachToBones and ApplyOwnPart do. A record is read whole into an OwnPart and checked
 * there before ApplyOwnPart changes the trail.
 */
#include "world/trails/Trail.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/files/BoundedReader.h"
#include "core/files/GFile.h"
#include "core/files/ReadRefusal.h"
#include "render/device/RenderDevice.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "render/trails/TrailSystem.h"
#include "world/World.h"
#include "world/entities/EntityRecords.h"
#include "world/entities/OwnPartRecords.h"
#include "world/level/WorldMesh.h"

Entity* MakeTrail(World&, EntityCreateArgs& args) {
  GraphicsDevice* graphics = EngineGraphics();
  if (!graphics) {
    // Tells the caller that the null comes from the lack of a graphics device, not from the
    // effect's name.
    args.missingDevice = true;
    return nullptr;
  }
  auto* trail = new Trail(graphics->trails.GetEffect(args.fileName, graphics->materials));
  trail->SetFileAndName(args.fileName, args.fileLength, args.name, args.nameLength);
  return trail;
}

namespace {

MaterialSystem* Materials() {
  GraphicsDevice* graphics = EngineGraphics();
  return graphics ? graphics->materials : nullptr;
}

// Stops at the first vector with a component that FiniteOrNoted refuses; with n of 0 it gives
// true.
bool FiniteVectors(const Vector* values, int n) {
  for (int i = 0; i < n; ++i)
    if (!FiniteOrNoted(values[i].x) || !FiniteOrNoted(values[i].y) || !FiniteOrNoted(values[i].z))
      return false;
  return true;
}

// A write of no bytes succeeds without touching the file, and a short write is a failure, so a
// chain of these joined by && stops at the first one that falls short.
bool PutRaw(GFile* file, const void* data, int n) { return n == 0 || file->Write(data, n) == n; }

}  // namespace

TrailSystem* EngineTrails() {
  GraphicsDevice* graphics = EngineGraphics();
  return graphics ? &graphics->trails : nullptr;
}

Trail::Trail(TrailEffect* definition) : Entity(kEntityTrail), effect(definition) {
  gunPass = kTrailCategory;
  // Until nodes exist the box is a cube reaching one ribbon width from the origin each way: width
  // 4 at scale 1 gives -4 to 4 on each axis.
  const float w = effect->width * trailScale;
  localBox = BoundingBox(Vector(-w, -w, -w), Vector(w, w, w));
  worldBox = localBox.Transform(worldMatrix);
  // AddNode measures from lastPositions[0] before any node is stored, and the record writes at
  // least two positions whatever the bone count, so the entries need a defined value from the
  // start.
  for (int i = 0; i < kMaxBones; ++i) bonePositions[i] = lastPositions[i] = Vector(0, 0, 0);
}

// Only the texture set by name is released here. The definition and its texture belong to the
// trail system, and there may be no material system to release to.
Trail::~Trail() {
  if (ownTexture)
    if (MaterialSystem* materials = Materials()) materials->ReleaseTexture(ownTexture, false);
}

void Trail::Init(int n, int k) {
  // At least one node, since the ring arithmetic divides by maxNodes.
  maxNodes = std::max(n, 1);
  // At least two positions a node, since a trail with one attachment point keeps the node's
  // direction in the second.
  stride = std::clamp(k, 2, kMaxBones);
  nodes.Clear(0);
  nodes.Resize(maxNodes * stride);
  for (int i = 0; i < nodes.Size(); ++i) nodes[i] = Vector(0, 0, 0);
  nodeTimes.Clear(0);
  nodeTimes.Resize(maxNodes);
  for (int i = 0; i < nodeTimes.Size(); ++i) nodeTimes[i] = 0.0f;
  // A head and tail that fit the new ring are kept, which ApplyOwnPart relies on; a caller that
  // wants an empty ring sets them equal first, as AttachToBones does.
  if (head < 0 || head >= maxNodes) head = 0;
  if (tail < 0 || tail >= maxNodes) tail = 0;
}

void Trail::Free() {
  nodes.Clear(0);
  nodeTimes.Clear(0);
}

void Trail::AttachToBones(Entity* parent, const DynamicArray<String>& bones) {
  if (!parent) return;
  // Registered first, because TakeBonePositions at the end finds the parent through GetParent.
  parent->RegisterChild(this, true, -1);
  head = tail = 0;
  if (parent->kind != kEntityModel) {
    // A bone count of 0 means the parent's own matrix is followed; nodes still have two positions,
    // place and direction.
    boneCount = 0;
    Init(kNodeCapacity, 2);
  } else {
    boneCount = std::min(bones.Size(), kMaxBones);
    Init(kNodeCapacity, std::max(boneCount, 2));
    for (int i = 0; i < boneCount; ++i) {
      boneJoints[i] = parent->GetJointIndex(bones[i].AsChar());
      // Overwritten on each turn, so it ends as the joint of the last bone taken.
      parentJoint = int8_t(boneJoints[i]);
    }
  }
  TakeBonePositions();
}

void Trail::SetTexture(const String& textureName) {
  // A name the record's reader would refuse (one leading out of the
  // textures' folder, or longer than the record holds) is not taken.
  if (textureName.Len() > 0 &&
      (textureName.Size() > kMaxTextureName || !WorldMesh::IsSafeTextureName(textureName)))
    return;
  // The name is kept even when there is no material system to load the texture, so the record
  // still carries it.
  ownTextureName = textureName;
  MaterialSystem* materials = Materials();
  if (!materials) return;
  // Released before the pointer is replaced, as nothing else here would still know the old
  // texture.
  if (ownTexture) materials->ReleaseTexture(ownTexture, false);
  ownTexture = textureName.Len() > 0 && WorldMesh::IsSafeTextureName(textureName)
                   ? materials->CreateTexture((String("Trails/") + textureName).AsChar(), 0, 0)
                   : nullptr;
}

// --- Sampling ----------------------------------------------------------------------------

void Trail::TakeBonePositions() {
  Entity* parent = GetParent();
  if (!parent || !followParent) return;
  if (boneCount >= 2) {
    // Several joints give the points directly, without the position offset. A joint that has no
    // matrix falls back to the parent's own place, so the point still moves with the model.
    for (int i = 0; i < boneCount; ++i) {
      Matrix joint;
      bonePositions[i] = parent->GetJointWorldMatrix(boneJoints[i], joint)
                             ? joint.GetRow(3)
                             : parent->worldMatrix.GetRow(3);
    }
    return;
  }
  // With one joint or none, the joint's matrix, if it can be had, takes the place of the parent's.
  Matrix place = parent->worldMatrix;
  if (boneCount == 1) {
    Matrix joint;
    if (parent->GetJointWorldMatrix(boneJoints[0], joint)) place = joint;
  }
  bonePositions[0] = place.GetRow(3);
  // The offset is turned by the rotation alone and then added to the place, so it stays fixed
  // relative to the parent or joint as that turns.
  if (!(position == Vector(0, 0, 0)))
    bonePositions[0] = bonePositions[0] + place.GetRotationPart().TransformCoord(position);
}

void Trail::UpdateTransform(bool updateWorld) {
  TakeBonePositions();
  if (updateWorld && GetWorld()) GetWorld()->UpdateEntity(this);
}

void Trail::AddNode() {
  if (nodes.Size() == 0) return;
  const float w = effect->width * trailScale;
  // In double: in float a jump past 1.8e19 measured infinite, and a clock of
  // constant length then ran to infinity, which the record refuses.
  const double moved = Vector::Distance(lastPositions[0], bonePositions[0]);
  const auto travel = [&] {
    // With a constant length the clock advances by the distance moved, and only when a node is
    // about to be stored; it is held at FLT_MAX so that it stays finite.
    if (effect->constLength) time = float(std::min(double(time) + moved, double(FLT_MAX)));
  };
  if (boneCount > 1) {
    // Below a quarter of the width the newest node is rewritten instead of a new one added, so the
    // ribbon's front stays on the joints. With a width of 8, a move of 1.5 rewrites and a move of
    // 2 adds.
    int slot;
    // A ring without a node takes the first one wherever the points are.
    if (moved >= 0.25 * w || head == tail) {
      travel();
      lastPositions[0] = bonePositions[0];
      slot = head;
      head = (head + 1) % maxNodes;
      // Equal head and tail mean an empty ring, so when head catches up the oldest node is given
      // up. A ring of 2000 therefore holds at most 1999 nodes.
      if (head == tail) tail = (tail + 1) % maxNodes;
    } else {
      slot = (head - 1 + maxNodes) % maxNodes;
    }
    for (int i = 0; i < boneCount; ++i) {
      nodes[slot * stride + i] = bonePositions[i];
      localBox.AddPoint(bonePositions[i]);
    }
    nodeTimes[slot] = time;
    worldBox = localBox;
    return;
  }
  // With a width of 8 a move under 4 stores nothing. lastPositions[0] stays where it was, so slow
  // movement adds up until it reaches the threshold.
  if (moved < 0.5 * w) return;
  travel();
  lastPositions[0] = bonePositions[0];
  Vector direction(0, 0, 0);
  // The direction runs from the previous node to this one. The first node has none and keeps zero,
  // which DrawStrip draws with no width; a node practically on top of the previous one takes over
  // its direction.
  if (head != tail) {
    const int previous = (head - 1 + maxNodes) % maxNodes;
    const Vector& from = nodes[previous * stride];
    direction = Vector::Distance(from, bonePositions[0]) < 1e-7
                    ? nodes[previous * stride + 1].GetNormalized()
                    : Vector::Direction(from, bonePositions[0]);
  }
  nodes[head * stride] = bonePositions[0];
  nodes[head * stride + 1] = direction;
  nodeTimes[head] = time;
  head = (head + 1) % maxNodes;
  if (head == tail) tail = (tail + 1) % maxNodes;
  localBox.AddPoint(bonePositions[0]);
  worldBox = localBox;
}

void Trail::CutTail() {
  if (nodes.Size() > 0 && head != tail) {
    const float life = effect->lifeTime;
    // Leaves tail on the last node that is past its life, not on the first that is within it, so
    // the ribbon still reaches its full age. With life 1, time 5 and nodes at 3.0, 3.8 and 4.5,
    // tail stops at 3.8. If every node is too old, the newest one remains.
    for (int i = tail; (time - nodeTimes[i]) / life > 1.0f;) {
      tail = i;
      const int next = (i + 1) % maxNodes;
      if (next == head) break;
      i = next;
    }
    const int newest = (head - 1 + maxNodes) % maxNodes;
    // A node kept from before a long pause would stretch the ribbon to a far newer one; a gap of
    // more than two lives between oldest and newest drops the oldest.
    if (head != tail && nodeTimes[newest] - nodeTimes[tail] > 2.0f * life)
      tail = (tail + 1) % maxNodes;
  }
  // The box is rebuilt from the nodes left, since AddNode only ever enlarges it.
  worldBox.Reset();
  const int points = boneCount >= 2 ? boneCount : 1;
  const int count = NodeCount();
  for (int n = 0; n < count; ++n)
    for (int p = 0; p < points; ++p) worldBox.AddPoint(NodePoint(n, p));
  if (count > 0 && points < 2) {
    // One-point nodes lie on the ribbon's middle line, so the box grows by half the width; with
    // several points the nodes are the ribbon's edges already.
    const float half = 0.5f * effect->width * trailScale;
    worldBox = BoundingBox(worldBox.Min() - Vector(half, half, half),
                           worldBox.Max() + Vector(half, half, half));
  }
  localBox = worldBox;
  // One node cannot make a strip, and without a parent no new places are sampled. The deletion is
  // queued, not done here, as this runs inside the trail's own Tick.
  if (count <= 1 && !GetParent()) {
    World* owner = GetWorld() ? GetWorld() : GetRegistry();
    if (owner) owner->DeleteEntityDelayed(this);
  }
}

int Trail::NodeCount() const {
  // Adding maxNodes keeps the difference from going negative once head has wrapped: head 3 and
  // tail 1998 in a ring of 2000 give 5.
  return nodes.Size() == 0 ? 0 : (head - tail + maxNodes) % maxNodes;
}

const Vector& Trail::NodePoint(int i, int p) const {
  return nodes[((tail + i) % maxNodes) * stride + p];
}

float Trail::NodeTime(int i) const { return nodeTimes[(tail + i) % maxNodes]; }

void Trail::Tick(float seconds) {
  // A trail of constant length gets its time from AddNode instead, so while it stands still its
  // nodes do not age.
  if (!effect->constLength) time += seconds;
  // Joints move while the model stands still: their places are taken
  // every tick, not only when the parent moves.
  TakeBonePositions();
  AddNode();
  CutTail();
}

// --- Drawing -----------------------------------------------------------------------------

int Trail::TextureHandle() const {
  // The trail's own texture goes before the definition's; -1 stands for neither.
  const Texture* texture = ownTexture ? ownTexture : effect->texture;
  if (!texture) return -1;
  if (effect->fps > 0.0f && texture->frameCount > 0) {
    // The frame follows the trail's clock.
    const int frames = std::min(int(texture->frameCount), kTextureMaxFrames);
    // At 10 frames a second and time 2.57 this is 25.7, so with 8 frames the index is 25 % 8 = 1.
    // From 1e9 on the conversion to int could overflow, so frame 0 is used.
    const float frame = std::fabs(time * effect->fps);
    return texture->frameHandles[frame < 1e9f ? int(frame) % frames : 0];
  }
  return texture->handle;
}

void Trail::DrawStrip(RenderDevice& device, TrailSystem& system, int point, const Vector& eye) {
  const int count = NodeCount();
  // Two vertices a node, one for each edge of the band. Without room in the vertex ring the band
  // is left out, and Unlock is reached only after a successful Take.
  SimpleVertex* out = system.ring.Take(2 * count);
  if (!out) return;
  const float life = effect->lifeTime;
  const float half = trailScale * effect->width * 0.5f;
  for (int n = 0; n < count; ++n) {
    // Age as a share of life: 0 for a node stored now, 1 at the end. The one expired node that
    // CutTail keeps goes beyond 1, where the clamped address repeats the texture's edge.
    const float u = (time - NodeTime(n)) / life;
    if (boneCount <= 1) {
      const Vector p = NodePoint(n, 0);
      // The cross product is at right angles to both the view line and the ribbon, which turns the
      // band towards the eye. A length of zero, from a missing direction or one along the view
      // line, gives no width instead of a division by zero.
      Vector side = (p - eye).Cross(NodeDirection(n));
      const float length = side.Length();
      side = length > 0.0f ? side * (half / length) : Vector(0, 0, 0);
      out[2 * n] = SimpleVertex(p + side, 0xFFFFFFFF, TexCoord(u, 0.0f));
      out[2 * n + 1] = SimpleVertex(p - side, 0xFFFFFFFF, TexCoord(u, 1.0f));
    } else {
      // The texture's width is shared among the bands: with 4 joints, the band at point 1 runs
      // from 1/3 to 2/3.
      const float last = float(boneCount - 1);
      out[2 * n] = SimpleVertex(NodePoint(n, point), 0xFFFFFFFF, TexCoord(u, float(point) / last));
      out[2 * n + 1] =
          SimpleVertex(NodePoint(n, point + 1), 0xFFFFFFFF, TexCoord(u, float(point + 1) / last));
    }
  }
  system.ring.Unlock();
  const int buffer = system.ring.Buffer();
  device.SetStreams(&buffer, 1, -1, 0);
  // A strip of 2 * count vertices has two triangles fewer: 10 nodes give 20 vertices and 18
  // triangles.
  device.Draw(kTriangleStrip, system.ring.Start(), 2 * count - 2, -1, -1, 0);
}

void Trail::Draw(RenderDevice* device, int flags) {
  if (!device || nodes.Size() == 0 || !(uint32_t(flags) & kDrawSecondPass)) return;
  // A strip needs two nodes; this also keeps the triangle count in DrawStrip above zero.
  if (NodeCount() < 2) return;
  TrailSystem* system = EngineTrails();
  GraphicsDevice* graphics = EngineGraphics();
  if (!system || !graphics) return;
  device->SetWorldMatrix(&worldMatrix);
  const DeviceView* view = graphics->GetActiveView();
  const Vector eye = view ? view->camera.GetPosition() : Vector(0, 0, 0);
  const World* owner = GetWorld() ? GetWorld() : GetRegistry();
  if (owner) device->SetFog(owner->fog);

  TextureStage stages[2];
  InitTextureStage(stages[0], 0, TextureHandle());
  stages[0].colorOp = kStageOpSelectTexture;
  stages[0].colorArg = kStageArgColor;
  stages[0].alphaOp = kStageOpSelectTexture;
  stages[0].filter = kFilterBilinear;
  stages[0].address = kAddressClamp;
  InitTextureStage(stages[1], 1, 0);
  stages[1].colorOp = kStageOpDisable;
  device->SetTextureStages(stages, 2);
  RenderStateBlock states;
  states.testFlags = kStateDepthTest | kStateColorWrite;
  states.blend = uint8_t(effect->blendMode);
  // Both faces are drawn, since the ribbon can be seen from either side.
  states.cull = kCullNone;
  // The vertices are plain white, so the trail's colour comes in through the render state.
  states.color = colour;
  device->SetRenderStates(&states);
  const MaterialSystem* materials = graphics->materials;
  device->SetShader(materials ? materials->GetFixedShader(MaterialSystem::kFixedSimple) : -1,
                    kVertexShader);
  device->SetShader(-1, kPixelShader);
  if (boneCount <= 1) {
    DrawStrip(*device, *system, 0, eye);
  } else {
    // One band between each pair of neighbouring joints, so n joints make n - 1 strips.
    for (int point = 0; point + 1 < boneCount; ++point) DrawStrip(*device, *system, point, eye);
  }
  // The fog set above is switched off again so that it does not carry over into later draws.
  if (owner) device->SetFog(owner->fog.WithoutFog());
}

// --- Records -----------------------------------------------------------------------------

struct Trail::OwnPart {
  String textureName;
  Vector offset{0, 0, 0};
  float trailScale = 1.0f;
  uint32_t colour = 0;
  float time = 0;
  uint8_t reserved = 0;
  int32_t maxNodes = 1, boneCount = 0, head = 0, tail = 0;
  // Sized for kMaxBones; ReadOwnPart checks the bone count before it fills them.
  int32_t joints[kMaxBones] = {};
  Vector positions[kMaxBones];
  Vector last[kMaxBones];
  DynamicArray<float> times;
  DynamicArray<Vector> points;
};

bool Trail::WriteOwnPart(GFile* file) const {
  // The order and sizes here must match ReadOwnPart field by field. With one bone or none, two
  // entries are still written, as k is never below 2.
  const int k = std::max(boneCount, 2);
  const int count = NodeCount();
  const int32_t counts[4] = {maxNodes, boneCount, head, tail};
  bool ok = PutCountedText(file, ownTextureName) && PutRaw(file, &position, 12) &&
            PutRaw(file, &trailScale, 4) && PutRaw(file, &colour, 4) && PutRaw(file, &time, 4) &&
            PutRaw(file, &reserved, 1) && PutRaw(file, counts, 16) &&
            PutRaw(file, boneJoints, 4 * k) && PutRaw(file, bonePositions, 12 * k) &&
            PutRaw(file, lastPositions, 12 * k);
  // A ring made for fewer positions than the bone count says (a record
  // never holds one) is written with what it has and zeros.
  for (int n = 0; ok && n < count; ++n) {
    const float t = NodeTime(n);
    ok = PutRaw(file, &t, 4);
    for (int p = 0; ok && p < k; ++p) {
      const Vector point = p < stride ? NodePoint(n, p) : Vector(0, 0, 0);
      ok = PutRaw(file, &point, 12);
    }
  }
  return ok;
}

bool Trail::ReadOwnPart(GFile* file, OwnPart& out) {
  BoundedReader in(*file);
  in.CountedName(out.textureName, kMaxTextureName);
  in.Bytes(&out.offset, 12);
  in.Float(out.trailScale);
  in.UInt32(out.colour);
  in.Float(out.time);
  in.Bytes(&out.reserved, 1);
  in.Int32(out.maxNodes);
  in.Int32(out.boneCount);
  in.Int32(out.head);
  in.Int32(out.tail);
  if (!in.Ok()) return false;
  // Checked before k and the node count are worked out from them: the arrays hold kMaxBones
  // entries, and the remainder below divides by maxNodes.
  if (out.maxNodes < 1 || out.maxNodes > kNodeCapacity || out.boneCount < 0 ||
      out.boneCount > kMaxBones || out.head < 0 || out.head >= out.maxNodes || out.tail < 0 ||
      out.tail >= out.maxNodes)
    return false;
  const int k = std::max(out.boneCount, 2);
  in.Bytes(out.joints, 4 * k);
  in.Bytes(out.positions, 12 * k);
  in.Bytes(out.last, 12 * k);
  const int count = (out.head - out.tail + out.maxNodes) % out.maxNodes;
  // Compared with what the file still holds before anything is sized by it. With k of 2 a node
  // takes 4 + 24 = 28 bytes, so 100 nodes need 2800.
  if (!in.Ok() || int64_t(count) * (4 + 12 * k) > in.Remaining()) return false;
  out.times.Resize(count);
  out.points.Resize(count * k);
  for (int n = 0; n < count; ++n) {
    in.Float(out.times[n]);
    in.Bytes(&out.points[n * k], 12 * k);
  }
  if (!in.Ok()) return false;
  if (out.textureName.Len() > 0 && !WorldMesh::IsSafeTextureName(out.textureName)) return false;
  const float numbers[2] = {out.trailScale, out.time};
  if (!AllFinite(numbers, 2) || !FiniteVectors(&out.offset, 1) || !FiniteVectors(out.positions, k) ||
      !FiniteVectors(out.last, k) || (count > 0 && !AllFinite(out.times.Elements(), count)) ||
      (count > 0 && !FiniteVectors(out.points.Elements(), count * k)))
    return false;
  return true;
}

void Trail::ApplyOwnPart(OwnPart& part) {
  if (part.textureName.Len() > 0)
    SetTexture(part.textureName);
  else
    ownTextureName = String();
  position = part.offset;
  trailScale = part.trailScale;
  colour = part.colour;
  time = part.time;
  reserved = part.reserved;
  boneCount = part.boneCount;
  head = part.head;
  tail = part.tail;
  const int k = std::max(boneCount, 2);
  // Head and tail were checked against this maxNodes, so Init leaves them alone; it zeroes the
  // nodes, which is why they are filled in only afterwards.
  Init(part.maxNodes, k);
  for (int i = 0; i < k; ++i) {
    boneJoints[i] = part.joints[i];
    bonePositions[i] = part.positions[i];
    lastPositions[i] = part.last[i];
  }
  for (int n = 0; n < part.times.Size(); ++n) {
    // The record lists nodes from the oldest, so they go back from tail on: with tail 1998 in a
    // ring of 2000, the fourth node lands in slot 1.
    const int slot = (tail + n) % maxNodes;
    nodeTimes[slot] = part.times[n];
    for (int p = 0; p < k; ++p) nodes[slot * stride + p] = part.points[n * k + p];
  }
}

bool Trail::SaveEntity(GFile* file) { return OwnPartRecords<Trail>::Save(*this, file, kRecordTag); }

bool Trail::ReadSavedRecord(GFile* file, RecordPass pass) {
  return OwnPartRecords<Trail>::Load(*this, file, kRecordTag, pass);
}

bool Trail::DemoWriteFull(GFile* file) { return OwnPartRecords<Trail>::DemoWrite(*this, file); }

bool Trail::DemoReadFull(GFile* file) { return OwnPartRecords<Trail>::DemoRead(*this, file); }

bool Trail::DemoWriteEntity(GFile* file) {
  if (!file) return false;
  // The count is that of the bytes that follow it.
  const int32_t count = EntityDemoFieldsSize(*this) + 4;
  return PutRaw(file, &count, 4) && WriteEntityDemoFields(file, *this) &&
         PutRaw(file, &boneCount, 4);
}

bool Trail::DemoReadEntity(GFile* file) {
  if (!file) return false;
  // The bone count follows the entity's fields, whose length the parent
  // byte (their last but the parent's own) decides; it is checked before
  // the entity's part changes anything.
  constexpr int kParentByte = kEntityDemoCount - 1;
  const int64_t start = file->Tell();
  uint8_t hasParent = 0;
  int32_t bones = -1;
  const bool read = file->Seek(start + kParentByte, 0) == 0 && file->Read(&hasParent, 1) == 1 &&
                    file->Seek(start + (hasParent ? kEntityDemoCountWithParent : kEntityDemoCount),
                               0) == 0 &&
                    file->Read(&bones, 4) == 4;
  // The file goes back to the start even when the look ahead failed, so the entity's part is read
  // from its first byte and a refusal leaves the position as it was.
  if (file->Seek(start, 0) != 0 || !read || bones < 0 || bones > kMaxBones) return false;
  if (!Entity::DemoReadEntity(file)) return false;
  // Steps over the bone count, which was already read above.
  file->Seek(4, 1);
  // A count that needs other node storage starts the ring afresh.
  if (std::max(bones, 2) != stride && nodes.Size() > 0) {
    head = tail = 0;
    Init(maxNodes, std::max(bones, 2));
  }
  boneCount = bones;
  return true;
}
