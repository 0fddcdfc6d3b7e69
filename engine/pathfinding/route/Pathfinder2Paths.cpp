// The path table (the live followers by handle) and the save game's
// pathfinding section, which stores it.
//
// Section layout (little-endian, inside the save game's stream):
//   int32 handle count (0 or less: an empty table)
//   per handle: uint8 present (any value but 0 counts as present), and for
//   a present one the follower's record: uint16 0x5E44, the next point and
//   the destination (6 x float32).
//
// Reading trusts nothing: the whole section is read and checked (token,
// counts against the bytes left, finite positions) before the table is
// touched, so a damaged section changes nothing. Handles keep their values
// across saving and loading, so the scripts' handles stay valid; the
// followers are searched again from the points they were heading for.
#include <vector>

#include "core/files/BoundedReader.h"
#include "core/files/GFile.h"
#include "core/files/ReadRefusal.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "pathfinding/route/WaypointGPath2.h"

void Pathfinder2::PathTable::Clear() {
  for (WaypointGPath2* path : entries) delete path;
  entries.clear();
  free.clear();
}

int Pathfinder2::CreatePath() {
  auto* path = new WaypointGPath2;
  path->Init(this);
  if (!pathTable.free.empty()) {
    const int handle = pathTable.free.back();
    pathTable.free.pop_back();
    pathTable.entries[size_t(handle)] = path;
    return handle;
  }
  pathTable.entries.push_back(path);
  return int(pathTable.entries.size()) - 1;
}

void Pathfinder2::ReleasePath(int handle) {
  if (!GetPath(handle)) return;
  delete pathTable.entries[size_t(handle)];
  pathTable.entries[size_t(handle)] = nullptr;
  pathTable.free.push_back(handle);
}

WaypointGPath2* Pathfinder2::GetPath(int handle) const {
  if (handle < 0 || size_t(handle) >= pathTable.entries.size()) return nullptr;
  return pathTable.entries[size_t(handle)];
}

bool Pathfinder2::SavePathfinding(GFile* file) {
  if (!file) return false;
  const int32_t count = int32_t(pathTable.entries.size());
  if (file->Write(&count, 4) <= 0) return false;
  for (WaypointGPath2* path : pathTable.entries) {
    const uint8_t present = path ? 1 : 0;
    if (file->Write(&present, 1) <= 0) return false;
    if (path && !path->Save(file)) return false;
  }
  return true;
}

bool Pathfinder2::LoadPathfinding(GFile* file, RecordPass pass) {
  if (!file) return false;
  BoundedReader in(*file);
  int32_t count = 0;
  if (!in.Int32(count)) return false;

  struct Entry {
    bool present;
    Vector next, destination;
  };
  std::vector<Entry> read;
  // Every entry takes at least its byte, so a count past the bytes left is
  // refused before anything is allocated for it.
  if (count > 0 && int64_t(count) > in.Remaining()) {
    NoteRefusal("it holds %d path followers in %lld bytes", int(count),
                static_cast<long long>(in.Remaining()));
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    uint8_t present = 0;
    if (!in.Bytes(&present, 1)) return false;
    Entry entry{present != 0, {0, 0, 0}, {0, 0, 0}};
    if (entry.present) {
      if (!WaypointGPath2::ReadRecord(in, entry.next, entry.destination)) return false;
      if (!RoutablePoint(entry.next) || !RoutablePoint(entry.destination)) {
        NoteRefusal("path follower %d heads for a point no path reaches", int(i));
        return false;
      }
    }
    read.push_back(entry);
  }
  if (pass == RecordPass::kCheck) return true;

  pathTable.Clear();
  for (size_t handle = 0; handle < read.size(); ++handle) {
    if (!read[handle].present) {
      pathTable.entries.push_back(nullptr);
      pathTable.free.push_back(int32_t(handle));
      continue;
    }
    auto* path = new WaypointGPath2;
    path->Init(this);
    pathTable.entries.push_back(path);
    GetShortestPath(read[handle].next, read[handle].destination, *path);
  }
  return true;
}
