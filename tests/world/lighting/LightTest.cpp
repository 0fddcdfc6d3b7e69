// Lights: the distance and cone factors, GetAttIntensity and
// GetDirAndAttCol as tables, Intersect at the edge of reach and against
// the spot's cone, the world's one list of dynamic lights, the records,
// and the entity's four strongest lights with its filters and the shader
// constants' fade.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/files/GFile.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"
#include "world/lighting/Light.h"
#include "world/lighting/PackedLights.h"
#include "tests/support/BothFileForms.h"

namespace {

// A light placed at p in the world (registered, so it has an id).
Light* Placed(World& world, int type, const Vector& p, float radius, float falloff) {
  auto* light = new Light;
  world.AddEntity(light);
  light->SetType(type);
  light->SetFalloff(falloff);
  light->SetRadius(radius);
  light->SetPosition(p);
  return light;
}

// An entity whose centre is p.
Entity* At(World& world, const Vector& p) {
  Entity* e = world.CreateEntity(0, nullptr, nullptr);
  e->localBox = BoundingBox(Vector(-0.5f, -0.5f, -0.5f), Vector(0.5f, 0.5f, 0.5f));
  world.AddEntity(e);
  e->SetPosition(p);
  return e;
}

TEST(Light, DistanceAndConeFactors) {
  Light light;
  light.SetFalloff(4);
  light.SetRadius(8);
  struct Case {
    float distance, expected;
  } distances[] = {{0, 1}, {4, 1}, {6, 0.5f}, {8, 0}, {8.01f, 0}};
  for (const Case& c : distances)
    EXPECT_NEAR(light.DistanceFactor(c.distance), c.expected, 1e-6f) << c.distance;

  // A falloff at or past the radius: full strength up to the radius.
  light.SetFalloff(10);
  for (const Case& c : {Case{7.99f, 1}, Case{8, 1}, Case{8.5f, 0}})
    EXPECT_EQ(light.DistanceFactor(c.distance), c.expected) << c.distance;

  light.SetConeAngleCos(0.5f);
  light.innerConeCos = 0.9f;
  struct Cone {
    float cosine, expected;
  } cones[] = {{0.4f, 0}, {0.5f, 0}, {0.7f, 0.5f}, {0.9f, 1}, {1.0f, 1}};
  for (const Cone& c : cones)
    EXPECT_NEAR(light.ConeFactor(c.cosine), c.expected, 1e-6f) << c.cosine;

  // A cone without a soft edge (angle 0: both cosines 1) divides by nothing.
  light.SetConeAngleCos(1.0f);
  light.innerConeCos = 1.0f;
  EXPECT_EQ(light.ConeFactor(1.0f), 1.0f);
  EXPECT_EQ(light.ConeFactor(0.999f), 0.0f);
}

TEST(Light, AttenuationByTypeAndPlace) {
  World world;
  Entity* lit = At(world, Vector(0, 0, 0));
  struct Case {
    int type;
    Vector at;
    float expected;
  } cases[] = {
      {Light::kDirectional, {100, 0, 0}, 2.0f},  // any distance
      {Light::kPoint, {0, 3, 0}, 2.0f},          // inside the falloff
      {Light::kPoint, {0, 6, 0}, 1.0f},          // halfway to the radius
      {Light::kPoint, {0, 9, 0}, 0.0f},          // beyond the radius
      {Light::kSpot, {0, 6, 0}, 1.0f},           // on the axis, halfway
      {Light::kSpot, {0, -6, 0}, 0.0f},          // behind the spot
      {Light::kNoLight, {0, 1, 0}, 0.0f},       {7, {0, 1, 0}, 0.0f},
  };
  for (const Case& c : cases) {
    Light* light = Placed(world, c.type, c.at, 8, 4);
    light->intensity = 2.0f;
    light->SetDirection(Vector(0, -1, 0));  // the spot looks down at the origin
    light->SetConeAngleCos(0.5f);
    light->innerConeCos = 0.9f;
    EXPECT_NEAR(light->GetAttIntensity(lit), c.expected, 1e-5f) << c.type << " " << c.at.y;
  }
}

TEST(Light, DirAndAttColPerType) {
  World world;
  Entity* lit = At(world, Vector(0, 0, 0));
  // The colour 0xFFFF8000 (red 255, green 128, blue 0) at strength s.
  auto lit_colour = [](float s) { return Plane(s, 128.0f / 255.0f * s, 0, s); };
  struct Case {
    int type;
    Vector at;
    Plane dir, colour;
  } cases[] = {
      // Directional: the reversed direction, w 1; colour times intensity.
      {Light::kDirectional, {0, 5, 0}, {0, 1, 0, 1}, lit_colour(2)},
      // Point at distance 2: the unit direction and w = 1/2; full strength.
      {Light::kPoint, {0, 2, 0}, {0, 1, 0, 0.5f}, lit_colour(2)},
      // Point at distance 6: half strength.
      {Light::kPoint, {6, 0, 0}, {1, 0, 0, 1.0f / 6}, lit_colour(1)},
      // Spot on its axis at distance 2: w = 1.
      {Light::kSpot, {0, 2, 0}, {0, 1, 0, 1}, lit_colour(2)},
  };
  for (const Case& c : cases) {
    Light* light = Placed(world, c.type, c.at, 8, 4);
    light->colour = 0xFFFF8000;  // red 255, green 128, blue 0
    light->intensity = 2.0f;
    light->SetDirection(Vector(0, -1, 0));
    light->SetConeAngleCos(0.5f);
    light->innerConeCos = 0.9f;
    Plane dir(9, 9, 9, 9), colour(9, 9, 9, 9);
    light->GetDirAndAttCol(lit, dir, colour);
    const float* got[2] = {&dir.normal.x, &colour.normal.x};
    const float* want[2] = {&c.dir.normal.x, &c.colour.normal.x};
    for (int v = 0; v < 2; ++v)
      for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[v][i], want[v][i], 2e-3f)
            << "type " << c.type << " value " << v << "." << i;
  }
  // No light: both left as they were.
  Light* none = Placed(world, Light::kNoLight, Vector(0, 1, 0), 8, 4);
  Plane dir(9, 9, 9, 9), colour(7, 7, 7, 7);
  none->GetDirAndAttCol(lit, dir, colour);
  EXPECT_EQ(dir.d, 9);
  EXPECT_EQ(colour.d, 7);
}

TEST(Light, IntersectAtTheEdgeOfReach) {
  World world;
  Light* point = Placed(world, Light::kPoint, Vector(0, 0, 0), 8, 4);
  // A box whose nearest face lies exactly at the radius is reached.
  EXPECT_NE(point->Intersect(BoundingBox(Vector(8, -1, -1), Vector(10, 1, 1))), 0);
  EXPECT_EQ(point->Intersect(BoundingBox(Vector(8.01f, -1, -1), Vector(10, 1, 1))), 0);
  // The corner of a box: the distance counts in all three axes.
  EXPECT_EQ(point->Intersect(BoundingBox(Vector(6, 6, 0), Vector(7, 7, 1))), 0);
  EXPECT_EQ(point->Intersect(BoundingBox(Vector(-1, -1, -1), Vector(1, 1, 1))), 1);

  Light* sun = Placed(world, Light::kDirectional, Vector(0, 0, 0), 1, 1);
  EXPECT_EQ(sun->Intersect(BoundingBox(Vector(1000, 0, 0), Vector(1001, 1, 1))), 1);

  // A spot at the origin looking along +z, 45 degrees wide, 20 deep.
  Light* spot = Placed(world, Light::kSpot, Vector(0, 0, 0), 20, 10);
  spot->SetDirection(Vector(0, 0, 1));
  spot->SetConeAngleCos(std::cos(0.785398f));
  spot->UpdateTransform(true);
  EXPECT_EQ(spot->GetProjVolume().count, 6);
  EXPECT_EQ(spot->Intersect(BoundingBox(Vector(-0.5f, -0.5f, 9), Vector(0.5f, 0.5f, 10))), 2);
  EXPECT_EQ(spot->Intersect(BoundingBox(Vector(-0.5f, -0.5f, -10), Vector(0.5f, 0.5f, -9))), 0);
  EXPECT_EQ(spot->Intersect(BoundingBox(Vector(-0.5f, -0.5f, 19), Vector(0.5f, 0.5f, 21))), 1);
  // The local box holds the cone: reaching out to the radius ahead.
  EXPECT_NEAR(spot->localBox.max.z, 20.0f, 0.01f);
  EXPECT_LT(spot->localBox.min.z, 0.2f);
  // The projector maps a point on the axis to the texture's centre.
  const Vector mapped = spot->GetProjMatrix().TransformCoord(Vector(0, 0, 10));
  EXPECT_NEAR(mapped.x, 0.5f, 1e-4f);
  EXPECT_NEAR(mapped.y, 0.5f, 1e-4f);
}

// A spot aimed along the up axis (a lamp shining straight down onto the
// floor) projects as any other: the axis to the picture's centre, a point
// to the side off it, and only what lies ahead inside its cone.
TEST(Light, ASpotAimedStraightUpOrDownProjectsAsAnyOther) {
  World world;
  const Vector slanted = Vector(0.3f, -1, 0) * (1.0f / std::sqrt(1.09f));
  for (const Vector& aim : {Vector(0, -1, 0), Vector(0, 1, 0), slanted}) {
    SCOPED_TRACE(::testing::Message() << aim.x << " " << aim.y << " " << aim.z);
    Light* spot = Placed(world, Light::kSpot, Vector(1, 4, 2), 20, 10);
    spot->SetDirection(aim);
    spot->SetConeAngleCos(std::cos(0.5f));
    spot->UpdateTransform(true);
    const Vector ahead = Vector(1, 4, 2) + aim * 3;
    const Vector centre = spot->GetProjMatrix().TransformCoord(ahead);
    EXPECT_NEAR(centre.x, 0.5f, 1e-4f);
    EXPECT_NEAR(centre.y, 0.5f, 1e-4f);
    // Half a unit aside (across the aim) lands inside the picture, apart
    // from its centre.
    const Vector aside = spot->GetProjMatrix().TransformCoord(ahead + Vector(0, 0, 0.5f));
    EXPECT_GT(std::fabs(aside.x - 0.5f) + std::fabs(aside.y - 0.5f), 0.1f);
    EXPECT_LT(std::fabs(aside.x - 0.5f) + std::fabs(aside.y - 0.5f), 0.5f);
    const Vector half(0.1f, 0.1f, 0.1f);
    EXPECT_NE(spot->Intersect(BoundingBox(ahead - half, ahead + half)), 0);
    const Vector behind = Vector(1, 4, 2) - aim * 3;
    EXPECT_EQ(spot->Intersect(BoundingBox(behind - half, behind + half)), 0);
  }
}

TEST(Light, DynamicListHasOneSlotPerLight) {
  World world;
  Light* a = Placed(world, Light::kPoint, Vector(0, 0, 0), 8, 4);
  Light* b = Placed(world, Light::kPoint, Vector(0, 0, 0), 8, 4);
  a->EnableDynamic(true);
  a->EnableDynamic(true);
  b->EnableDynamic(true);
  ASSERT_EQ(world.DynamicLights().Size(), 2);
  EXPECT_EQ(world.DynamicLights()[a->DynamicIndex()], a);
  EXPECT_EQ(world.DynamicLights()[b->DynamicIndex()], b);

  // Off empties the slot; the next dynamic light takes it again.
  a->EnableDynamic(false);
  EXPECT_EQ(a->DynamicIndex(), -1);
  EXPECT_EQ(world.DynamicLights()[0], nullptr);
  Light* c = Placed(world, Light::kPoint, Vector(0, 0, 0), 8, 4);
  c->EnableDynamic(true);
  EXPECT_EQ(c->DynamicIndex(), 0);

  // A deleted light leaves its slot.
  const int slot = b->DynamicIndex();
  world.DeleteEntity(b);
  EXPECT_EQ(world.DynamicLights()[slot], nullptr);
  // A copy is in nobody's list; its deletion leaves the original's slot.
  {
    Light copy(*c);
    EXPECT_FALSE(copy.IsDynamic());
    EXPECT_EQ(copy.DynamicIndex(), -1);
  }
  EXPECT_EQ(world.DynamicLights()[0], c);

  // Released with the level: the list is empty, and a light made directly
  // and never placed outlives it without touching it.
  Light* loose = new Light;
  world.AddEntity(loose);
  world.RemoveEntity(loose);
  loose->EnableDynamic(true);
  world.Release();
  EXPECT_EQ(world.DynamicLights().Size(), 0);
}

std::vector<unsigned char> Saved(Light& light) {
  return WrittenToBothForms([&](GFile* out) { return light.SaveEntity(out); });
}

// Reads a record from the tag on (the world's loader reads up to it).
bool Load(Light& light, std::vector<unsigned char>& bytes, size_t n) {
  const size_t header = 4 + 4 + 4 + 4 + 1;  // kind, two empty names, scale, flag
  GMemFile in;
  EXPECT_TRUE(in.Open(bytes.data() + header, long(n - header), false));
  return light.LoadEntity(&in);
}

TEST(Light, RecordRoundTripAndDynamicRegisteredOnce) {
  World world;
  Light* light = Placed(world, Light::kSpot, Vector(1, 2, 3), 12, 6);
  light->colour = 0x80FF2010;
  light->intensity = 1.5f;
  light->SetDirection(Vector(0, 0, 1));
  light->SetConeAngleCos(0.6f);
  light->innerConeCos = 0.8f;
  light->EnableDynamic(true);
  light->aux1 = 7;
  light->timeToDie = 9.0f;
  std::vector<unsigned char> bytes = Saved(*light);

  Light* loaded = new Light;
  world.AddEntity(loaded);
  world.loadingIdsSuspended = true;  // the record's id is the saved light's own
  ASSERT_TRUE(Load(*loaded, bytes, bytes.size()));
  world.loadingIdsSuspended = false;
  EXPECT_EQ(loaded->GetType(), Light::kSpot);
  EXPECT_EQ(loaded->colour, 0x80FF2010u);
  EXPECT_EQ(loaded->intensity, 1.5f);
  EXPECT_EQ(loaded->GetRadius(), 12.0f);
  EXPECT_EQ(loaded->GetPosition(), Vector(1, 2, 3));
  EXPECT_EQ(loaded->worldPosition, Vector(1, 2, 3));
  EXPECT_TRUE(loaded->flags & kEntityHidden);
  // Loaded dynamic: listed exactly once, also when loaded a second time.
  ASSERT_TRUE(Load(*loaded, bytes, bytes.size()));
  int listed = 0;
  for (int i = 0; i < world.DynamicLights().Size(); ++i)
    listed += world.DynamicLights()[i] == loaded ? 1 : 0;
  EXPECT_EQ(listed, 1);

  // Every cut of the record is refused; so are a wrong tag, a bad type
  // and a value that is not finite. The light is left as it was, the
  // entity record before its own block included: it takes neither the
  // record's id (free in its world) nor its other fields.
  std::vector<unsigned char> wrongTag = bytes;
  wrongTag[17] ^= 1;
  std::vector<unsigned char> badType = bytes;
  const size_t typeAt = bytes.size() - 4 - 4 * 4 - 12 - 12;  // before colour, intensity, ...
  badType[typeAt] = 9;
  std::vector<unsigned char> badIntensity = bytes;
  const float notFinite = INFINITY;
  std::memcpy(&badIntensity[typeAt + 8], &notFinite, 4);
  std::vector<std::vector<unsigned char>> damaged = {wrongTag, badType, badIntensity};
  for (size_t n = 17; n < bytes.size(); ++n)
    damaged.emplace_back(bytes.begin(), bytes.begin() + long(n));
  for (const std::vector<unsigned char>& record : damaged) {
    World other;
    other.loadingIdsSuspended = true;
    auto* fresh = new Light;
    other.AddEntity(fresh);
    std::vector<unsigned char> copy = record;
    EXPECT_FALSE(Load(*fresh, copy, copy.size())) << record.size();
    EXPECT_EQ(fresh->GetType(), Light::kNoLight) << record.size();
    EXPECT_EQ(fresh->id, 0) << record.size();
    EXPECT_EQ(fresh->aux1, 0) << record.size();
    EXPECT_EQ(fresh->timeToDie, Light().timeToDie) << record.size();
    EXPECT_EQ(fresh->flags, Light().flags) << record.size();
  }
}

// --- The entity's four lights ---------------------------------------------------------

class EntityLights : public testing::Test {
 protected:
  // A point light of the given intensity at distance 1 from the origin.
  Light* Point(float strength, uint32_t extraFlags = 0) {
    Light* light = Placed(world, Light::kPoint, Vector(0, 1, 0), 8, 4);
    light->intensity = strength;
    light->flags |= extraFlags;
    return light;
  }
  std::vector<float> Intensities(const Entity& e) {
    std::vector<float> out;
    for (int i = 0; i < e.LightCount(); ++i) out.push_back(e.LightIntensityAt(i));
    return out;
  }

  World world;
  Entity* lit = At(world, Vector(0, 0, 0));
};

TEST_F(EntityLights, KeepsTheFourStrongest) {
  for (float strength : {0.5f, 3.0f, 1.0f, 2.0f, 0.0f, 4.0f, 0.25f}) lit->AddLight(Point(strength));
  EXPECT_EQ(Intensities(*lit), (std::vector<float>{4, 3, 2, 1}));
  // An equal one is not inserted; a stronger one pushes out the weakest.
  Light* equal = Point(1.0f);
  lit->AddLight(equal);
  EXPECT_NE(lit->LightAt(3), equal);
  lit->AddLight(Point(2.5f));
  EXPECT_EQ(Intensities(*lit), (std::vector<float>{4, 3, 2.5f, 2}));
  // Out of reach: not taken.
  Light* far = Point(9.0f);
  far->SetPosition(Vector(0, 50, 0));
  lit->AddLight(far);
  EXPECT_EQ(lit->LightAt(0)->intensity, 4.0f);
}

TEST_F(EntityLights, LightModesAndFakeSpecular) {
  Light* plain = Point(0.5f);
  Light* dynamic = Point(0.25f);
  dynamic->EnableDynamic(true);
  Light* fake = Point(2.0f, Light::kFakeSpecular);

  lit->lightMode = 2;  // dynamic lights only, at full strength
  for (Light* light : {plain, dynamic, fake}) lit->AddLight(light);
  ASSERT_EQ(lit->LightCount(), 1);
  EXPECT_EQ(lit->LightAt(0), dynamic);
  EXPECT_EQ(lit->LightIntensityAt(0), 1.0f);

  lit->ClearLights();
  lit->lightMode = 1;  // restricted: no fake specular light
  for (Light* light : {plain, dynamic, fake}) lit->AddLight(light);
  EXPECT_EQ(Intensities(*lit), (std::vector<float>{1.0f, 0.5f}));

  // A restricted level mesh takes only its own specular lights.
  auto* mesh = new WorldMesh;
  mesh->localBox = lit->localBox;
  world.AddEntity(mesh);
  mesh->UpdateTransform(true);
  mesh->lightMode = 1;
  mesh->specularLights[1] = fake->id;
  for (Light* light : {plain, fake}) mesh->AddLight(light);
  ASSERT_EQ(mesh->LightCount(), 1);
  EXPECT_EQ(mesh->LightAt(0), fake);
}

TEST_F(EntityLights, LitParentLightGoesFirstAndAlone) {
  Light* own = Point(0.5f, Light::kLitParent);
  Entity* other = At(world, Vector(0, 0, 0));
  other->RegisterChild(own, true, -1);
  lit->AddLight(own);  // not its parent
  EXPECT_EQ(lit->LightCount(), 0);

  for (float strength : {3.0f, 2.0f}) other->AddLight(Point(strength));
  other->AddLight(own);
  // It takes the first slot, and the later slots are dropped.
  ASSERT_EQ(other->LightCount(), 1);
  EXPECT_EQ(other->LightAt(0), own);
  // Other lights are ignored while it holds slot 0.
  other->AddLight(Point(5.0f));
  EXPECT_EQ(other->LightCount(), 1);
}

// A batch, as a list or packed (PackedLights), keeps what the same lights
// offered one by one keep, whatever the mix: plain lights, a lit-parent
// light of the entity taking over in the middle (later plain lights are
// then ignored), a light some environment lists, dynamic lights in the
// restricted modes, lights of no or negative intensity, spot, directional
// and typeless lights, lights out of reach, at their radius, on their ramp
// and at their falloff, and lists longer than one mask word of the pack.
TEST_F(EntityLights, ABatchKeepsWhatTheLightsOneByOneKeep) {
  Entity* parent = At(world, Vector(0, 0, 0));
  Light* own = Point(0.5f, Light::kLitParent);
  parent->RegisterChild(own, true, -1);
  Light* listed = Point(9.0f);
  listed->environmentCount = 1;  // listed by an environment that holds no entity here
  Light* dynamic = Point(0.75f);
  dynamic->EnableDynamic(true);
  Light* weak = Point(0.0f);
  Light* negative = Point(-1.0f);
  std::vector<Light*> plain;
  for (float strength : {3.0f, 1.0f, 2.0f, 4.0f, 6.0f}) plain.push_back(Point(strength));
  Light* spot = Placed(world, Light::kSpot, Vector(0, 3, 0), 8, 4);
  spot->SetConeAngleCos(0.5f);
  spot->innerConeCos = 0.9f;
  spot->intensity = 5.0f;
  Light* sun = Placed(world, Light::kDirectional, Vector(0, 0, 0), 8, 4);
  sun->intensity = 2.5f;
  Light* none = Point(7.0f);
  none->SetType(Light::kNoLight);
  // Point lights of radius 8 and falloff 4 along the y axis, from inside
  // the falloff to past the radius, and one whose falloff is past it.
  std::vector<Light*> spread;
  for (int i = 0; i < 70; ++i) {
    Light* light = Placed(world, Light::kPoint, Vector(0, 0.125f * float(i), 0), 8, 4);
    light->intensity = 0.5f + float((i * 7) % 11) * 0.25f;
    spread.push_back(light);
  }
  Light* wide = Placed(world, Light::kPoint, Vector(0, 8, 0), 8, 12);
  wide->intensity = 30.0f;
  std::vector<Light*> mixed = spread;
  mixed.insert(mixed.begin() + 3, spot);
  mixed.insert(mixed.begin() + 20, sun);
  mixed.insert(mixed.begin() + 40, none);
  mixed.insert(mixed.begin() + 50, dynamic);
  mixed.insert(mixed.begin() + 60, wide);
  std::vector<Light*> takenOver = mixed;
  takenOver.insert(takenOver.begin() + 66, own);
  takenOver.push_back(plain[4]);
  const std::vector<std::vector<Light*>> batches = {
      {plain[0], plain[1], plain[2], plain[3], plain[4]},
      {plain[0], plain[1], own, plain[3], plain[4]},
      {own, plain[0], listed, plain[1]},
      {weak, negative, plain[2], listed, dynamic, plain[4], nullptr, plain[0]},
      {spot, sun, none, wide, plain[1]},
      spread,
      mixed,
      takenOver,
      {},
  };
  const auto slots = [](const Entity& e) {
    std::vector<std::pair<Light*, float>> out;
    for (int i = 0; i < e.LightCount(); ++i) out.emplace_back(e.LightAt(i), e.LightIntensityAt(i));
    return out;
  };
  PackedLights pack;
  for (const Vector& place : {Vector(0, 0, 0), Vector(0, -3, 0), Vector(1, 6, -2)}) {
    parent->SetPosition(place);
    for (int mode : {0, 1, 2, 3}) {
      parent->lightMode = mode;
      for (size_t b = 0; b < batches.size(); ++b) {
        const std::vector<Light*>& batch = batches[b];
        parent->ClearLights();
        for (Light* light : batch) parent->AddLight(light);
        const auto oneByOne = slots(*parent);
        parent->ClearLights();
        parent->AddLights(batch.data(), int(batch.size()));
        EXPECT_EQ(slots(*parent), oneByOne) << "list, mode " << mode << ", batch " << b;
        parent->ClearLights();
        pack.Pack(batch.data(), int(batch.size()));
        parent->AddLights(pack);
        EXPECT_EQ(slots(*parent), oneByOne) << "packed, mode " << mode << ", batch " << b;
      }
    }
  }
}

TEST_F(EntityLights, ShaderConstantsFadeTheLastLight) {
  Light* strong = Point(1.0f);
  Light* weak = Point(1.0f);
  weak->SetPosition(Vector(0, 6, 0));  // half strength
  lit->AddLight(strong);
  lit->AddLight(weak);
  ASSERT_EQ(lit->LightCount(), 2);

  EXPECT_EQ(lit->ComputeVSLights(4), 2);
  EXPECT_NEAR(lit->shaderLights[0].colour[3], 1.0f, 1e-6f);
  EXPECT_NEAR(lit->shaderLights[1].colour[3], 0.5f, 1e-6f);
  EXPECT_NEAR(lit->shaderLights[1].direction[3], 1.0f / 6, 1e-6f);
  // Empty slots: no colour, direction and half vector (1, 0, 0, 0).
  EXPECT_EQ(lit->shaderLights[2].colour[3], 0.0f);
  EXPECT_EQ(lit->shaderLights[3].direction[0], 1.0f);
  EXPECT_EQ(lit->shaderLights[3].halfVector[3], 0.0f);

  // One light drawn of two: a = 1 (1/distance) - 0.5, b = 1 - 0.5, so it
  // keeps its colour; with the weaker one nearer to it, it fades.
  EXPECT_EQ(lit->ComputeVSLights(1), 1);
  EXPECT_NEAR(lit->shaderLights[0].colour[3], 1.0f, 1e-6f);
  strong->SetPosition(Vector(0, 0.5f, 0));  // a = 2 - 0.5 > b = 1 - 0.5
  EXPECT_EQ(lit->ComputeVSLights(1), 1);
  EXPECT_NEAR(lit->shaderLights[0].colour[3], 0.5f / 1.5f, 1e-6f);
}

}  // namespace
