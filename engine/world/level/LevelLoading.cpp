// Loading a level: map packs and object packages into the world.
//
// Map pack (".mpk"), little-endian, read from its end:
//
//   part           offset            size   content
//   mesh records   0                 ...    N mesh records (WorldMesh.h)
//   offset table   size - 8 - 4N     4N     int32 file offset of each record
//   count          size - 8          4      int32 N (0 to 4096)
//   magic          size - 4          4      uint32 0xDEADBEEF
//
// Records are reached only through the table. A pack is read whole before
// anything of it joins the level: a count outside 0..4096, a table that does
// not fit before the count, an offset outside the records' part, a record
// listed twice or reaching past the start of the next one in the file, or a
// record that does not read (WorldMesh::LoadMesh) refuses the whole pack,
// which is logged; the level then simply lacks it.
//
// Roles. Each mesh read takes the first role its name (case-sensitive)
// asks for:
//   "portal"    a Portal outlined from the mesh (the mesh goes)
//   "antyp"     an AntiPortal, the hull of the mesh ("antypswitch": a switch
//               anti-portal, starting disabled); one whose hull is not
//               closed is dropped (the mesh goes)
//   "zone"      a Zone of the mesh's distinct points and triangles, in the
//               death ("death", "DEATH"), ice ("ice", "ICE"), ladder
//               ("ladder", "LADDER"), switch ("switch", "SWITCH") or normal
//               zones (the mesh goes); past 64 normal zones it is dropped
//   "vollight"  a light Volume of the mesh (the mesh goes)
//   "volfog"    a fog Volume of the mesh (the mesh goes)
//   "glass"     a breakable pane (glass/Glass.h) of an NTU mesh, which joins
//               the mesh table and the world; other such meshes are dropped
//   otherwise   level geometry: "barrier" hides it in group 99, "actgrp<n>"
//               puts it in activity group n (0 without a number); it joins
//               the mesh table and the world.
//
// Object packages (any other name): their zones (every one in the death,
// ice, ladder or normal zones by name, never a switch zone), portals (with
// their plane and back polygon; one of fewer than 3 points is dropped) and
// meshes, each class in entry order. Their anti-portals take no part in a
// level and are not read.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "core/files/WholeFile.h"
#include "core/objects/ObjectPackage.h"
#include "core/script/Script.h"
#include "core/system/diagnostics/EngineLog.h"
#include "render/graphics/GraphicsDevice.h"
#include "world/World.h"
#include "world/glass/Glass.h"
#include "world/level/LoadingScreenLink.h"
#include "world/level/WorldMesh.h"
#include "world/lighting/Volume.h"
#include "world/zones/AntiPortal.h"
#include "world/zones/Portal.h"
#include "world/zones/Zone.h"

namespace {

bool NameHas(const String& text, const char* tag) {
  return text.AsChar() && std::strstr(text.AsChar(), tag) != nullptr;
}

const char* Text(const String& text) { return text.AsChar() ? text.AsChar() : ""; }

std::string Printable(const char* text) { return PrintableText(text ? text : ""); }

GraphicsDevice* LoadingScreenDevice() {
  GraphicsDevice* graphics = EngineGraphics();
  return graphics && GetLoadingScreenLink().IsLoadingScreenActive(graphics) ? graphics : nullptr;
}

// Every pack of this many objects fills 20 of the loading bar's 100 units.
void AnnounceObjects(bool inLoadingScreen, int count) {
  if (inLoadingScreen)
    // script writes MenuLocalLoadingScreenObjectsOverall: Grows by each pack of objects announced
    //   while a level loads behind the loading screen.
    GScript.DoString(
        "MenuLocalLoadingScreenObjectsOverall = MenuLocalLoadingScreenObjectsOverall + %d", count);
  if (GraphicsDevice* graphics = LoadingScreenDevice())
    if (count > 0) GetLoadingScreenLink().AddLoadingObjects(graphics, count, 20.0f / float(count));
}

// script writes MenuLocalLoadingScreenObjectsCounter: Grows by one for each object loaded behind
//   the loading screen.
// script calls Menu_RenderLoadingScreen(counter), required: For each object loaded behind the
//   loading screen (a level loaded from the level map or Game:LoadLevel with the loading screen
//   up).
void CountObjectLoaded(bool inLoadingScreen) {
  if (inLoadingScreen) {
    GScript.DoString(
        "MenuLocalLoadingScreenObjectsCounter = MenuLocalLoadingScreenObjectsCounter + 1");
    GScript.DoString("Menu_RenderLoadingScreen(MenuLocalLoadingScreenObjectsCounter)");
  }
  if (GraphicsDevice* graphics = LoadingScreenDevice())
    GetLoadingScreenLink().LoadingProgress(graphics, 1);
}

// The text after "actgrp" read as a number (saturating); 0 without digits.
int ActivityGroup(const char* tag) {
  const char* text = tag + std::strlen("actgrp");
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text)
    if (value < INT32_MAX) value = value * 10 + (*text - '0');
  if (value > INT32_MAX) value = INT32_MAX;
  return int(negative ? -value : value);
}

// The zone of a closed mesh: its distinct points (compared exactly, in the
// order they first appear) and its triangles over them.
Zone* ZoneFromMesh(const WorldMesh& mesh) {
  Zone* zone = new Zone;
  zone->name = mesh.name;
  zone->SetBox(mesh.worldBox);
  // Positions are keyed by their bits (0 and -0 being one number); a
  // position that is not a number equals nothing, itself included.
  struct Key {
    uint32_t bits[3];
    bool operator==(const Key& o) const {
      return bits[0] == o.bits[0] && bits[1] == o.bits[1] && bits[2] == o.bits[2];
    }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return (size_t(k.bits[0]) * 0x9E3779B1u) ^ (size_t(k.bits[1]) * 0x85EBCA77u) ^
             (size_t(k.bits[2]) * 0xC2B2AE3Du);
    }
  };
  std::unordered_map<Key, int, KeyHash> known;
  known.reserve(size_t(mesh.vertices.Size()));
  DynamicArray<int32_t> pointOf;
  pointOf.Resize(mesh.vertices.Size());
  for (int v = 0; v < mesh.vertices.Size(); ++v) {
    const Vector& p = mesh.vertices[v].position;
    if (p.x != p.x || p.y != p.y || p.z != p.z) {
      pointOf[v] = zone->points.Add(p);
      continue;
    }
    Key key;
    const float parts[3] = {p.x + 0.0f, p.y + 0.0f, p.z + 0.0f};
    std::memcpy(key.bits, parts, sizeof(parts));
    const auto [at, added] = known.try_emplace(key, zone->points.Size());
    if (added) zone->points.Add(p);
    pointOf[v] = at->second;
  }
  zone->triangles.Clear(mesh.indices.Size());
  for (int i = 0; i < mesh.indices.Size(); ++i) zone->triangles.Add(uint16_t(pointOf[mesh.indices[i]]));
  zone->BuildConvex();
  zone->SetBoxShape(zone->IsABoxReally());
  return zone;
}

// The whole pack, or nothing (why says what was wrong).
bool ReadMeshPak(const char* file, DynamicArray<WorldMesh*>& meshes, const char*& why) {
  meshes.Clear();
  GFile* source = GFileMan.CreateFileReader(file, "rb");
  if (!source) {
    why = "missing";
    return false;
  }
  GMemFile* pack = ReadIntoMemory(*source);
  GFileMan.Close(source);
  if (!pack) {
    why = "it cannot be read";
    return false;
  }
  const int64_t size = pack->GetSize();
  uint32_t magic = 0;
  int32_t count = 0;
  bool ok = size >= 8 && pack->Seek(size - 4, 0) == 0 && pack->Read(&magic, 4) == 4 &&
            magic == World::kMeshPakMagic && pack->Seek(size - 8, 0) == 0 &&
            pack->Read(&count, 4) == 4;
  why = "not a map pack";
  if (ok && (count < 0 || count > World::kMaxPackMeshes || int64_t(count) * 4 > size - 8)) {
    ok = false;
    why = "its mesh count does not fit the file";
  }
  const int64_t tableStart = size - 8 - int64_t(count) * 4;
  DynamicArray<int32_t> offsets;
  if (ok && count > 0) {
    offsets.Resize(count);
    ok = pack->Seek(tableStart, 0) == 0 && pack->Read(offsets.Elements(), count * 4) == count * 4;
    for (int i = 0; ok && i < count; ++i) ok = offsets[i] >= 0 && int64_t(offsets[i]) + 4 <= tableStart;
    if (!ok) why = "its offset table points outside the file";
  }
  // Each record lies in bytes of its own: it ends where the next record in
  // the file begins (or the table). One record listed many times, or
  // records reaching into each other, would have the same bytes read over
  // and over (a small file making gigabytes of meshes).
  std::vector<int32_t> starts(offsets.Elements(), offsets.Elements() + (ok ? count : 0));
  std::sort(starts.begin(), starts.end());
  if (ok && std::adjacent_find(starts.begin(), starts.end()) != starts.end()) {
    ok = false;
    why = "its offset table lists a record twice";
  }
  if (ok) meshes.Clear(count);
  for (int i = 0; ok && i < count; ++i) {
    const auto next = std::upper_bound(starts.begin(), starts.end(), offsets[i]);
    const int64_t end = next == starts.end() ? tableStart : int64_t(*next);
    WorldMesh* mesh = new WorldMesh;
    ok = pack->Seek(offsets[i], 0) == 0 && mesh->LoadMesh(pack) == 1;
    if (!ok) why = "a mesh record is damaged";
    if (ok && pack->Tell() > end) {
      ok = false;
      why = "its mesh records overlap";
    }
    if (ok)
      meshes.Add(mesh);
    else
      delete mesh;
  }
  delete pack;
  if (!ok) {
    for (int i = 0; i < meshes.Size(); ++i) delete meshes[i];
    meshes.Clear();
  }
  return ok;
}

}  // namespace

int World::LoadMeshPak(const char* file) {
  lastPackAdded = false;
  if (!file) return 0;
  if (std::strstr(file, ".mpk")) return LoadMeshPakFile(file);

  if (objectPackageCount >= kMaxObjectPackages) {
    GEngineLog.Print("level: %s not loaded: a level holds at most %d object packages",
                     Printable(file).c_str(), kMaxObjectPackages);
    return 0;
  }
  ObjectPackage* package = new ObjectPackage(file);
  AddObjectPackage(package);
  const int entryCount = package->GetEntryCount();
  lastPackAdded = entryCount > 0;
  AnnounceObjects(inLoadingScreen, entryCount);

  // Each object taken leaves the package: the level owns it from now on.
  const auto take = [package](int entry, const char* className) -> Object* {
    if (!(package->GetEntryClassName(entry) == className)) return nullptr;
    Object* object = package->GetInstance(entry);
    if (!object) return nullptr;
    package->RemoveInstance(object);
    if (std::strcmp(object->GetClassName(), className) == 0) return object;
    delete object;
    return nullptr;
  };
  for (int i = 0; i < entryCount; ++i) {
    Zone* zone = static_cast<Zone*>(take(i, Zone::ClassName));
    if (!zone) continue;
    if (!AddZoneByName(zone, false)) delete zone;
    CountObjectLoaded(inLoadingScreen);
  }
  for (int i = 0; i < entryCount; ++i) {
    Portal* portal = static_cast<Portal*>(take(i, Portal::ClassName));
    if (!portal) continue;
    if (portal->polygon.count >= 3) {
      const Vector* points = portal->polygon.points;
      portal->planeIndex = CreatePlane(points[0], points[1], points[2]);
      portal->BuildOtherPoly();
      portals.Add(portal);
    } else {
      delete portal;
    }
    CountObjectLoaded(inLoadingScreen);
  }
  for (int i = 0; i < entryCount; ++i) {
    WorldMesh* mesh = static_cast<WorldMesh*>(take(i, WorldMesh::ClassName));
    if (!mesh) continue;
    AddToKindTable(mesh);
    AddEntity(mesh);
    mesh->fileName = file;
    mesh->sequence = int16_t(meshSequence++);
    mesh->packIndex = mesh->sequence;
    CountObjectLoaded(inLoadingScreen);
  }
  return 1;
}

void World::ForgetNameOfAnEmptyLevel() {
  if (lastPackAdded) return;
  for (int i = 0; i < meshes.Size(); ++i)
    if (meshes[i]) return;
  mapFileName = "";
}

int World::LoadMeshPakFile(const char* file) {
  if (!file) return 1;
  const String baseName = String::BaseName(file);
  int packIndex = packNames.Find(baseName);
  if (packIndex < 0) packIndex = packNames.Add(baseName);

  DynamicArray<WorldMesh*> meshes;
  const char* why = "";
  if (!ReadMeshPak(file, meshes, why)) {
    GEngineLog.Print("level: map pack %s not loaded: %s", Printable(file).c_str(), why);
    return 1;
  }
  lastPackAdded = true;
  AnnounceObjects(inLoadingScreen, meshes.Size());
  for (int i = 0; i < meshes.Size(); ++i) {
    WorldMesh* mesh = meshes[i];
    mesh->flags &= ~uint32_t(kEntityMadeAtRunTime);
    mesh->sequence = int16_t(meshSequence++);
    TakeMeshByRole(mesh, packIndex);
    CountObjectLoaded(inLoadingScreen);
  }
  return 1;
}

void World::TakeMeshByRole(WorldMesh* mesh, int packIndex) {
  const String& meshName = mesh->name;
  if (NameHas(meshName, "portal")) {
    Portal* portal = new Portal;
    if (portal->BuildFromMesh(this, mesh)) {
      portals.Add(portal);
    } else {
      GEngineLog.Print("level: portal %s left out: its outline is not a polygon of 3 to %d points",
                       Printable(Text(meshName)).c_str(), ConvexPolygon::MaxPolyVerts);
      delete portal;
    }
  } else if (NameHas(meshName, "antyp")) {
    AntiPortal* antiPortal = new AntiPortal(mesh);
    if (antiPortal->BuildTriangleAdjacencies()) {
      if (NameHas(meshName, "antypswitch")) antiPortal->disabled = 1;
      antiPortals.Add(antiPortal);
    } else {
      delete antiPortal;
    }
  } else if (NameHas(meshName, "zone")) {
    Zone* zone = ZoneFromMesh(*mesh);
    if (!AddZoneByName(zone, true)) {
      GEngineLog.Print("level: zone %s left out: a level holds at most %d zones",
                       Printable(Text(meshName)).c_str(), kMaxNormalZones);
      delete zone;
    }
  } else if (NameHas(meshName, "vollight") || NameHas(meshName, "volfog")) {
    Volume* volume =
        new Volume(*mesh, NameHas(meshName, "vollight") ? Volume::kLightVolume : Volume::kFogVolume);
    volume->flags &= ~uint32_t(kEntityMadeAtRunTime);
    volume->sequence = mesh->sequence;
    volume->packIndex = packIndex;
    AddToKindTable(volume);
    AddEntity(volume);
  } else if (NameHas(meshName, "glass")) {
    // A breakable pane: its glass cuts it when the level is prepared. Only
    // NTU meshes can be cut.
    if (mesh->IsNtu()) {
      mesh->packIndex = packIndex;
      glasses.Add(new Glass(*this, mesh));
      AddToKindTable(mesh);
      AddEntity(mesh);
      return;
    }
  } else {
    if (NameHas(meshName, "barrier")) {
      mesh->flags |= kEntityHidden;
      mesh->meshGroup = 99;
    }
    if (const char* group = std::strstr(Text(meshName), "actgrp"))
      mesh->meshGroup = int8_t(ActivityGroup(group));
    mesh->packIndex = packIndex;
    AddToKindTable(mesh);
    AddEntity(mesh);
    return;
  }
  delete mesh;
}

bool World::AddZoneByName(Zone* zone, bool switchZonesAllowed) {
  const String& zoneName = zone->name;
  if (NameHas(zoneName, "death") || NameHas(zoneName, "DEATH")) {
    deathZones.Add(zone);
  } else if (NameHas(zoneName, "ice") || NameHas(zoneName, "ICE")) {
    iceZones.Add(zone);
  } else if (NameHas(zoneName, "ladder") || NameHas(zoneName, "LADDER")) {
    ladderZones.Add(zone);
  } else if (switchZonesAllowed && (NameHas(zoneName, "switch") || NameHas(zoneName, "SWITCH"))) {
    switchZones.Add(zone);
  } else {
    const int at = AddNormalZone(zone);
    if (at < 0) return false;
    zone->index = at;
  }
  return true;
}

DynamicArray<WorldMesh*> World::LoadMeshPakArray(const char* file) {
  DynamicArray<WorldMesh*> meshes;
  const char* why = "";
  if (file && !ReadMeshPak(file, meshes, why))
    GEngineLog.Print("level: map pack %s not read: %s", Printable(file).c_str(), why);
  return meshes;
}

int World::SaveMeshPakArray(const char* file, DynamicArray<WorldMesh*> meshes) {
  if (!file || meshes.Size() > kMaxPackMeshes) return 0;
  for (int i = 0; i < meshes.Size(); ++i)
    if (!meshes[i]) return 0;
  // The pack is made in memory and written in one piece: the system keeps
  // a file written whole in large pages, which a load of it then reads
  // several times faster than one written a few kilobytes at a time.
  GMemFile bytes;
  bytes.OpenGrowable(file, "", nullptr);
  DynamicArray<int32_t> offsets;
  bool ok = true;
  for (int i = 0; ok && i < meshes.Size(); ++i) {
    const int64_t at = bytes.Tell();
    ok = at >= 0 && at <= INT32_MAX && meshes[i]->SaveMesh(&bytes) == 1;
    offsets.Add(int32_t(at));
  }
  const int32_t count = meshes.Size();
  const uint32_t magic = kMeshPakMagic;
  ok = ok && offsets.SaveContents(bytes) && bytes.Write(&count, 4) > 0 &&
       bytes.Write(&magic, 4) > 0;
  if (!ok) return 0;
  GFile* pack = GFileMan.CreateFileWriter(file, "wb");
  if (!pack) return 0;
  ok = pack->Write(bytes.GetPtr(), bytes.GetSize()) == bytes.GetSize();
  return GFileMan.Close(pack) && ok ? 1 : 0;
}

String World::GetFirstPackageName() const {
  return objectPackageCount > 0 ? String(objectPackages[0]->GetName()) : String("");
}
