// The model tool: a description becomes a model file the object package
// reader opens (joints depth-first, shapes with their influences) and one
// animation file per clip (a track for joint 0 and each joint the clip
// turns or moves, the keys evenly spaced); descriptions it cannot make are
// refused with their line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/objects/ObjectPackage.h"
#include "physicskit/scene/bodies/HkeGeometry.h"
#include "physicskit/scene/bodies/HkePrimitive.h"
#include "physicskit/scene/bodies/HkeRigidBody.h"
#include "physicskit/scene/constraints/HkeConstraint.h"
#include "physicskit/scene/reader/HkeReport.h"
#include "physicskit/scene/world/HkeImporter.h"
#include "physicskit/scene/world/HkeWorld.h"
#include "platform/physics/BulletKit.h"
#include "render/model/AnimatedMesh.h"
#include "tests/support/TempFolder.h"
#include "tools/modeltool/ModelDescription.h"

namespace {

// Two roots given out of depth-first order, a shape of one box on the
// first root and one blended cylinder, a clip turning the child.
const char kTwoRoots[] =
    "joint a - 1 0 0\n"
    "joint b - 0 2 0   # a second root\n"
    "joint a1 a 0 1 0\n"
    "shape hull cloth\n"
    "box a 0 0 0 1 1 1\n"
    "cylinder a1 a=0.25,b=0.75 0 0 0.5 0 1 4\n"
    "clip nod 1.0 2\n"
    "turn a1 z 0 90\n";

// The package is written to disk because the reader opens it by path; the clip's bytes are taken
// apart by hand, which pins down the file layout itself.
TEST(ModelTool, FilesHoldTheJointsDepthFirstAndTheClipsTracks) {
  modeltool::ModelFiles files;
  std::string message;
  ASSERT_TRUE(modeltool::BuildModel("thing", kTwoRoots, files, message)) << message;
  TempFolder folder;
  const std::string path = folder.Write("thing.zjmdl", files.package);
  ObjectPackage package(path.c_str());
  ASSERT_EQ(package.GetEntryCount(), 1);
  EXPECT_STREQ(package.GetEntryClassName(0).AsChar(), "AnimatedMesh");
  // The cast gives null when the entry is of another class, and the assert below stops the test
  // before the pointer is used.
  auto* mesh = dynamic_cast<AnimatedMesh*>(package.GetInstance(0));
  ASSERT_NE(mesh, nullptr);
  EXPECT_STREQ(mesh->name.AsChar(), "thing");

  const BindSkeleton& skeleton = mesh->skeleton;
  EXPECT_EQ(skeleton.rootCount, 2);
  ASSERT_EQ(skeleton.JointCount(), 3);
  // The description gives a, b, a1, but a child has to follow its parent's branch before the next
  // root starts. So a1 takes index 1 and b moves to 2, and every joint index further down refers
  // to this new order.
  const char* names[] = {"a", "a1", "b"};
  const int parents[] = {-1, 0, -1};
  const Vector places[] = {{1, 0, 0}, {0, 1, 0}, {0, 2, 0}};
  for (int j = 0; j < 3; ++j) {
    EXPECT_STREQ(skeleton.joints[j].name.AsChar(), names[j]);
    EXPECT_EQ(skeleton.joints[j].parent, parents[j]);
    // Row 3 of the matrix holds the translation, measured from the parent: a1 has (0, 1, 0)
    // although its parent stands at x = 1.
    const Vector t = skeleton.joints[j].localBind.GetRow(3);
    EXPECT_EQ(t.x, places[j].x);
    EXPECT_EQ(t.y, places[j].y);
    EXPECT_EQ(t.z, places[j].z);
  }

  ASSERT_EQ(mesh->shapes.Size(), 1);
  const MeshShape& shape = mesh->shapes[0];
  EXPECT_STREQ(shape.name.AsChar(), "hull");
  ASSERT_EQ(shape.groups.Size(), 1);
  EXPECT_STREQ(shape.groups[0].name.AsChar(), "cloth");
  // A box is 24 vertices and 12 triangles; a cylinder of 4 sides two
  // rings of 5, two caps of 1 + 4, 4 x 2 + 2 x 4 triangles.
  EXPECT_EQ(shape.vertices.Size(), 24 + 20);
  EXPECT_EQ(shape.groups[0].primitiveCount, 12 + 16);
  // The influences run parallel to the vertices, one list per vertex, so the sizes must agree
  // before they are indexed.
  ASSERT_EQ(shape.influences.Size(), shape.vertices.Size());
  // The box on a (joint 0); the cylinder's first vertex is on its lower
  // ring, blended: a (0) a quarter, b (2) three quarters.
  EXPECT_EQ(shape.influences[0].Size(), 1);
  EXPECT_EQ(shape.influences[0][0].joint, 0);
  // The box fills vertices 0 to 23, so the cylinder starts at 24.
  const DynamicArray<VertexInfluence>& blended = shape.influences[24];
  ASSERT_EQ(blended.Size(), 2);
  EXPECT_EQ(blended[0].joint, 0);
  // A quarter and three quarters are exact in binary, so the weights can be compared without a
  // tolerance.
  EXPECT_EQ(blended[0].weight, 0.25f);
  EXPECT_EQ(blended[1].joint, 2);
  EXPECT_EQ(blended[1].weight, 0.75f);
  // The vertex right after the first lower one belongs to the upper ring, so the rings' vertices
  // alternate.
  EXPECT_EQ(shape.influences[25][0].joint, 1) << "the upper ring on a1";
  // Triangles are clockwise seen from outside: the box's first face (x =
  // 0) faces -x.
  const Vector& p0 = shape.vertices[shape.indices[0]].position;
  // The cross product of the triangle's two edges has to point out of the box. Swapping two
  // indices would turn the winding round and flip the sign.
  const Vector front = (shape.vertices[shape.indices[1]].position - p0)
                           .Cross(shape.vertices[shape.indices[2]].position - p0);
  EXPECT_LT(front.x, 0.0f);
  package.RemoveInstance(mesh);
  // The mesh is taken out of the package first, so the package no longer lists it when it is
  // deleted here.
  delete mesh;

  // The clip: joint 0's track (its bind pose) and a1's, two keys each, at
  // 0 and 0.5; a1's second key turned a quarter about z, in its place.
  ASSERT_EQ(files.clips.size(), 1u);
  EXPECT_EQ(files.clips[0].first, "nod");
  const std::string& ani = files.clips[0].second;
  // The header takes 12 bytes: tag, length and track count. Each of the two tracks has a name
  // length, a key count and two keys of 68 bytes (a 4-byte time and a 64-byte matrix), 144 in all,
  // and the names add 1 + 2 characters: 12 + 288 + 3 = 303. Joint b gets no track, as the clip
  // does not touch it.
  ASSERT_EQ(ani.size(), 4 + 4 + 4 + 2 * (4 + 4 + 2 * 68) + 1 + 2);
  EXPECT_EQ(ani.substr(0, 4), "skel");
  float length;
  int32_t tracks;
  // Values are copied out because they need not be aligned: after the one-letter name "a" the key
  // count starts at byte 17.
  std::memcpy(&length, &ani[4], 4);
  std::memcpy(&tracks, &ani[8], 4);
  EXPECT_EQ(length, 1.0f);
  EXPECT_EQ(tracks, 2);
  // Walks through the file track by track from the end of the header. The first track takes bytes
  // 12 to 156, the second starts at 157 and ends at 303, the size checked above.
  size_t at = 12;
  for (const char* track : {"a", "a1"}) {
    int32_t nameLength, keys;
    std::memcpy(&nameLength, &ani[at], 4);
    EXPECT_EQ(ani.substr(at + 4, size_t(nameLength)), track);
    at += 4 + size_t(nameLength);
    std::memcpy(&keys, &ani[at], 4);
    ASSERT_EQ(keys, 2);
    at += 4;
    for (int k = 0; k < 2; ++k) {
      float time;
      Matrix local;
      std::memcpy(&time, &ani[at], 4);
      std::memcpy(&local, &ani[at + 4], sizeof(Matrix));
      at += 68;
      // The spacing is the length divided by the number of keys, 1.0 / 2, so the last key lies at
      // 0.5 and not at the clip's end.
      EXPECT_EQ(time, 0.5f * float(k));
      // The turn line gives one angle per key, 0 and 90, so only the second key of a1 differs from
      // the bind pose.
      const bool turned = std::string(track) == "a1" && k == 1;
      // A quarter turn makes the first row (0, 1, 0) and the second (-1, 0, 0). The tolerance is
      // needed because the cosine of 90 degrees does not come out as exactly zero in floats.
      EXPECT_NEAR(local(0, 0), turned ? 0.0f : 1.0f, 1e-6f);
      EXPECT_NEAR(local(0, 1), turned ? 1.0f : 0.0f, 1e-6f) << "x turns towards y";
      EXPECT_NEAR(local(1, 0), turned ? -1.0f : 0.0f, 1e-6f);
      // A key holds the joint's whole local matrix, not a change from the bind pose, so the
      // translation must still be the joint's place even where it is turned.
      EXPECT_EQ(local.GetRow(3).y, std::string(track) == "a" ? 0.0f : 1.0f);
      EXPECT_EQ(local.GetRow(3).x, std::string(track) == "a" ? 1.0f : 0.0f);
    }
  }
}

// The description's file name, without its extension, becomes the model's name; a clip's file has
// the clip's name between the model's name and the extension.
TEST(ModelTool, WriteModelNamesTheFilesAfterTheDescription) {
  TempFolder folder;
  const std::string description = folder.Write("Thing.txt", kTwoRoots);
  std::string message;
  ASSERT_TRUE(modeltool::WriteModel(description.c_str(), folder.Path().c_str(), message))
      << message;
  EXPECT_TRUE(TempFolder::Exists(folder / "thing.zjmdl")) << "written lower-case";
  EXPECT_TRUE(TempFolder::Exists(folder / "thing.nod.ani"));
  // The message still has whatever the first call left in it, so the exact comparison below also
  // shows that a failure replaces it.
  EXPECT_FALSE(modeltool::WriteModel((folder / "missing.txt").c_str(), folder.Path().c_str(),
                                     message));
  EXPECT_EQ(message, "cannot read " + (folder / "missing.txt"));
}

// A figure with a ragdoll: the scene holds a body per "body" at its
// joint's place, the box seen from there, and the sockets and hinges as
// ragdoll joints and limited hinges; the settings a section per joint.
TEST(ModelTool, BodiesBecomeTheRagdollsSceneAndSettings) {
  // Joints are placed relative to their parents but body boxes in the model's space: the knee
  // stands at y = 0.5 and its box runs from 0.1 to 0.6 around it.
  const char text[] =
      "joint hip - 0 1 0\n"
      "joint knee hip 0 -0.5 0\n"
      "joint toe knee 0 -0.5 0.2\n"
      "shape s t\n"
      "box hip 0 0 0 1 1 1\n"
      "body hip 10 -0.2 0.9 -0.1 0.2 1.1 0.1\n"
      "body knee 4 -0.1 0.1 -0.1 0.1 0.6 0.1\n"
      "body toe 1 -0.05 0 0 0.05 0.1 0.3\n"
      "socket hip knee 30 45 20\n"
      "hinge knee toe 0 90\n"
      "setting knee Friction 1.5\n"
      "setting knee Mass 6\n";
  modeltool::ModelFiles files;
  std::string message;
  ASSERT_TRUE(modeltool::BuildModel("leg", text, files, message)) << message;
  // Only joints with a setting line get a section, so hip and toe are absent.
  EXPECT_EQ(files.settings, "[knee]\nFriction = 1.5\nMass = 6\n");

  // The scene is built on this world, so it lives in the inner block and is destroyed before the
  // world is released.
  KitRef<KitWorld> kitWorld = GetBulletKit().CreateWorld(KitWorldDesc{});
  {
    HkeWorld scene(*kitWorld);
    HkeReport report;
    ASSERT_TRUE(HkeImporter::Import(
        {reinterpret_cast<const uint8_t*>(files.scene.data()), files.scene.size()}, scene,
        report));
    // The count is asserted because the bodies are read by index below, in the order of the
    // description.
    ASSERT_EQ(scene.CountRigidBodies(), 3);
    // Places are summed down the chain of joints: the toe is at y = 1 - 0.5 - 0.5 = 0, with z =
    // 0.2.
    const Vector places[] = {Vector(0, 1, 0), Vector(0, 0.5f, 0), Vector(0, 0, 0.2f)};
    const float masses[] = {10, 4, 1};
    for (int i = 0; i < 3; ++i) {
      const RigidBody& body = *scene.GetRigidBody(i);
      EXPECT_NEAR((body.GetKitBody()->GetPosition() - places[i]).Length(), 0, 1e-5);
      EXPECT_NEAR(body.GetKitBody()->GetMass(), masses[i], 1e-4);
    }
    EXPECT_EQ(scene.GetRigidBody(1)->GetName(), "knee");
    const auto* primitive =
        dynamic_cast<const GeometricPrimitive*>(scene.GetRigidBody(1)->GetPrimitives()[0].get());
    ASSERT_NE(primitive, nullptr);
    const auto vertices = primitive->GetGeometry()->GetVertices();
    ASSERT_EQ(vertices.size(), 8u);
    // The first vertex is the box's lowest corner: (-0.1, 0.1, -0.1) less the knee's place (0,
    // 0.5, 0) gives (-0.1, -0.4, -0.1).
    EXPECT_NEAR((vertices[0] - Vector(-0.1f, -0.4f, -0.1f)).Length(), 0, 1e-6)
        << "seen from the joint";
    ASSERT_EQ(scene.CountConstraints(), 2);
    EXPECT_STREQ(scene.GetConstraint(0)->GetTypeName(), "Ragdoll");
    // The assert below guards against a constraint whose parameters are of another kind.
    const auto* socket = scene.GetConstraint(0)->GetKitObject()->GetParamsOf<KitRagdollParams>();
    ASSERT_NE(socket, nullptr);
    // The description gives degrees and the constraint holds radians. The first number of the
    // socket line is the cone's half angle, the second the twist limit: 30 becomes about 0.524 and
    // 45 about 0.785.
    EXPECT_NEAR(socket->coneHalfAngle, 30 * 3.14159265f / 180, 1e-5);
    EXPECT_NEAR(socket->twistMax, 45 * 3.14159265f / 180, 1e-5);
    EXPECT_STREQ(scene.GetConstraint(1)->GetTypeName(), "Hinge");
    const auto* hinge =
        scene.GetConstraint(1)->GetKitObject()->GetParamsOf<KitLimitedHingeParams>();
    ASSERT_NE(hinge, nullptr);
    // The second angle of the hinge line, 90 degrees, is the upper limit.
    EXPECT_NEAR(hinge->maxAngle, 3.14159265f / 2, 1e-5);
    // The pivot is the toe's place seen from the first body, the knee: (0, 0, 0.2) less (0, 0.5,
    // 0).
    EXPECT_NEAR((hinge->pivotA - Vector(0, -0.5f, 0.2f)).Length(), 0, 1e-5);
    // The pointers are gathered into a list of their own first, so removing bodies does not
    // disturb the loop. It happens while the scene still exists.
    std::vector<KitBody*> bodies;
    kitWorld->GetBodies(bodies);
    for (KitBody* body : bodies) kitWorld->RemoveBody(*body);
  }

  // A figure without bodies has no ragdoll files.
  ASSERT_TRUE(modeltool::BuildModel("thing", kTwoRoots, files, message)) << message;
  // The same files object still held the leg's scene and settings, so this also shows that a build
  // clears what an earlier one left.
  EXPECT_TRUE(files.scene.empty() && files.settings.empty());
}

TEST(ModelTool, DescriptionsItCannotMakeAreRefusedWithTheirLine) {
  const std::string joint = "joint r - 0 0 0\n";
  const std::string shape = joint + "shape s t\n";
  const std::string clip = shape + "box r 0 0 0 1 1 1\nclip c 1 2\n";
  const std::string body = joint + "body r 1 0 0 0 1 1 1\n";
  // Each text has one fault, and the message must match in full. A shape without geometry is
  // reported at its own line, though the fault shows only when the next shape starts. Clip names
  // that differ only in case count as the same, as the output's file names are lower-case. An
  // empty text has no line to name.
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"joint r - 0 0\n", "line 1: joint takes a name, a parent and three numbers"},
      {"joint r - 0 x 0\n", "line 1: \"x\" is not a number"},
      {"joint r - 0 nan 0\n", "line 1: \"nan\" is not a number"},
      {"joint r.1 - 0 0 0\n", "line 1: \"r.1\" is not a name (letters, digits, _)"},
      {joint + joint, "line 2: the joint \"r\" is given twice"},
      {"joint a b 0 0 0\n", "line 1: no joint \"b\" before this one"},
      {shape + "joint q r 0 0 0\n", "line 3: joints come before every shape and clip"},
      {"shape s t\n", "line 1: a model needs a joint before its shapes and clips"},
      {joint + "box r 0 0 0 1 1 1\n", "line 2: geometry comes after a shape"},
      {shape + "shape s u\n", "line 3: the shape \"s\" is given twice"},
      {shape + "box q 0 0 0 1 1 1\n", "line 3: no joint \"q\""},
      {shape + "box r 0 0 0 1 0 1\n", "line 3: a box has an extent along every axis"},
      {shape + "box r=1.5 0 0 0 1 1 1\n", "line 3: a weight is above 0 and at most 1"},
      {shape + "box r=0 0 0 0 1 1 1\n", "line 3: a weight is above 0 and at most 1"},
      {shape + "box , 0 0 0 1 1 1\n", "line 3: no joint \"\""},
      {shape + "cylinder r r 0 0 1 0 1 2\n", "line 3: a cylinder has 3 to 64 sides"},
      {shape + "cylinder r r 0 0 1 0 1 4.5\n", "line 3: a cylinder has 3 to 64 sides"},
      {shape + "cylinder r r 0 0 0 0 1 4\n", "line 3: a cylinder has a radius and a height"},
      {shape + "shape u t\nbox r 0 0 0 1 1 1\n", "line 2: the shape \"s\" has no geometry"},
      {joint, "line 1: a model needs a shape"},
      {"", "a model needs a joint before its shapes and clips"},
      {shape + "turn r x 1\n", "line 3: turn comes after a clip"},
      {clip + "turn r x 1 2 3\n",
       "line 5: turn takes a joint, an axis and 2 numbers for the clip's 2 keys"},
      {clip + "move r 1 2 3\n", "line 5: move takes a joint and 6 numbers for the clip's 2 keys"},
      {clip + "turn r w 1 2\n", "line 5: an axis is x, y or z"},
      {clip + "move r 0 0 0 0 0 0\nmove r 0 0 0 0 0 0\n", "line 6: the clip moves \"r\" twice"},
      {clip + "clip C 1 2\n", "line 5: the clip \"C\" is given twice"},
      {clip + "clip d 0 2\n", "line 5: a clip's length is above 0"},
      {clip + "clip d 1 0\n", "line 5: a clip has 1 to 1000 keys"},
      {clip + "clip d 1 1001\n", "line 5: a clip has 1 to 1000 keys"},
      {joint + "sphere r 1\n", "line 2: unknown command \"sphere\""},
      {joint + "body q 1 0 0 0 1 1 1\n", "line 2: no joint \"q\""},
      {joint + "body r 0 0 0 0 1 1 1\n", "line 2: a body's mass is above 0"},
      {joint + "body r 1 0 0 0 1 0 1\n", "line 2: a body's box has an extent along every axis"},
      {joint + "body r 1 0 0 0 1\n", "line 2: body takes a joint, a mass and six numbers"},
      {body + "body r 2 0 0 0 1 1 1\n", "line 3: the joint \"r\" has a body already"},
      {joint + "socket r r 1 2 3\n", "line 2: the joint \"r\" has no body"},
      {body + "socket r r 1 2 3\n", "line 3: a joint links two bodies"},
      {body + "hinge r r 1\n", "line 3: hinge takes two joints and two angles"},
      {body + "socket r q 1 2 3\n", "line 3: no joint \"q\""},
      {body + "setting r Weight 1\n", "line 3: \"Weight\" is no setting"},
      {body + "setting r Mass x\n", "line 3: \"x\" is not a number"},
  };
  for (const auto& c : cases) {
    modeltool::ModelFiles files;
    // Filled beforehand so that the check below proves a refused description empties the output
    // and does not merely leave it alone.
    files.package = "left over";
    std::string message;
    EXPECT_FALSE(modeltool::BuildModel("m", c.text, files, message)) << c.text;
    EXPECT_EQ(message, c.message) << c.text;
    EXPECT_TRUE(files.package.empty() && files.clips.empty()) << c.text;
  }
  std::string message;
  modeltool::ModelFiles files;
  // The description is sound here and only the model's name is wrong, so the message has no line
  // number. The name becomes part of the file names, and a path separator is not among the
  // characters it may have.
  EXPECT_FALSE(modeltool::BuildModel("../m", shape + "box r 0 0 0 1 1 1\n", files, message));
  EXPECT_EQ(message, "\"../m\" is not a model name (letters, digits, _)");
}

// Boxes share no vertices, so each adds 24 and the limit can be reached with a simple count.
TEST(ModelTool, AShapeStopsAtTheVerticesSixteenBitIndicesReach) {
  // 65535 / 24 boxes fit; one more passes the last index.
  std::string text = "joint r - 0 0 0\nshape s t\n";
  // Integer division gives 2730 boxes, which make 65520 vertices; the 15 left over are too few for
  // another box.
  const int fit = 65535 / 24;
  // The loop includes fit itself, so it writes 2731 boxes, or 65544 vertices, and only the last
  // one is too many.
  for (int i = 0; i <= fit; ++i) text += "box r 0 0 0 1 1 1\n";
  modeltool::ModelFiles files;
  std::string message;
  EXPECT_FALSE(modeltool::BuildModel("m", text, files, message));
  EXPECT_EQ(message, "line " + std::to_string(fit + 3) + ": the shape holds more than 65535 vertices");
}

}  // namespace
