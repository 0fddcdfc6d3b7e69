/*
 * Builds a scene file in memory by walking a tree of plain structs and appending to one byte
 * string. The write functions nest as the structs do: a scene writes geometries, marker lists and
 * subspaces, a subspace writes collections with their bodies and primitives, then actions, and a
 * solver action writes constraints. They share one Stream, which holds the encoding, while the
 * version passed down from the scene decides which keys appear. Call order is byte order, and
 * names that refer to other blocks are written unchecked. The helpers after the writers fill in
 * ready-made descriptions.
 */
#pragma once
// Our own writer of physics scene files (".hke") for tests, benchmarks and
// fuzz seeds, and for the model tool's ragdoll scenes; nothing in the engine
// writes them.
//
// hkewrite::Stream writes single values in either encoding (the table in
// physicskit/scene/reader/HkeTokenReader.h), for hand-made and hostile files.
// hkewrite::Scene describes a whole scene; WriteScene turns one description
// into either encoding, so a text and a binary file of the same scene can be
// compared after import.
//
// Layout of the text encoding: each keyword starts a line, its values follow
// on that line after single spaces; line ends are LF, or CR LF on request.
// In the binary encoding the end keywords that the reader's recovery looks
// for in their escaped form (END_GEOMETRY, END_COLLECTION, END_ACTION,
// END_DEFLECTOR, END_PRIMITIVE, END_RIGID_BODY) are written escaped, every
// other keyword plain (or every keyword escaped, on request).

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/math/Vector.h"
#include "physicskit/scene/reader/HkeHash.h"

namespace hkewrite {

enum class Encoding { kText, kBinary };

// Each option counts in one encoding and is ignored in the other: Keyword reads crlf in its text
// branch and escapeAll in its binary one.
struct Options {
  bool crlf = false;       // text: CR LF line ends
  bool escapeAll = false;  // binary: every keyword in its escaped form
};

// Values are appended at once and nothing already written is patched later, so a count has to be
// known before its items are written. The writing methods return the stream itself, which lets a
// keyword and its values chain in file order.
class Stream {
 public:
  explicit Stream(Encoding encoding, Options options = {})
      : encoding_(encoding), options_(options) {
    // The first byte tells the encodings apart. No line end follows it, because Keyword puts the
    // break in front of its word: a text scene begins with A, a line break, then BEGIN_WORLD
    // scene.
    bytes_ += encoding == Encoding::kText ? 'A' : 'B';
  }

  Encoding GetEncoding() const { return encoding_; }

  // Since the break comes before the word, two keywords in a row land on two lines, as
  // BEGIN_GEOMETRY and Inline do, and a text file ends without a final line break. The escaped
  // flag has no effect in text.
  Stream& Keyword(std::string_view keyword, bool escaped = false) {
    if (encoding_ == Encoding::kText) {
      bytes_ += options_.crlf ? "\r\n" : "\n";
      bytes_ += keyword;
      return *this;
    }
    // The marker goes out low byte first as EF CD AB 12, and the same hash follows it as in the
    // plain form. An escaped keyword therefore takes eight bytes and a plain one four.
    if (escaped || options_.escapeAll) Uint32(0x12ABCDEF);
    return Uint32(HkeHash(keyword));
  }
  // A name: spaces travel as byte 0x80 in the text encoding.
  Stream& Name(std::string_view name) {
    if (encoding_ == Encoding::kText) {
      bytes_ += ' ';
      // A space separates values in text, so a name with a real one would read as two words. Other
      // characters, tabs and line ends included, pass through unchanged.
      for (char c : name) bytes_ += c == ' ' ? char(0x80) : c;
      return *this;
    }
    bytes_ += name;
    // No length is written in the binary form, so this zero byte is what marks the end of the
    // name. An empty name is a lone zero byte here and a lone space in text.
    bytes_ += '\0';
    return *this;
  }
  Stream& Int(int32_t value) {
    if (encoding_ == Encoding::kText) return Word(std::to_string(value));
    // The cast keeps the two's complement bits, so -1 is written as four FF bytes.
    return Uint32(uint32_t(value));
  }
  Stream& Float(float value) {
    if (encoding_ == Encoding::kText) {
      // Nine significant digits bring every float back exactly.
      char text[32];
      // The general format drops trailing zeros: 0.5f becomes 0.5 and 0.1f becomes 0.100000001.
      // The longest results, such as -1.17549435e-38, have 15 characters, so the buffer cannot run
      // out and the error code is not looked at. Unlike printf, to_chars ignores the locale, so
      // the decimal point stays a point.
      const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 9);
      return Word(std::string_view(text, size_t(r.ptr - text)));
    }
    uint32_t bits;
    // Copying the bits keeps the value exact, down to the sign of a negative zero. 1.0f is
    // 0x3F800000 and is written as 00 00 80 3F.
    std::memcpy(&bits, &value, 4);
    return Uint32(bits);
  }
  Stream& Bool(bool value) {
    if (encoding_ == Encoding::kText) return Word(value ? "TRUE" : "FALSE");
    // A truth value takes one byte, not four, so the values after it in a binary file are not
    // aligned to four bytes.
    bytes_ += char(value ? 1 : 0);
    return *this;
  }
  Stream& Vec(const Vector& v) { return Float(v.x).Float(v.y).Float(v.z); }
  // The angle goes before the axis, and the axis is written as given, without being brought to
  // unit length: SampleScene passes one of (1, 2, 3).
  Stream& Rotation(float angle, const Vector& axis) { return Float(angle).Vec(axis); }
  // A value word of the text encoding as it stands.
  Stream& Word(std::string_view word) {
    // The encoding is not checked here. On a binary stream the space and the letters would go in
    // as plain bytes, which is why the typed methods call this in their text branches alone.
    bytes_ += ' ';
    bytes_ += word;
    return *this;
  }
  // Adds the bytes with no separator in either encoding. Bytes that contain a zero need a view
  // with an explicit length, since one made from a plain literal stops at the first zero.
  Stream& Raw(std::string_view bytes) {
    bytes_ += bytes;
    return *this;
  }
  Stream& Uint32(uint32_t v) {
    // Shifting sends the low byte first whatever the byte order of the machine: version 1370 is
    // 0x055A and becomes 5A 05 00 00.
    for (int i = 0; i < 4; ++i) bytes_ += char(v >> (8 * i));
    return *this;
  }

  const std::string& Bytes() const { return bytes_; }
  // The span borrows the stream's own buffer. It must not outlive the stream, and any later write
  // may move the buffer and leave the span dangling.
  std::span<const uint8_t> Span() const {
    return {reinterpret_cast<const uint8_t*>(bytes_.data()), bytes_.size()};
  }

 private:
  Encoding encoding_;
  Options options_;
  std::string bytes_;
};

// The default turns by nothing, yet keeps an axis of length one. Scenes here fill this struct by
// position, angle first, so the order of the fields matters.
struct Rotation {
  float angle = 0;
  Vector axis{1, 0, 0};
};

// The kind decides which fields reach the file: the radius goes out for SphericalPrimitive, the
// geometry and convex flag for GeometricPrimitive. Any other kind gets the common keys alone, and
// fields that do not fit the kind are dropped silently.
struct Primitive {
  std::string kind = "SphericalPrimitive";  // or "GeometricPrimitive", "PlanarPrimitive", ...
  std::string name = "primitive";
  float mass = 1;
  Rotation rotation;
  Vector translation{0, 0, 0};
  int32_t collisionMask = 0;  // written from version 1350 on
  float radius = 0.5f;        // spherical
  std::string geometry;       // geometric
  bool convex = true;         // geometric, from version 140 on
  bool collisionsDisabled = false;
};

struct Body {
  std::string name = "body";
  float elasticity = 0.4f;
  float staticFriction = 0.5f;
  float dynamicFriction = 0.4f;
  Rotation rotation;
  Vector translation{0, 0, 0};
  Vector linearVelocity{0, 0, 0};
  Vector angularVelocity{0, 0, 0};
  bool collisionsDisabled = false;
  bool active = true;
  Vector displacement{0, 0, 0};
  // Without a value neither DISPLAY_BODY nor CASTS_SHADOWS is written, so castsShadows has no
  // effect on a body that lacks this name.
  std::optional<std::string> displayBody;
  bool castsShadows = false;  // from version 160 on
  std::vector<Primitive> primitives;
};

struct Collection {
  std::string kind = "RBCollection";
  std::string name = "collection";
  std::string odeSolver = "RK45";
  float refreshRate = 60;
  std::vector<Body> bodies;
  // Pairs of body names. They are written after all bodies of the collection, so both names have
  // already appeared in the file if they belong to it.
  std::vector<std::pair<std::string, std::string>> noCollisions;
};

// Actions (BEGIN_ACTION kind ... END_ACTION), written after a subspace's
// collections. Body names name bodies of the subspace; an empty bodyB with
// twoBodies false leaves the second side to the world.
struct SpringAction {
  std::string name = "spring";
  std::string collection = "collection";
  std::string bodyA;
  Vector pointA{0, 0, 0};
  bool twoBodies = true;  // written from version 1350 on
  std::string bodyB;
  Vector pointB{0, 0, 0};
  float restitution = 10;  // the strength
  float restLength = 1;
  float damping = 0.5f;
  bool onCompression = true;  // from version 140 on
  bool onExtension = true;
};

struct DashpotAction {
  std::string name = "dashpot";
  std::string collection = "collection";
  float strength = 5;
  float damping = 0.5f;
  // Unlike the spring's flag, this one has a key at every version, so a one-bodied dashpot can be
  // written into old files too.
  bool twoBodies = true;
  std::string bodyA;
  Vector pointA{0, 0, 0};
  std::string bodyB;
  Vector pointB{0, 0, 0};  // LOCAL_POINT_B, or WORLD_POINT_A with one body
};

struct AngularDashpotAction {
  std::string name = "angular";
  std::string collection = "collection";
  float strength = 5;
  float damping = 0.5f;
  bool twoBodies = true;
  std::string bodyA;
  std::string bodyB;
  Rotation rotation;
};

// A motor names one body and no collection, unlike the springs and dashpots, which write a
// COLLECTION key.
struct MotorAction {
  std::string name = "motor";
  std::string body;
  Vector axis{0, 0, 1};
  float angularSpeed = 2;
  float gain = 1;
};

// Any action block written by hand (refused and unknown kinds).
struct RawAction {
  std::string kind;
  std::string name = "raw";
  std::function<void(Stream&)> content = nullptr;  // between the name and END_ACTION
};

// Constraints (BEGIN_CONSTRAINT kind ... END_CONSTRAINT) of a solver.
struct BreakableKeys {
  // JointScene fills this struct by position, so moving a field would change that scene without a
  // compile error. Strength and tau are written even when the constraint is not breakable; the
  // linear and angular strengths are not.
  bool on = false;
  float linearStrength = 0;
  float angularStrength = 0;
  float strength = 0;
  float tau = 0;
};

struct ConstraintBase {
  std::string name = "constraint";
  bool twoBodied = true;    // written from version 1330 on (the prismatic always)
  // Not the same value as breakable.tau. This one is written below version 1320 and the other from
  // 1370 on; between the two versions no TAU is written at all.
  float tau = 0.5f;         // point-to-point kinds below version 1320
  BreakableKeys breakable;  // from version 1370 on
};

struct PointToPointConstraint : ConstraintBase {
  std::string kind = "PointToPoint";  // or "FatPointToPoint"
  std::string bodyA, bodyB;
  Vector pointA{0, 0, 0}, pointB{0, 0, 0};
};

struct StiffSpringConstraint : ConstraintBase {
  std::string bodyA, bodyB;
  Vector pointA{0, 0, 0}, pointB{0, 0, 0};
  float length = 1;
};

struct LimitedPointToPointConstraint : ConstraintBase {
  std::string bodyA, bodyB;
  Vector positionA{0, 0, 0}, positionB{0, 0, 0};
  Rotation rotationA, rotationB;
  // WriteConstraint pairs these with its list of keys by index, minimum before maximum, so
  // limits[3] = 0.25 goes out as PARALLEL_MAX.
  float limits[6] = {-0.5f, 0.5f, -0.25f, 0.25f, -0.125f, 0.125f};  // twist, parallel, perp
};

// With one body it is the reference that is left out and the attached body that stays. The hinge
// and the point-to-point kinds do the reverse and drop their second body.
struct RagdollConstraint : ConstraintBase {
  std::string reference, attached;
  // From version 1370 on: columns twist, unused, plane, pivot of each side.
  Vector referenceColumns[4] = {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1), Vector(0, 0, 0)};
  Vector attachedColumns[4] = {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1), Vector(0, 0, 0)};
  // Below 1370.
  Vector worldPivot{0, 0, 0}, twistAxis{1, 0, 0}, planeAxis{0, 0, 1};
  // These limits are written at every version, while the frames and axes above them depend on it.
  float twistMin = -0.5f, twistMax = 0.5f, coneMin = -0.4f, coneMax = 0.4f;
  float planeMin = -0.3f, planeMax = 0.3f;
};

// Holds the joint's place twice, in each body's space and in the world, because the version picks
// which form is written. A scene meant for several versions has to fill both so that they agree.
struct HingeConstraint : ConstraintBase {
  std::string bodyA, bodyB;
  // From version 1370 on.
  Vector positionA{0, 0, 0}, positionB{0, 0, 0}, directionA{0, 0, 1}, directionB{0, 0, 1};
  Vector perpendicularA{1, 0, 0}, perpendicularB{1, 0, 0};
  // Below 1370.
  Vector worldPosition{0, 0, 0}, worldDirection{0, 0, 1};
  bool limited = false;
  float minAngle = -1, maxAngle = 1, friction = 0;
};

struct WheelConstraint : ConstraintBase {
  std::string chassis, wheel;
  // From version 1370 on.
  Vector pointInChassis{0, 0, 0}, pointInWheel{0, 0, 0};
  Vector hingeInChassis{1, 0, 0}, hingeInWheel{1, 0, 0};
  Vector steeringInChassis{0, 1, 0}, suspensionInChassis{0, 1, 0};
  // Below 1370.
  Vector worldPosition{0, 0, 0}, worldSpin{1, 0, 0}, worldSuspension{0, 1, 0};
  float suspensionMin = -0.25f, suspensionMax = 0.25f;
  float suspensionFriction = 0, spinVelocity = 0, spinGain = 0, spinFriction = 0;
};

// Limits and friction reach the file from version 1370 on. Below that the whole limit, its flag
// included, is dropped, whereas a hinge writes its limit at every version.
struct PrismaticConstraint : ConstraintBase {
  std::string reference, attached;
  Rotation rotation;
  Vector translation{0, 0, 0};
  Vector slide{1, 0, 0};
  bool limited = false;  // from version 1370 on
  float minimum = -1, maximum = 1, friction = 0;
};

// Any constraint block written by hand.
struct RawConstraint {
  std::string kind;
  std::string name = "raw";
  std::function<void(Stream&)> content = nullptr;  // between the name and END_CONSTRAINT
};

using Constraint = std::variant<PointToPointConstraint, StiffSpringConstraint,
                                LimitedPointToPointConstraint, RagdollConstraint, HingeConstraint,
                                WheelConstraint, PrismaticConstraint, RawConstraint>;

// Constraints are held by value in the order they will be written. A new kind in the Constraint
// variant needs its own WriteConstraint overload, or the visit in WriteAction does not compile.
struct SolverAction {
  std::string name = "solver";
  std::vector<Constraint> constraints;
  std::string collection = "collection";
  float deactivationThreshold = 0.1f;  // from version 1340 on
};

using Action = std::variant<SpringAction, DashpotAction, AngularDashpotAction, MotorAction,
                            SolverAction, RawAction>;

struct Subspace {
  std::string name = "subspace";
  Vector gravity{0, -9.81f, 0};
  float tolerance = 0.1f;
  // The two frequencies below are written when this is true and the version is at least 1340;
  // otherwise they are ignored.
  bool hasDeactivator = false;  // from version 1340 on
  float shortFrequency = 0.1f;
  float longFrequency = 1.0f;
  std::string resolver = "DEFAULT_RESOLVER";
  // One BEGIN_ENABLED_COLLISION_GROUPS block when not empty, before the
  // collections.
  std::vector<std::pair<int32_t, int32_t>> enabledGroups;
  std::vector<Collection> collections;
  std::vector<Action> actions;  // after the collections
  // Written after the actions, before END_SUBSPACE.
  std::function<void(Stream&)> extra;
};

struct Geometry {
  std::string kind = "Inline";
  std::string name = "geometry";
  std::vector<Vector> vertices;
  std::vector<int32_t> indices;  // three per triangle
};

// SampleScene fills markers by position as name, translation, rotation, so the fields must keep
// this order.
struct Marker {
  std::string name = "marker";
  Vector translation{0, 0, 0};
  Rotation rotation;
};

struct MarkerList {
  std::string name = "markers";
  std::vector<Marker> markers;
};

// The file's order is fixed whatever the order of filling: geometries, marker lists, then
// subspaces. A primitive's GEOMETRY name can thus refer to a block that has already been written.
// The default version is the highest one the writers test for.
struct Scene {
  std::string name = "scene";
  int32_t version = 1370;
  float worldScale = 1;
  std::function<void(Stream&)> beforeItems;  // right after WORLD_SCALE
  std::vector<Geometry> geometries;
  std::vector<MarkerList> markerLists;
  std::vector<Subspace> subspaces;
  std::function<void(Stream&)> afterItems;  // before END_WORLD
};

// The list leaves out END_CONSTRAINT, END_MARKER, END_SUBSPACE and END_WORLD among others, so
// their writers call Keyword directly. A block whose end keyword belongs to the list must be
// closed through End, or its binary form loses the marker.
inline bool EscapedEnd(std::string_view keyword) {
  return keyword == "END_GEOMETRY" || keyword == "END_COLLECTION" || keyword == "END_ACTION" ||
         keyword == "END_DEFLECTOR" || keyword == "END_PRIMITIVE" || keyword == "END_RIGID_BODY";
}

// A block's end keyword in the form the exporter writes it.
inline Stream& End(Stream& s, std::string_view keyword) {
  return s.Keyword(keyword, EscapedEnd(keyword));
}

// The two counts have no keywords of their own. As only Keyword starts a line, the name, the
// counts, all vertices and all indices share one text line, which for a box begins Inline crate 8.
inline void WriteGeometry(Stream& s, const Geometry& g) {
  s.Keyword("BEGIN_GEOMETRY").Keyword(g.kind).Name(g.name);
  s.Int(int32_t(g.vertices.size()));
  for (const Vector& v : g.vertices) s.Vec(v);
  // The count is rounded down while every index is written, so the list must hold a multiple of
  // three: four indices would announce one triangle and leave a stray number behind it.
  s.Int(int32_t(g.indices.size() / 3));
  for (int32_t i : g.indices) s.Int(i);
  End(s, "END_GEOMETRY");
}

inline void WritePrimitive(Stream& s, const Primitive& p, int32_t version) {
  s.Keyword("BEGIN_PRIMITIVE").Keyword(p.kind).Name(p.name);
  s.Keyword("MASS").Float(p.mass);
  s.Keyword("ROTATION").Rotation(p.rotation.angle, p.rotation.axis);
  s.Keyword("TRANSLATION").Vec(p.translation);
  // Versions are compared as plain integers, so the thresholds 140 and 160 lie before 1320, and a
  // file of version 160 has CONVEX but no COLLISION_MASK.
  if (version >= 1350) s.Keyword("COLLISION_MASK").Int(p.collisionMask);
  if (p.kind == "SphericalPrimitive") {
    s.Keyword("RADIUS").Float(p.radius);
  } else if (p.kind == "GeometricPrimitive") {
    s.Keyword("GEOMETRY").Name(p.geometry);
    if (version >= 140) s.Keyword("CONVEX").Bool(p.convex);
  }
  s.Keyword("COLLISIONS_DISABLED").Bool(p.collisionsDisabled);
  End(s, "END_PRIMITIVE");
}

inline void WriteBody(Stream& s, const Body& b, int32_t version) {
  s.Keyword("BEGIN_RIGID_BODY").Name(b.name);
  // The spelling is part of the key. In binary nothing but its hash is written, so another
  // spelling would be another key.
  s.Keyword("ELLASTICITY").Float(b.elasticity);
  s.Keyword("STATIC_FRICTION").Float(b.staticFriction);
  s.Keyword("DYNAMIC_FRICTION").Float(b.dynamicFriction);
  s.Keyword("ROTATION").Rotation(b.rotation.angle, b.rotation.axis);
  s.Keyword("TRANSLATION").Vec(b.translation);
  s.Keyword("LINEAR_VELOCITY").Vec(b.linearVelocity);
  s.Keyword("ANGULAR_VELOCITY").Vec(b.angularVelocity);
  s.Keyword("COLLISIONS_DISABLED").Bool(b.collisionsDisabled);
  s.Keyword("ACTIVE").Bool(b.active);
  s.Keyword("DISPLACEMENT").Vec(b.displacement);
  if (b.displayBody) {
    s.Keyword("DISPLAY_BODY").Name(*b.displayBody);
    if (version >= 160) s.Keyword("CASTS_SHADOWS").Bool(b.castsShadows);
  }
  // Primitives come after the body's own keys. MASS aside, ROTATION, TRANSLATION and
  // COLLISIONS_DISABLED are spelled alike in both blocks, and the nesting alone tells whose they
  // are.
  for (const Primitive& p : b.primitives) WritePrimitive(s, p, version);
  End(s, "END_RIGID_BODY");
}

inline void WriteCollection(Stream& s, const Collection& c, int32_t version) {
  s.Keyword("BEGIN_COLLECTION").Keyword(c.kind).Name(c.name);
  s.Keyword("ODE_SOLVER").Keyword(c.odeSolver);
  s.Keyword("REFRESH_RATE").Float(c.refreshRate);
  for (const Body& b : c.bodies) WriteBody(s, b, version);
  for (const auto& [a, b] : c.noCollisions) s.Keyword("NO_COLLISION").Name(a).Name(b);
  End(s, "END_COLLECTION");
}

inline void WriteAction(Stream& s, const SpringAction& a, int32_t version) {
  s.Keyword("BEGIN_ACTION").Keyword("Spring").Name(a.name);
  s.Keyword("COLLECTION").Name(a.collection);
  s.Keyword("BODY_A").Name(a.bodyA);
  s.Keyword("POINT_A").Vec(a.pointA);
  if (version >= 1350) s.Keyword("HAS_TWO_BODIES").Bool(a.twoBodies);
  // Below 1350 no key can say that the second body is missing, so BODY_B is written whatever the
  // flag holds. With twoBodies false and bodyB empty, such a file gets an empty name.
  if (a.twoBodies || version < 1350) s.Keyword("BODY_B").Name(a.bodyB);
  s.Keyword("POINT_B").Vec(a.pointB);
  s.Keyword("RESTITUTION").Float(a.restitution);
  s.Keyword("REST_LENGTH").Float(a.restLength);
  s.Keyword("DAMPING").Float(a.damping);
  if (version >= 140) {
    s.Keyword("ON_COMPRESSION").Bool(a.onCompression);
    s.Keyword("ON_EXTENSION").Bool(a.onExtension);
  }
  End(s, "END_ACTION");
}

// The keys both dashpots open with, up to BODY_A.
template <class Dashpot>
inline void WriteDashpotOpening(Stream& s, std::string_view kind, const Dashpot& a) {
  s.Keyword("BEGIN_ACTION").Keyword(kind).Name(a.name);
  s.Keyword("COLLECTION").Name(a.collection);
  s.Keyword("STRENGTH").Float(a.strength);
  s.Keyword("DAMPING").Float(a.damping);
  s.Keyword("TWO_BODIES").Bool(a.twoBodies);
  s.Keyword("BODY_A").Name(a.bodyA);
}

inline void WriteAction(Stream& s, const DashpotAction& a, int32_t) {
  WriteDashpotOpening(s, "Dashpot", a);
  s.Keyword("LOCAL_POINT_A").Vec(a.pointA);
  // pointB goes out under either key, so a caller who clears twoBodies must also change the point
  // from the body's space to the world's.
  if (a.twoBodies)
    s.Keyword("BODY_B").Name(a.bodyB).Keyword("LOCAL_POINT_B").Vec(a.pointB);
  else
    s.Keyword("WORLD_POINT_A").Vec(a.pointB);
  End(s, "END_ACTION");
}

inline void WriteAction(Stream& s, const AngularDashpotAction& a, int32_t) {
  WriteDashpotOpening(s, "AngularDashpot", a);
  if (a.twoBodies) s.Keyword("BODY_B").Name(a.bodyB);
  s.Keyword("ROTATION").Rotation(a.rotation.angle, a.rotation.axis);
  End(s, "END_ACTION");
}

inline void WriteAction(Stream& s, const MotorAction& a, int32_t) {
  s.Keyword("BEGIN_ACTION").Keyword("Motor").Name(a.name);
  s.Keyword("RIGID_BODY").Name(a.body);
  s.Keyword("AXIS").Vec(a.axis);
  s.Keyword("ANGULAR_SPEED").Float(a.angularSpeed);
  s.Keyword("GAIN").Float(a.gain);
  End(s, "END_ACTION");
}

inline void WriteAction(Stream& s, const RawAction& a, int32_t) {
  s.Keyword("BEGIN_ACTION").Keyword(a.kind).Name(a.name);
  // Calling an empty std::function would throw, so a block without content is closed right after
  // its name.
  if (a.content) a.content(s);
  End(s, "END_ACTION");
}

// The opening of a constraint block; answers whether the block names its
// second body (a file without TWO_BODIED always does).
inline bool WriteOpening(Stream& s, std::string_view kind, const ConstraintBase& c, int32_t version,
                         bool tau, bool alwaysTwoBodied = false) {
  s.Keyword("BEGIN_CONSTRAINT").Keyword(kind).Name(c.name);
  if (tau && version < 1320) s.Keyword("TAU").Float(c.tau);
  // Returns true here even if c.twoBodied is false. At version 1320 a one-bodied hinge still
  // writes RIGID_BODY_B, so callers have to branch on the result and not on the field.
  if (!alwaysTwoBodied && version < 1330) return true;
  s.Keyword("TWO_BODIED").Bool(c.twoBodied);
  return c.twoBodied;
}

inline void WriteBreakable(Stream& s, const BreakableKeys& b, int32_t version) {
  // Callers need no version check of their own. Below 1370 the whole group vanishes, including a
  // breakable flag that was set.
  if (version < 1370) return;
  s.Keyword("IS_BREAKABLE").Bool(b.on);
  if (b.on) {
    s.Keyword("LINEAR_STRENGTH").Float(b.linearStrength);
    s.Keyword("ANGULAR_STRENGTH").Float(b.angularStrength);
  }
  s.Keyword("STRENGTH").Float(b.strength);
  s.Keyword("TAU").Float(b.tau);
}

inline void WriteConstraint(Stream& s, const PointToPointConstraint& c, int32_t version) {
  const bool two = WriteOpening(s, c.kind, c, version, true);
  s.Keyword("RIGID_BODY_A").Name(c.bodyA).Keyword("LOCAL_POINT_A").Vec(c.pointA);
  if (two) s.Keyword("RIGID_BODY_B").Name(c.bodyB);
  // A one-bodied constraint loses the key for the body but keeps this point.
  s.Keyword("LOCAL_POINT_B").Vec(c.pointB);
  WriteBreakable(s, c.breakable, version);
  s.Keyword("END_CONSTRAINT");
}

inline void WriteConstraint(Stream& s, const StiffSpringConstraint& c, int32_t version) {
  // Passing false for tau means that this kind writes no TAU in its opening, not even below
  // version 1320, and c.tau goes unused.
  const bool two = WriteOpening(s, "StiffSpring", c, version, false);
  s.Keyword("RIGID_BODY_A").Name(c.bodyA).Keyword("LOCAL_POINT_A").Vec(c.pointA);
  if (two) s.Keyword("RIGID_BODY_B").Name(c.bodyB);
  s.Keyword("LOCAL_POINT_B").Vec(c.pointB);
  s.Keyword("SPRING_LENGTH").Float(c.length);
  WriteBreakable(s, c.breakable, version);
  s.Keyword("END_CONSTRAINT");
}

inline void WriteConstraint(Stream& s, const LimitedPointToPointConstraint& c, int32_t version) {
  const bool two = WriteOpening(s, "LimitedPointToPoint", c, version, true);
  s.Keyword("RIGID_BODY_A").Name(c.bodyA);
  s.Keyword("LOCAL_POS_A").Vec(c.positionA);
  s.Keyword("LOCAL_ROT_A").Rotation(c.rotationA.angle, c.rotationA.axis);
  if (two) s.Keyword("RIGID_BODY_B").Name(c.bodyB);
  s.Keyword("LOCAL_POS_B").Vec(c.positionB);
  s.Keyword("LOCAL_ROT_B").Rotation(c.rotationB.angle, c.rotationB.axis);
  const char* keys[6] = {"TWIST_MIN",    "TWIST_MAX",         "PARALLEL_MIN",
                         "PARALLEL_MAX", "PERPENDICULAR_MIN", "PERPENDICULAR_MAX"};
  for (int i = 0; i < 6; ++i) s.Keyword(keys[i]).Float(c.limits[i]);
  WriteBreakable(s, c.breakable, version);
  s.Keyword("END_CONSTRAINT");
}

inline void WriteConstraint(Stream& s, const RagdollConstraint& c, int32_t version) {
  const bool two = WriteOpening(s, "Ragdoll", c, version, false);
  if (two) s.Keyword("RIGID_BODY_REFERENCE").Name(c.reference);
  s.Keyword("RIGID_BODY_ATTACHED").Name(c.attached);
  if (version >= 1370) {
    // The suffix is the index, so the keys run from COL0 to COL3 and column 3 is the pivot. The
    // joined string is a temporary, which is enough because Keyword copies or hashes it before the
    // statement ends.
    for (int i = 0; i < 4; ++i)
      s.Keyword("CS_TO_REF_TM_COL" + std::to_string(i)).Vec(c.referenceColumns[i]);
    for (int i = 0; i < 4; ++i)
      s.Keyword("CS_TO_ATT_TM_COL" + std::to_string(i)).Vec(c.attachedColumns[i]);
    WriteBreakable(s, c.breakable, version);
  } else {
    s.Keyword("WORLD_PIVOT_POINT").Vec(c.worldPivot);
    s.Keyword("TWIST_AXIS").Vec(c.twistAxis);
    s.Keyword("PLANE_AXIS").Vec(c.planeAxis);
  }
  s.Keyword("TWIST_MIN").Float(c.twistMin).Keyword("TWIST_MAX").Float(c.twistMax);
  s.Keyword("CONE_MIN").Float(c.coneMin).Keyword("CONE_MAX").Float(c.coneMax);
  s.Keyword("PLANE_MIN").Float(c.planeMin).Keyword("PLANE_MAX").Float(c.planeMax);
  s.Keyword("END_CONSTRAINT");
}

inline void WriteConstraint(Stream& s, const HingeConstraint& c, int32_t version) {
  const bool two = WriteOpening(s, "Hinge", c, version, false);
  s.Keyword("RIGID_BODY_A").Name(c.bodyA);
  if (two) s.Keyword("RIGID_BODY_B").Name(c.bodyB);
  if (version >= 1370) {
    s.Keyword("HINGE_POS_IN_A").Vec(c.positionA).Keyword("HINGE_POS_IN_B").Vec(c.positionB);
    s.Keyword("HINGE_DIR_IN_A").Vec(c.directionA).Keyword("HINGE_DIR_IN_B").Vec(c.directionB);
    s.Keyword("HINGE_DIR_PERP_IN_A").Vec(c.perpendicularA);
    s.Keyword("HINGE_DIR_PERP_IN_B").Vec(c.perpendicularB);
    WriteBreakable(s, c.breakable, version);
  } else {
    s.Keyword("WORLD_HINGE_POS").Vec(c.worldPosition);
    s.Keyword("WORLD_HINGE_DIR").Vec(c.worldDirection);
  }
  // The flag is written at every version, but the angles and the friction follow only a true one,
  // so a reader must look at it to know which key comes next.
  s.Keyword("IS_LIMITED").Bool(c.limited);
  if (c.limited) {
    s.Keyword("LIMIT_MIN_ANGLE").Float(c.minAngle).Keyword("LIMIT_MAX_ANGLE").Float(c.maxAngle);
    s.Keyword("LIMIT_FRICTION").Float(c.friction);
  }
  s.Keyword("END_CONSTRAINT");
}

inline void WriteConstraint(Stream& s, const WheelConstraint& c, int32_t version) {
  const bool two = WriteOpening(s, "Carwheel", c, version, false);
  // A one-bodied wheel leaves out the chassis and keeps the wheel. The chassis points and axes
  // below are written all the same.
  if (two) s.Keyword("RIGID_BODY_CHASSIS").Name(c.chassis);
  s.Keyword("RIGID_BODY_WHEEL").Name(c.wheel);
  if (version >= 1370) {
    s.Keyword("POINT_IN_CHASSIS").Vec(c.pointInChassis);
    s.Keyword("POINT_IN_WHEEL").Vec(c.pointInWheel);
    s.Keyword("HINGE_IN_CHASSIS").Vec(c.hingeInChassis);
    s.Keyword("HINGE_IN_WHEEL").Vec(c.hingeInWheel);
    s.Keyword("STEERING_IN_CHASSIS").Vec(c.steeringInChassis);
    s.Keyword("SUSPENSION_IN_CHASSIS").Vec(c.suspensionInChassis);
    WriteBreakable(s, c.breakable, version);
  } else {
    s.Keyword("WORLD_CONSTRAINT_POS").Vec(c.worldPosition);
    s.Keyword("WORLD_SPIN_AXIS").Vec(c.worldSpin);
    s.Keyword("WORLD_SUSPENSION_AXIS").Vec(c.worldSuspension);
  }
  s.Keyword("SUSPENSION_MIN").Float(c.suspensionMin);
  s.Keyword("SUSPENSION_MAX").Float(c.suspensionMax);
  s.Keyword("SUSPENSION_FRICTION").Float(c.suspensionFriction);
  s.Keyword("SPIN_VELOCITY").Float(c.spinVelocity);
  s.Keyword("SPIN_GAIN").Float(c.spinGain);
  s.Keyword("SPIN_FRICTION").Float(c.spinFriction);
  s.Keyword("END_CONSTRAINT");
}

inline void WriteConstraint(Stream& s, const PrismaticConstraint& c, int32_t version) {
  // The last argument has TWO_BODIED written at every version and makes the result follow
  // c.twoBodied, so even a file of version 1300 can hold a prismatic without a reference body.
  const bool two = WriteOpening(s, "Prismatic", c, version, false, true);
  if (two) s.Keyword("RIGID_BODY_REFERENCE").Name(c.reference);
  s.Keyword("RIGID_BODY_ATTACHED").Name(c.attached);
  s.Keyword("B_TO_A_ROTATION").Rotation(c.rotation.angle, c.rotation.axis);
  s.Keyword("B_TO_A_TRANSLATION").Vec(c.translation);
  s.Keyword("SLIDE_DIRECTION_RELATIVE_TO_A").Vec(c.slide);
  // WriteBreakable tests the version by itself; the test here is needed for IS_LIMITED and the
  // limit keys.
  if (version >= 1370) {
    WriteBreakable(s, c.breakable, version);
    s.Keyword("IS_LIMITED").Bool(c.limited);
    if (c.limited) {
      s.Keyword("LIMIT_MIN").Float(c.minimum).Keyword("LIMIT_MAX").Float(c.maximum);
      s.Keyword("LIMIT_FRICTION").Float(c.friction);
    }
  }
  s.Keyword("END_CONSTRAINT");
}

inline void WriteConstraint(Stream& s, const RawConstraint& c, int32_t) {
  s.Keyword("BEGIN_CONSTRAINT").Keyword(c.kind).Name(c.name);
  if (c.content) c.content(s);
  s.Keyword("END_CONSTRAINT");
}

inline void WriteAction(Stream& s, const SolverAction& a, int32_t version) {
  s.Keyword("BEGIN_ACTION").Keyword("FastConstraintSolver").Name(a.name);
  for (const Constraint& c : a.constraints)
    std::visit([&](const auto& v) { WriteConstraint(s, v, version); }, c);
  // The solver names its collection after its constraints, whereas springs and dashpots do so
  // right after their own name.
  s.Keyword("RB_COLLECTION").Name(a.collection);
  if (version >= 1340) s.Keyword("DEACTIVATION_THRESHOLD").Float(a.deactivationThreshold);
  End(s, "END_ACTION");
}

inline void WriteSubspace(Stream& s, const Subspace& sub, int32_t version) {
  s.Keyword("BEGIN_SUBSPACE").Name(sub.name);
  s.Keyword("GRAVITY").Vec(sub.gravity);
  s.Keyword("TOLERANCE").Float(sub.tolerance);
  if (version >= 1340) {
    s.Keyword("HAS_DEACTIVATOR").Bool(sub.hasDeactivator);
    if (sub.hasDeactivator) {
      s.Keyword("DEACTIVATOR_SHORT_FREQUENCY").Float(sub.shortFrequency);
      s.Keyword("DEACTIVATOR_LONG_FREQUENCY").Float(sub.longFrequency);
    }
  }
  s.Keyword("RESOLVER").Keyword(sub.resolver);
  // An empty list writes no block at all, not an empty one.
  if (!sub.enabledGroups.empty()) {
    s.Keyword("BEGIN_ENABLED_COLLISION_GROUPS").Name("groups");
    // GROUP is a keyword, so the pair {1, 2} takes three lines in text: COLLISIONS_ENABLED, GROUP
    // 1 and GROUP 2.
    for (const auto& [a, b] : sub.enabledGroups)
      s.Keyword("COLLISIONS_ENABLED").Keyword("GROUP").Int(a).Keyword("GROUP").Int(b);
    s.Keyword("END_ENABLED_COLLISION_GROUPS");
  }
  for (const Collection& c : sub.collections) WriteCollection(s, c, version);
  for (const Action& a : sub.actions)
    std::visit([&](const auto& v) { WriteAction(s, v, version); }, a);
  if (sub.extra) sub.extra(s);
  s.Keyword("END_SUBSPACE");
}

inline void WriteMarkerList(Stream& s, const MarkerList& list) {
  s.Keyword("BEGIN_MARKER_LIST").Name(list.name);
  for (const Marker& m : list.markers) {
    s.Keyword("BEGIN_MARKER").Name(m.name);
    s.Keyword("TRANSLATION").Vec(m.translation);
    s.Keyword("ROTATION").Rotation(m.rotation.angle, m.rotation.axis);
    s.Keyword("END_MARKER");
  }
  s.Keyword("END_MARKER_LIST");
}

// Writes into a stream the caller owns, so bytes can be added before or after the scene. The hooks
// get the same stream and must leave their blocks closed, since the next item follows directly.
inline void WriteScene(Stream& s, const Scene& scene) {
  s.Keyword("BEGIN_WORLD").Name(scene.name);
  s.Keyword("VERSION").Int(scene.version);
  s.Keyword("WORLD_SCALE").Float(scene.worldScale);
  if (scene.beforeItems) scene.beforeItems(s);
  for (const Geometry& g : scene.geometries) WriteGeometry(s, g);
  for (const MarkerList& m : scene.markerLists) WriteMarkerList(s, m);
  for (const Subspace& sub : scene.subspaces) WriteSubspace(s, sub, scene.version);
  if (scene.afterItems) scene.afterItems(s);
  s.Keyword("END_WORLD");
}

// The scene is const and each call makes its own stream, so one description can be written in both
// encodings. Hooks and raw blocks run again on each call and should write the same content each
// time.
inline std::string WriteScene(const Scene& scene, Encoding encoding, Options options = {}) {
  Stream s(encoding, options);
  WriteScene(s, scene);
  return s.Bytes();
}

// The eight corners of the box from low to high, corner 0 at low, and its
// twelve triangles.
inline Geometry BoxGeometry(std::string name, const Vector& low, const Vector& high) {
  Geometry g;
  g.name = std::move(name);
  // Bit 0 of the index picks x, bit 1 y and bit 2 z. Corner 5 is binary 101 and lies at high x,
  // low y, high z.
  for (int i = 0; i < 8; ++i)
    g.vertices.push_back(
        Vector(i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z));
  // Two triangles per face, in the order low z, high z, low y, high y, low x, high x, wound so
  // that their right-hand normals point outwards. That holds as long as low is below high on each
  // axis; swapping one axis turns the box inside out.
  g.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
               2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  return g;
}

// A flat square grid of cells x cells quads (two triangles each) of size 1 at
// height y, centred on the origin: a concave-primitive mesh.
inline Geometry GridGeometry(std::string name, int cells, float y = 0) {
  Geometry g;
  g.name = std::move(name);
  const float half = cells * 0.5f;
  // The row j runs along z and i along x. Three cells give half = 1.5 and 4 x 4 = 16 vertices from
  // -1.5 to 1.5; zero cells give one vertex and no triangles.
  for (int j = 0; j <= cells; ++j)
    for (int i = 0; i <= cells; ++i) g.vertices.push_back(Vector(i - half, y, j - half));
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      // Each row has one vertex more than it has cells. With three cells, j = 1 and i = 2 give a =
      // 1 * 4 + 2 = 6, b = 7, c = 10 and d = 11.
      const int a = j * (cells + 1) + i;
      const int b = a + 1;
      const int c = a + cells + 1;
      const int d = c + 1;
      // Both triangles are wound so that their right-hand normals point up along y.
      g.indices.insert(g.indices.end(), {a, c, b, b, c, d});
    }
  }
  return g;
}

// Points on a sphere of the radius (a lat-long net of rings x segments plus
// the poles), with no triangles: a convex-hull primitive's geometry.
inline Geometry BallGeometry(std::string name, float radius, int rings = 4, int segments = 6) {
  Geometry g;
  g.name = std::move(name);
  g.vertices.push_back(Vector(0, radius, 0));
  g.vertices.push_back(Vector(0, -radius, 0));
  for (int r = 1; r <= rings; ++r) {
    // Dividing by rings + 1 keeps the rings off the poles, which were added once each above. Four
    // rings lie at 36, 72, 108 and 144 degrees, and with six segments the ball has 2 + 4 * 6 = 26
    // points.
    const float polar = 3.14159265f * r / (rings + 1);
    for (int s = 0; s < segments; ++s) {
      const float around = 6.2831853f * s / segments;
      g.vertices.push_back(Vector(radius * std::sin(polar) * std::cos(around),
                                  radius * std::cos(polar),
                                  radius * std::sin(polar) * std::sin(around)));
    }
  }
  return g;
}

// A scene of one subspace with one collection holding the bodies.
inline Scene SceneOf(std::vector<Body> bodies, std::vector<Geometry> geometries = {}) {
  Scene scene;
  scene.geometries = std::move(geometries);
  // The subspace and its collection keep their default names. The default name of the collection
  // is also the one the actions refer to, so JointScene can leave that field alone.
  scene.subspaces.emplace_back();
  scene.subspaces[0].collections.emplace_back();
  scene.subspaces[0].collections[0].bodies = std::move(bodies);
  return scene;
}

// A body of one sphere primitive at its origin.
inline Body SphereBody(const std::string& name, float mass = 1, float radius = 0.5f) {
  Body body;
  body.name = name;
  Primitive sphere;
  sphere.name = name + "_sphere";
  sphere.mass = mass;
  sphere.radius = radius;
  body.primitives.push_back(sphere);
  return body;
}

// A geometric primitive over the named geometry.
inline Primitive PrimitiveOver(const std::string& geometry, float mass, bool convex) {
  // The primitive finds its shape by name, so the scene must hold a geometry of exactly this name;
  // nothing here checks it.
  Primitive p;
  p.kind = "GeometricPrimitive";
  p.name = geometry + "_primitive";
  p.geometry = geometry;
  p.mass = mass;
  p.convex = convex;
  return p;
}

// A scene with every kind of block the reader builds: a mesh floor, a box
// crate, a body of a sphere and a hull, a body that collides with nothing,
// a second collection, marker lists, enabled groups, a disabled pair,
// names with spaces, displacements and rotations.
inline Scene SampleScene() {
  Scene scene =
      SceneOf({}, {BoxGeometry("crate", Vector(-0.5f, -0.25f, -1), Vector(0.5f, 0.25f, 1)),
                   BallGeometry("rock", 0.8f), GridGeometry("floor", 3, -2)});
  MarkerList markers;
  markers.name = "sockets";
  markers.markers = {{"hand socket", Vector(0.1f, 0.2f, 0.3f), {0.7f, Vector(1, 2, 3)}},
                     {"foot", Vector(-1, 0, 0), {}}};
  scene.markerLists = {markers};
  // The reference points into the scene's vector and stays valid because no subspace is added
  // after this. Adding one could move the vector's contents.
  Subspace& subspace = scene.subspaces[0];
  subspace.hasDeactivator = true;
  // The numbers match the collision masks set below: 1 for the crate, 2 for the rock's hull and 4
  // for the floor. The second pair names the floor's number twice.
  subspace.enabledGroups = {{1, 2}, {4, 4}};

  Body floor;
  floor.name = "floor";
  // The grid is an open sheet of triangles, so it is marked not convex. The rock's geometry has
  // points but no triangles and has to be marked convex.
  floor.primitives = {PrimitiveOver("floor", 0, false)};
  floor.primitives[0].collisionMask = 4;

  Body crate;
  crate.name = "Crate One";
  crate.translation = Vector(1.1f, 2.2f, -3.3f);
  crate.rotation = {0.3f, Vector(0.2f, 1, 0.1f)};
  crate.displacement = Vector(0, 0.1f, 0);
  crate.linearVelocity = Vector(0.5f, 0, -0.25f);
  crate.angularVelocity = Vector(0, 1.5f, 0);
  crate.primitives = {PrimitiveOver("crate", 2.5f, true)};
  crate.primitives[0].collisionMask = 1;
  crate.primitives[0].rotation = {0.1f, Vector(0, 0, 1)};

  Body rock = SphereBody("rock", 3, 0.3f);
  rock.translation = Vector(-4, 1, 0.5f);
  // SphereBody has already put a sphere at index 0, so the hull becomes index 1. The body then
  // holds masses of 3 and 1.5.
  rock.primitives.push_back(PrimitiveOver("rock", 1.5f, true));
  rock.primitives[1].translation = Vector(0, 0.5f, 0);
  rock.primitives[1].collisionMask = 2;
  rock.active = false;
  rock.displayBody = "rock mesh";

  Body ghost = SphereBody("ghost", 1, 0.2f);
  ghost.collisionsDisabled = true;

  // The bodies are copied here, so a change to floor, crate, rock or ghost after this line would
  // not reach the scene.
  subspace.collections[0].bodies = {floor, crate, rock, ghost};
  subspace.collections[0].noCollisions = {{"rock", "Crate One"}};
  Collection second;
  // Needs a name of its own, because the first collection already has the default one.
  second.name = "second";
  second.bodies = {SphereBody("pebble", 0.1f, 0.05f)};
  subspace.collections.push_back(second);
  return scene;
}

}  // namespace hkewrite

namespace hkewrite {

// Three bodies ("a", "b" with a displacement, "c" heavier) joined by every
// action and constraint kind the reader builds, one-bodied and two-bodied,
// breakable and limited where the version has the keys, plus refused and
// unknown kinds: the scene of one format version.
inline Scene JointScene(int32_t version) {
  Body a = SphereBody("a"), b = SphereBody("b"), c = SphereBody("c", 2);
  a.translation = Vector(0, 2, 0);
  b.translation = Vector(1, 2, 0);
  b.displacement = Vector(0, 0.1f, 0);
  c.translation = Vector(2, 2, 0);
  Scene scene = SceneOf({a, b, c});
  scene.version = version;
  // Stays valid while no subspace is added. The descriptions below are reused after being pushed:
  // push_back copies, so a later edit does not touch the entry already in the list.
  std::vector<Action>& actions = scene.subspaces[0].actions;

  SpringAction spring;
  spring.bodyA = "a";
  spring.bodyB = "b";
  spring.pointA = Vector(0.1f, 0, 0);
  spring.pointB = Vector(-0.1f, 0, 0);
  actions.push_back(spring);
  spring.name = "anchored spring";
  spring.twoBodies = false;
  spring.pointB = Vector(0, 5, 0);
  // Below 1350 the writer would name body b after all and give it the world point (0, 5, 0), which
  // makes a different spring, so old scenes go without this one. The anchored dashpot below needs
  // no such test.
  if (version >= 1350) actions.push_back(spring);
  DashpotAction dashpot;
  dashpot.bodyA = "b";
  dashpot.bodyB = "c";
  actions.push_back(dashpot);
  dashpot.name = "anchored dashpot";
  dashpot.twoBodies = false;
  dashpot.pointB = Vector(1, 3, 0);
  actions.push_back(dashpot);
  AngularDashpotAction angular;
  angular.bodyA = "a";
  angular.bodyB = "c";
  angular.rotation = {0.5f, Vector(0, 1, 0)};
  actions.push_back(angular);
  MotorAction motor;
  motor.body = "c";
  motor.axis = Vector(0, 0, 2);
  actions.push_back(motor);
  actions.push_back(RawAction{"Drag", "drag", {}});
  actions.push_back(RawAction{"Wind", "wind", [](Stream& s) { s.Keyword("STRENGTH").Float(1); }});

  SolverAction solver;
  PointToPointConstraint ball;
  ball.name = "ball";
  ball.bodyA = "a";
  ball.bodyB = "b";
  ball.pointA = Vector(0.5f, 0, 0);
  ball.pointB = Vector(-0.5f, 0, 0);
  // By position: breakable, linear strength 3, angular strength 1, strength 0.5, tau 0.1. Below
  // version 1370 none of it is written.
  ball.breakable = {true, 3, 1, 0.5f, 0.1f};
  solver.constraints.push_back(ball);
  ball.name = "fat";
  ball.kind = "FatPointToPoint";
  // Body names, pointA and the breakable keys carry over from the ball. Below version 1330 there
  // is no key for the flag, and the block still names body b.
  ball.twoBodied = false;
  ball.pointB = Vector(1, 3, 0);
  solver.constraints.push_back(ball);
  StiffSpringConstraint stiff;
  stiff.name = "stiff";
  stiff.bodyA = "b";
  stiff.bodyB = "c";
  stiff.length = 1.5f;
  solver.constraints.push_back(stiff);
  LimitedPointToPointConstraint limited;
  limited.name = "limited";
  limited.bodyA = "a";
  limited.bodyB = "c";
  limited.rotationA = {0.3f, Vector(0, 0, 1)};
  solver.constraints.push_back(limited);
  RagdollConstraint ragdoll;
  ragdoll.name = "ragdoll";
  ragdoll.reference = "a";
  ragdoll.attached = "b";
  ragdoll.coneMin = 0.1f;
  ragdoll.coneMax = 0.5f;
  ragdoll.worldPivot = Vector(0.5f, 2, 0);
  solver.constraints.push_back(ragdoll);
  HingeConstraint hinge;
  hinge.name = "hinge";
  hinge.bodyA = "b";
  hinge.bodyB = "c";
  hinge.positionA = Vector(0.5f, 0, 0);
  hinge.positionB = Vector(-0.5f, 0, 0);
  // The same place as the two points above: b stands at (1, 2, 0) and c at (2, 2, 0), so b plus
  // 0.5 and c minus 0.5 on x both give (1.5, 2, 0).
  hinge.worldPosition = Vector(1.5f, 2, 0);
  solver.constraints.push_back(hinge);
  hinge.name = "limited hinge";
  hinge.twoBodied = false;
  hinge.limited = true;
  hinge.breakable.on = true;
  hinge.breakable.linearStrength = 100;
  solver.constraints.push_back(hinge);
  WheelConstraint wheel;
  wheel.name = "wheel";
  wheel.chassis = "a";
  wheel.wheel = "c";
  wheel.pointInChassis = Vector(2, -0.5f, 0);
  // Again the chassis point in world space: a stands at (0, 2, 0), and adding (2, -0.5, 0) gives
  // (2, 1.5, 0).
  wheel.worldPosition = Vector(2, 1.5f, 0);
  solver.constraints.push_back(wheel);
  PrismaticConstraint prismatic;
  prismatic.name = "prismatic";
  prismatic.reference = "a";
  prismatic.attached = "b";
  prismatic.translation = Vector(1, 0, 0);
  prismatic.limited = true;
  solver.constraints.push_back(prismatic);
  prismatic.name = "anchored prismatic";
  prismatic.twoBodied = false;
  prismatic.limited = false;
  prismatic.translation = Vector(2, 2, 0);
  solver.constraints.push_back(prismatic);
  solver.constraints.push_back(RawConstraint{"Pulley", "pulley", {}});
  // The solver goes in last because the list takes a copy; pushed earlier, it would lack the
  // constraints added afterwards.
  actions.push_back(solver);
  return scene;
}

}  // namespace hkewrite
