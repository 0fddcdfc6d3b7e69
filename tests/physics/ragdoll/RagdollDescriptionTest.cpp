// Ragdoll descriptions read from written scenes and settings: bodies
// matched to the skeleton with their flags and masses, the constraint and
// action kinds, the settings' values, the cache by creation name and path,
// the multiplayer checksum (the shipped scene loads, a missing or changed
// one does not), and scenes refused whole.
#include <cmath>
#include <string>
#include <utility>
#include <variant>

#include "core/base/CRC.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "tests/physics/ragdoll/RagdollTestSupport.h"

namespace ragdolltest {
namespace {

using hkewrite::Body;
using hkewrite::BoxGeometry;
using hkewrite::Scene;

class RagdollDescriptionTest : public RagdollTest {
 protected:
  Figure arm{"arm", "arm model", ArmJoints()};
};

TEST_F(RagdollDescriptionTest, BodiesConstraintsAndActionsComeFromTheScene) {
  const std::string path = WriteScene("arm.hke", ArmScene());
  const RagdollDescription* d = Impl().LoadRagdollDescription(arm.Model(), path.c_str());
  ASSERT_NE(d, nullptr) << ::testing::PrintToString(TakeLog());
  EXPECT_EQ(d->ownerName, "arm model");
  EXPECT_EQ(d->scenePath, path);

  ASSERT_EQ(d->bodies.size(), 3u);
  struct Expected {
    const char* name;
    uint8_t flags;
    float mass;
    Vector position;
    size_t points;
  };
  const Expected expected[] = {{"root_fixed", RagdollBodyDesc::kFixed, 0, Vector(0, 1, 0), 8},
                               {"arm_getmass", RagdollBodyDesc::kGetMass, 4, Vector(0.5f, 1, 0), 8},
                               {"hand", 0, 2, Vector(1, 1, 0), 8}};
  for (size_t i = 0; i < 3; ++i) {
    const RagdollBodyDesc& b = d->bodies[i];
    SCOPED_TRACE(b.name);
    EXPECT_EQ(b.name, expected[i].name);
    EXPECT_EQ(b.flags, expected[i].flags);
    EXPECT_NEAR(b.mass, expected[i].mass, 1e-5);
    EXPECT_NEAR((b.position - expected[i].position).Length(), 0, 1e-5);
    EXPECT_NEAR((b.transform.GetRow(3) - expected[i].position).Length(), 0, 1e-5);
    EXPECT_EQ(b.hullPoints.size(), expected[i].points);
    EXPECT_FLOAT_EQ(b.linearDamping, 0.05f);
    EXPECT_FLOAT_EQ(b.friction, 2.5f);
    EXPECT_FLOAT_EQ(b.restitution, 0.4f);
  }
  // The geometry's own coordinates, not moved to the body.
  EXPECT_NEAR((d->bodies[2].hullPoints[7] - Vector(0.1f, 0.1f, 0.1f)).Length(), 0, 1e-6);

  // Every known kind in scene order; the pulley is of no known type.
  struct ExpectedConstraint {
    const char* name;
    RagdollConstraintKind kind;
    int32_t a, b;
  };
  const ExpectedConstraint constraints[] = {
      {"shoulder", RagdollConstraintKind::Ragdoll, 0, 1},
      {"elbow", RagdollConstraintKind::LimitedHinge, 1, 2},
      {"plain hinge", RagdollConstraintKind::Hinge, 1, 2},
      {"limited", RagdollConstraintKind::LimitedPointToPoint, 1, 2},
      {"stiff", RagdollConstraintKind::StiffSpring, 0, 2},
      {"anchored", RagdollConstraintKind::PointToPoint, 2, -1}};
  ASSERT_EQ(d->constraints.size(), std::size(constraints));
  for (size_t i = 0; i < std::size(constraints); ++i) {
    const RagdollConstraintDesc& c = d->constraints[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.name, constraints[i].name);
    EXPECT_EQ(c.kind, constraints[i].kind);
    EXPECT_EQ(c.bodyA, constraints[i].a);
    EXPECT_EQ(c.bodyB, constraints[i].b);
    EXPECT_EQ(c.breakable, i == 0);
  }
  EXPECT_FLOAT_EQ(d->constraints[0].breakThreshold, 3);
  const auto* stiff = std::get_if<KitStiffSpringParams>(&d->constraints[4].params);
  ASSERT_NE(stiff, nullptr);
  EXPECT_FLOAT_EQ(stiff->length, 1.5f);
  // The limited joint's bases row by row: a turn of 0.3 about z.
  const RagdollLimitedParams& limited = d->constraints[3].limitedParams;
  EXPECT_NEAR(limited.basisA[0], std::cos(0.3f), 1e-5);
  EXPECT_NEAR(limited.basisA[1], -std::sin(0.3f), 1e-5);
  EXPECT_NEAR(limited.basisA[3], std::sin(0.3f), 1e-5);
  EXPECT_FLOAT_EQ(limited.twist[0], -0.5f);
  EXPECT_FLOAT_EQ(limited.perpendicular[1], 0.125f);

  // Dashpots and springs, one- and two-bodied; no motor, drag or solver.
  ASSERT_EQ(d->actions.size(), 4u);
  EXPECT_EQ(d->actions[0].kind, RagdollActionKind::Dashpot);
  EXPECT_EQ(d->actions[0].bodyA, 1);
  EXPECT_EQ(d->actions[0].bodyB, 2);
  EXPECT_NEAR((d->actions[0].pointB - Vector(-0.05f, 0, 0)).Length(), 0, 1e-6);
  for (size_t i : {size_t(1), size_t(3)}) {
    SCOPED_TRACE(d->actions[i].name);
    EXPECT_EQ(d->actions[i].bodyB, -1);
    EXPECT_EQ(d->actions[i].pointB.Length(), 0) << "a one-body action's second point";
  }
  EXPECT_EQ(d->actions[2].kind, RagdollActionKind::AngularDashpot);
  // The engine's convention: w negated against the kit's.
  EXPECT_NEAR(d->actions[2].rotation.w, -std::cos(0.25f), 1e-5);
  EXPECT_NEAR(d->actions[2].rotation.y, std::sin(0.25f), 1e-5);
  EXPECT_EQ(d->actions[3].kind, RagdollActionKind::Spring);
  EXPECT_FLOAT_EQ(d->actions[3].restLength, 0.25f);
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(RagdollDescriptionTest, SettingsReplaceTheScenesValuesBySection) {
  const std::string path = WriteScene("arm.hke", ArmScene());
  WriteModelFile("arm.rde",
                 "[ROOT_FIXED]\nMass = -1\nFriction = 0.75\n"
                 "[arm_getmass]\nmass = 0\nLinearDamping = 0.2\nAngularDamping = 0.3\n"
                 "[hand]\nMass = 7.5\nRestitution = 0.1\nFriction = nan\nLinearDamping = x\n"
                 "[nobody]\nMass = 9\n");
  const RagdollDescription* d = Impl().LoadRagdollDescription(arm.Model(), path.c_str());
  ASSERT_NE(d, nullptr);
  const RagdollBodyDesc& root = d->bodies[0];
  EXPECT_EQ(root.mass, 0) << "-1 keeps the scene's mass";
  EXPECT_EQ(root.flags & RagdollBodyDesc::kMassFromSettings, 0);
  EXPECT_FLOAT_EQ(root.friction, 0.75f);
  const RagdollBodyDesc& upper = d->bodies[1];
  EXPECT_EQ(upper.mass, 0) << "0 is a mass of the settings";
  EXPECT_NE(upper.flags & RagdollBodyDesc::kMassFromSettings, 0);
  EXPECT_FLOAT_EQ(upper.linearDamping, 0.2f);
  EXPECT_FLOAT_EQ(upper.angularDamping, 0.3f);
  const RagdollBodyDesc& hand = d->bodies[2];
  EXPECT_FLOAT_EQ(hand.mass, 7.5f);
  EXPECT_FLOAT_EQ(hand.restitution, 0.1f);
  EXPECT_FLOAT_EQ(hand.friction, 2.5f) << "a value that is no number is not used";
  EXPECT_FLOAT_EQ(hand.linearDamping, 0.05f);
  EXPECT_EQ(TakeLog().size(), 2u) << "one line for each refused value";
}

// A mass far from a body's (1e9 drops the figure through the floor, 1e38
// turns every body into NaN) is held to the masses' range, with a line that
// names the settings file.
TEST_F(RagdollDescriptionTest, SettingsMassesAreHeldToTheirRange) {
  const std::string path = WriteScene("arm.hke", ArmScene());
  const struct {
    const char* given;
    float used;
    bool reported;
  } cases[] = {{"7.5", 7.5f, false},
               {"0", 0, false},
               {"1000", 1000, false},
               {"1e9", RagdollBodyDesc::kMaxMass, true},
               {"1e38", RagdollBodyDesc::kMaxMass, true},
               {"0.001", RagdollBodyDesc::kMinMass, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    WriteModelFile("arm.rde", std::string("[hand]\nMass = ") + c.given + "\n");
    const RagdollDescription* d = Impl().LoadRagdollDescription(arm.Model(), path.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_FLOAT_EQ(d->bodies[2].mass, c.used);
    const std::vector<std::string> log = TakeLog();
    ASSERT_EQ(log.size(), c.reported ? 1u : 0u) << ::testing::PrintToString(log);
    if (c.reported) {
      EXPECT_NE(log[0].find("../Data/Models/arm.rde"), std::string::npos) << log[0];
      EXPECT_NE(log[0].find("[hand] Mass"), std::string::npos) << log[0];
    }
  }
}

TEST_F(RagdollDescriptionTest, TheCacheKeepsOneDescriptionPerCreationNameAndPath) {
  const std::string path = WriteScene("arm.hke", ArmScene());
  const RagdollDescription* first = Impl().PrecacheRagdollDescription(arm.Model(), path.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Impl().PrecacheRagdollDescription(arm.Model(), path.c_str()), first);
  EXPECT_EQ(Impl().FindRagdollDescription(arm.Model(), path.c_str()), first);
  EXPECT_EQ(Impl().RagdollDescriptionCount(), 1);

  // The same mesh under another creation name is another entry.
  Figure other("arm", "other arm", ArmJoints());
  const RagdollDescription* second = Impl().PrecacheRagdollDescription(other.Model(), path.c_str());
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(Impl().RagdollDescriptionCount(), 2);

  // A failed load leaves nothing behind: the next request reads again.
  const std::string missing = "../Data/Models/none.hke";
  EXPECT_EQ(Impl().PrecacheRagdollDescription(arm.Model(), missing.c_str()), nullptr);
  EXPECT_EQ(Impl().RagdollDescriptionCount(), 2);
  WriteScene("none.hke", ArmScene());
  EXPECT_NE(Impl().PrecacheRagdollDescription(arm.Model(), missing.c_str()), nullptr);
  EXPECT_EQ(Impl().RagdollDescriptionCount(), 3);
}

TEST_F(RagdollDescriptionTest, ScenesThatCannotDescribeTheFiguresRagdollAreRefusedWhole) {
  Scene stranger = ArmScene();
  stranger.subspaces[0].collections[0].bodies[2].name = "tail";
  Scene sphere = ArmScene();
  sphere.subspaces[0].collections[0].bodies[1].primitives = {
      hkewrite::SphereBody("arm_getmass").primitives[0]};
  // More bodies than a joint-to-body byte can name, every one a joint.
  std::vector<std::pair<std::string, Vector>> manyJoints;
  std::vector<Body> manyBodies;
  for (int i = 0; i < 256; ++i) {
    const std::string name = "j" + std::to_string(i);
    manyJoints.push_back({name, Vector(float(i), 0, 0)});
    manyBodies.push_back(HullBody(name, "cube", 1, Vector(float(i), 0, 0)));
  }
  Figure many("many", "many model", manyJoints);
  const Scene crowd = hkewrite::SceneOf(
      manyBodies, {BoxGeometry("cube", Vector(-0.1f, -0.1f, -0.1f), Vector(0.1f, 0.1f, 0.1f))});

  // Parts the import leaves out (the ragdoll was made without them, the
  // figure missing a body or coming apart where a constraint or an action
  // was to hold it, with no line): a body whose only primitive names a
  // geometry the scene lacks, one whose mass no float holds, a constraint
  // and an action naming a body that is not there.
  Scene unbuilt = ArmScene();
  unbuilt.subspaces[0].collections[0].bodies[1].primitives[0].geometry = "lost box";
  std::string heavy = hkewrite::WriteScene(ArmScene(), hkewrite::Encoding::kText);
  const size_t mass = heavy.find("MASS 4");
  ASSERT_NE(mass, std::string::npos);
  heavy.replace(mass, 6, "MASS 1e39");
  Scene loose = ArmScene();
  auto& solver = std::get<hkewrite::SolverAction>(loose.subspaces[0].actions.back());
  std::get<hkewrite::HingeConstraint>(solver.constraints[1]).bodyB = "forearm";
  Scene adrift = ArmScene();
  std::get<hkewrite::DashpotAction>(adrift.subspaces[0].actions[0]).bodyA = "blade";

  struct Case {
    const char* file;
    std::string bytes;
    Figure* figure;
    const char* reason;
  };
  const auto text = [](const Scene& scene) {
    return hkewrite::WriteScene(scene, hkewrite::Encoding::kText);
  };
  const Case cases[] = {
      {"stranger.hke", text(stranger), &arm, "\"tail\" is no joint"},
      {"sphere.hke", text(sphere), &arm, "\"arm_getmass\" has no geometry"},
      {"crowd.hke", text(crowd), &many, "256 bodies"},
      {"unbuilt.hke", text(unbuilt), &arm,
       "the body \"arm_getmass\" could not be imported: none of its primitives made a shape"},
      {"heavy.hke", heavy, &arm, "the body \"arm_getmass\" could not be imported"},
      {"loose.hke", text(loose), &arm,
       "the constraint \"elbow\" could not be imported: it names the body \"forearm\""},
      {"adrift.hke", text(adrift), &arm,
       "the action \"dashpot\" could not be imported: it names the body \"blade\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = WriteModelFile(c.file, c.bytes);
    EXPECT_EQ(Impl().LoadRagdollDescription(c.figure->Model(), path.c_str()), nullptr);
    const std::vector<std::string> log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(c.reason), std::string::npos) << log[0];
    EXPECT_NE(log[0].find(path), std::string::npos) << log[0];
  }
  EXPECT_EQ(Impl().RagdollDescriptionCount(), 0);

  // 255 bodies fit.
  Scene most = crowd;
  most.subspaces[0].collections[0].bodies.pop_back();
  const std::string path = WriteScene("most.hke", most);
  const RagdollDescription* d = Impl().LoadRagdollDescription(many.Model(), path.c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->bodies.size(), 255u);
}

// The bytes with four appended so that their checksum is the wanted one:
// the checksum is affine in the appended bits, so each bit's effect is
// measured and the 32 x 32 system solved over GF(2).
std::string WithChecksum(const std::string& bytes, uint32_t wanted) {
  const auto crcWith = [&](uint32_t tail) {
    std::string all = bytes;
    for (int i = 0; i < 4; ++i) all += char(tail >> (8 * i));
    return GetCRC(all.data(), all.size());
  };
  const uint32_t base = crcWith(0);
  // Rows of the augmented system: the effect of each bit, and which bits.
  uint32_t effect[32], bits[32];
  for (int i = 0; i < 32; ++i) effect[i] = crcWith(1u << i) ^ base, bits[i] = 1u << i;
  uint32_t target = wanted ^ base, solution = 0;
  for (int bit = 31, row = 0; bit >= 0; --bit) {
    int pivot = row;
    while (pivot < 32 && !(effect[pivot] >> bit & 1)) ++pivot;
    if (pivot == 32) continue;
    std::swap(effect[pivot], effect[row]);
    std::swap(bits[pivot], bits[row]);
    for (int r = 0; r < 32; ++r)
      if (r != row && (effect[r] >> bit & 1)) effect[r] ^= effect[row], bits[r] ^= bits[row];
    if (target >> bit & 1) target ^= effect[row], solution ^= bits[row];
    ++row;
  }
  std::string all = bytes;
  for (int i = 0; i < 4; ++i) all += char(solution >> (8 * i));
  return all;
}

// The multiplayer checksum: the scripts' side of the two messages.
class MultiplayerSceneTest : public RagdollDescriptionTest {
 protected:
  void SetUp() override {
    RagdollDescriptionTest::SetUp();
    ASSERT_TRUE(GScript.Init());
    GScript.DoString(
        "Calls = '' function Exit() Calls = Calls .. 'Exit;' end "
        "VMENU = {} function VMENU.ShowMenu() Calls = Calls .. 'ShowMenu;' end "
        "VexMenu = {} function VexMenu:ShowInfo(text, action) "
        "Calls = Calls .. 'ShowInfo ' .. text .. ' ' .. action .. ';' end");
  }
  void TearDown() override {
    GScript.Release();
    RagdollDescriptionTest::TearDown();
  }
  std::string Calls() { return GScript.Globals()["Calls"].GetString(); }
};

TEST_F(MultiplayerSceneTest, AMissingSceneFailsWithoutAWord) {
  EXPECT_EQ(Impl().LoadRagdollDescription(arm.Model(), "../Data/Models/mp-model-arm.hke"), nullptr);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(Calls(), "");
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(MultiplayerSceneTest, ASceneOfAnotherChecksumStopsTheGame) {
  const std::string path = WriteScene("mp-model-arm.hke", ArmScene());
  struct Case {
    int state;
    size_t boxes;
    const char* calls;
  };
  const Case cases[] = {
      {kStateDedicatedServer, 1, "Exit;"},
      {kStateClient, 0, "ShowMenu;ShowInfo Critical error: error in ragdoll hke!!! Exit();"},
      {kStateSinglePlayer, 0, "ShowMenu;ShowInfo Critical error: error in ragdoll hke!!! Exit();"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    system.state = c.state;
    boxes.shown.clear();
    GScript.DoString("Calls = ''");
    EXPECT_EQ(Impl().LoadRagdollDescription(arm.Model(), path.c_str()), nullptr);
    ASSERT_EQ(boxes.shown.size(), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(boxes.shown[0].text, "Critical error: error in ragdoll hke!!!");
      EXPECT_EQ(boxes.shown[0].caption, "");
      EXPECT_EQ(boxes.shown[0].flags, unsigned(kMsgOk));
    }
    EXPECT_EQ(Calls(), c.calls);
  }
  EXPECT_EQ(Impl().RagdollDescriptionCount(), 0);

  // The scene the game ships loads (four bytes after its end make its
  // checksum the expected one).
  const std::string shipped = hkewrite::WriteScene(ArmScene(), hkewrite::Encoding::kText);
  const std::string sealed = WithChecksum(shipped, PhysicsWorldImpl::kMultiplayerSceneCRC);
  ASSERT_EQ(GetCRC(sealed.data(), sealed.size()), PhysicsWorldImpl::kMultiplayerSceneCRC);
  const std::string good = WriteModelFile("mp-model-good.hke", sealed);
  GScript.DoString("Calls = ''");
  EXPECT_NE(Impl().LoadRagdollDescription(arm.Model(), good.c_str()), nullptr);
  EXPECT_EQ(Calls(), "");

  // A multiplayer gib's scene is not checked.
  const std::string gib = WriteScene("mp-model-arm-gib.hke", ArmScene());
  GScript.DoString("Calls = ''");
  EXPECT_NE(Impl().LoadRagdollDescription(arm.Model(), gib.c_str()), nullptr);
  EXPECT_EQ(Calls(), "");
}

}  // namespace
}  // namespace ragdolltest
