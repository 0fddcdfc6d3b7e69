// Walk-map floors: the contours' tests and orientation, the floors' point
// tests, area and grid, the floor set's selection and removal, and the
// ".fls" files: a round trip with scaling, and damaged files refused with
// nothing half-loaded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "pathfinding/floors/FloorBuilder.h"
#include "pathfinding/floors/Pathfinder2FloorSet.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "tests/support/TempFolder.h"

namespace {

using Points = std::vector<Vector>;

FloorContour Contour(const std::vector<std::pair<float, float>>& xz, bool orientation = true) {
  FloorContour contour;
  for (const auto& [x, z] : xz) contour.points.push_back(Vector(x, 0, z));
  contour.orientation = orientation;
  return contour;
}

// A floor of the two triangles of the rectangle (x0, z0) .. (x1, z1) at
// height y, without contours.
Pathfinder2Floor Rectangle(float x0, float z0, float x1, float z1, float y = 0) {
  Pathfinder2Floor floor;
  floor.vertices = {{x0, y, z0}, {x1, y, z0}, {x0, y, z1}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}};
  return floor;
}

TEST(FloorContour, OrientationFollowsTheTurning) {
  // x right, z up: counter-clockwise gives false, clockwise true.
  FloorContour ccw = Contour({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  EXPECT_TRUE(ccw.ComputeOrientation());
  EXPECT_FALSE(ccw.orientation);
  FloorContour cw = Contour({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, false);
  EXPECT_TRUE(cw.ComputeOrientation());
  EXPECT_TRUE(cw.orientation);
  // A figure eight turns both ways: refused, the orientation kept.
  FloorContour bowTie = Contour({{0, 0}, {2, 2}, {2, 0}, {0, 2}}, true);
  EXPECT_FALSE(bowTie.ComputeOrientation());
  EXPECT_TRUE(bowTie.orientation);
  // Points on one line: two reversals of -pi each.
  FloorContour line = Contour({{0, 0}, {1, 0}, {2, 0}}, true);
  EXPECT_TRUE(line.ComputeOrientation());
  EXPECT_FALSE(line.orientation);
  FloorContour two = Contour({{0, 0}, {1, 0}});
  EXPECT_FALSE(two.ComputeOrientation());
}

TEST(FloorContour, AcceptsByParityAndOrientation) {
  const FloorContour outer = Contour({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, true);
  const FloorContour hole = Contour({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, false);
  EXPECT_TRUE(outer.Accepts(Vector(5, 0, 5)));
  EXPECT_FALSE(outer.Accepts(Vector(15, 0, 5)));
  EXPECT_FALSE(outer.Accepts(Vector(5, 0, -5)) == outer.Accepts(Vector(5, 0, 5)));
  EXPECT_FALSE(hole.Accepts(Vector(5, 0, 5)));
  EXPECT_TRUE(hole.Accepts(Vector(15, 0, 5)));
  // The height plays no part.
  EXPECT_TRUE(outer.Accepts(Vector(5, 100, 5)));
}

TEST(Floor, PointTestsAreaAndHeight) {
  Pathfinder2Floor floor = Rectangle(0, 0, 4, 2, 1.5f);
  // Without contours every point is on it.
  EXPECT_TRUE(floor.ContainsPoint(Vector(100, 0, 100)));
  floor.contours.push_back(Contour({{0, 0}, {0, 2}, {4, 2}, {4, 0}}, true));
  EXPECT_TRUE(floor.ContainsPoint(Vector(1, 0, 1)));
  EXPECT_FALSE(floor.ContainsPoint(Vector(5, 0, 1)));
  EXPECT_FLOAT_EQ(floor.GetArea(), 8.0f);
  Vector p(3, 0, 1);
  EXPECT_TRUE(floor.PlaceOnTriangles(p));
  EXPECT_FLOAT_EQ(p.y, 1.5f);
  Vector off(9, 7, 1);
  EXPECT_FALSE(floor.PlaceOnTriangles(off));
  EXPECT_EQ(off.y, 7.0f);
  // A trailing vertex that is no whole triangle counts for nothing.
  floor.vertices.push_back(Vector(50, 50, 50));
  EXPECT_FLOAT_EQ(floor.GetArea(), 8.0f);
}

TEST(Floor, GridOfStepOneOverThreeUnits) {
  const Pathfinder2Floor floor = Rectangle(0, 0, 3, 1);
  std::vector<Vector> points;
  floor.AddGridPoints(1, points);
  // cx = 1.5, nx = 1: columns at 0.5, 1.5 and 2.5; cz = 0.5, nz = 0.
  EXPECT_EQ(points, (Points{{0.5f, 0, 0.5f}, {1.5f, 0, 0.5f}, {2.5f, 0, 0.5f}}));
}

TEST(Floor, GridKeepsToTheContoursAndTakesHeights) {
  // A 4 x 4 floor at height 2 whose contour leaves out x > 2.
  Pathfinder2Floor floor = Rectangle(0, 0, 4, 4, 2);
  floor.contours.push_back(Contour({{0, 0}, {0, 4}, {2.2f, 4}, {2.2f, 0}}, true));
  std::vector<Vector> points;
  floor.AddGridPoints(1, points);
  // Columns 0, 1, 2 of x = 0 .. 4 (3 and 4 outside), rows z = 0 .. 4;
  // those on the contour's edges follow the parity rule, so only the
  // inside is checked.
  ASSERT_FALSE(points.empty());
  for (const Vector& p : points) {
    EXPECT_LE(p.x, 2.2f);
    EXPECT_EQ(p.y, 2.0f);
  }
  // Points off the triangles take the height of the nearest vertex.
  Pathfinder2Floor wide = Rectangle(0, 0, 2, 2, 3);
  wide.vertices.push_back({10, 7, 0});
  wide.vertices.push_back({10, 7, 0.1f});
  wide.vertices.push_back({10.1f, 7, 0});
  std::vector<Vector> spread;
  wide.AddGridPoints(1, spread);
  bool sawHigh = false;
  for (const Vector& p : spread) sawHigh |= p.x > 9 && p.y == 7;
  EXPECT_TRUE(sawHigh);
}

TEST(Floor, GridRefusesStepsAndSizesItCannotHold) {
  const Pathfinder2Floor floor = Rectangle(0, 0, 1000, 1000);
  for (const float step : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 0.01f}) {
    std::vector<Vector> points;
    floor.AddGridPoints(step, points);
    EXPECT_TRUE(points.empty()) << step;
  }
}

TEST(FloorSet, SelectionAndRemoval) {
  Pathfinder2FloorSet set;
  set.floors = {Rectangle(0, 0, 2, 2), Rectangle(0, 0, 5, 1), Rectangle(0, 0, 3, 2)};
  set.SetSelected(-1, true);
  EXPECT_TRUE(set.selection.empty());
  // Areas 4, 5 and 6: strictly below 5 is the first only.
  set.SelectByArea(true, true, 5);
  EXPECT_EQ(set.selection, (std::vector<int32_t>{0}));
  set.SelectByArea(true, false, 5);
  EXPECT_EQ(set.selection, (std::vector<int32_t>{0, 2}));
  set.SetSelected(0, true);
  EXPECT_EQ(set.selection.size(), 2u);
  set.SetSelected(0, false);
  EXPECT_EQ(set.selection, (std::vector<int32_t>{2}));

  // Removing floor 0 moves the last one into its slot.
  set.SelectAll(false);
  set.SetSelected(0, true);
  set.RemoveSelected();
  ASSERT_EQ(set.Count(), 2);
  EXPECT_FLOAT_EQ(set.floors[0].GetArea(), 6.0f);
  EXPECT_TRUE(set.selection.empty());

  set.SelectAll(true);
  EXPECT_EQ(set.selection, (std::vector<int32_t>{0, 1}));
  std::vector<Vector> grid;
  set.AddGridOnSelected(1, grid);
  EXPECT_FALSE(grid.empty());
  set.RemoveSelected();
  EXPECT_EQ(set.Count(), 0);
  EXPECT_TRUE(set.selection.empty());
}

TEST(FloorSet, FlipZTwiceRestoresTheFloors) {
  FloorBuilder builder;
  builder.AddFace({0, 0, 0}, {1, 0.5f, 0.25f}, {0.125f, 0, 1}, 45);
  Pathfinder2FloorSet set;
  ASSERT_TRUE(builder.BuildFloors(set));
  ASSERT_EQ(set.Count(), 1);
  const Pathfinder2FloorSet before = set;
  set.FlipZ();
  EXPECT_EQ(set.floors[0].vertices[1].z, -0.25f);
  EXPECT_EQ(set.floors[0].contours[0].orientation, before.floors[0].contours[0].orientation);
  set.FlipZ();
  EXPECT_EQ(set.floors[0].vertices, before.floors[0].vertices);
  EXPECT_EQ(set.floors[0].contours[0].points, before.floors[0].contours[0].points);
  set.Scale(2);
  EXPECT_EQ(set.floors[0].contours[0].points[0] * 0.5f, before.floors[0].contours[0].points[0]);
}

// The floors of a square with a square hole and of a single triangle.
Pathfinder2FloorSet TwoFloors() {
  FloorBuilder builder;
  for (int x = 0; x < 3; ++x)
    for (int z = 0; z < 3; ++z)
      if (x != 1 || z != 1) {
        const float fx = float(x), fz = float(z);
        builder.AddFace({fx, 0, fz}, {fx + 1, 0, fz}, {fx, 0, fz + 1}, 45);
        builder.AddFace({fx + 1, 0, fz}, {fx + 1, 0, fz + 1}, {fx, 0, fz + 1}, 45);
      }
  builder.AddFace({10, 1, 0}, {11, 1, 0}, {10, 1, 1}, 45);
  Pathfinder2FloorSet set;
  builder.BuildFloors(set);
  return set;
}

void ExpectSameFloors(const Pathfinder2FloorSet& a, const Pathfinder2FloorSet& b) {
  ASSERT_EQ(a.Count(), b.Count());
  for (int f = 0; f < a.Count(); ++f) {
    EXPECT_EQ(a.floors[size_t(f)].vertices, b.floors[size_t(f)].vertices);
    ASSERT_EQ(a.floors[size_t(f)].contours.size(), b.floors[size_t(f)].contours.size());
    for (size_t c = 0; c < a.floors[size_t(f)].contours.size(); ++c) {
      EXPECT_EQ(a.floors[size_t(f)].contours[c].points, b.floors[size_t(f)].contours[c].points);
      EXPECT_EQ(a.floors[size_t(f)].contours[c].orientation,
                b.floors[size_t(f)].contours[c].orientation);
    }
  }
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.append(chunk, got);
    std::fclose(file);
  }
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

TEST(FlsFile, RoundTripWithScale) {
  TempFolder folder;
  const std::string path = folder / "level.fls";
  Pathfinder2 graph;
  graph.GetFloors() = TwoFloors();
  ASSERT_EQ(graph.GetFloors().Count(), 2);
  ASSERT_TRUE(graph.SaveFloors(path.c_str(), 2));

  // The record as laid out: the floor count, then the first floor's
  // vertex count and its first vertex doubled.
  const std::string bytes = ReadFile(path);
  int32_t count, vertices;
  float x0;
  ASSERT_GE(bytes.size(), 12u);
  std::memcpy(&count, bytes.data(), 4);
  std::memcpy(&vertices, bytes.data() + 4, 4);
  std::memcpy(&x0, bytes.data() + 8, 4);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(vertices, int32_t(graph.GetFloors().floors[0].vertices.size()));
  EXPECT_EQ(x0, graph.GetFloors().floors[0].vertices[0].x * 2);

  Pathfinder2 loaded;
  loaded.GetFloors().SelectAll(true);
  ASSERT_TRUE(loaded.LoadFloors(path.c_str(), 0.5f));
  ExpectSameFloors(loaded.GetFloors(), graph.GetFloors());
  EXPECT_TRUE(loaded.GetFloors().selection.empty());

  EXPECT_FALSE(loaded.LoadFloors((folder / "missing.fls").c_str(), 1));
  EXPECT_FALSE(loaded.LoadFloors("", 1));
  EXPECT_FALSE(loaded.SaveFloors("", 1));
}

TEST(FlsFile, DamagedFilesAreRefusedWithTheFloorsEmptied) {
  TempFolder folder;
  const std::string path = folder / "level.fls";
  Pathfinder2 source;
  source.GetFloors() = TwoFloors();
  source.GetFloors().floors.push_back(source.GetFloors().floors[1]);
  ASSERT_TRUE(source.SaveFloors(path.c_str(), 1));
  const std::string good = ReadFile(path);

  std::vector<std::pair<std::string, std::string>> cases;
  for (size_t n = 0; n < good.size(); n += 7) cases.emplace_back("cut short", good.substr(0, n));
  // Cut inside the third floor.
  cases.emplace_back("cut in the third floor", good.substr(0, good.size() - 5));
  cases.emplace_back("bytes after the record", good + "x");
  const auto withInt = [&good](size_t at, int32_t value) {
    std::string bytes = good;
    std::memcpy(&bytes[at], &value, 4);
    return bytes;
  };
  cases.emplace_back("floor count past the bytes", withInt(0, 0x7FFFFFFF));
  cases.emplace_back("negative floor count", withInt(0, -1));
  cases.emplace_back("vertex count past the bytes", withInt(4, 0x10000000));
  cases.emplace_back("negative vertex count", withInt(4, -3));
  std::string notANumber = good;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::memcpy(&notANumber[8], &nan, 4);
  cases.emplace_back("coordinate not a number", notANumber);

  for (const auto& [what, bytes] : cases) {
    WriteFile(path, bytes);
    Pathfinder2 graph;
    graph.GetFloors() = TwoFloors();
    EXPECT_FALSE(graph.LoadFloors(path.c_str(), 1)) << what << " " << bytes.size();
    EXPECT_EQ(graph.GetFloors().Count(), 0) << what;
  }

  // An empty set is a record of its own.
  Pathfinder2 empty;
  ASSERT_TRUE(empty.SaveFloors(path.c_str(), 1));
  EXPECT_EQ(ReadFile(path).size(), 4u);
  Pathfinder2 graph;
  graph.GetFloors() = TwoFloors();
  EXPECT_TRUE(graph.LoadFloors(path.c_str(), 1));
  EXPECT_EQ(graph.GetFloors().Count(), 0);
}

}  // namespace
