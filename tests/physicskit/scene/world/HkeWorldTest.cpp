/*
 * Builds small scenes in memory, writes them out in the text or the binary encoding, imports the
 * bytes and checks what came of it. An import can be watched in four places: the element tree in
 * run.scene, the kit objects in run.world, the report's indented lines, and the errors that were
 * printed. A message may reach the report, the printed errors or both, so several tests compare
 * the two separately. The first tests drive HkeReport by hand, without a scene. Default names
 * carry a number that counts up from one import to the next, so expected headers are taken from
 * the run and not spelt out.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/files/GFileManager.h"
#include "physicskit/scene/actions/HkeAction.h"
#include "physicskit/scene/reader/HkeKeywords.h"
#include "physicskit/scene/world/HkeMarkers.h"
#include "tests/physicskit/scene/SceneTestSupport.h"
#include "tests/support/RecordingKit.h"
#include "tests/support/TempFolder.h"

namespace {

using hkewrite::Encoding;

// BeginSection writes no line by itself: a header waits until a message arrives in its section or
// in one nested in it. EndSection tells whether such a message came, and the answer counts for the
// enclosing section too.
TEST(HkeReportTest, HeadersAppearOnceBeforeTheFirstMessageOfTheirSection) {
  HkeReport report;
  report.BeginSection("WORLD", "w");
  report.BeginSection("RIGIDBODY COLLECTION", "quiet");
  // The quiet section is dropped while WORLD stays open, so the header of WORLD must still be
  // pending and come out with the first message further down.
  EXPECT_FALSE(report.EndSection());
  EXPECT_TRUE(report.GetLines().empty());  // a section without messages leaves nothing

  report.BeginSection("RIGIDBODY COLLECTION", "c");
  report.BeginSection("RIGIDBODY", "arm");
  report.AddMessage("first");
  report.AddMessage("second");
  EXPECT_TRUE(report.EndSection());
  // Indentation is three spaces for each open section. With the body's section closed two remain,
  // giving six spaces, and the collection's header is not written a second time.
  report.AddMessage("in the collection");
  EXPECT_TRUE(report.EndSection());
  EXPECT_TRUE(report.EndSection());  // the world's section heard from its children
  const std::vector<std::string> expected = {
      "WORLD : w",       "   RIGIDBODY COLLECTION : c", "      RIGIDBODY : arm", "         first",
      "         second", "      in the collection",
  };
  EXPECT_EQ(report.GetLines(), expected);
}

// BeginSection returns the indented title. The sections here are not ended, so each call nests one
// deeper and its title gains three spaces. A name of 181 characters is still shown; with 182 the
// name is left out whole, not cut, and so is the separator.
TEST(HkeReportTest, LongNamesLeaveTheTitleAlone) {
  HkeReport report;
  EXPECT_EQ(report.BeginSection("RIGIDBODY", std::string(181, 'n').c_str()),
            "RIGIDBODY : " + std::string(181, 'n'));
  EXPECT_EQ(report.BeginSection("RIGIDBODY", std::string(182, 'n').c_str()), "   RIGIDBODY");
  // A null name is accepted and gives the bare title, here under two open sections and so after
  // six spaces.
  EXPECT_EQ(report.BeginSection("WORLD", nullptr), "      WORLD");
}

// Recovery adds the message, then reads on until the given end keyword and reports how much it
// passed over.
TEST(HkeReportTest, RecoveryLogsWhatItJumpedOrThatItFoundNothing) {
  ReportScope printed;
  HkeReport report;
  // Ten words stand before END_ACTION, hence the 10 in the first recovery. It leaves the reader
  // behind the keyword, so the second one has only x and y to search and runs out of input.
  const std::string text = "Aa b c d e f g h i j END_ACTION x y";
  HkeTokenReader reader(Bytes(text));
  report.BeginSection("SPRING", "s");
  HkeReportAndRecover("Unknown Rigidbody in Spring: s", reader, hke::END_ACTION, report, true);
  HkeReportAndRecover("again", reader, hke::END_ACTION, report, true);
  report.EndSection();
  const std::vector<std::string> expected = {
      "SPRING : s",
      "   Unknown Rigidbody in Spring: s",
      "   10 lines/bytes jumped",
      "   again",
      "   Couldn't recover from error: END_ACTION was not found",
  };
  EXPECT_EQ(report.GetLines(), expected);
  // Only the failed recovery is printed as an error. The two messages and the count of what was
  // jumped stay in the report.
  ASSERT_EQ(printed.reports->entries.size(), 1u);
  EXPECT_EQ(printed.reports->entries[0].message,
            "Couldn't recover from error: END_ACTION was not found");
}

// Worlds and subspaces are numbered by counters that outlive a single import. The numbers
// therefore depend on what ran earlier in the process, and the test compares the second import
// with the first instead of expecting fixed values.
TEST(HkeWorldTest, WorldsAndSubspacesCountTheirDefaultNames) {
  hkewrite::Scene scene = SceneOf({SphereBody("ball")});
  scene.name = "level";
  scene.subspaces[0].name = "named_in_file";
  scene.subspaces[0].gravity = Vector(0, -1, 0);  // a message opens the world's section

  SceneImport first;
  // Read before the import, because the import replaces the default name with the file's "level".
  const std::string firstName = first.scene.GetName();
  first.Run(hkewrite::WriteScene(scene, Encoding::kText));
  SceneImport second;
  second.Run(hkewrite::WriteScene(scene, Encoding::kText));

  ASSERT_EQ(firstName.rfind("World_", 0), 0u);
  const int n = std::stoi(firstName.substr(6));
  // The header still carries the default name although the world is called "level" afterwards. The
  // subspace differs: it keeps its default name and the file's "named_in_file" is not taken over.
  EXPECT_EQ(first.report.GetLines()[0], "WORLD : World_" + std::to_string(n));
  EXPECT_EQ(second.report.GetLines()[0], "WORLD : World_" + std::to_string(n + 1));
  EXPECT_EQ(first.scene.GetName(), "level");
  const std::string sub1 = first.scene.GetSubspaces()[0]->GetName();
  const std::string sub2 = second.scene.GetSubspaces()[0]->GetName();
  ASSERT_EQ(sub1.rfind("Subspace_", 0), 0u);
  EXPECT_EQ(sub2, "Subspace_" + std::to_string(std::stoi(sub1.substr(9)) + 1));
}

// The cases close in on both limits: a strength of 3.9 is called low and 4 is not, 20 passes and
// 20.5 is called high. The message is only advice, since the value is set on the kit world and on
// the subspace either way.
TEST(HkeWorldTest, GravityIsSetAndJudgedAgainstTheRealWorld) {
  struct Case {
    Vector gravity;
    const char* message;
  };
  const std::vector<Case> cases = {
      {Vector(0, -9.81f, 0), nullptr},
      {Vector(0, -3.9f, 0), "   Gravity strength seems too low - at least for real world"},
      {Vector(0, -4, 0), nullptr},
      {Vector(0, -20, 0), nullptr},
      {Vector(0, -20.5f, 0), "   Gravity strength seems too high -at least for real world"},
  };
  for (const Case& c : cases) {
    hkewrite::Scene scene = SceneOf({SphereBody("ball")});
    scene.subspaces[0].gravity = c.gravity;
    SceneImport run;
    run.Run(hkewrite::WriteScene(scene, Encoding::kBinary));
    EXPECT_EQ(run.world->GetGravity(), c.gravity);
    EXPECT_EQ(run.scene.GetSubspaces()[0]->GetGravity(), c.gravity);
    if (c.message) {
      // Two lines are the world's header and the one message under it. Without a message the
      // header is missing too, so the report is empty.
      ASSERT_EQ(run.report.GetLines().size(), 2u) << c.gravity.y;
      EXPECT_EQ(run.report.GetLines()[1], c.message);
    } else {
      EXPECT_TRUE(run.report.GetLines().empty()) << c.gravity.y;
    }
  }
}

// The version decides whether the reader expects the deactivator keys, so files on both sides of
// 1340 must import without a printed error.
TEST(HkeWorldTest, DeactivatorKeysAreReadFromVersion1340) {
  struct Case {
    int32_t version;
    bool hasDeactivator;
  };
  for (const Case c : {Case{1339, false}, Case{1340, false}, Case{1340, true}}) {
    hkewrite::Scene scene = SceneOf({SphereBody("ball")});
    scene.version = c.version;
    scene.subspaces[0].hasDeactivator = c.hasDeactivator;
    SceneImport run;
    run.Run(hkewrite::WriteScene(scene, Encoding::kText));
    EXPECT_TRUE(run.Printed().empty()) << c.version;
    EXPECT_EQ(run.scene.CountRigidBodies(), 1) << c.version;
  }
  // A 1339 file carrying the keys reads them as the subspace's next item.
  hkewrite::Scene scene = SceneOf({SphereBody("ball")});
  scene.subspaces[0].hasDeactivator = true;
  std::string text = hkewrite::WriteScene(scene, Encoding::kText);
  // Only the version number changes, from 1370 to 1339, and the keys stay in the text. Both
  // strings have 12 characters; if the writer's version were another, find would return npos and
  // replace would throw.
  text.replace(text.find("VERSION 1370"), 12, "VERSION 1339");
  SceneImport run;
  run.Run(text);
  EXPECT_FALSE(run.Printed().empty());
}

// Only the first subspace is imported. The second must be read past exactly, or the marker list
// behind it would not be found.
TEST(HkeWorldTest, ASecondSubspaceIsSkippedWithItsBodies) {
  hkewrite::Scene scene = SceneOf({SphereBody("first")});
  scene.subspaces.push_back(scene.subspaces[0]);
  scene.subspaces[1].collections[0].bodies = {SphereBody("second"), SphereBody("third")};
  hkewrite::MarkerList markers;
  markers.markers.push_back({"tip", Vector(1, 2, 3), {1.5707964f, Vector(0, 1, 0)}});
  scene.afterItems = [&](hkewrite::Stream& s) { hkewrite::WriteMarkerList(s, markers); };

  for (Encoding encoding : {Encoding::kText, Encoding::kBinary}) {
    SceneImport run;
    run.Run(hkewrite::WriteScene(scene, encoding));
    EXPECT_EQ(run.scene.GetSubspaces().size(), 1u);
    ASSERT_EQ(run.scene.CountRigidBodies(), 1);
    EXPECT_EQ(run.Body(0)->GetName(), "first");
    EXPECT_EQ(run.world->GetBodyCount(), 1);
    EXPECT_TRUE(
        run.Reported("Havok 2 does not support multiple subspaces, extra subspaces ignored."));
    // Reading goes on after the skipped subspace.
    ASSERT_EQ(run.scene.GetMarkerLists().size(), 1u);
    const Marker& tip = *run.scene.GetMarkerLists()[0]->GetMarkers()[0];
    EXPECT_EQ(tip.GetName(), "tip");
    EXPECT_EQ(tip.GetTransform().translation, Vector(1, 2, 3));
    // A turn by 1.5707964 about the y axis is a quaternion whose y is the sine of half the angle,
    // sin(0.785) = 0.7071, which is the square root of 0.5.
    EXPECT_NEAR(tip.GetTransform().rotation.y, std::sqrt(0.5f), 1e-6f);
  }
}

// An unknown keyword at world level stops the import, so the geometry written behind it is not
// read, while the ball read earlier stays.
TEST(HkeWorldTest, AnUnknownWorldItemEndsTheImportKeepingWhatCameBefore) {
  hkewrite::Scene scene = SceneOf({SphereBody("ball")});
  scene.afterItems = [](hkewrite::Stream& s) {
    s.Keyword("BEGIN_SPACESHIP");
    hkewrite::WriteGeometry(s, hkewrite::BoxGeometry("late", Vector(0, 0, 0), Vector(1, 1, 1)));
  };
  SceneImport run;
  run.Run(hkewrite::WriteScene(scene, Encoding::kText));
  EXPECT_EQ(run.scene.CountRigidBodies(), 1);
  EXPECT_EQ(run.scene.FindGeometry("late"), nullptr);
  EXPECT_EQ(run.Printed(), std::vector<std::string>{"Unexpected token importing world"});
  ASSERT_FALSE(run.report.GetLines().empty());
  EXPECT_EQ(run.report.GetLines().back(),
            "   Unexpected token importing world; the rest of the file is not imported.");
}

// Two display worlds follow each other, and the second adds no message of its own.
TEST(HkeWorldTest, DisplayWorldsInARowGiveOneMessage) {
  hkewrite::Scene scene = SceneOf({SphereBody("ball")});
  scene.beforeItems = [](hkewrite::Stream& s) {
    for (int i = 0; i < 2; ++i)
      s.Keyword("BEGIN_DISPLAY_WORLD").Name("display").Int(3).Keyword("END_DISPLAY_WORLD");
  };
  for (Encoding encoding : {Encoding::kText, Encoding::kBinary}) {
    SceneImport run;
    run.Run(hkewrite::WriteScene(scene, encoding));
    EXPECT_EQ(run.scene.CountRigidBodies(), 1);
    // The world's header and a single message.
    EXPECT_EQ(run.report.GetLines().size(), 2u);
    EXPECT_TRUE(
        run.Reported("Havok 2 hke import does not support display worlds. Display world ignored."));
  }
}

// Each unsupported item leaves its message, and those with an end keyword also a count of what was
// jumped, in words for text and in bytes for binary. For the list, x and y are 2 words, or 4 bytes
// with one extra byte per name. For the action, spring, BODY_A and ball are 3 words, or 7 + 4 + 5
// = 16 bytes. For the deflector, d and a float are 2 words, or 2 + 4 = 6 bytes.
TEST(HkeWorldTest, UnsupportedSubspaceItemsAreSkippedWithTheirMessages) {
  hkewrite::Scene scene = SceneOf({SphereBody("ball")});
  scene.subspaces[0].extra = [](hkewrite::Stream& s) {
    s.Keyword("NO_COLLISION").Name("a").Name("b");
    s.Keyword("BEGIN_DISABLED_COLLISIONS_LIST").Name("x").Name("y");
    s.Keyword("END_DISABLED_COLLISIONS_LIST");
    s.Keyword("BEGIN_ACTION").Keyword("Wind").Name("spring").Keyword("BODY_A").Name("ball");
    hkewrite::End(s, "END_ACTION");
    s.Keyword("BEGIN_DEFLECTOR").Name("d").Float(1);
    hkewrite::End(s, "END_DEFLECTOR");
    s.Keyword("SOMETHING_ELSE");
  };
  scene.afterItems = [](hkewrite::Stream& s) {
    hkewrite::WriteGeometry(s, hkewrite::BoxGeometry("after", Vector(0, 0, 0), Vector(1, 1, 1)));
  };
  for (Encoding encoding : {Encoding::kText, Encoding::kBinary}) {
    SceneImport run;
    run.Run(hkewrite::WriteScene(scene, encoding));
    const bool text = encoding == Encoding::kText;
    std::vector<std::string> expected = {
        "   External pairwise collision disabling ignored on import.",
        "   Havok 1 disabled collision list ignored on import",
        text ? "   2 lines/bytes jumped" : "   4 lines/bytes jumped",
        "   ACTION not imported.",
        text ? "   3 lines/bytes jumped" : "   16 lines/bytes jumped",
        "   Fast Deformable import not supported and ignored.",
        text ? "   2 lines/bytes jumped" : "   6 lines/bytes jumped",
    };
    // The first line is the world's header with its counted number, so it is taken from the report
    // itself.
    expected.insert(expected.begin(), run.report.GetLines()[0]);
    EXPECT_EQ(run.report.GetLines(), expected);
    // The unknown keyword is printed only; the exact comparison above shows that it adds no line
    // to the report.
    EXPECT_EQ(run.Printed(), std::vector<std::string>{"Unexpected token importing subspace"});
    EXPECT_EQ(run.scene.CountActions(), 0);
    EXPECT_EQ(run.scene.GetAction(0), nullptr);
    EXPECT_NE(run.scene.FindGeometry("after"), nullptr);  // the world read on
  }
}

// A geometry of an unknown kind is passed over and not kept in the list, and the box after it is
// still read.
TEST(HkeWorldTest, UnknownGeometryKindsAreSkipped) {
  hkewrite::Scene scene = SceneOf({SphereBody("ball")});
  hkewrite::Geometry odd = hkewrite::BoxGeometry("odd", Vector(0, 0, 0), Vector(1, 1, 1));
  odd.kind = "Procedural";
  scene.geometries = {odd, hkewrite::BoxGeometry("box", Vector(0, 0, 0), Vector(1, 1, 1))};
  for (Encoding encoding : {Encoding::kText, Encoding::kBinary}) {
    SceneImport run;
    run.Run(hkewrite::WriteScene(scene, encoding));
    // The text file holds the word itself, so the message can quote it. From the binary file no
    // name is recovered and the message shows "(null)".
    const char* kind = encoding == Encoding::kText ? "Procedural" : "(null)";
    EXPECT_EQ(run.report.GetLines()[1],
              std::string("   Geometry type: ") + kind + " unknown or unsupported in Havok 2.");
    ASSERT_EQ(run.scene.GetGeometries().size(), 1u);
    EXPECT_EQ(run.scene.GetGeometries()[0]->GetName(), "box");
  }
}

// A geometry with a bad index stays in the scene under its name, but it is not valid and has no
// mesh shape. One without vertices is valid.
TEST(HkeWorldTest, GeometriesKeepTheirMeshOrAreRefusedWhole) {
  hkewrite::Scene scene = SceneOf({});
  hkewrite::Geometry empty;
  empty.name = "empty";
  hkewrite::Geometry badIndex =
      hkewrite::BoxGeometry("bad_index", Vector(0, 0, 0), Vector(1, 1, 1));
  // Index 7 belongs to triangle 7 / 3 = 2. A box has 8 vertices numbered 0 to 7, so 8 is the first
  // number out of range.
  badIndex.indices[7] = 8;
  hkewrite::Geometry negative = hkewrite::BoxGeometry("negative", Vector(0, 0, 0), Vector(1, 1, 1));
  negative.indices[0] = -1;
  scene.geometries = {empty, badIndex, negative, hkewrite::GridGeometry("grid", 2)};
  for (Encoding encoding : {Encoding::kText, Encoding::kBinary}) {
    SceneImport run;
    run.Run(hkewrite::WriteScene(scene, encoding));
    Geometry* e = run.scene.FindGeometry("empty");
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->IsValid());
    EXPECT_TRUE(e->GetVertices().empty());
    EXPECT_FALSE(run.scene.FindGeometry("bad_index")->IsValid());
    EXPECT_TRUE(
        run.Reported("Geometry bad_index: triangle 2 names vertex 8 of 8, geometry ignored."));
    EXPECT_TRUE(
        run.Reported("Geometry negative: triangle 0 names vertex -1 of 8, geometry ignored."));
    EXPECT_EQ(run.scene.FindGeometry("negative")->GetMeshShape(), nullptr);
    Geometry* grid = run.scene.FindGeometry("grid");
    ASSERT_NE(grid->GetMeshShape(), nullptr);
    // Two by two cells with two triangles each make 8.
    EXPECT_EQ(grid->GetMeshShape()->GetTriangles().size(), 8u);
    EXPECT_EQ(grid->GetMeshShape(), grid->GetMeshShape());  // made once
  }
}

// The counts come from the file and must be held against the bytes that are left before memory is
// reserved for them.
TEST(HkeWorldTest, CountsBeyondTheFileAreRefusedBeforeAnythingIsAllocated) {
  for (Encoding encoding : {Encoding::kText, Encoding::kBinary}) {
    hkewrite::Stream s(encoding);
    s.Keyword("BEGIN_WORLD").Name("w").Keyword("VERSION").Int(1370);
    s.Keyword("WORLD_SCALE").Float(1);
    s.Keyword("BEGIN_GEOMETRY").Keyword("Inline").Name("huge").Int(INT32_MAX).Vec(Vector(1, 2, 3));
    hkewrite::End(s, "END_GEOMETRY");
    // 400000000 triangles have 1.2 billion indices, which still fit in an int, but at four bytes
    // an index the size of 4.8 billion bytes would not fit in 32 bits.
    s.Keyword("BEGIN_GEOMETRY").Keyword("Inline").Name("tris").Int(0).Int(400000000);
    hkewrite::End(s, "END_GEOMETRY");
    s.Keyword("END_WORLD");
    SceneImport run;
    run.Run(s.Bytes());
    EXPECT_TRUE(run.Reported(
        "Geometry huge: 2147483647 vertices are more than the file holds, geometry ignored."));
    EXPECT_TRUE(run.Reported(
        "Geometry tris: 400000000 triangles are more than the file holds, geometry ignored."));
    EXPECT_EQ(run.scene.GetGeometries().size(), 2u);
    // Both geometries were left at their END_GEOMETRY, so reading went on to the end of the world.
    EXPECT_FALSE(run.Reported("ends before END_WORLD"));
  }
}

// Every prefix of a scene, and garbage after each header, ends the import
// normally, and the report says why (the kit's error output may be
// silenced): a cut file, a keyword the world does not know.
TEST(HkeWorldTest, CutAndGarbageFilesEndTheImportCleanly) {
  hkewrite::Scene scene =
      SceneOf({SphereBody("a"), SphereBody("b")},
              {hkewrite::BoxGeometry("box", Vector(-1, -1, -1), Vector(1, 1, 1))});
  scene.subspaces[0].collections[0].bodies[1].primitives.push_back(PrimitiveOver("box", 1, true));
  scene.subspaces[0].collections[0].noCollisions = {{"a", "b"}};
  scene.subspaces[0].enabledGroups = {{1, 2}};
  // The reason has to be the last line of the report; an empty report counts as a failure.
  auto said = [](const SceneImport& run) {
    const std::vector<std::string>& lines = run.report.GetLines();
    const std::string last = lines.empty() ? "" : lines.back();
    return last.find("ends before END_WORLD") != std::string::npos ||
           last.find("Unexpected token importing world") != std::string::npos;
  };
  RecordingKit kit;
  for (Encoding encoding : {Encoding::kText, Encoding::kBinary}) {
    const std::string whole = hkewrite::WriteScene(scene, encoding);
    // Starts at one byte and stops one short of the whole, so each length tried is a cut file.
    for (size_t length = 1; length < whole.size(); ++length) {
      SceneImport run(kit);
      run.Run(whole.substr(0, length));
      EXPECT_TRUE(said(run)) << length;
    }
  }
  // The fixed seed gives the same garbage in every run, so a failing i can be repeated.
  std::mt19937 random(15);
  for (int i = 0; i < 200; ++i) {
    std::string garbage(1 + random() % 3000, '\0');
    for (char& c : garbage) c = char(random());
    // The first byte names the encoding, A for text and B for binary, so the garbage reaches both
    // readers in turn. The string has at least one byte, which makes this index valid.
    garbage[0] = i % 2 ? 'A' : 'B';
    SceneImport run(kit);
    run.Run(garbage);
    EXPECT_TRUE(said(run)) << i;
  }
}

// The element tree is rebuilt by each import, but the bodies made in the kit world are not taken
// out: two imports of two bodies leave 2 elements and 4 kit bodies. An index outside 0 to 1 gives
// null.
TEST(HkeWorldTest, ImportingAgainReplacesTheTree) {
  const std::string bytes =
      hkewrite::WriteScene(SceneOf({SphereBody("a"), SphereBody("b")}), Encoding::kText);
  SceneImport run;
  run.Run(bytes);
  run.Run(bytes);
  EXPECT_EQ(run.scene.CountRigidBodies(), 2);
  EXPECT_EQ(run.scene.GetRigidBody(-1), nullptr);
  EXPECT_EQ(run.scene.GetRigidBody(2), nullptr);
  EXPECT_EQ(run.world->GetBodyCount(), 4);  // kit objects stay in the kit world
}

// ImportFile returns false for a missing file and for an empty one, and adds one line to the
// report for each.
TEST(HkeWorldTest, FilesAreReadThroughTheFileManager) {
  TempFolder folder;
  folder.Write("arm.hke", hkewrite::WriteScene(SceneOf({SphereBody("arm")}), Encoding::kBinary));
  folder.Write("empty.hke", "");
  SceneImport run;
  EXPECT_FALSE(
      HkeImporter::ImportFile(GFileMan, (folder / "missing.hke").c_str(), run.scene, run.report));
  EXPECT_FALSE(
      HkeImporter::ImportFile(GFileMan, (folder / "empty.hke").c_str(), run.scene, run.report));
  // Neither ends without saying why.
  const std::vector<std::string> said = {
      "The scene file could not be opened; nothing was imported.",
      "The scene file is empty; nothing was imported.",
  };
  // Neither line is indented or has a header, since no world's section was opened for these files.
  EXPECT_EQ(run.report.GetLines(), said);
  EXPECT_TRUE(
      HkeImporter::ImportFile(GFileMan, (folder / "arm.hke").c_str(), run.scene, run.report));
  ASSERT_EQ(run.scene.CountRigidBodies(), 1);
  EXPECT_EQ(run.Body(0)->GetName(), "arm");
}

}  // namespace
