// The first pathfinder's files: ".wpm" walk maps and ".flm" floor files.
//
// ".wpm", little-endian, no magic. A string is int32 L (text length plus
// its terminating zero) and L bytes. Coordinates, lengths and portal costs
// are multiplied by the scale when written and when read (a cost of
// 3.4028235e38, "no route", stays as it is).
//
//   int32 -1, int32 -1      the layout with names; an older layout starts
//                           with Z and Q directly and has no names
//   int32 Z, int32 Q        zone set count, portal node count
//   Z strings               the zone names, in zone order
//   Q strings               the names of the nodes' portals, in node order
//   Z set records           (below)
//   Q node records          int32 n; sideCount x n int32 waypoint indices,
//                           side-major (sideCount = the portal's zone count,
//                           not stored); uint8 wide
//
// Set record:
//   int32 N; N x float x, y, z
//   int32 W; W words of the all-monsters bits
//   uint8 table flag; with 1: int32 E, E float lengths, E int32 targets,
//     N int32 row starts, N int32 row counts (the packed form)
//   uint8 portal-matrix flag (not read)
//   int32 P; P int32 portal node indices
//   with P not 0: P x P float costs; int32 W2; only when W is not 0, W2
//     words of the passability bits
//
// Names are matched to the world's zones and portals (the last of equal
// names wins); a record whose name matches nothing is read and dropped.
// In the layout with names the pathfinder ends with one set per world zone
// and one node per world portal (node i belongs to portal i, and the sets'
// portal references become world portal indices); in the older layout set
// i goes to zone i and node i to portal i (sets past the world's zones are
// dropped; a node past its portals refuses the file).
//
// ".flm": int32 -1, int32 Z, Z names (int32 L up to 1024, L bytes, the
// name ending at the first zero), then Z floor-set records
// (Pathfinder2FloorSet.h); an older layout starts with Z and has no names.
// Records go to the zone of their name, or by position in the older
// layout up to the zone set count.
//
// Refusals: the scale must be a number above 0; every count is held
// against the bytes left before anything is allocated; a coordinate must be
// finite, a portal cost must not be negative or not a number; connection
// targets, row ranges, portal references and node entries must lie within
// their tables; the sets must pass CheckStructure and the whole must pass
// TestStructuresCorectness. A refused file changes nothing.
#include <cmath>
#include <string>

#include "pathfinding/files/ByteCursor.h"
#include "pathfinding/graph/Pathfinder.h"
#include "world/World.h"
#include "world/zones/Portal.h"
#include "world/zones/Zone.h"

namespace {

constexpr size_t kMaxFloorNameBytes = 1024;

bool GoodScale(float scale) { return std::isfinite(scale) && scale > 0; }

float ScaledCost(float cost, float scale) {
  if (cost >= FLT_MAX) return FLT_MAX;
  const float scaled = cost * scale;
  return scaled >= FLT_MAX ? FLT_MAX : scaled;
}

void WriteName(ByteWriter& out, const char* name) {
  const size_t length = std::strlen(name ? name : "");
  out.I32(int32_t(length + 1));
  out.Raw(name ? name : "", length);
  out.U8(0);
}

// A string of the file; the text up to its first zero (all of it without
// one). maxBytes 0: no limit but the bytes left.
bool ReadName(ByteCursor& in, String& name, size_t maxBytes) {
  int32_t length;
  if (in.Count(length, 1) != ByteCursor::kCountOk) return false;
  if (maxBytes && size_t(length) > maxBytes) return false;
  const unsigned char* bytes = in.Take(size_t(length));
  size_t text = 0;
  while (text < size_t(length) && bytes[text] != 0) ++text;
  name = String(std::string(reinterpret_cast<const char*>(bytes), text).c_str());
  return true;
}

// The index of the last world zone (or portal) named name, -1 for none.
template <class T>
int MatchName(const DynamicArray<T*>& list, const String& name) {
  int found = -1;
  for (int i = 0; i < list.Size(); ++i)
    if (list[i] && list[i]->name == name) found = i;
  return found;
}

bool ReadSetRecord(ByteCursor& in, float scale, const std::vector<int>* portalMap,
                   WaypointSet& set, const char*& error) {
  int32_t n;
  if (in.Count(n, 12) != ByteCursor::kCountOk) return (error = "waypoint count"), false;
  set.waypoints.resize(size_t(n));
  for (Waypoint& w : set.waypoints) {
    float xyz[3] = {0, 0, 0};
    in.Raw(xyz, 12);
    w = Vector(xyz[0] * scale, xyz[1] * scale, xyz[2] * scale);
    if (!std::isfinite(w.x) || !std::isfinite(w.y) || !std::isfinite(w.z))
      return (error = "a waypoint position is not a finite number"), false;
  }
  set.selection.Resize(n);
  set.disabled.Resize(n);
  int32_t w;
  if (in.Count(w, 4) != ByteCursor::kCountOk) return (error = "all-monsters bits"), false;
  if (w != 0)
    in.Words(set.allMonsters.words, uint64_t(w));
  else
    set.allMonsters.words.clear();

  uint8_t withTable;
  if (!in.U8(withTable)) return (error = "connection table flag"), false;
  set.ClearDistances();
  if (withTable) {
    int32_t e;
    if (in.Count(e, 8) != ByteCursor::kCountOk || !in.Words(set.lengths, uint64_t(e)) ||
        !in.Words(set.targets, uint64_t(e)) || !in.Words(set.rowStart, uint64_t(n)) ||
        !in.Words(set.rowCount, uint64_t(n)))
      return (error = "connection table"), false;
    for (float& length : set.lengths) length *= scale;
    set.form = WaypointSet::kPackedTable;
  }

  set.ClearConnections();
  uint8_t matrixFlag;
  int32_t p;
  if (!in.U8(matrixFlag) || in.Count(p, 4) != ByteCursor::kCountOk ||
      !in.Words(set.portals, uint64_t(p)))
    return (error = "portal list"), false;
  if (p == 0) return true;
  if (!in.Has(uint64_t(p) * uint64_t(p) * 4)) return (error = "portal matrix"), false;
  in.Words(set.portalMatrix, uint64_t(p) * uint64_t(p));
  for (float& cost : set.portalMatrix) {
    if (!(cost >= 0)) return (error = "a portal cost is negative or not a number"), false;
    cost = ScaledCost(cost, scale);
  }
  int32_t w2;
  if (in.Count(w2, w != 0 ? 4 : 0) != ByteCursor::kCountOk)
    return (error = "passability bits"), false;
  if (w != 0)
    in.Words(set.passability.words, uint64_t(w2));
  else
    set.passability.words.clear();

  if (!portalMap) return true;
  // References to portals the world lacks are dropped with their rows and
  // columns of the matrix and the passability bits.
  std::vector<int32_t> kept;
  std::vector<int> keptPlaces;
  for (int a = 0; a < p; ++a) {
    const int k = set.portals[size_t(a)];
    if (k < 0 || size_t(k) >= portalMap->size())
      return (error = "a portal reference past the portal names"), false;
    if ((*portalMap)[size_t(k)] < 0) continue;
    kept.push_back((*portalMap)[size_t(k)]);
    keptPlaces.push_back(a);
  }
  if (int(kept.size()) == p) {
    set.portals.swap(kept);
    return true;
  }
  const size_t q = kept.size();
  std::vector<float> matrix(q * q);
  WaypointBits bits;
  if (q > 0) bits.Resize(int64_t(q * q));
  for (size_t a = 0; a < q; ++a)
    for (size_t b = 0; b < q; ++b) {
      const int64_t from = int64_t(keptPlaces[a]) * p + keptPlaces[b];
      matrix[a * q + b] = set.portalMatrix[size_t(from)];
      bits.Set(int64_t(a * q + b), set.passability.Test(from));
    }
  if (set.passability.words.empty()) bits.words.clear();
  set.portals.swap(kept);
  set.portalMatrix.swap(matrix);
  set.passability = bits;
  return true;
}

}  // namespace

// ---- the set record

void WaypointSet::AppendRecord(std::vector<unsigned char>& bytes, float scale) const {
  ByteWriter out(bytes);
  out.I32(NumberOfWaypoints());
  for (const Waypoint& w : waypoints) {
    out.F32(w.x * scale);
    out.F32(w.y * scale);
    out.F32(w.z * scale);
  }
  out.I32(int32_t(allMonsters.words.size()));
  out.Words(allMonsters.words);
  out.U8(form != kNoTable ? 1 : 0);
  if (form != kNoTable) {
    out.I32(ConnectionCount());
    for (float length : lengths) out.F32(length * scale);
    out.Words(targets);
    out.Words(rowStart);
    out.Words(rowCount);
  }
  out.U8(portalMatrix.empty() ? 0 : 1);
  out.I32(HowManyPortals());
  out.Words(portals);
  if (portals.empty()) return;
  for (float cost : portalMatrix) out.F32(ScaledCost(cost, scale));
  out.I32(int32_t(passability.words.size()));
  if (!allMonsters.words.empty()) out.Words(passability.words);
}

const char* WaypointSet::CheckStructure(int nodeCount) const {
  const size_t n = waypoints.size();
  if (form == kMatrixTable && lengths.size() != n * n) return "connection matrix size";
  if (form == kPackedTable) {
    if (rowStart.size() != n || rowCount.size() != n || lengths.size() != targets.size())
      return "connection rows";
    int64_t next = 0;
    for (size_t r = 0; r < n; ++r) {
      if (rowStart[r] != next || rowCount[r] < 0 || next + rowCount[r] > int64_t(targets.size()))
        return "connection rows out of order";
      for (int p = rowStart[r]; p < rowStart[r] + rowCount[r]; ++p) {
        if (targets[size_t(p)] < 0 || size_t(targets[size_t(p)]) >= n)
          return "a connection leads outside the set";
        if (p > rowStart[r] && targets[size_t(p)] <= targets[size_t(p) - 1])
          return "a row's targets do not ascend";
      }
      next += rowCount[r];
    }
    if (next != int64_t(targets.size())) return "connections outside every row";
  }
  for (int32_t node : portals)
    if (node < 0 || node >= nodeCount) return "a portal reference outside the nodes";
  if (portalMatrix.size() != portals.size() * portals.size()) return "portal matrix size";
  return nullptr;
}

// ---- ".wpm"

bool Pathfinder::SaveBytes(std::vector<unsigned char>& bytes, float scale) {
  if (!GoodScale(scale)) return false;
  CreateZoneSets();
  ByteWriter out(bytes);
  out.I32(-1);
  out.I32(-1);
  out.I32(ZoneSetCount());
  out.I32(HowMany());
  for (int z = 0; z < ZoneSetCount(); ++z)
    WriteName(out, world && z < world->NormalZoneCount() ? world->NormalZoneAt(z)->name.AsChar()
                                                          : "");
  for (const PathfinderPortalNode& node : nodes) {
    const Portal* portal = PortalOf(node);
    WriteName(out, portal ? portal->name.AsChar() : "");
  }
  for (WaypointSet& set : zoneSets) {
    set.PackDistances();
    set.AppendRecord(bytes, scale);
  }
  for (const PathfinderPortalNode& node : nodes) {
    out.I32(node.n);
    out.Words(node.table);
    out.U8(node.wide);
  }
  return true;
}

int Pathfinder::SaveContents(const char* name, float scale) {
  if (!name || !*name) return 0;
  std::vector<unsigned char> bytes;
  if (!SaveBytes(bytes, scale)) return 0;
  return walkmapfiles::ReplaceDiskFile(name, bytes.data(), bytes.size()) ? 1 : 0;
}

bool Pathfinder::LoadBytes(const unsigned char* bytes, size_t size, float scale,
                           bool withoutPortalNodes, const char** errorOut) {
  const char* error = nullptr;
  const auto refuse = [&](const char* why) {
    if (errorOut) *errorOut = why;
    return false;
  };
  if (!GoodScale(scale)) return refuse("the scale is not a number above 0");
  ByteCursor in(bytes, size);
  int32_t first, second;
  if (!bytes || !in.I32(first) || !in.I32(second)) return refuse("no header");
  const bool named = first == -1 && second == -1;
  int32_t zoneCount = first, nodeCount = second;
  if (named && (!in.I32(zoneCount) || !in.I32(nodeCount))) return refuse("no header");
  // Every set record takes at least 14 bytes, every node record 5, every
  // name 4.
  if (zoneCount < 0 || nodeCount < 0 ||
      !in.Has(uint64_t(zoneCount) * 14 + uint64_t(nodeCount) * 5))
    return refuse("counts past the end of the file");

  static const DynamicArray<Zone*> noZones;
  static const DynamicArray<Portal*> noPortals;
  const DynamicArray<Zone*>& worldZones = world ? world->NormalZones() : noZones;
  const DynamicArray<Portal*>& worldPortals = world ? world->portals : noPortals;
  std::vector<int> zoneMap(static_cast<size_t>(zoneCount)), portalMap(static_cast<size_t>(nodeCount));
  for (int z = 0; z < zoneCount; ++z) {
    String name;
    if (named && !ReadName(in, name, 0)) return refuse("zone names");
    zoneMap[size_t(z)] = named ? MatchName(worldZones, name) : z < worldZones.Size() ? z : -1;
  }
  for (int q = 0; q < nodeCount; ++q) {
    String name;
    if (named && !ReadName(in, name, 0)) return refuse("portal names");
    portalMap[size_t(q)] = named ? MatchName(worldPortals, name) : q;
  }

  std::vector<WaypointSet> newSets(size_t(worldZones.Size()));
  for (int z = 0; z < zoneCount; ++z) {
    WaypointSet read;
    if (!ReadSetRecord(in, scale, named ? &portalMap : nullptr, read, error)) return refuse(error);
    if (zoneMap[size_t(z)] >= 0) read.CopyTo(newSets[size_t(zoneMap[size_t(z)])]);
  }

  std::vector<PathfinderPortalNode> newNodes;
  if (withoutPortalNodes) {
    for (WaypointSet& set : newSets) set.ClearConnections();
  } else {
    // With names, one node per world portal (a file without nodes gives
    // none).
    const int made = named && nodeCount > 0 ? worldPortals.Size() : nodeCount;
    if (made > worldPortals.Size()) return refuse("a node for a portal the level lacks");
    newNodes.resize(size_t(made));
    for (int i = 0; i < made; ++i) {
      newNodes[size_t(i)].portal = i;
      newNodes[size_t(i)].sideCount = worldPortals[i] ? worldPortals[i]->zoneIndices.Size() : 0;
    }
    // The file does not store side counts: a record of a portal the level
    // lacks is read with the first portal's.
    const int scratchSides = worldPortals.Size() > 0 && worldPortals[0]
                                 ? worldPortals[0]->zoneIndices.Size()
                                 : 2;
    for (int q = 0; q < nodeCount; ++q) {
      PathfinderPortalNode scratch;
      scratch.sideCount = scratchSides;
      PathfinderPortalNode& node =
          portalMap[size_t(q)] >= 0 ? newNodes[size_t(portalMap[size_t(q)])] : scratch;
      int32_t n;
      if (in.Count(n, 0) != ByteCursor::kCountOk) return refuse("node record");
      node.n = n;
      if (!in.Words(node.table, uint64_t(n) * uint64_t(node.sideCount)) || !in.U8(node.wide))
        return refuse("node record");
      if (node.sideCount == 0) node.n = 0;
    }
  }

  // Whole: put it in place and check it; a failed check puts back what was
  // there.
  std::vector<WaypointSet> oldSets = std::move(zoneSets);
  std::vector<PathfinderPortalNode> oldNodes = std::move(nodes);
  WaypointSet oldDefault = std::move(defaultSet);
  defaultSet = WaypointSet();
  zoneSets = std::move(newSets);
  nodes = std::move(newNodes);
  error = CheckAfterLoad();
  if (!error) return true;
  zoneSets = std::move(oldSets);
  nodes = std::move(oldNodes);
  defaultSet = std::move(oldDefault);
  return refuse(error);
}

const char* Pathfinder::CheckAfterLoad() const {
  for (const WaypointSet& set : zoneSets)
    if (const char* broken = set.CheckStructure(HowMany())) return broken;
  if (!TestStructuresCorectness()) return "a portal node names a waypoint outside its zone's set";
  return nullptr;
}

int Pathfinder::LoadContents(const char* name, float scale, bool withoutPortalNodes) {
  bool loaded = false;
  WithFileBytes(name, [&](ByteCursor in) {
    loaded = LoadBytes(in.Take(0), in.Left(), scale, withoutPortalNodes);
    return loaded;
  });
  return loaded ? 1 : 0;
}

// ---- ".flm"

bool Pathfinder::SaveFloorBytes(std::vector<unsigned char>& bytes, float scale) const {
  if (!GoodScale(scale)) return false;
  ByteWriter out(bytes);
  out.I32(-1);
  out.I32(ZoneSetCount());
  for (int z = 0; z < ZoneSetCount(); ++z) {
    const char* name =
        world && z < world->NormalZoneCount() ? world->NormalZoneAt(z)->name.AsChar() : "";
    if (std::strlen(name ? name : "") >= kMaxFloorNameBytes) return false;
    WriteName(out, name);
  }
  for (const WaypointSet& set : zoneSets) {
    if (!set.HasFloors()) return false;
    const std::vector<unsigned char> record = set.GetFloorSet()->Save(scale);
    out.Raw(record.data(), record.size());
  }
  return true;
}

int Pathfinder::SaveFloors(const char* name, float scale) {
  if (!name || !*name) return 0;
  if (zoneSets.empty() || !zoneSets[0].HasFloors()) return 1;
  std::vector<unsigned char> bytes;
  if (!SaveFloorBytes(bytes, scale)) return 0;
  return walkmapfiles::ReplaceDiskFile(name, bytes.data(), bytes.size()) ? 1 : 0;
}

bool Pathfinder::LoadFloorBytes(const unsigned char* bytes, size_t size, float scale,
                                const char** errorOut) {
  const auto refuse = [&](const char* why) {
    if (errorOut) *errorOut = why;
    return false;
  };
  if (!GoodScale(scale)) return refuse("the scale is not a number above 0");
  ByteCursor in(bytes, size);
  int32_t first, zoneCount;
  if (!bytes || !in.I32(first)) return refuse("no header");
  const bool named = first == -1;
  zoneCount = first;
  // A name takes at least 4 bytes, a floor-set record 4.
  if ((named && in.Count(zoneCount, 4) != ByteCursor::kCountOk) || zoneCount < 0 ||
      !in.Has(uint64_t(zoneCount) * 4))
    return refuse("zone count");
  static const DynamicArray<Zone*> noZones;
  const DynamicArray<Zone*>& worldZones = world ? world->NormalZones() : noZones;
  // Floors loaded before the walk map go to the sets made for the zones.
  const int setCount = zoneSets.empty() ? worldZones.Size() : ZoneSetCount();
  std::vector<int> zoneMap(static_cast<size_t>(zoneCount));
  for (int z = 0; z < zoneCount; ++z) {
    String name;
    if (named && !ReadName(in, name, kMaxFloorNameBytes)) return refuse("zone names");
    zoneMap[size_t(z)] = named ? MatchName(worldZones, name) : z;
  }
  const int records = named ? zoneCount : std::min(zoneCount, setCount);
  std::vector<std::pair<int, std::unique_ptr<Pathfinder2FloorSet>>> read;
  for (int z = 0; z < records; ++z) {
    auto floors = std::make_unique<Pathfinder2FloorSet>();
    size_t used = 0;
    if (!floors->LoadPrefix(in.Take(0), in.Left(), scale, used)) return refuse("floor record");
    in.Take(used);
    const int zone = zoneMap[size_t(z)];
    if (zone >= 0 && zone < setCount) read.emplace_back(zone, std::move(floors));
  }
  CreateZoneSets();
  for (auto& [zone, floors] : read) zoneSets[size_t(zone)].floors = std::move(floors);
  return true;
}

int Pathfinder::LoadFloors(const char* name, float scale) {
  std::vector<unsigned char> bytes;
  if (!walkmapfiles::ReadDiskFile(name, bytes)) return 0;
  return LoadFloorBytes(bytes.data(), bytes.size(), scale) ? 1 : 0;
}
