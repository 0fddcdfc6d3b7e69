// The level mesh: construction and copies, the object-stream form, the
// map pack's mesh record, and its maker for World::CreateEntity. The
// geometry and name tags are in WorldMeshGeometry.cpp, the render state in
// WorldMeshRender.cpp.
#include "world/level/WorldMesh.h"

#include <cmath>
#include <cstring>

#include "core/base/MessageSink.h"
#include "core/files/BoundedReader.h"
#include "core/files/GFile.h"
#include "core/files/ReadRefusal.h"
#include "core/objects/ObjectPackage.h"
#include "core/objects/ObjectPackageCache.h"
#include "core/system/engine/EngineContext.h"
#include "render/graphics/GraphicsDevice.h"
#include "world/World.h"
#include "world/entities/EntityRecords.h"
#include "world/glass/Glass.h"
#include "world/registry/WorldPhysicsLink.h"

// Moves a level mesh between memory and its stored forms, and makes run-time meshes out of package
// objects. The two record readers gather everything into locals, check it and only then change the
// mesh. SaveEntity and ReadSavedMesh, like SaveMesh and LoadMesh, have to agree field by field on
// order and size, since the records carry no field markers. Both pairs share the slot helpers,
// which fix a texture slot as a name followed by 16 bytes. A physics object's own data comes last
// in a save-game record and goes through the world physics link.
const char* const WorldMesh::ClassName = "WorldMesh";
FactoryRegistration WorldMesh::registration(WorldMesh::ClassName, CreateObjectOf<WorldMesh>);

namespace {

// SaveMesh writes the slots of a group one by one and LoadMesh picks them by index 0 to 3, so a
// change here has to be made in both, and it changes the record's layout.
constexpr int kGroupSlots = 4;

// A texture slot as the record stores it: a name and the four parameter
// words (pan u, pan v, tile u, tile v).
struct RecordSlot {
  String name;
  float words[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};

// Takes the name and words apart from a MeshTextureSlot because the light map is kept as a bare
// name; SaveMesh supplies neutral words for it.
bool WriteSlot(GFile& file, const String& slotName, const float words[4]) {
  return SaveString(file, slotName) && file.Write(words, 16) > 0;
}

bool WriteSlot(GFile& file, const MeshTextureSlot& slot) {
  const float words[4] = {slot.panU, slot.panV, slot.tileU, slot.tileV};
  return WriteSlot(file, slot.name, words);
}

// Copies only the pan and tile words. The name is left to the caller, since LoadMesh moves it
// while ReadSavedRecord keeps the old one when the record's is empty.
void TakeSlotWords(MeshTextureSlot& slot, const RecordSlot& read) {
  slot.panU = read.words[0];
  slot.panV = read.words[1];
  slot.tileU = read.words[2];
  slot.tileV = read.words[3];
}

// A name longer than kMaxRecordName or a short read gives false; the slot may then be partly
// filled, so callers drop it.
bool ReadSlot(BoundedReader& reader, RecordSlot& slot) {
  return reader.CountedName(slot.name, WorldMesh::kMaxRecordName) &&
         reader.Bytes(slot.words, 16);
}

// A String may hold a null pointer as well as an empty text; both count as no text.
bool HasText(const String& text) { return text.AsChar() && text.AsChar()[0] != 0; }

}  // namespace

// Gives the caller a new mesh, or null when an argument, the engine or its package cache is absent
// or the package has no such mesh. The package's own object is only copied from, so one package
// mesh can serve many created ones.
Entity* MakeWorldMesh(World&, EntityCreateArgs& args) {
  if (!args.fileName || !args.name || !Engine() || !Engine()->packageCache) return nullptr;
  ObjectPackage* package = Engine()->packageCache->Get(args.fileName);
  package->SetOwnsObjects(true);
  Object* found = package->GetInstance(WorldMesh::ClassName, args.name);
  // The class name is compared exactly because the static_cast below relies on it; an object of
  // another class is treated like a missing one.
  if (!found || std::strcmp(found->GetClassName(), WorldMesh::ClassName) != 0) {
    // An empty file name fails quietly; a named package that lacks the mesh is reported.
    if (args.fileName[0]) ShowMessageBox(args.fileName, "Missing mesh:", kMsgTopMost);
    return nullptr;
  }
  WorldMesh* mesh = new WorldMesh;
  *mesh = *static_cast<WorldMesh*>(found);
  mesh->flags |= kMeshDynamic | kMeshPhysical;
  // The order matters: the vertices are carried back by the inverse of the copied world matrix, so
  // this has to run before SetIdentity replaces that matrix. The box is recomputed afterwards,
  // from the moved vertices.
  mesh->TransformToObjectSpace();
  mesh->SetIdentity();
  mesh->SetScale(args.scale);
  mesh->RecomputeBox();
  // Cleared before RenderInitialize, which loads textures by name, so the package mesh's normal
  // map is not taken over.
  mesh->normalMapName = "";
  if (args.center) mesh->CenterGeometry();
  // Without a device there are no buffers or materials to make, but the name tags still have to
  // set their flags, so SetupFlags is called directly.
  GraphicsDevice* graphics = EngineGraphics();
  if (graphics && graphics->device)
    mesh->RenderInitialize(graphics->device, graphics->materials, "Items/");
  else
    mesh->SetupFlags();
  mesh->fileName = args.fileName;
  return mesh;
}

WorldMesh::WorldMesh() : WorldMesh(kEntityMesh) {}

WorldMesh::WorldMesh(int entityKind) : Entity(entityKind) { flags |= kEntityMadeAtRunTime; }

// Delegates to the default constructor, so members not listed here keep their initial values:
// glass and the material pointers stay null, and packIndex and sequence stay -1.
WorldMesh::WorldMesh(const WorldMesh& other) : WorldMesh() {
  name = other.name;
  worldMatrix = other.worldMatrix;
  flags = other.flags;
  vertices = other.vertices;
  vertexVectors = other.vertexVectors;
  worldBox = other.worldBox;
  localBox = other.localBox;
  lightMapName = other.lightMapName;
  alphaSlot = other.alphaSlot;
  groups.Clear(other.groups.Size());
  for (int g = 0; g < other.groups.Size(); ++g) {
    // Groups are rebuilt field by field with null textures, so the copy names its textures without
    // holding the source's pointers.
    MeshMaterialGroup group;
    const MeshMaterialGroup& source = other.groups[g];
    group.name = source.name;
    group.firstIndex = source.firstIndex;
    group.primitiveCount = source.primitiveCount;
    group.lowestVertex = source.lowestVertex;
    group.vertexCount = source.vertexCount;
    group.firstSlot = source.firstSlot;
    group.firstSlot.texture = nullptr;
    group.secondSlot = source.secondSlot;
    group.secondSlot.texture = nullptr;
    groups.Add(group);
  }
  specularLights[0] = other.specularLights[0];
  specularLights[1] = other.specularLights[1];
  specularPower = other.specularPower;
}

// Glass, the material pointers and the shadow caster list are left as the target has them; they
// belong to one mesh and are not part of its content.
WorldMesh& WorldMesh::operator=(const WorldMesh& other) {
  if (this == &other) return *this;
  Entity::operator=(other);
  SimpleMesh::operator=(other);
  packIndex = other.packIndex;
  sequence = other.sequence;
  meshGroup = other.meshGroup;
  time = other.time;
  specularLights[0] = other.specularLights[0];
  specularLights[1] = other.specularLights[1];
  specularPower = other.specularPower;
  // Only bits 0 and 1 come from the source, the rest stay the target's. With 0x05 here and 0x02
  // there, 0x04 is kept and 0x02 added, giving 0x06.
  meshFlags = uint8_t((meshFlags & ~3u) | (other.meshFlags & 3u));
  materialName = other.materialName;
  return *this;
}

// The world forgets the mesh (its water mesh, its late meshes) as the
// entity part leaves it.
WorldMesh::~WorldMesh() {
  // The pane keeps track of its shards, so it is told before this mesh's memory goes.
  if (glass) glass->ForgetShard(this);
}

// --- Object-stream form ----------------------------------------------------------

bool WorldMesh::Load(GFile* file) {
  if (!file || !Entity::Load(file) || !ReadSimpleMesh(*file, *this)) return false;
  worldMatrix.Identity();
  // With the matrix now the identity, mesh space and world space coincide, so one box serves for
  // both.
  localBox = worldBox;
  return true;
}

bool WorldMesh::Save(GFile* file) { return file && Entity::Save(file) && WriteSimpleMesh(*file, *this); }

// --- Save-game record -----------------------------------------------------------------

bool WorldMesh::SaveEntity(GFile* file) {
  const uint8_t centred = uint8_t(flags & kEntityCentred);
  if (!WriteEntityRecordHead(file, *this, scale, centred, kSaveTag)) return false;
  GFile& out = *file;
  // The components are laid out by hand so that the stored order x, y, z, w does not depend on how
  // Quaternion arranges its members.
  const float turn[4] = {rotation.x, rotation.y, rotation.z, rotation.w};
  const uint8_t physics = GetPhysicsObject() ? 1 : 0;
  if (out.Write(&position, 12) <= 0 || out.Write(turn, 16) <= 0 || out.Write(&physics, 1) <= 0 ||
      !WriteSlot(out, detailSlot) || !SaveString(out, normalMapName) ||
      !SaveString(out, cubeMapName))
    return false;
  // The byte written above tells the reader whether this part follows, so both must come from the
  // same test. Without a physics object the record ends before it.
  return !GetPhysicsObject() || GetWorldPhysicsLink().SaveObject(GetPhysicsObject(), file);
}

namespace {

// The save-game record from its tag up to the physics object's own part,
// read and checked, nothing applied.
struct SavedMesh {
  EntityRecord base;
  float p[3] = {}, turn[4] = {};
  uint8_t physics = 0;
  RecordSlot detail;
  String normalMap, cubeMap;
  int32_t physicsKind = 0;
  float size = 0.0f;
};

// Reads from the tag on and leaves the file just past the physics object's kind and size.
// CheckObject and LoadObject therefore carry on from there and must not expect those two fields
// again.
bool ReadSavedMesh(GFile* file, SavedMesh& saved) {
  uint16_t tag = 0;
  if (file->Read(&tag, 2) != 2 || tag != WorldMesh::kSaveTag || !ReadEntityRecord(file, saved.base))
    return false;
  BoundedReader in(*file);
  if (!in.Bytes(saved.p, 12) || !in.Bytes(saved.turn, 16) || !in.Bytes(&saved.physics, 1) ||
      !ReadSlot(in, saved.detail) || !in.CountedName(saved.normalMap, WorldMesh::kMaxRecordName) ||
      !in.CountedName(saved.cubeMap, WorldMesh::kMaxRecordName))
    return false;
  for (const float value : saved.p)
    if (!std::isfinite(value)) return false;
  for (const float value : saved.turn)
    if (!std::isfinite(value)) return false;
  // The kind is later cast to unsigned, so a negative one is refused here. The size compared with
  // itself is false only for NaN.
  if (saved.physics && (!in.Int32(saved.physicsKind) || !in.Float(saved.size) ||
                        saved.physicsKind < 0 || !(saved.size == saved.size)))
    return false;
  return true;
}

}  // namespace

// Works without a mesh, so it cannot test whether a particular entity would accept the base
// record; ReadSavedRecord's check pass does that.
bool WorldMesh::CheckSavedRecord(GFile* file) {
  SavedMesh saved;
  return file && ReadSavedMesh(file, saved) &&
         (!saved.physics || GetWorldPhysicsLink().CheckObject(file));
}

bool WorldMesh::ReadSavedRecord(GFile* file, RecordPass pass) {
  if (!file) return false;
  // The record up to the physics object's own part is read and checked
  // before anything changes, the base record included.
  SavedMesh saved;
  // The current names go in first, so a name the reader leaves untouched keeps the mesh's present
  // value when it is assigned back below.
  saved.normalMap = normalMapName;
  saved.cubeMap = cubeMapName;
  if (!ReadSavedMesh(file, saved)) return false;
  // Without a physics system no object can take the rest of the record.
  if (saved.physics && (!Engine() || !EnginePhysics())) {
    NoteRefusal("it holds a physics object, and no physics system runs");
    return false;
  }
  // The check pass ends here with the mesh unchanged, but the file has moved on; a caller that
  // wants to apply the record afterwards must return to its tag.
  if (pass == RecordPass::kCheck)
    return CanTakeEntityRecord(saved.base) &&
           (!saved.physics || GetWorldPhysicsLink().CheckObject(file));
  if (!ApplyEntityRecord(saved.base)) return false;
  // An empty detail name keeps the map the mesh already has, while the pan and tile words are
  // taken in either case.
  if (saved.detail.name.Len() > 0) detailSlot.name = saved.detail.name;
  TakeSlotWords(detailSlot, saved.detail);
  normalMapName = saved.normalMap;
  cubeMapName = saved.cubeMap;
  Quaternion turned;
  turned.x = saved.turn[0];
  turned.y = saved.turn[1];
  turned.z = saved.turn[2];
  turned.w = saved.turn[3];
  SetPositionAndRotation(Vector(saved.p[0], saved.p[1], saved.p[2]), turned);
  if (!saved.physics) return true;
  CreatePhysicsObject(uint32_t(saved.physicsKind), saved.size, -1, true);
  // Creation may yield no object, which counts as a failure just like a record the object refuses.
  // By now the base record, names and placement are applied and stay so.
  if (GetPhysicsObject() && GetWorldPhysicsLink().LoadObject(GetPhysicsObject(), file)) return true;
  RemovePhysicsObject();
  return false;
}

// --- Mesh record ---------------------------------------------------------------------

int WorldMesh::SaveMesh(GFile* file) {
  if (!file) return 0;
  // A group's range is stored in 16 bits: a mesh whose groups pass them
  // cannot be written.
  for (int g = 0; g < groups.Size(); ++g)
    if (groups[g].firstIndex < 0 || groups[g].firstIndex > 0xFFFF ||
        groups[g].primitiveCount < 0 || groups[g].primitiveCount > 0xFFFF)
      return 0;
  GFile& out = *file;
  const uint32_t magic = kRecordMagic;
  // Derived from the flag alone; LoadMesh turns a 1 back into kMeshNtu.
  const int32_t format = IsNtu() ? 1 : 2;
  const float lightMapWords[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  // Each later step is guarded by ok, so the first failed write stops the rest and leaves a
  // truncated record behind.
  bool ok = out.Write(&magic, 4) > 0 && SaveString(out, name) &&
            out.Write(&worldMatrix, 64) > 0 && out.Write(&format, 4) > 0;
  int32_t count = vertices.Size();
  ok = ok && out.Write(&count, 4) > 0 && vertices.SaveContents(out);
  count = vertexVectors.Size();
  ok = ok && out.Write(&count, 4) > 0 && vertexVectors.SaveContents(out);
  ok = ok && out.Write(&worldBox.Get(), 24) > 0;
  count = indices.Size();
  ok = ok && out.Write(&count, 4) > 0 && indices.SaveContents(out);
  count = groups.Size();
  ok = ok && out.Write(&count, 4) > 0;
  for (int g = 0; ok && g < groups.Size(); ++g) {
    const MeshMaterialGroup& group = groups[g];
    const uint16_t range[2] = {uint16_t(group.firstIndex), uint16_t(group.primitiveCount)};
    // A copy is used because the record stores the group's name in the base layer's slot, whatever
    // name firstSlot itself holds.
    MeshTextureSlot base = group.firstSlot;
    base.name = group.name;
    ok = out.Write(range, 4) > 0 && WriteSlot(out, base) &&
         WriteSlot(out, lightMapName, lightMapWords) && WriteSlot(out, group.secondSlot) &&
         WriteSlot(out, alphaSlot);
  }
  // Runs even after a failed write, but not after the early returns above.
  Init();
  return ok ? 1 : 0;
}

// Nothing of the mesh changes until the last check has passed, so each early return leaves it as
// it was.
int WorldMesh::LoadMesh(GFile* file) {
  if (!file) return 0;
  BoundedReader reader(*file);
  uint32_t magic = 0;
  if (!reader.UInt32(magic) || magic != kRecordMagic) return 0;
  String meshName = name;
  Matrix matrix;
  int32_t format = 0, vertexCount = 0, recordCount = 0, indexCount = 0, groupCount = 0;
  DynamicArray<MeshVertex> readVertices = vertices;
  DynamicArray<Vector> readRecords = vertexVectors;
  DynamicArray<uint16_t> readIndices = indices;
  BoundingBox box;
  const bool read = reader.CountedName(meshName, kMaxRecordName) && reader.Bytes(&matrix, 64) &&
                    reader.Int32(format) && reader.Int32(vertexCount) &&
                    reader.Array(readVertices, vertexCount) && reader.Int32(recordCount) &&
                    reader.Array(readRecords, recordCount) && reader.Bytes(&box, 24) &&
                    reader.Int32(indexCount) && reader.Array(readIndices, indexCount) &&
                    reader.Int32(groupCount);
  if (!read) return 0;

  // A group takes at least 4 bytes of range and four slots of 20 bytes.
  constexpr int64_t kLeastGroupBytes = 4 + kGroupSlots * 20;
  DynamicArray<MeshMaterialGroup> readGroups;
  String lightMap, blendMask;
  MeshTextureSlot blendSlot;
  if (groupCount > 0) {
    // Bounds the count before Resize allocates for it. A group takes at least 84 bytes, so with
    // 840 bytes left 10 groups pass and 11 are refused. A zero or negative count gives a mesh
    // without groups.
    if (groupCount > reader.Remaining() / kLeastGroupBytes) return 0;
    readGroups.Resize(groupCount);
  }
  for (int g = 0; g < readGroups.Size(); ++g) {
    MeshMaterialGroup& group = readGroups[g];
    uint16_t range[2];
    RecordSlot slots[kGroupSlots];
    if (!reader.Bytes(range, 4)) return 0;
    for (RecordSlot& slot : slots)
      if (!ReadSlot(reader, slot)) return 0;
    group.firstIndex = range[0];
    group.primitiveCount = range[1];
    // The names read are handed over rather than copied (the first has
    // two holders).
    group.name = slots[0].name;
    // The copy into group.name has to come first, since this move takes the text out of the slot.
    group.firstSlot.name = static_cast<String&&>(slots[0].name);
    TakeSlotWords(group.firstSlot, slots[0]);
    if (!HasText(lightMap) && HasText(slots[1].name)) lightMap = static_cast<String&&>(slots[1].name);
    group.secondSlot.name = static_cast<String&&>(slots[2].name);
    TakeSlotWords(group.secondSlot, slots[2]);
    blendSlot.name = static_cast<String&&>(slots[3].name);
    TakeSlotWords(blendSlot, slots[3]);
  }

  // Every index names a vertex; every group's triangles lie in the list.
  for (int i = 0; i < readIndices.Size(); ++i)
    if (readIndices[i] >= readVertices.Size()) return 0;
  // Triangles are counted, not indices: a group starting at 6 with 2 triangles ends at 12, so the
  // list needs at least 12 entries. The range may end exactly at the list's end.
  for (int g = 0; g < readGroups.Size(); ++g)
    if (int64_t(readGroups[g].firstIndex) + 3 * int64_t(readGroups[g].primitiveCount) >
        readIndices.Size())
      return 0;

  name = static_cast<String&&>(meshName);
  worldMatrix.Identity();
  if (format == 1) flags |= kMeshNtu;
  vertices = static_cast<DynamicArray<MeshVertex>&&>(readVertices);
  vertexVectors = static_cast<DynamicArray<Vector>&&>(readRecords);
  indices = static_cast<DynamicArray<uint16_t>&&>(readIndices);
  worldBox = box;
  // The record carries no local box: the mesh stands at the origin, so its
  // local box is its world box (moving it keeps its extent).
  localBox = box;
  lightMapName = static_cast<String&&>(lightMap);
  // Reset first, so a record without groups does not leave the mesh with its earlier blend mask.
  alphaSlot = MeshTextureSlot();
  if (readGroups.Size() > 0) alphaSlot = static_cast<MeshTextureSlot&&>(blendSlot);
  groups = static_cast<DynamicArray<MeshMaterialGroup>&&>(readGroups);
  Init();
  return 1;
}
