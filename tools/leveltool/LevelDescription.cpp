#include "tools/leveltool/LevelDescription.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "core/math/WorldLimits.h"
#include "core/objects/ObjectPackageWriter.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"

namespace leveltool {
namespace {

constexpr float kTile = 4.0f;  // units a texture tile covers

struct Box {
  Vector min, max;
};

// An axis-aligned rectangle on one face: coordinates along the face's two
// axes.
struct Rect {
  float u0, v0, u1, v1;
};

struct Room {
  Box box;
  Box zone;                                 // the box, reaching into its doors' walls
  std::vector<std::pair<int, Rect>> holes;  // face number, hole
  std::vector<std::pair<int, Box>> reveals;  // axis, a box whose sides line a hole
  std::string texture;
  int line = 0;  // of its command
};

bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > 200) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

float Axis(const Vector& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
void SetAxis(Vector& v, int axis, float value) { (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value; }

// A face of a box: the axis it faces along, the side (0 min, 1 max) and
// its two in-plane axes.
struct Face {
  int axis;
  int side;
  int u, v;
};

Face FaceOf(int number) {
  const int axis = number / 2;
  return {axis, number % 2, (axis + 1) % 3, (axis + 2) % 3};
}

class MeshBuilder {
 public:
  explicit MeshBuilder(const std::string& name, const std::string& texture) {
    mesh = new WorldMesh;
    mesh->name = name.c_str();
    mesh->flags |= kMeshNtu;
    mesh->flags &= ~uint32_t(kEntityMadeAtRunTime);
    MeshMaterialGroup group;
    group.name = texture.c_str();
    group.firstSlot.name = texture.c_str();
    mesh->groups.Add(group);
  }

  // A rectangle with the given front normal (the side it is seen from).
  void Quad(const Vector corners[4], const Vector& normal, const Vector& tangent) {
    const int first = mesh->vertices.Size();
    for (int i = 0; i < 4; ++i) {
      const Vector& p = corners[i];
      const float u = tangent.Dot(p) / kTile;
      const Vector bitangent = normal.Cross(tangent);
      const float v = bitangent.Dot(p) / kTile;
      mesh->vertices.Add(MeshVertex(p, normal, TexCoord(u, v)));
      mesh->vertexVectors.Add(tangent);
    }
    // Clockwise from the front: (b - a) x (c - a) points at the viewer.
    const Vector front = (corners[1] - corners[0]).Cross(corners[2] - corners[0]);
    const bool same = front.Dot(normal) > 0.0f;
    const int order[6] = {0, same ? 1 : 2, same ? 2 : 1, 0, same ? 2 : 3, same ? 3 : 2};
    for (int index : order) mesh->indices.Add(uint16_t(first + index));
  }

  // The rectangle r of face f of the box.
  void FacePiece(const Box& box, int faceNumber, const Rect& r, bool inward) {
    const Face f = FaceOf(faceNumber);
    const float plane = f.side ? Axis(box.max, f.axis) : Axis(box.min, f.axis);
    Vector corners[4];
    const float us[4] = {r.u0, r.u1, r.u1, r.u0};
    const float vs[4] = {r.v0, r.v0, r.v1, r.v1};
    for (int i = 0; i < 4; ++i) {
      SetAxis(corners[i], f.axis, plane);
      SetAxis(corners[i], f.u, us[i]);
      SetAxis(corners[i], f.v, vs[i]);
    }
    Vector normal(0, 0, 0);
    SetAxis(normal, f.axis, (f.side ? 1.0f : -1.0f) * (inward ? -1.0f : 1.0f));
    Vector tangent(0, 0, 0);
    SetAxis(tangent, f.axis == 0 ? 2 : 0, 1.0f);
    Quad(corners, normal, tangent);
  }

  WorldMesh* Finish() {
    WorldMesh* done = mesh;
    mesh = nullptr;
    done->groups[0].primitiveCount = done->indices.Size() / 3;
    done->RecomputeBox();
    done->Init();
    return done;
  }

  ~MeshBuilder() { delete mesh; }

 private:
  WorldMesh* mesh;
};

Rect WholeFace(const Box& box, int faceNumber) {
  const Face f = FaceOf(faceNumber);
  return {Axis(box.min, f.u), Axis(box.min, f.v), Axis(box.max, f.u), Axis(box.max, f.v)};
}

// r less the hole: the pieces (at most four) that remain.
std::vector<Rect> Subtract(const Rect& r, const Rect& hole) {
  const float hu0 = std::max(r.u0, hole.u0), hu1 = std::min(r.u1, hole.u1);
  const float hv0 = std::max(r.v0, hole.v0), hv1 = std::min(r.v1, hole.v1);
  if (!(hu0 < hu1 && hv0 < hv1)) return {r};
  std::vector<Rect> pieces;
  if (r.u0 < hu0) pieces.push_back({r.u0, r.v0, hu0, r.v1});
  if (hu1 < r.u1) pieces.push_back({hu1, r.v0, r.u1, r.v1});
  if (r.v0 < hv0) pieces.push_back({hu0, r.v0, hu1, hv0});
  if (hv1 < r.v1) pieces.push_back({hu0, hv1, hu1, r.v1});
  return pieces;
}

// The pieces cut in two where the line u = at (alongU) or v = at crosses
// them.
std::vector<Rect> CutAt(const std::vector<Rect>& pieces, float at, bool alongU) {
  std::vector<Rect> cut;
  for (const Rect& r : pieces) {
    if (alongU && r.u0 < at && at < r.u1) {
      cut.push_back({r.u0, r.v0, at, r.v1});
      cut.push_back({at, r.v0, r.u1, r.v1});
    } else if (!alongU && r.v0 < at && at < r.v1) {
      cut.push_back({r.u0, r.v0, r.u1, at});
      cut.push_back({r.u0, at, r.u1, r.v1});
    } else {
      cut.push_back(r);
    }
  }
  return cut;
}

// Every face of the box, less its holes, and the sides (along the other
// two axes) of the reveals' boxes, seen from inside.
WorldMesh* BoxMesh(const std::string& name, const std::string& texture, const Box& box, bool inward,
                   const std::vector<std::pair<int, Rect>>& holes = {},
                   const std::vector<std::pair<int, Box>>& reveals = {}) {
  MeshBuilder builder(name, texture);
  for (const auto& [axis, reveal] : reveals)
    for (int face = 0; face < 6; ++face)
      if (FaceOf(face).axis != axis) builder.FacePiece(reveal, face, WholeFace(reveal, face), true);
  for (int face = 0; face < 6; ++face) {
    std::vector<Rect> pieces{WholeFace(box, face)};
    for (const auto& [holeFace, hole] : holes) {
      if (holeFace != face) continue;
      std::vector<Rect> next;
      for (const Rect& piece : pieces)
        for (const Rect& part : Subtract(piece, hole)) next.push_back(part);
      pieces = next;
    }
    // A face is cut along the edges of its holes and of the reveals that
    // meet it, so that the faces meeting there share their corners (no
    // vertex lies on another face's edge: no cracks, and floors join
    // across).
    const Face f = FaceOf(face);
    const float plane = f.side ? Axis(box.max, f.axis) : Axis(box.min, f.axis);
    std::vector<Rect> edges;
    for (const auto& [holeFace, hole] : holes)
      if (holeFace == face) edges.push_back(hole);
    for (const auto& [axis, reveal] : reveals)
      if (Axis(reveal.min, f.axis) <= plane && plane <= Axis(reveal.max, f.axis))
        edges.push_back({Axis(reveal.min, f.u), Axis(reveal.min, f.v), Axis(reveal.max, f.u),
                         Axis(reveal.max, f.v)});
    for (const Rect& e : edges) {
      pieces = CutAt(CutAt(pieces, e.u0, true), e.u1, true);
      pieces = CutAt(CutAt(pieces, e.v0, false), e.v1, false);
    }
    for (const Rect& piece : pieces) builder.FacePiece(box, face, piece, inward);
  }
  return builder.Finish();
}

// The top of a box flat along one axis, seen from the side its axis points
// to (a water surface). Its triangles are wound the other way round from a
// box face's: the plane the engine reflects in (the first triangle taken
// backwards) then faces that side, so the refraction picture takes what
// lies beyond the surface and the reflection what lies before it, and the
// default cull keeps the surface from that side.
WorldMesh* SurfaceMesh(const std::string& name, const std::string& texture, const Box& box) {
  MeshBuilder builder(name, texture);
  for (int axis = 0; axis < 3; ++axis)
    if (Axis(box.min, axis) == Axis(box.max, axis))
      builder.FacePiece(box, axis * 2 + 1, WholeFace(box, axis * 2 + 1), false);
  WorldMesh* mesh = builder.Finish();
  for (int i = 0; i + 2 < mesh->indices.Size(); i += 3)
    std::swap(mesh->indices[i], mesh->indices[i + 2]);
  return mesh;
}

enum class LineRead { kLine, kEnd, kTooLong };

// The next line (without its end) from the bytes next() gives (EOF at the
// end): a line longer than kMaxLineLength is not read past the limit, so
// a file of one huge line costs no more than a short one.
template <class NextByte>
LineRead ReadLine(NextByte next, std::string& line) {
  line.clear();
  int c = next();
  if (c == EOF) return LineRead::kEnd;
  for (; c != EOF && c != '\n'; c = next()) {
    if (line.size() == kMaxLineLength) return LineRead::kTooLong;
    line.push_back(char(c));
  }
  return LineRead::kLine;
}

class Reader {
 public:
  // nextByte: as ReadLine's.
  template <class NextByte>
  bool Run(NextByte nextByte, DynamicArray<WorldMesh*>& meshes, std::string& message) {
    std::string line;
    bool refused = false;
    for (LineRead read; !refused && (read = ReadLine(nextByte, line)) != LineRead::kEnd;) {
      ++lineNumber;
      if (read == LineRead::kTooLong) {
        Fail("the line is longer than " + std::to_string(kMaxLineLength) +
             " characters, more than any command takes");
        refused = true;
        break;
      }
      const size_t comment = line.find('#');
      if (comment != std::string::npos) line.erase(comment);
      std::istringstream words(line);
      std::vector<std::string> word;
      for (std::string w; words >> w;) word.push_back(w);
      if (!word.empty()) refused = !Command(word);
    }
    // A refusal says why (Fail); one that did not is still a refusal.
    if (refused && error.empty()) Fail("the line cannot be made");
    if (error.empty() && !refused) Emit();
    if (error.empty() && out.Size() > World::kMaxPackMeshes)
      Fail("the level has more meshes than a map pack holds");
    if (error.empty()) {
      meshes = out;
      out.Clear();
      return true;
    }
    for (int i = 0; i < out.Size(); ++i) delete out[i];
    out.Clear();
    message = error;
    return false;
  }

 private:
  bool Fail(const std::string& what) { return FailAt(lineNumber, what); }
  bool FailAt(int line, const std::string& what) {
    error = "line " + std::to_string(line) + ": " + what;
    return false;
  }

  bool Number(const std::string& word, float& value) {
    char* end = nullptr;
    value = std::strtof(word.c_str(), &end);
    if (end == word.c_str() || *end || !std::isfinite(value))
      return Fail("\"" + word + "\" is not a number");
    // The engine holds every place to this range: a level beyond it would
    // load with its geometry where nothing can stand.
    if (std::fabs(value) > kWorldCoordinateLimit) {
      const std::string limit = std::to_string(long(kWorldCoordinateLimit));
      return Fail("\"" + word + "\" lies outside the world's coordinates, -" + limit + " .. " +
                  limit);
    }
    return true;
  }

  // Six numbers from word[at]: the box they span (corners in any order).
  bool ReadBox(const std::vector<std::string>& word, size_t at, Box& box, bool flatAllowed) {
    if (word.size() != at + 6) return Fail(Usage(word[0]));
    float n[6];
    for (int i = 0; i < 6; ++i)
      if (!Number(word[at + i], n[i])) return false;
    box.min = Vector(std::min(n[0], n[3]), std::min(n[1], n[4]), std::min(n[2], n[5]));
    box.max = Vector(std::max(n[0], n[3]), std::max(n[1], n[4]), std::max(n[2], n[5]));
    int flat = 0;
    for (int axis = 0; axis < 3; ++axis) flat += Axis(box.min, axis) == Axis(box.max, axis);
    if (flat > (flatAllowed ? 1 : 0))
      return Fail(flatAllowed ? "a box is flat along one axis at most"
                              : "a box has an extent along every axis");
    return true;
  }

  bool NewName(const std::string& name) {
    if (!ValidName(name)) return Fail("\"" + name + "\" is not a name (letters, digits, _)");
    if (!names.insert(name).second) return Fail("the name \"" + name + "\" is used twice");
    return true;
  }

  static std::string WithTag(const std::string& name, const char* tag) {
    return name.find(tag) == std::string::npos ? name + "_" + tag : name;
  }

  // What each command takes, as a refused line says it.
  static std::string Usage(const std::string& command) {
    if (command == "texture") return "texture takes one name";
    if (command == "door") return "door takes a name, two rooms and six numbers (a box)";
    if (command == "opening") return "opening takes a room and six numbers (a box)";
    return command + " takes a name and six numbers (a box)";
  }

  bool Command(const std::vector<std::string>& word) {
    const std::string& command = word[0];
    if (command == "texture") {
      if (word.size() != 2) return Fail(Usage(command));
      texture = word[1];
      return true;
    }
    if (command == "room") {
      Room room;
      if (!ReadBox(word, 2, room.box, false) || !NewName(word[1]) ||
          !SharesNoWall(word[1], room.box))
        return false;
      room.zone = room.box;
      room.texture = texture;
      room.line = lineNumber;
      rooms[word[1]] = room;
      roomOrder.push_back(word[1]);
      return true;
    }
    if (command == "door") return Door(word);
    if (command == "opening") return Opening(word);
    if (command == "box" || command == "zone" || command == "antiportal" || command == "dome") {
      Box box;
      if (!ReadBox(word, 2, box, false)) return false;
      const std::string name = command == "zone"         ? WithTag(word[1], "zone")
                               : command == "antiportal" ? WithTag(word[1], "antyp")
                                                         : word[1];
      if (!NewName(name)) return false;
      const bool textured = command == "box" || command == "dome";
      loose.push_back(
          {name, textured ? texture : "notex", box, command != "box", false, lineNumber});
      return true;
    }
    if (command == "surface") {
      Box box;
      if (!ReadBox(word, 2, box, true) || !NewName(word[1])) return false;
      if (box.min.x != box.max.x && box.min.y != box.max.y && box.min.z != box.max.z)
        return Fail("a surface is flat along one axis");
      loose.push_back({word[1], texture, box, false, true, lineNumber});
      return true;
    }
    return Fail("unknown command \"" + command + "\"");
  }

  // The face of the room's box that the box lies against from outside (its
  // near side on the face's plane, its extent across the face inside the
  // face), or -1. A flat box lies on the face.
  static int FaceHolding(const Box& room, const Box& box) {
    for (int face = 0; face < 6; ++face) {
      const Face f = FaceOf(face);
      const float plane = f.side ? Axis(room.max, f.axis) : Axis(room.min, f.axis);
      if ((f.side ? Axis(box.min, f.axis) : Axis(box.max, f.axis)) != plane) continue;
      const bool inside =
          Axis(box.min, f.u) >= Axis(room.min, f.u) && Axis(box.max, f.u) <= Axis(room.max, f.u) &&
          Axis(box.min, f.v) >= Axis(room.min, f.v) && Axis(box.max, f.v) <= Axis(room.max, f.v);
      if (inside) return face;
    }
    return -1;
  }

  // A hole in the room's face where the box lies against it, the box's
  // sides lining it up to `depth` along the face's axis (none when the box
  // is flat there).
  static void Open(Room& room, int face, const Box& box, float depth) {
    const Face f = FaceOf(face);
    room.holes.push_back(
        {face, {Axis(box.min, f.u), Axis(box.min, f.v), Axis(box.max, f.u), Axis(box.max, f.v)}});
    Box reveal = box;
    SetAxis(f.side ? reveal.max : reveal.min, f.axis, depth);
    if (Axis(reveal.min, f.axis) < Axis(reveal.max, f.axis))
      room.reveals.push_back({f.axis, reveal});
  }

  // Two rooms may not share a wall: where the faces of two boxes lie in one
  // plane and overlap, both would be drawn there and fight for depth.
  bool SharesNoWall(const std::string& name, const Box& box) {
    for (const auto& [other, room] : rooms)
      for (int face = 0; face < 6; ++face) {
        const Face f = FaceOf(face);
        const float plane = f.side ? Axis(box.max, f.axis) : Axis(box.min, f.axis);
        if (plane != Axis(room.box.min, f.axis) && plane != Axis(room.box.max, f.axis)) continue;
        const Rect a = WholeFace(box, face), b = WholeFace(room.box, face);
        if (std::max(a.u0, b.u0) < std::min(a.u1, b.u1) &&
            std::max(a.v0, b.v0) < std::min(a.v1, b.v1)) {
          std::ostringstream where;
          where << "xyz"[f.axis] << " = " << plane;
          return Fail("the room \"" + name + "\" shares a wall with \"" + other + "\" (" +
                      where.str() + "): leave a wall between them and a door through it");
        }
      }
    return true;
  }

  // A door between two rooms: its box spans the wall between them, from a
  // wall of one to a wall of the other. Each room gets a hole and its half
  // of the passage's sides, and its zone reaches the passage's middle,
  // where the portal stands.
  bool Door(const std::vector<std::string>& word) {
    Box box;
    if (!ReadBox(word, 4, box, false)) return false;
    const std::string name = WithTag(word[1], "portal");
    if (!NewName(name)) return false;
    Room* joined[2];
    int faces[2];
    for (int i = 0; i < 2; ++i) {
      const auto found = rooms.find(word[2 + i]);
      if (found == rooms.end()) return Fail("no room \"" + word[2 + i] + "\" before this door");
      joined[i] = &found->second;
      faces[i] = FaceHolding(joined[i]->box, box);
      if (faces[i] < 0)
        return Fail("the door does not lie against a wall of \"" + word[2 + i] + "\"");
    }
    const Face a = FaceOf(faces[0]), b = FaceOf(faces[1]);
    if (a.axis != b.axis || a.side == b.side || joined[0] == joined[1])
      return Fail("the door does not span the wall between \"" + word[2] + "\" and \"" + word[3] +
                  "\"");
    const float middle = (Axis(box.min, a.axis) + Axis(box.max, a.axis)) / 2;
    for (int i = 0; i < 2; ++i) {
      Open(*joined[i], faces[i], box, middle);
      const Face f = FaceOf(faces[i]);
      SetAxis(f.side ? joined[i]->zone.max : joined[i]->zone.min, f.axis, middle);
    }
    Box portal = box;
    SetAxis(portal.min, a.axis, middle);
    SetAxis(portal.max, a.axis, middle);
    doors.push_back({name, portal, lineNumber});
    return true;
  }

  // An opening in a wall, the floor or the ceiling of a room (a window, a
  // skylight): its box lies against the face from outside; its sides line
  // the hole and its far side stays open. A flat box is a bare hole.
  bool Opening(const std::vector<std::string>& word) {
    Box box;
    if (!ReadBox(word, 2, box, true)) return false;
    const auto found = rooms.find(word[1]);
    if (found == rooms.end()) return Fail("no room \"" + word[1] + "\" before this opening");
    const int face = FaceHolding(found->second.box, box);
    if (face < 0) return Fail("the opening does not lie against a face of \"" + word[1] + "\"");
    const Face f = FaceOf(face);
    Open(found->second, face, box, f.side ? Axis(box.max, f.axis) : Axis(box.min, f.axis));
    // What lies in a hole of the floor (a pit, a pool) is in the room: its
    // zone reaches down to the hole's bottom.
    Room& room = found->second;
    if (f.axis == 1 && f.side == 0) room.zone.min.y = std::min(room.zone.min.y, box.min.y);
    return true;
  }

  // The meshes, once every command is read: rooms (geometry, zone), then
  // doors' portals, then the loose boxes, zones and anti-portals.
  bool Emit() {
    for (const std::string& name : roomOrder) {
      const Room& room = rooms[name];
      if (!Take(BoxMesh(name, room.texture, room.box, true, room.holes, room.reveals), room.line) ||
          !Take(BoxMesh(name + "_zone", "notex", room.zone, true), room.line))
        return false;
    }
    for (const DoorPortal& door : doors) {
      MeshBuilder builder(door.name, "notex");
      for (int face = 0; face < 6; ++face) {
        const Face f = FaceOf(face);
        if (f.side != 0 || Axis(door.portal.min, f.axis) != Axis(door.portal.max, f.axis)) continue;
        builder.FacePiece(door.portal, face, WholeFace(door.portal, face), false);
      }
      if (!Take(builder.Finish(), door.line)) return false;
    }
    for (const Loose& item : loose)
      if (!Take(item.surface ? SurfaceMesh(item.name, item.texture, item.box)
                             : BoxMesh(item.name, item.texture, item.box, item.inward),
                item.line))
        return false;
    return true;
  }

  // The mesh joins the level when its triangles can name every vertex in
  // the 16 bits of the mesh record's indices (and the engine draws it);
  // else it is refused naming the line that made it. A mesh is never split:
  // its name is what the scripts find it by and what gives it its role.
  bool Take(WorldMesh* mesh, int line) {
    out.Add(mesh);
    if (mesh->vertices.Size() <= kMaxMeshVertices) return true;
    return FailAt(line, "the mesh \"" + std::string(mesh->name.AsChar()) + "\" would have " +
                            std::to_string(mesh->vertices.Size()) + " vertices, more than the " +
                            std::to_string(kMaxMeshVertices) +
                            " a level mesh holds (its triangles name them in 16 bits): give the "
                            "room fewer openings, or make it several rooms joined by doors");
  }

 private:
  struct Loose {
    std::string name;
    std::string texture;
    Box box;
    bool inward;
    bool surface;
    int line;
  };

  int lineNumber = 0;
  std::string error;
  std::string texture = "notex";
  std::map<std::string, Room> rooms;
  std::vector<std::string> roomOrder;
  struct DoorPortal {
    std::string name;
    Box portal;
    int line;
  };
  std::vector<DoorPortal> doors;
  std::vector<Loose> loose;
  std::set<std::string> names;
  DynamicArray<WorldMesh*> out;
};

}  // namespace

bool BuildLevel(const std::string& description, DynamicArray<WorldMesh*>& meshes,
                std::string& message) {
  meshes.Clear();
  size_t at = 0;
  const auto next = [&description, &at]() {
    return at < description.size() ? int(static_cast<unsigned char>(description[at++])) : EOF;
  };
  Reader reader;
  return reader.Run(next, meshes, message);
}

namespace {

// The description file's meshes; false with a message naming the file.
bool ReadLevel(const char* descriptionPath, DynamicArray<WorldMesh*>& meshes,
               std::string& message) {
  // Read a line at a time as the reader asks: the text is never held whole.
  std::FILE* in = std::fopen(descriptionPath, "rb");
  if (!in) {
    message = std::string("cannot read ") + descriptionPath + ": " + std::strerror(errno);
    return false;
  }
  meshes.Clear();
  Reader reader;
  const bool built = reader.Run([in]() { return std::getc(in); }, meshes, message);
  const int readError = std::ferror(in) ? errno : 0;
  std::fclose(in);
  if (readError) {
    for (int i = 0; i < meshes.Size(); ++i) delete meshes[i];
    meshes.Clear();
    message = std::string("cannot read ") + descriptionPath + ": " + std::strerror(readError);
    return false;
  }
  if (!built) message = std::string(descriptionPath) + ": " + message;
  return built;
}

// The message of a written file, and the meshes freed. The reader has
// refused what the writers would (a mesh past 16-bit indices, more meshes
// than a pack holds), so a file that was not written failed at the system
// (errno, cleared before the writer ran), or passed the 2 GB that the
// writers' 32-bit offsets reach.
bool Written(bool written, const char* path, DynamicArray<WorldMesh*>& meshes,
             std::string& message) {
  const int error = errno;
  const int count = meshes.Size();
  for (int i = 0; i < meshes.Size(); ++i) delete meshes[i];
  if (!written) {
    message = std::string("cannot write ") + path + ": " +
              (error ? std::strerror(error)
                     : "the file would pass 2 GB, the most its 32-bit offsets reach");
    return false;
  }
  message = std::string("wrote ") + path + ": " + std::to_string(count) + " meshes";
  return true;
}

}  // namespace

bool WriteLevel(const char* descriptionPath, const char* packPath, std::string& message) {
  DynamicArray<WorldMesh*> meshes;
  if (!ReadLevel(descriptionPath, meshes, message)) return false;
  errno = 0;
  return Written(World::SaveMeshPakArray(packPath, meshes) != 0, packPath, meshes, message);
}

bool WriteItems(const char* descriptionPath, const char* packagePath, std::string& message) {
  DynamicArray<WorldMesh*> meshes;
  if (!ReadLevel(descriptionPath, meshes, message)) return false;
  ObjectPackageWriter writer(packagePath);
  errno = 0;
  bool added = true;
  for (int i = 0; i < meshes.Size() && added; ++i)
    added = writer.Add(*meshes[i], meshes[i]->name.AsChar());
  return Written(added && writer.WriteFile(packagePath), packagePath, meshes, message);
}

}  // namespace leveltool
