/*
 * Turns a text description of a model, one command per line, into the bytes of a model package,
 * its clips and, when it has bodies, a ragdoll scene with settings. Reader.Run splits each line
 * into words and hands them to the command's method, which checks them and adds to state the
 * commands share; Finish then builds the output from that state. Order matters: joints come before
 * shapes and clips, geometry follows its shape, keys follow their clip, and bodies precede the
 * links and settings that name them. WriteModel reads the description from disk and writes the
 * results, which BuildModel only makes in memory.
 */
#include "tools/modeltool/ModelDescription.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "core/files/GFile.h"
#include "core/objects/ObjectPackageWriter.h"
#include "render/model/AnimatedMesh.h"
// The scene writer the tests use, shared: nothing in the engine writes
// scenes.
#include "tests/support/HkeSceneWriter.h"

namespace modeltool {
namespace {

constexpr float kPi = 3.14159265358979f;
// Bounds the key count in a clip line, and with it how many numbers a turn or move line must
// carry.
constexpr int kMaxKeys = 1000;
constexpr int kMaxShapeVertices = 65535;  // indices are 16 bits

// Names end up unescaped in file names, in the [joint] headings of the settings and in influence
// lists split at commas and equals signs, so letters, digits and underscores are the whole
// alphabet.
bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > 200) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Appends the value's raw memory, so numbers land in the byte order and layout of the machine that
// runs the tool.
void Put(std::string& out, const void* bytes, size_t n) {
  out.append(static_cast<const char*>(bytes), n);
}

struct JointSpec {
  std::string name;
  int parent;  // in description order, -1 for a root
  // Relative to the parent joint, or to the model's origin for a root; Place adds these up to get
  // a position in the model.
  Vector place;
};

using Influences = DynamicArray<VertexInfluence>;

// What one clip does to one joint. Each vector of angles and a non-empty moves hold exactly as
// many entries as the clip has keys, which Key checks before filling them and KeyMatrix relies on
// when it indexes them.
struct Track {
  std::vector<std::pair<int, std::vector<float>>> turns;  // axis, angle per key
  std::vector<Vector> moves;                              // offset per key; empty: none
};

struct RagdollBody {
  int spec;  // the joint
  float mass;
  Vector low, high;  // the box, model space
  int line;
};

// The angles stay in degrees, as written, until SceneBytes converts them. A hinge fills only the
// first two and leaves the third at 0.
struct RagdollLink {
  bool hinge;
  int reference, attached;  // specs with bodies
  float values[3];          // socket: cone, twist, plane; hinge: minimum, maximum
};

struct Clip {
  std::string name;
  float length = 0;
  int keys = 0;
  std::map<int, Track> tracks;  // by final joint index
};

// One Reader serves one description. Run does not clear the joints, shapes or line counter first,
// so a second run on the same object would carry on from the first.
class Reader {
 public:
  bool Run(const std::string& modelName, const std::string& text, ModelFiles& files,
           std::string& message) {
    std::istringstream lines(text);
    std::string line;
    bool ok = true;
    // The first failing command ends the loop, so methods may leave half-made state behind when
    // they fail: nothing reads it afterwards.
    while (ok && std::getline(lines, line)) {
      ++lineNumber;
      // A # starts a comment anywhere in the line, and a line left without words is skipped but
      // still counted, which keeps the numbers in error messages right.
      const size_t comment = line.find('#');
      if (comment != std::string::npos) line.erase(comment);
      std::istringstream words(line);
      std::vector<std::string> word;
      for (std::string w; words >> w;) word.push_back(w);
      if (!word.empty()) ok = Command(word);
    }
    if (ok) ok = Finish(modelName, files);
    if (!ok) {
      // A failed run hands back no partial output, whatever Finish had filled in by then.
      files = ModelFiles();
      message = error;
    }
    return ok;
  }

 private:
  // Returns false so that a check can record its message and leave in one statement. The line
  // prefix is dropped only when no line was read, as with an empty text; errors found in Finish
  // otherwise carry the last line read, unless Finish sets another.
  bool Fail(const std::string& what) {
    error = lineNumber > 0 ? "line " + std::to_string(lineNumber) + ": " + what : what;
    return false;
  }

  bool Number(const std::string& word, float& value) {
    char* end = nullptr;
    value = std::strtof(word.c_str(), &end);
    // The whole word must be used up, so "1.5x" is refused, as is the empty weight in "hip=". The
    // finite check turns away "inf", "nan" and values too large for a float.
    if (end == word.c_str() || *end || !std::isfinite(value))
      return Fail("\"" + word + "\" is not a number");
    return true;
  }

  // Reads count words starting at from. The caller must have checked the word count already, since
  // nothing here guards the index.
  bool Numbers(const std::vector<std::string>& word, size_t from, float* out, size_t count) {
    for (size_t i = 0; i < count; ++i)
      if (!Number(word[from + i], out[i])) return false;
    return true;
  }

  bool Command(const std::vector<std::string>& word) {
    const std::string& command = word[0];
    if (command == "joint") return Joint(word);
    if (command == "shape") return Shape(word);
    if (command == "box") return Box(word);
    if (command == "cylinder") return Cylinder(word);
    if (command == "clip") return StartClip(word);
    if (command == "turn" || command == "move") return Key(word);
    if (command == "body") return Body(word);
    if (command == "socket" || command == "hinge") return Link(word);
    if (command == "setting") return Setting(word);
    return Fail("unknown command \"" + command + "\"");
  }

  // ------------------------------------------------------------ skeleton

  bool Joint(const std::vector<std::string>& word) {
    // Once OrderJoints has run, final indices are stored in influences and tracks; a joint added
    // later would have no index and would be missing from the skeleton.
    if (ordered) return Fail("joints come before every shape and clip");
    if (word.size() != 6) return Fail("joint takes a name, a parent and three numbers");
    if (!ValidName(word[1])) return Fail("\"" + word[1] + "\" is not a name (letters, digits, _)");
    if (FindSpec(word[1]) >= 0) return Fail("the joint \"" + word[1] + "\" is given twice");
    int parent = -1;
    if (word[2] != "-") {
      // A parent must already be known, so every parent has a lower spec number than its children.
      // That rules out cycles, and the walk up in Place is sure to end.
      parent = FindSpec(word[2]);
      if (parent < 0) return Fail("no joint \"" + word[2] + "\" before this one");
    }
    float n[3];
    if (!Numbers(word, 3, n, 3)) return false;
    specs.push_back({word[1], parent, Vector(n[0], n[1], n[2])});
    return true;
  }

  // Gives the position in description order, which differs from the final joint index FindJoint
  // gives. Bodies and links use this one, so they need no ordering and joints may still follow
  // them.
  int FindSpec(const std::string& jointName) const {
    for (size_t i = 0; i < specs.size(); ++i)
      if (specs[i].name == jointName) return int(i);
    return -1;
  }

  // The joints depth-first, each one's children in the order given; done
  // once, when the first shape or clip needs joint indices.
  bool OrderJoints() {
    if (ordered) return true;
    ordered = true;
    if (specs.empty()) return Fail("a model needs a joint before its shapes and clips");
    std::vector<std::vector<int>> children(specs.size());
    std::vector<int> roots;
    for (size_t i = 0; i < specs.size(); ++i)
      (specs[i].parent < 0 ? roots : children[size_t(specs[i].parent)]).push_back(int(i));
    if (roots.size() > 0xFFFF) return Fail("more roots than a model file holds");
    // The limit comes from childCount, which is stored in 8 bits; the root count above has 16.
    for (const auto& list : children)
      if (list.size() > 255) return Fail("a joint has more than 255 children");
    skeleton.rootCount = uint16_t(roots.size());
    // The stack gives back the last entry first, so roots and children are pushed in reverse to
    // come out in the order given. With joints a, b under a, c under a and d under b, the final
    // order is a, b, d, c.
    std::vector<int> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
      const int spec = stack.back();
      stack.pop_back();
      // The size before the Add is the index this joint is about to get. order gains its entry in
      // the same pass, so it maps that index back to the spec.
      jointIndex[specs[size_t(spec)].name] = skeleton.joints.Size();
      SkeletonJoint joint;
      joint.name = specs[size_t(spec)].name.c_str();
      joint.localBind.Translation(specs[size_t(spec)].place);
      joint.childCount = uint8_t(children[size_t(spec)].size());
      skeleton.joints.Add(joint);
      order.push_back(spec);
      stack.insert(stack.end(), children[size_t(spec)].rbegin(), children[size_t(spec)].rend());
    }
    return true;
  }

  bool FindJoint(const std::string& jointName, int& index) {
    const auto found = jointIndex.find(jointName);
    if (found == jointIndex.end()) return Fail("no joint \"" + jointName + "\"");
    index = found->second;
    return true;
  }

  // "hip" or "hip=0.5,knee=0.5".
  bool ReadInfluences(const std::string& text, Influences& out) {
    out.Clear();
    std::istringstream parts(text);
    for (std::string part; std::getline(parts, part, ',');) {
      const size_t equals = part.find('=');
      VertexInfluence influence;
      int joint = 0;
      if (!FindJoint(part.substr(0, equals), joint)) return false;
      influence.joint = uint16_t(joint);
      // A joint without an equals sign takes the full weight, so "hip" means the same as "hip=1".
      influence.weight = 1.0f;
      if (equals != std::string::npos) {
        if (!Number(part.substr(equals + 1), influence.weight)) return false;
        if (!(influence.weight > 0.0f && influence.weight <= 1.0f))
          return Fail("a weight is above 0 and at most 1");
      }
      out.Add(influence);
    }
    return true;
  }

  // ------------------------------------------------------------ geometry

  bool Shape(const std::vector<std::string>& word) {
    if (!OrderJoints()) return false;
    if (word.size() != 3) return Fail("shape takes a name and a texture");
    if (!ValidName(word[1]) || !ValidName(word[2]))
      return Fail("names are letters, digits and _");
    for (int s = 0; s < shapes.Size(); ++s)
      if (shapes[s].name == String(word[1].c_str()))
        return Fail("the shape \"" + word[1] + "\" is given twice");
    MeshShape shape;
    shape.name = word[1].c_str();
    MeshMaterialGroup group;
    group.name = word[2].c_str();
    shape.groups.Add(group);
    shapes.Add(shape);
    shapeLines.push_back(lineNumber);
    return true;
  }

  // The latest shape, which box and cylinder lines extend. On a null return the error is already
  // recorded and the caller just returns false. The pointer is meant for the current command only,
  // as a later shape line grows the array.
  MeshShape* Current() {
    if (shapes.Size() == 0) {
      Fail("geometry comes after a shape");
      return nullptr;
    }
    return &shapes[shapes.Size() - 1];
  }

  // Asked before any vertex is added, for all that the command will add. With at most 65535
  // vertices the highest index is 65534, which the cast in Triangle keeps whole.
  bool Room(MeshShape& shape, int vertices) {
    if (shape.vertices.Size() + vertices > kMaxShapeVertices)
      return Fail("the shape holds more than 65535 vertices");
    return true;
  }

  static int AddVertex(MeshShape& shape, const Vector& p, const Vector& n, float u, float v,
                       const Influences& influences) {
    // Vertices and influences grow together, so entry i of one belongs to entry i of the other;
    // adding to just one would shift the weights of all later vertices.
    shape.vertices.Add(MeshVertex(p, n, TexCoord(u, v)));
    shape.influences.Add(influences);
    return shape.vertices.Size() - 1;
  }

  // Clockwise seen from the side the normal points to.
  static void Triangle(MeshShape& shape, int a, int b, int c, const Vector& outward) {
    const Vector& pa = shape.vertices[a].position;
    const Vector front =
        (shape.vertices[b].position - pa).Cross(shape.vertices[c].position - pa);
    // The last two corners are swapped when the cross product points away from outward, so callers
    // may pass corners in either order. For corners (0,0,0), (1,0,0), (0,1,0) it is (0,0,1); with
    // outward (0,0,-1) the indices go out as a, c, b.
    const bool same = front.Dot(outward) > 0.0f;
    for (int index : {a, same ? b : c, same ? c : b}) shape.indices.Add(uint16_t(index));
  }

  bool Box(const std::vector<std::string>& word) {
    MeshShape* shape = Current();
    if (!shape) return false;
    if (word.size() != 8) return Fail("box takes influences and six numbers");
    Influences influences;
    float n[6];
    if (!ReadInfluences(word[1], influences) || !Numbers(word, 2, n, 6)) return false;
    // The two corners may be given in any order: each axis is sorted by itself. A box that is flat
    // along an axis is refused just below.
    const float lo[3] = {std::fmin(n[0], n[3]), std::fmin(n[1], n[4]), std::fmin(n[2], n[5])};
    const float hi[3] = {std::fmax(n[0], n[3]), std::fmax(n[1], n[4]), std::fmax(n[2], n[5])};
    for (int axis = 0; axis < 3; ++axis)
      if (!(lo[axis] < hi[axis])) return Fail("a box has an extent along every axis");
    // Six faces of four vertices: corners are not shared between faces, because each face needs
    // its own normal and texture coordinates.
    if (!Room(*shape, 24)) return false;
    for (int face = 0; face < 6; ++face) {
      // Faces 0 and 1 are the low and high side along x, 2 and 3 along y, 4 and 5 along z. The
      // other two axes follow in turn: face 3 is the high y side, with u along z and v along x.
      const int axis = face / 2, u = (axis + 1) % 3, v = (axis + 2) % 3;
      const float side = face % 2 ? hi[axis] : lo[axis];
      float normal[3] = {0, 0, 0};
      normal[axis] = face % 2 ? 1.0f : -1.0f;
      int corner[4];
      // The corners go round the face: (low, low), (high, low), (high, high), (low, high) in u and
      // v. Neighbours in that order share an edge, so the two triangles split the face along the
      // diagonal from corner 0 to corner 2.
      for (int c = 0; c < 4; ++c) {
        float p[3];
        p[axis] = side;
        p[u] = (c == 1 || c == 2) ? hi[u] : lo[u];
        p[v] = c >= 2 ? hi[v] : lo[v];
        corner[c] = AddVertex(*shape, Vector(p[0], p[1], p[2]),
                              Vector(normal[0], normal[1], normal[2]), (c == 1 || c == 2) ? 1.0f : 0.0f,
                              c >= 2 ? 0.0f : 1.0f, influences);
      }
      const Vector outward(normal[0], normal[1], normal[2]);
      Triangle(*shape, corner[0], corner[1], corner[2], outward);
      Triangle(*shape, corner[0], corner[2], corner[3], outward);
    }
    return true;
  }

  bool Cylinder(const std::vector<std::string>& word) {
    MeshShape* shape = Current();
    if (!shape) return false;
    if (word.size() != 9)
      return Fail("cylinder takes top and bottom influences and six numbers");
    Influences top, bottom;
    float n[6];
    if (!ReadInfluences(word[1], top) || !ReadInfluences(word[2], bottom) ||
        !Numbers(word, 3, n, 6))
      return false;
    const float x = n[0], z = n[1], radius = n[2], y0 = n[3], y1 = n[4];
    const int sides = int(n[5]);
    // Converting back and comparing refuses a fraction: 8.5 becomes 8, which is not 8.5.
    if (float(sides) != n[5] || sides < 3 || sides > 64)
      return Fail("a cylinder has 3 to 64 sides");
    if (!(radius > 0.0f) || !(y0 < y1)) return Fail("a cylinder has a radius and a height");
    // With 8 sides the side adds 18 vertices and each cap 9, 36 together, within the 38 asked for
    // here.
    if (!Room(*shape, 4 * (sides + 1) + 2)) return false;
    const auto ring = [&](int i) {
      // The remainder makes ring(sides) exactly ring(0), so both copies of the seam stand at the
      // same place and leave no gap from rounding.
      const float angle = 2.0f * kPi * float(i % sides) / float(sides);
      return Vector(std::cos(angle), 0.0f, std::sin(angle));
    };
    // The side: two rings of sides + 1 vertices (the seam twice, for the
    // coordinates), normals outward.
    const int firstSide = shape->vertices.Size();
    for (int i = 0; i <= sides; ++i) {
      const Vector out = ring(i);
      const float u = float(i) / float(sides);
      AddVertex(*shape, Vector(x, y0, z) + out * radius, out, u, 1.0f, bottom);
      AddVertex(*shape, Vector(x, y1, z) + out * radius, out, u, 0.0f, top);
    }
    for (int i = 0; i < sides; ++i) {
      // The loop above added bottom and top vertices in turn, so bottoms sit at even offsets and
      // tops at odd ones. For side 1 and firstSide 0 these are b0 = 2, t0 = 3, b1 = 4 and t1 = 5.
      const int b0 = firstSide + 2 * i, t0 = b0 + 1, b1 = b0 + 2, t1 = b0 + 3;
      // The sum of the two edge normals points out through the middle of the side. It cannot
      // vanish, as with at least 3 sides the normals are at most 120 degrees apart.
      const Vector outward = ring(i) + ring(i + 1);
      Triangle(*shape, b0, b1, t1, outward);
      Triangle(*shape, b0, t1, t0, outward);
    }
    // The caps: a centre and a ring each, facing up and down.
    for (const bool upper : {false, true}) {
      const float y = upper ? y1 : y0;
      const Influences& influences = upper ? top : bottom;
      const Vector normal(0, upper ? 1.0f : -1.0f, 0);
      const int centre = AddVertex(*shape, Vector(x, y, z), normal, 0.5f, 0.5f, influences);
      for (int i = 0; i < sides; ++i) {
        const Vector out = ring(i);
        AddVertex(*shape, Vector(x, y, z) + out * radius, normal, 0.5f + 0.5f * out.x,
                  0.5f + 0.5f * out.z, influences);
      }
      // The cap's ring has no doubled seam, so the last triangle wraps round to the first ring
      // vertex.
      for (int i = 0; i < sides; ++i)
        Triangle(*shape, centre, centre + 1 + i, centre + 1 + (i + 1) % sides, normal);
    }
    return true;
  }

  // ------------------------------------------------------------ clips

  bool StartClip(const std::vector<std::string>& word) {
    if (!OrderJoints()) return false;
    if (word.size() != 4) return Fail("clip takes a name, a length and a key count");
    if (!ValidName(word[1])) return Fail("\"" + word[1] + "\" is not a name (letters, digits, _)");
    // Compared without case because WriteModel puts the lower-case clip name in the file name:
    // "Walk" and "walk" would write to the same file.
    for (const Clip& clip : clips)
      if (Lower(clip.name) == Lower(word[1]))
        return Fail("the clip \"" + word[1] + "\" is given twice");
    Clip clip;
    clip.name = word[1];
    float keys = 0;
    if (!Number(word[2], clip.length) || !Number(word[3], keys)) return false;
    if (!(clip.length > 0.0f)) return Fail("a clip's length is above 0");
    clip.keys = int(keys);
    if (float(clip.keys) != keys || clip.keys < 1 || clip.keys > kMaxKeys)
      return Fail("a clip has 1 to " + std::to_string(kMaxKeys) + " keys");
    clips.push_back(clip);
    return true;
  }

  // Applies to the latest clip, and the line must hold values for every key. In a clip of 4 keys a
  // turn has 3 + 4 = 7 words and a move 2 + 12 = 14.
  bool Key(const std::vector<std::string>& word) {
    if (clips.empty()) return Fail(word[0] + " comes after a clip");
    Clip& clip = clips.back();
    const bool turn = word[0] == "turn";
    const size_t first = turn ? 3 : 2;
    const size_t per = turn ? 1 : 3;
    if (word.size() < 2 || word.size() != first + per * size_t(clip.keys))
      return Fail(word[0] + " takes a joint" + (turn ? ", an axis" : "") + " and " +
                  std::to_string(per * size_t(clip.keys)) + " numbers for the clip's " +
                  std::to_string(clip.keys) + " keys");
    int joint = 0;
    if (!FindJoint(word[1], joint)) return false;
    std::vector<float> values(per * size_t(clip.keys));
    if (!Numbers(word, first, values.data(), values.size())) return false;
    Track& track = clip.tracks[joint];
    if (!turn) {
      if (!track.moves.empty()) return Fail("the clip moves \"" + word[1] + "\" twice");
      for (int k = 0; k < clip.keys; ++k)
        track.moves.push_back(Vector(values[3 * k], values[3 * k + 1], values[3 * k + 2]));
      return true;
    }
    const std::string& axis = word[2];
    if (axis != "x" && axis != "y" && axis != "z") return Fail("an axis is x, y or z");
    // Several turn lines for one joint, even about the same axis, add up in the order written,
    // unlike moves, of which a joint has one per clip.
    track.turns.push_back({axis[0] - 'x', values});
    return true;
  }

  // A key's local matrix: the turns in order, then the place (and move).
  Matrix KeyMatrix(int joint, const Track* track, int key) const {
    Matrix local = GIdentityMatrix;
    Vector place = specs[size_t(order[size_t(joint)])].place;
    if (track) {
      for (const auto& [axis, angles] : track->turns) {
        const float radians = angles[size_t(key)] * kPi / 180.0f;
        Matrix turn;
        if (axis == 0) turn.RotationX(radians);
        if (axis == 1) turn.RotationY(radians);
        if (axis == 2) turn.RotationZ(radians);
        local = local * turn;
      }
      if (!track->moves.empty()) place += track->moves[size_t(key)];
    }
    // Set after the products, so the turns do not rotate the joint's own offset. A move is added
    // to the bind place and does not replace it.
    local.SetRow(3, place, 1.0f);
    return local;
  }

  std::string AniBytes(const Clip& clip) const {
    std::string out = "skel";
    Put(out, &clip.length, 4);
    // Copied because the line below may add an empty track for joint 0, which then holds its bind
    // place at each key. The count is taken after that, or it would miss the added track.
    std::map<int, Track> tracks = clip.tracks;
    tracks[0];  // joint 0 always has a track
    const int32_t count = int32_t(tracks.size());
    Put(out, &count, 4);
    for (const auto& [joint, track] : tracks) {
      const std::string& jointName = specs[size_t(order[size_t(joint)])].name;
      const int32_t nameLength = int32_t(jointName.size());
      Put(out, &nameLength, 4);
      out += jointName;
      const int32_t keys = clip.keys;
      Put(out, &keys, 4);
      for (int k = 0; k < clip.keys; ++k) {
        // Keys are spread evenly from 0, and the last stands one step before the clip's end: a
        // length of 2 with 4 keys gives 0, 0.5, 1 and 1.5.
        const float time = clip.length * float(k) / float(clip.keys);
        const Matrix local = KeyMatrix(joint, &track, k);
        Put(out, &time, 4);
        Put(out, local.Floats(), sizeof(Matrix));
      }
    }
    return out;
  }

  // ------------------------------------------------------------ ragdoll

  // The joint's place in the bind pose: its offsets down from the root.
  Vector Place(int spec) const {
    Vector place(0, 0, 0);
    // Adding offsets is enough because OrderJoints gives the bind pose translations only. A hip at
    // (0,1,0) with a knee offset of (0,-0.5,0) puts the knee at (0,0.5,0).
    for (int at = spec; at >= 0; at = specs[size_t(at)].parent) place += specs[size_t(at)].place;
    return place;
  }

  int BodyOf(int spec) const {
    for (size_t i = 0; i < bodies.size(); ++i)
      if (bodies[i].spec == spec) return int(i);
    return -1;
  }

  // Links and settings go through here, so the body line of each joint they name must come first.
  bool JointWithBody(const std::string& name, int& spec) {
    spec = FindSpec(name);
    if (spec < 0) return Fail("no joint \"" + name + "\"");
    if (BodyOf(spec) < 0) return Fail("the joint \"" + name + "\" has no body");
    return true;
  }

  bool Body(const std::vector<std::string>& word) {
    if (word.size() != 9) return Fail("body takes a joint, a mass and six numbers");
    const int spec = FindSpec(word[1]);
    if (spec < 0) return Fail("no joint \"" + word[1] + "\"");
    if (BodyOf(spec) >= 0) return Fail("the joint \"" + word[1] + "\" has a body already");
    float n[7];
    if (!Numbers(word, 2, n, 7)) return false;
    if (!(n[0] > 0.0f)) return Fail("a body's mass is above 0");
    const Vector low(std::fmin(n[1], n[4]), std::fmin(n[2], n[5]), std::fmin(n[3], n[6]));
    const Vector high(std::fmax(n[1], n[4]), std::fmax(n[2], n[5]), std::fmax(n[3], n[6]));
    if (!(low.x < high.x && low.y < high.y && low.z < high.z))
      return Fail("a body's box has an extent along every axis");
    bodies.push_back({spec, n[0], low, high, lineNumber});
    return true;
  }

  bool Link(const std::vector<std::string>& word) {
    const bool hinge = word[0] == "hinge";
    if (word.size() != (hinge ? 5u : 6u))
      return Fail(word[0] + " takes two joints and " + (hinge ? "two" : "three") + " angles");
    RagdollLink link{hinge, -1, -1, {0, 0, 0}};
    if (!JointWithBody(word[1], link.reference) || !JointWithBody(word[2], link.attached))
      return false;
    // The order of the two joints matters: the first is the reference, in whose space SceneBytes
    // places the pivot, and the constraint takes the second one's name.
    if (link.reference == link.attached) return Fail("a joint links two bodies");
    if (!Numbers(word, 3, link.values, hinge ? 2 : 3)) return false;
    links.push_back(link);
    return true;
  }

  bool Setting(const std::vector<std::string>& word) {
    if (word.size() != 4) return Fail("setting takes a joint, a key and a value");
    int spec = 0;
    if (!JointWithBody(word[1], spec)) return false;
    static const char* const kKeys[] = {"Mass", "LinearDamping", "AngularDamping", "Friction",
                                        "Restitution"};
    bool known = false;
    for (const char* key : kKeys) known = known || word[2] == key;
    if (!known) return Fail("\"" + word[2] + "\" is no setting");
    float value = 0;
    // The number is only checked here; the settings keep the word as written, so no digits are
    // lost to rounding.
    if (!Number(word[3], value)) return false;
    settings[word[1]].push_back(word[2] + " = " + word[3]);
    return true;
  }

  static float Radians(float degrees) { return degrees * kPi / 180.0f; }

  // The ragdoll's scene: one collection of the bodies, one solver of the
  // links (format version 1370).
  std::string SceneBytes() const {
    hkewrite::Scene scene = hkewrite::SceneOf({});
    scene.name = "ragdoll";
    hkewrite::Collection& collection = scene.subspaces[0].collections[0];
    for (const RagdollBody& b : bodies) {
      const std::string& name = specs[size_t(b.spec)].name;
      const Vector place = Place(b.spec);
      // The description gives boxes in model space, but the body itself is moved to its joint, so
      // the joint's place is taken off. For a joint at height 1, a box from 0.8 to 1.4 becomes
      // -0.2 to 0.4.
      scene.geometries.push_back(
          hkewrite::BoxGeometry(name + "_box", b.low - place, b.high - place));
      hkewrite::Body body;
      body.name = name;
      body.translation = place;
      body.primitives = {hkewrite::PrimitiveOver(name + "_box", b.mass, true)};
      collection.bodies.push_back(body);
    }
    hkewrite::SolverAction solver;
    for (const RagdollLink& link : links) {
      const std::string& reference = specs[size_t(link.reference)].name;
      const std::string& attached = specs[size_t(link.attached)].name;
      // The attached joint's origin seen from the reference joint. A plain difference does, since
      // the bodies are given a translation and no rotation.
      const Vector pivot = Place(link.attached) - Place(link.reference);
      if (link.hinge) {
        hkewrite::HingeConstraint hinge;
        hinge.name = attached;
        hinge.bodyA = reference;
        hinge.bodyB = attached;
        hinge.positionA = pivot;
        // Hinges turn about the x axis, the same direction for both bodies.
        hinge.directionA = hinge.directionB = Vector(1, 0, 0);
        hinge.perpendicularA = hinge.perpendicularB = Vector(0, 0, 1);
        hinge.limited = true;
        hinge.minAngle = Radians(link.values[0]);
        hinge.maxAngle = Radians(link.values[1]);
        solver.constraints.push_back(hinge);
        continue;
      }
      // The twist axis runs from the reference joint to the attached one. Two joints at the same
      // place give no direction, and dividing by that length would fail, so y stands in.
      Vector twist = pivot.Length() > 0 ? pivot * (1.0f / pivot.Length()) : Vector(0, 1, 0);
      // The start direction must not be parallel to twist, or taking off its share along twist
      // would leave nothing to scale to length 1. So z is used unless twist lies nearly along it,
      // and then x. For twist (0,-1,0), plane stays (0,0,1) and the middle column becomes (1,0,0).
      Vector plane = std::fabs(twist.z) > 0.9f ? Vector(1, 0, 0) : Vector(0, 0, 1);
      plane = plane - twist * plane.Dot(twist);
      plane = plane * (1.0f / plane.Length());
      hkewrite::RagdollConstraint socket;
      socket.name = attached;
      socket.reference = reference;
      socket.attached = attached;
      // Both bodies get the same axes, so the bind pose is the zero of every angle; only the
      // fourth column, the pivot in each body's space, differs.
      for (Vector* columns : {socket.referenceColumns, socket.attachedColumns}) {
        columns[0] = twist;
        columns[1] = plane.Cross(twist);
        columns[2] = plane;
      }
      socket.referenceColumns[3] = pivot;
      socket.attachedColumns[3] = Vector(0, 0, 0);
      // One written angle gives limits on both sides of the bind pose: 30 means from -30 to 30
      // degrees, in radians. A hinge's two limits are used as written instead.
      socket.coneMin = -Radians(link.values[0]);
      socket.coneMax = Radians(link.values[0]);
      socket.twistMin = -Radians(link.values[1]);
      socket.twistMax = Radians(link.values[1]);
      socket.planeMin = -Radians(link.values[2]);
      socket.planeMax = Radians(link.values[2]);
      solver.constraints.push_back(socket);
    }
    if (!solver.constraints.empty()) scene.subspaces[0].actions.push_back(solver);
    return hkewrite::WriteScene(scene, hkewrite::Encoding::kText);
  }

  // Joints come out in name order, from the map, and each joint's lines in the order given.
  // Without setting lines the text is empty.
  std::string SettingsText() const {
    std::string out;
    for (const auto& [joint, lines] : settings) {
      out += "[" + joint + "]\n";
      for (const std::string& line : lines) out += line + "\n";
    }
    return out;
  }

  // ------------------------------------------------------------ output

  bool Finish(const std::string& modelName, ModelFiles& files) {
    // Does the ordering if no shape or clip line has, which also catches a description without
    // joints.
    if (!OrderJoints()) return false;
    if (shapes.Size() == 0) return Fail("a model needs a shape");
    for (int s = 0; s < shapes.Size(); ++s) {
      MeshShape& shape = shapes[s];
      if (shape.indices.Size() == 0) {
        // The reader is past the last line by now, so the error is pointed back at the line that
        // opened the shape.
        lineNumber = shapeLines[size_t(s)];
        return Fail("the shape \"" + std::string(shape.name.AsChar()) + "\" has no geometry");
      }
      // Each shape has one material group, which covers all its triangles.
      shape.groups[0].primitiveCount = shape.indices.Size() / 3;
      shape.Init();
    }
    AnimatedMesh mesh;
    mesh.name = modelName.c_str();
    mesh.skeleton.rootCount = skeleton.rootCount;
    mesh.skeleton.joints = skeleton.joints;
    mesh.shapes = shapes;
    ObjectPackageWriter writer(modelName.c_str());
    GMemFile package;
    if (!writer.Add(mesh, modelName.c_str()) || !package.OpenGrowable("package", "", nullptr) ||
        !writer.Write(package))
      return Fail("the model file could not be made");
    files.package.assign(reinterpret_cast<const char*>(package.GetPtr()),
                         size_t(package.GetSize()));
    for (const Clip& clip : clips) files.clips.push_back({clip.name, AniBytes(clip)});
    // Settings can be left out with the scene and nothing is lost, since a setting line is refused
    // unless its joint has a body.
    if (!bodies.empty()) {
      files.scene = SceneBytes();
      files.settings = SettingsText();
    }
    return true;
  }

  int lineNumber = 0;
  std::string error;
  std::vector<JointSpec> specs;
  bool ordered = false;
  std::vector<int> order;  // final joint index -> spec
  std::map<std::string, int> jointIndex;
  BindSkeleton skeleton;
  DynamicArray<MeshShape> shapes;
  // Runs parallel to shapes: the line each one was opened on.
  std::vector<int> shapeLines;
  std::vector<Clip> clips;
  std::vector<RagdollBody> bodies;
  std::vector<RagdollLink> links;
  std::map<std::string, std::vector<std::string>> settings;  // by joint
};

bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // The flush pushes buffered bytes out before the state is read, so a failed write is reported
  // here. A file that could not be opened also ends up false.
  return bool(out.flush());
}

}  // namespace

bool BuildModel(const std::string& name, const std::string& description, ModelFiles& files,
                std::string& message) {
  // Cleared before the name is checked, so a caller who reuses the object finds nothing old in it
  // after a failure.
  files = ModelFiles();
  if (!ValidName(name)) {
    message = "\"" + name + "\" is not a model name (letters, digits, _)";
    return false;
  }
  Reader reader;
  return reader.Run(name, description, files, message);
}

bool WriteModel(const char* descriptionPath, const char* folder, std::string& message) {
  std::ifstream in(descriptionPath, std::ios::binary);
  if (!in) {
    message = std::string("cannot read ") + descriptionPath;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string name = descriptionPath;
  // The model is named after the file, up to its first dot: "models/Knight.v2.txt" gives "knight".
  // Without a slash the search returns npos, and adding 1 wraps to 0, which keeps the whole path.
  // BuildModel then checks the characters.
  name = name.substr(name.find_last_of('/') + 1);
  name = Lower(name.substr(0, name.find('.')));
  ModelFiles files;
  if (!BuildModel(name, text.str(), files, message)) {
    message = std::string(descriptionPath) + ": " + message;
    return false;
  }
  // The file manager looks names up lower-case: the files are written so.
  const std::string base = std::string(folder) + "/" + name;
  // Nothing is written until the whole description has been built. After that, files go out one by
  // one, and a failure leaves those already written in place.
  if (!WriteBytes(base + ".zjmdl", files.package)) {
    message = "cannot write " + base + ".zjmdl";
    return false;
  }
  std::string written;
  for (const auto& [clip, bytes] : files.clips) {
    const std::string path = base + "." + Lower(clip) + ".ani";
    if (!WriteBytes(path, bytes)) {
      message = "cannot write " + path;
      return false;
    }
    written += (written.empty() ? "" : ", ") + Lower(clip);
  }
  // The scene has text only when there are bodies. Both ragdoll files are then written, the .rde
  // even when it is empty.
  if (!files.scene.empty()) {
    const std::pair<const char*, const std::string*> ragdollFiles[] = {
        {".hke", &files.scene}, {".rde", &files.settings}};
    for (const auto& [extension, bytes] : ragdollFiles)
      if (!WriteBytes(base + extension, *bytes)) {
        message = "cannot write " + base + extension;
        return false;
      }
  }
  message = "wrote " + base + ".zjmdl" + (written.empty() ? "" : " and the clips " + written) +
            (files.scene.empty() ? "" : " and its ragdoll (.hke, .rde)");
  return true;
}

}  // namespace modeltool
