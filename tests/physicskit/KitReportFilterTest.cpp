/*
 * Checks a report handler that swallows kit reports from listed source sites, and the names given
 * to shape type numbers. A site is a file's base name and a line; a report from a listed site
 * stops at the filter, and others go on to the handler it was installed in front of. The tests
 * call the filter directly, then install it over a recording handler and over the default output.
 * The handler is shared by the whole process, so a test must set the one it wants before
 * installing the filter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "physicskit/KitReportFilter.h"
#include "physicskit/ShapeTypeNames.h"
#include "physicskit/scene/reader/HkeReport.h"
#include "tests/platform/physics/KitTestSupport.h"

namespace {

TEST(KitReportFilter, BaseNameTakesWhatFollowsTheLastSlashOfEitherKind) {
  struct Case {
    const char* path;
    const char* base;
  } cases[] = {
      {"a/b\\c.cpp", "c.cpp"}, {"a\\b/c.cpp", "c.cpp"}, {"c.cpp", "c.cpp"}, {"dir/", ""}, {"", ""},
      {nullptr, ""},
  };
  // EXPECT_STREQ tells null from an empty string, so a null path has to give "" and not null.
  for (const Case& c : cases) EXPECT_STREQ(KitReportFilter::BaseName(c.path), c.base) << c.path;
}

TEST(KitReportFilter, SilencesOnlyTheListedSites) {
  KitRef<KitReportFilter> filter = KitRef<KitReportFilter>::Adopt(new KitReportFilter);
  EXPECT_FALSE(filter->IsSuppressed("hkCollidable.cpp", 21));  // empty list
  filter->Suppress("havok/src/hkCollidable.cpp", 21);
  struct Case {
    const char* file;
    int line;
    bool suppressed;
  } cases[] = {
      {"x\\hkCollidable.cpp", 21, true},
      {"hkCollidable.cpp", 21, true},
      {"x\\hkCollidable.cpp", 22, false},
      {"x\\hkcollidable.cpp", 21, false},
      {nullptr, 21, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(filter->IsSuppressed(c.file, c.line), c.suppressed) << c.file << ":" << c.line;
    // True means the report was dealt with here. Errors, warnings and plain reports must all give
    // the same answer as IsSuppressed.
    EXPECT_EQ(filter->OnError("t", "m", c.file, c.line), c.suppressed);
    EXPECT_EQ(filter->OnWarning("t", "m", c.file, c.line), c.suppressed);
    EXPECT_EQ(filter->OnReport("t", "m", c.file, c.line), c.suppressed);
  }
}

TEST(KitReportFilter, OnceInstalledSilencesOnlyItsSitesAndPassesTheRestOn) {
  ReportScope scope;  // the handler the filter is put in front of
  InstallKitReportFilter();
  // The test lists no sites itself; InstallKitReportFilter brings this one and the next.
  EXPECT_TRUE(KitReport(KitReportKind::Warning, "t", "m", "a/b/hkKeyframedRigidMotion.cpp", 91));
  EXPECT_TRUE(KitReport(KitReportKind::Error, "t", "m", "hkCollidable.cpp", 21));
  EXPECT_TRUE(scope.reports->entries.empty());

  // Everything else reaches the handler behind the filter: a kit refusal,
  // Bullet's own warnings, the scene importer's errors, other sites.
  EXPECT_FALSE(KitReport(KitReportKind::Report, "t", "near", "hkCollidable.cpp", 20));
  // The kit refuses the radius by returning an empty reference and reporting an error, whose text
  // is expected below.
  EXPECT_FALSE(Kit().CreateSphere(-1));
  EXPECT_FALSE(KitReport(KitReportKind::Warning, "Bullet", "overflow in AABB", "Bullet", 0));
  HkePrintError("Unexpected token importing world");
  const std::vector<std::pair<KitReportKind, std::string>> expected = {
      {KitReportKind::Report, "near"},
      {KitReportKind::Error, "sphere: radius must be positive"},
      {KitReportKind::Warning, "overflow in AABB"},
      {KitReportKind::Error, "Unexpected token importing world"},
  };
  // An assert, because the loop would read past the end of a shorter list.
  ASSERT_EQ(scope.reports->entries.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(scope.reports->entries[i].kind, expected[i].first) << i;
    EXPECT_EQ(scope.reports->entries[i].message, expected[i].second) << i;
  }

  // Installed again, it replaces the first filter in front of the same
  // handler instead of stacking.
  InstallKitReportFilter();
  auto* filter = dynamic_cast<KitReportFilter*>(&KitGetReportHandler());
  ASSERT_NE(filter, nullptr);
  // Had the second installation stacked, the next handler would be the first filter and not the
  // recorder.
  EXPECT_EQ(filter->GetNext(), scope.reports.Get());
}

TEST(KitReportFilter, OverTheDefaultOutputTheRestIsPrinted) {
  // Null selects the default output, which the filter is then put in front of.
  KitSetReportHandler(nullptr);
  InstallKitReportFilter();
  testing::internal::CaptureStderr();
  KitReport(KitReportKind::Error, "t", "silenced", "x\\hkCollidable.cpp", 21);
  EXPECT_FALSE(Kit().CreateSphere(-1));
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed.find("silenced"), std::string::npos);
  EXPECT_NE(printed.find("sphere: radius must be positive"), std::string::npos) << printed;
  // Takes the filter off again, since the handler would otherwise outlive this test.
  KitSetReportHandler(nullptr);
}

TEST(ShapeTypeName, NamesTheKitNumbering) {
  EXPECT_STREQ(ShapeTypeName(27), "HK_SHAPE_PHANTOM");
  EXPECT_STREQ(ShapeTypeName(1), "HK_SHAPE_CONVEX");
  EXPECT_STREQ(ShapeTypeName(29), "HK_SHAPE_CONVEX_WELDER");
  // Numbers outside 1 to 29 have no name and give null, so a caller must check before using the
  // text.
  for (int type : {0, 30, -1, 1000}) EXPECT_EQ(ShapeTypeName(type), nullptr) << type;
  for (int type = 1; type <= 29; ++type) {
    ASSERT_NE(ShapeTypeName(type), nullptr);
    // Nine is the length of the prefix; the rest of each name is not compared. The assert above
    // keeps a null out of strncmp.
    EXPECT_EQ(std::strncmp(ShapeTypeName(type), "HK_SHAPE_", 9), 0);
  }
  // The kit's shapes name themselves through their numbers.
  struct Case {
    KitShapeType type;
    const char* name;
  } kinds[] = {{Kit().CreateSphere(1)->GetType(), "HK_SHAPE_SPHERE"},
               {Kit().CreateBox(Vector(1, 1, 1))->GetType(), "HK_SHAPE_BOX"},
               {MakeFloorMesh(1)->GetType(), "HK_SHAPE_BV_TREE"},
               {KitShapeType::ConvexVertices, "HK_SHAPE_CONVEX_VERTICES"},
               {KitShapeType::MultiSphere, "HK_SHAPE_MULTI_SPHERE"},
               {KitShapeType::List, "HK_SHAPE_LIST"}};
  // The cast holds only while the values of KitShapeType equal the numbers ShapeTypeName takes.
  for (const Case& c : kinds) EXPECT_STREQ(ShapeTypeName(int(c.type)), c.name);
}

}  // namespace
