/*
 * Ties an environment to what it lights and answers whether a point lies inside it. AddEntity and
 * RemoveEntity keep the entity list and the entities' environment pointers in step, while
 * AddLight, RemoveLight and RemoveLights do the same for the listed ids and each light's
 * environmentCount; the destructor undoes both. PointTest reads the world box and the planes in
 * volume, and those planes are rebuilt by UpdateTransform, so that has to run after a change of
 * rotation or box.
 */
#include "world/lighting/Environment.h"

#include <cstring>

#include "core/system/engine/EngineContext.h"
#include "render/graphics/GraphicsDevice.h"

// The world makes environments only while a graphics device exists: they
// only change how things are drawn.
Entity* MakeEnvironment(World&, EntityCreateArgs& args) {
  if (!Engine() || !EngineGraphics()) {
    args.missingDevice = true;
    return nullptr;
  }
  auto* environment = new Environment;
  environment->SetFileAndName(args.fileName, args.fileLength, args.name, args.nameLength);
  return environment;
}

namespace {

// The default fog block: off, 0 to 50, white.
FogSettings DefaultFog() {
  FogSettings fog;
  fog.mode = 0;
  fog.start = 0.0f;
  fog.end = 50.0f;
  fog.density = 0.0f;
  fog.color = 0xFFFFFF;
  fog.carried20 = 0.0f;
  fog.divisor = 50.0f;
  fog.carried28 = 0xFFFFFF;
  return fog;
}

// Progress and step go back to 0 with the new time, so an entity that changes environment in
// mid-fade starts over.
void StartFade(Entity* entity, float seconds) {
  entity->ambientFadeTime = seconds;
  entity->ambientFadeProgress = 0.0f;
  entity->ambientFadeStep = 0.0f;
}

}  // namespace

WaterSettings CalmWater() {
  WaterSettings water;
  // Words count from 1, so word 20 lands in words[19]. The float's four bytes are copied as they
  // stand, with no conversion to the array's element type.
  const auto put = [&](int word, float value) { std::memcpy(&water.words[word - 1], &value, 4); };
  for (const int word : {2, 11, 12, 13, 14, 27, 28, 29, 30}) put(word, 1.0f);
  put(17, 0.25f);
  put(18, 0.25f);
  put(19, 0.2f);
  put(20, 1024.0f);
  put(21, 256.0f);
  return water;
}

Environment::Environment() : Entity(kEntityEnvironment), fog(DefaultFog()) {
  dirLight.SetType(Light::kDirectional);
  water = CalmWater();
}

Environment::~Environment() {
  // An entity that has since been given to another environment keeps that pointer.
  for (int i = 0; i < entities.Size(); ++i)
    if (entities[i]->environment == this) entities[i]->environment = nullptr;
  RemoveLights();
}

// Meant for an entity that is in no list: neither this list nor that of its former environment is
// searched.
void Environment::AddEntity(Entity* entity) {
  if (!entity) return;
  entities.Add(entity);
  entity->environment = this;
  StartFade(entity, transitionTime);
}

void Environment::RemoveEntity(Entity* entity) {
  for (int i = 0; i < entities.Size(); ++i) {
    if (entities[i] != entity) continue;
    // The last entry fills the gap, so the order is not kept: taking a from a, b, c leaves c, b.
    entities[i] = entities[entities.Size() - 1];
    entities.RemoveLast();
    entity->environment = nullptr;
    StartFade(entity, transitionTime);
    return;
  }
}

Light* Environment::ListedLight(int32_t lightId) const {
  Entity* entity = lightsWorld ? lightsWorld->GetEntityByIndex(lightId) : nullptr;
  return entity ? entity->AsLight() : nullptr;
}

void Environment::AddLight(Light* light) {
  World* owner =
      light ? (light->GetRegistry() ? light->GetRegistry() : light->GetWorld()) : nullptr;
  if (!light || light->id == 0 || !owner) return;
  // The ids of one world only: the first light's.
  if (lights.Size() == 0) lightsWorld = owner;
  // Ids are unique within one world only; an id from another world would find the wrong entity in
  // ListedLight.
  if (owner != lightsWorld) return;
  lights.Add(light->id);
  ++light->environmentCount;
}

void Environment::RemoveLight(Light* light) {
  if (!light || light->id == 0) return;
  for (int i = 0; i < lights.Size(); ++i) {
    if (lights[i] != light->id) continue;
    lights[i] = lights[lights.Size() - 1];
    lights.RemoveLast();
    if (light->environmentCount > 0) --light->environmentCount;
    return;
  }
}

void Environment::RemoveLights() {
  // Goes entry by entry, so a light listed twice gives back both counts; ids whose light is gone
  // are passed over.
  for (int i = lights.Size() - 1; i >= 0; --i)
    if (Light* light = ListedLight(lights[i]))
      if (light->environmentCount > 0) --light->environmentCount;
  lights.Clear();
}

bool Environment::ListsLight(const Light* light) const {
  if (!light || light->id == 0) return false;
  for (int i = 0; i < lights.Size(); ++i)
    if (lights[i] == light->id) return true;
  return false;
}

int Environment::PointTest(const Vector& point) const {
  // The cheap box test comes first. For a turned box the planes then cut the corners: a box from
  // -1 to 1 turned 45 degrees about y has a world box to 1.41, yet (1.3, 0, 1.3) is outside it.
  if (point.x < worldBox.Min().x || point.y < worldBox.Min().y || point.z < worldBox.Min().z ||
      point.x > worldBox.Max().x || point.y > worldBox.Max().y || point.z > worldBox.Max().z)
    return 0;
  return volume.PointTest(point) ? 1 : 0;
}

void Environment::UpdateTransform(bool updateWorld) {
  // The world's update waits until the planes are rebuilt; it would otherwise sort meshes by the
  // old ones.
  Entity::UpdateTransform(false);
  // A quaternion and its negative are the same rotation, so w of -1 is unturned too.
  const bool turned = !(rotation.x == 0.0f && rotation.y == 0.0f && rotation.z == 0.0f &&
                        (rotation.w == 1.0f || rotation.w == -1.0f));
  volume.count = 0;
  if (turned) {
    // Normals point outward and inside means n . p <= d: with min.x = -2 the first plane says -x
    // <= 2.
    const Plane faces[6] = {
        Plane(-1, 0, 0, -localBox.min.x), Plane(1, 0, 0, localBox.max.x),
        Plane(0, -1, 0, -localBox.min.y), Plane(0, 1, 0, localBox.max.y),
        Plane(0, 0, -1, -localBox.min.z), Plane(0, 0, 1, localBox.max.z),
    };
    // A plane goes to world space through the inverse's transpose: its
    // value at a world point is the local plane's at the local point.
    const Matrix toLocal = worldMatrix.Inverse();
    for (const Plane& face : faces) volume.Add(toLocal.TransformPlane(face));
  }
  World* owner = GetWorld();
  if (updateWorld && owner) owner->UpdateEntity(this);
}
