#include "world/decals/Decal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/base/EngineRand.h"
#include "core/files/BoundedReader.h"
#include "core/files/GFile.h"
#include "core/math/ConvexPolygon.h"
#include "core/math/Finite.h"
#include "render/decals/DecalSystem.h"
#include "render/device/RenderDevice.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "world/World.h"
#include "world/entities/OwnPartRecords.h"
#include "world/level/WorldMesh.h"

namespace {

// A random roll of 0 to 2 pi from the engine's 15-bit generator.
constexpr float kRollPerStep = 0.00019175345f;
// The split tolerance of the clipping.
constexpr float kClipEpsilon = 0.001f;

}  // namespace

Entity* MakeDecal(World&, EntityCreateArgs& args) {
  GraphicsDevice* graphics = EngineGraphics();
  if (!graphics) {
    args.missingDevice = true;
    return nullptr;
  }
  DecalEffect* effect = graphics->decals.GetEffect(args.fileName, graphics->materials);
  auto* decal = new Decal(effect);
  decal->SetFileAndName(args.fileName, args.fileLength, args.name, args.nameLength);
  return decal;
}

namespace {

MaterialSystem* Materials() {
  GraphicsDevice* graphics = EngineGraphics();
  return graphics ? graphics->materials : nullptr;
}

}  // namespace

DecalSystem* EngineDecals() {
  GraphicsDevice* graphics = EngineGraphics();
  return graphics ? &graphics->decals : nullptr;
}

Decal::Decal(DecalEffect* definition)
    : Entity(kEntityDecal),
      effect(definition),
      timeLeft(definition->lifeTime),
      permanent(!(definition->lifeTime > 0.0f)) {
  gunPass = kDecalCategory;
  spawnMatrix.Identity();
  const float s = effect->size;
  localBox = BoundingBox(Vector(-s, -s, -s), Vector(s, s, s));
  worldBox = localBox.Transform(worldMatrix);
}

Decal::~Decal() {
  if (ownTexture)
    if (MaterialSystem* materials = Materials()) materials->ReleaseTexture(ownTexture, false);
}

// --- Spawning ----------------------------------------------------------------------------

Matrix Decal::SpawnMatrix(const Vector& position, const Vector& direction) const {
  Vector f = -direction;
  if (effect->depthScale > 0.0f) f = f * effect->depthScale;
  const Vector k = f.GetMinorAxis();
  const float size = effect->size * decalScale;
  Vector r = k.Cross(f);
  r.Normalize();
  Vector u = f.Cross(r);
  u.Normalize();
  Matrix m(r * size, u * size, f, position);
  if (!permanent) {
    Matrix roll;
    roll.SetRotationAxis(float(EngineRand()) * kRollPerStep, 0, 0, 1);
    m = roll * m;
  }
  return m;
}

Matrix Decal::SpawnMatrix(const Vector& position, const Vector& direction, const Vector& right,
                          const Vector& up) const {
  Vector f = -direction;
  if (effect->depthScale > 0.0f) f = f * effect->depthScale;
  const float size = effect->size * decalScale;
  return Matrix(right * size, up * size, f, position);
}

bool Decal::Spawn(Entity* target, const Vector& position, const Vector& direction) {
  return Spawn(target, SpawnMatrix(position, direction));
}

bool Decal::Spawn(Entity* target, const Vector& position, const Vector& direction,
                  const Vector& right, const Vector& up) {
  return Spawn(target, SpawnMatrix(position, direction, right, up));
}

bool Decal::Spawn(Entity* target, const Matrix& m) {
  WorldMesh* mesh = target ? target->AsMesh() : nullptr;
  if (!mesh || mesh->gunPass == 2) return false;
  // A box the save could not hold (a number that is not finite, a place
  // beyond the world's range), or one whose clipped triangles are not
  // finite (a box without extent), lays nothing: the decal stays as it was.
  const Vector place = m.GetRow(3);
  if (!AllFinite(m.Floats(), 16) || HeldCoordinate(place.x) != place.x ||
      HeldCoordinate(place.y) != place.y || HeldCoordinate(place.z) != place.z)
    return false;
  // Clipped into room kept from one spawn to the next (decals are laid on
  // the main thread only), then copied at its size: one block per decal,
  // not one per doubling on the way.
  static DynamicArray<SimpleVertex> clipped;
  clipped.FastClear();
  Clip(*mesh, m, clipped);
  BoundingBox box;
  if (!FiniteBox(clipped, box)) return false;
  spawnMatrix = m;
  vertices = clipped;
  // A decal spawned again (moved by the scripts) is clipped again at its
  // new place; it is the child of the mesh it now lies on.
  if (GetParent() != target) target->RegisterChild(this, true, -1);
  localBox = box;
  UpdateTransform(true);
  return vertices.Size() > 0;
}

void Decal::Clip(const WorldMesh& mesh, const Matrix& m, DynamicArray<SimpleVertex>& out) {
  const Matrix& meshMatrix = mesh.worldMatrix;
  const Matrix inverse = m.Inverse();
  // Mesh space to decal space; the planes are carried by its transpose.
  const Matrix toDecal = meshMatrix * inverse;
  const Matrix planeMatrix = toDecal.GetTransposed();
  // The box's depth axis in the mesh's frame, for culling back faces.
  const bool cull = effect->cullBackFaces > -1.0f;
  Vector axis(0, 0, 0);
  if (cull) {
    axis = meshMatrix.Inverse().RotateVector(m.GetRow(2));
    axis.Normalize();
  }

  static const Plane kBoxPlanes[6] = {{1, 0, 0, -0.5f},  {-1, 0, 0, -0.5f}, {0, 1, 0, -0.5f},
                                      {0, -1, 0, -0.5f}, {0, 0, 1, -0.5f},  {0, 0, -1, -0.5f}};
  const int planeCount = effect->depthScale > 0.0f ? 6 : 4;
  Plane planes[6];
  for (int i = 0; i < planeCount; ++i) planes[i] = planeMatrix.TransformPlane(kBoxPlanes[i]);

  const DynamicArray<uint16_t>& indices = mesh.indices;
  const DynamicArray<MeshVertex>& points = mesh.vertices;
  const int vertexTotal = points.Size();
  // A kept triangle's three vertices, written in place; texture
  // coordinates from the box's sides.
  const Plane& uPlane = planes[0];
  const Plane& vPlane = planes[2];
  const auto emit = [&](const Vector& p0, const Vector& p1, const Vector& p2) {
    SimpleVertex* written = &out[out.Grow(3)];
    for (const Vector* p : {&p0, &p1, &p2})
      *written++ =
          SimpleVertex(*p, 0xFFFFFFFF, TexCoord(uPlane.Distance(*p), vPlane.Distance(*p)));
  };
  for (int t = 0; t + 2 < indices.Size(); t += 3) {
    const int i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
    // The loader refuses such indices; a mesh filled otherwise is not
    // trusted to have been checked.
    if (i0 >= vertexTotal || i1 >= vertexTotal || i2 >= vertexTotal) continue;
    const Vector a = points[i0].position, b = points[i1].position, c = points[i2].position;
    if (cull) {
      Vector n = (b - a).Cross(c - a);
      n.Normalize();
      if (axis.Dot(n) < effect->cullBackFaces) continue;
    }
    bool outside = false;
    for (int i = 0; i < planeCount && !outside; ++i)
      outside = planes[i].Distance(a) < 0 && planes[i].Distance(b) < 0 && planes[i].Distance(c) < 0;
    if (outside) continue;
    if (!effect->cutTris) {
      emit(a, b, c);
    } else {
      // The piece kept so far and the next, taking turns.
      ConvexPolygon pieces[2];
      ConvexPolygon* polygon = &pieces[0];
      ConvexPolygon* front = &pieces[1];
      *polygon += a;
      *polygon += b;
      *polygon += c;
      bool kept = true;
      for (int i = 0; i < planeCount && kept; ++i) {
        const int result = polygon->ClipToFront(planes[i], *front, kClipEpsilon);
        if (result == ConvexPolygon::SplitInTwo)
          std::swap(polygon, front);
        else
          kept = result == ConvexPolygon::SplitFront;
      }
      if (!kept || polygon->count < 3) continue;
      for (int k = 2; k < polygon->count; ++k) {
        emit(polygon->points[0], polygon->points[k - 1], polygon->points[k]);
        if (out.Size() > kVertexStop) break;
      }
    }
    if (out.Size() > kVertexStop) break;
  }
}

bool Decal::FiniteBox(const DynamicArray<SimpleVertex>& list, BoundingBox& box) {
  if (list.Size() == 0) {
    box = BoundingBox(Vector(0, 0, 0), Vector(0, 0, 0));
    return true;
  }
  // One walk, without a branch per number, into a box of its own (box
  // could lie in the list): spawning runs it on every decal it lays.
  BoundingBox bounds;
  bounds.Reset();
  int finite = 1;
  for (int i = 0; i < list.Size(); ++i) {
    const SimpleVertex& v = list[i];
    finite &= int(Finite(v.position.x)) & int(Finite(v.position.y)) &
              int(Finite(v.position.z)) & int(Finite(v.tex.u)) & int(Finite(v.tex.v));
    bounds.AddPoint(v.position);
  }
  box = bounds;
  return finite != 0;
}

void Decal::SetTexture(const String& textureName) {
  // A name the record's reader would refuse (one leading out of the
  // textures' folder, or longer than the record holds) is not taken.
  if (textureName.Len() > 0 &&
      (textureName.Size() > kMaxTextureName || !WorldMesh::IsSafeTextureName(textureName)))
    return;
  ownTextureName = textureName;
  MaterialSystem* materials = Materials();
  if (!materials) return;
  if (ownTexture) materials->ReleaseTexture(ownTexture, false);
  ownTexture = textureName.Len() > 0 && WorldMesh::IsSafeTextureName(textureName)
                   ? materials->CreateTexture((String("Decals/") + textureName).AsChar(), 0, 0)
                   : nullptr;
}

// --- Ageing and drawing ------------------------------------------------------------------

void Decal::Tick(float seconds) {
  if (permanent) return;
  if (effect->fps > 0.0f) {
    timeLeft -= seconds;
  } else {
    const DecalSystem* system = EngineDecals();
    if (!system || !system->keepDecals) timeLeft -= seconds * (system ? system->stayFactor : 1.0f);
  }
  if (timeLeft < 0.0f) {
    alpha = 0;
    World* owner = GetWorld() ? GetWorld() : GetRegistry();
    if (owner) owner->DeleteEntityDelayed(this);
  } else if (timeLeft < effect->decayTime) {
    alpha = uint32_t(int(timeLeft / effect->decayTime * 255.0f)) * 0x01010101u;
  }
}

int Decal::TextureHandle() const {
  const Texture* texture = ownTexture ? ownTexture : effect->texture;
  if (!texture) return -1;
  if (effect->fps > 0.0f && texture->frameCount > 0) {
    const int last = std::min(int(texture->frameCount), kTextureMaxFrames) - 1;
    const float frame = (effect->lifeTime - timeLeft) * effect->fps;
    const int index = frame > 0.0f ? (frame < float(last) ? int(frame) : last) : 0;
    return texture->frameHandles[index];
  }
  return texture->handle;
}

void Decal::Draw(RenderDevice* device, int flags) {
  const int count = vertices.Size();
  if (!device || !(uint32_t(flags) & kDrawSecondPass) || count == 0) return;
  DecalSystem* system = EngineDecals();
  if (!system) return;
  device->SetWorldMatrix(&worldMatrix);
  SpriteRing& ring = system->ring;
  SimpleVertex* out = ring.Take(count);
  if (!out) return;
  std::memcpy(static_cast<void*>(out), vertices.Elements(), size_t(count) * sizeof(SimpleVertex));

  // The texture rides in the first stage's record: a record always sets
  // its stage's texture.
  TextureStage stages[2];
  InitTextureStage(stages[0], 0, TextureHandle());
  stages[0].colorOp = kStageOpModulate;
  stages[0].colorArg = kStageArgColor;
  stages[0].alphaOp = kStageOpModulate;
  stages[0].alphaArg = kStageArgColor;
  stages[0].filter = kFilterBilinearNoMips;
  stages[0].address = kAddressClamp;
  InitTextureStage(stages[1], 1, 0);
  stages[1].colorOp = kStageOpDisable;
  const World* owner = GetWorld() ? GetWorld() : GetRegistry();
  if (owner) device->SetFog(owner->fog);
  device->SetTextureStages(stages, 2);
  RenderStateBlock states;
  states.testFlags = kStateDepthTest | kStateColorWrite;
  states.blend = uint8_t(effect->blendMode);
  states.color = alpha;
  // The triangles are the surface's own, whichever way the level winds
  // them: whether the surface is seen is its own drawing's to decide.
  states.cull = kCullNone;
  device->SetRenderStates(&states);
  const int buffer = ring.Buffer();
  device->SetStreams(&buffer, 1, -1, 0);
  const MaterialSystem* materials = Materials();
  device->SetShader(materials ? materials->GetFixedShader(MaterialSystem::kFixedSimple) : -1,
                    kVertexShader);
  device->SetShader(-1, kPixelShader);
  ring.Unlock();
  device->Draw(kTriangleList, ring.Start(), count / 3, -1, -1, 0);
  if (owner) device->SetFog(owner->fog.WithoutFog());
}

// --- Records -----------------------------------------------------------------------------

struct Decal::OwnPart {
  String textureName;
  float decalScale = 1.0f;
  uint32_t alpha = 0;
  float timeLeft = 0;
  bool permanent = false;
  Matrix spawnMatrix;
  DynamicArray<SimpleVertex> vertices;
};

bool Decal::WriteOwnPart(GFile* file) const {
  const uint8_t keep = permanent ? 1 : 0;
  const int32_t count = vertices.Size();
  return PutCountedText(file, ownTextureName) && file->Write(&decalScale, 4) == 4 &&
         file->Write(&alpha, 4) == 4 && file->Write(&timeLeft, 4) == 4 &&
         file->Write(&keep, 1) == 1 && file->Write(spawnMatrix.Floats(), 64) == 64 &&
         file->Write(&count, 4) == 4 &&
         (count == 0 || file->Write(vertices.Elements(), count * 24) == count * 24);
}

bool Decal::ReadOwnPart(GFile* file, OwnPart& out) {
  BoundedReader in(*file);
  uint8_t keep = 0;
  int32_t count = 0;
  in.CountedName(out.textureName, kMaxTextureName);
  in.Float(out.decalScale);
  in.UInt32(out.alpha);
  in.Float(out.timeLeft);
  in.Bytes(&keep, 1);
  in.Bytes(&out.spawnMatrix.m[0][0], 64);
  in.Int32(count);
  if (!in.Ok()) return false;
  if (count < 0 || count > kMaxVertices || count % 3 != 0) return false;
  if (!in.Array(out.vertices, count)) return false;
  if (out.textureName.Len() > 0 && !WorldMesh::IsSafeTextureName(out.textureName)) return false;
  const float numbers[2] = {out.decalScale, out.timeLeft};
  if (!AllFinite(numbers, 2) || !AllFinite(out.spawnMatrix.Floats(), 16)) return false;
  for (int i = 0; i < out.vertices.Size(); ++i) {
    const SimpleVertex& v = out.vertices[i];
    const float values[5] = {v.position.x, v.position.y, v.position.z, v.tex.u, v.tex.v};
    if (!AllFinite(values, 5)) return false;
  }
  out.permanent = keep != 0;
  return true;
}

void Decal::ApplyOwnPart(OwnPart& part) {
  if (part.textureName.Len() > 0)
    SetTexture(part.textureName);
  else
    ownTextureName = String();
  decalScale = part.decalScale;
  alpha = part.alpha;
  timeLeft = part.timeLeft;
  permanent = part.permanent;
  spawnMatrix = part.spawnMatrix;
  vertices = static_cast<DynamicArray<SimpleVertex>&&>(part.vertices);
  FiniteBox(vertices, localBox);  // the reader took only finite vertices
}

bool Decal::SaveEntity(GFile* file) { return OwnPartRecords<Decal>::Save(*this, file, kRecordTag); }

bool Decal::ReadSavedRecord(GFile* file, RecordPass pass) {
  return OwnPartRecords<Decal>::Load(*this, file, kRecordTag, pass);
}

bool Decal::DemoWriteFull(GFile* file) { return OwnPartRecords<Decal>::DemoWrite(*this, file); }

bool Decal::DemoReadFull(GFile* file) {
  if (!OwnPartRecords<Decal>::DemoRead(*this, file)) return false;
  UpdateTransform(true);
  return true;
}
