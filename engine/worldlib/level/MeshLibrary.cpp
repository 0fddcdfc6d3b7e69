// MESH: the scripts' handle on the look of the level meshes.
#include "worldlib/level/MeshLibrary.h"

#include "core/script/Script.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"
#include "world/registry/ScriptEntities.h"

namespace {

constexpr float kDetailFactor1 = 8.2f;
constexpr float kDetailFactor2 = 7.1f;

WorldMesh* Mesh(lua_State* L) {
  Entity* entity = ScriptEntity(L, 1, kEntityMesh);
  return entity ? entity->AsMesh() : nullptr;
}

// Both names empty, or both given and equal ignoring case.
bool SameName(const String& a, const char* b) {
  const bool bGiven = b && *b;
  if (a.Len() == 0 || !bGiven) return a.Len() == 0 && !bGiven;
  return CompareNoCase(a.AsChar(), b) == 0;
}

String NameArgument(Script& script, int slot) {
  const char* text = script.GetString(slot, nullptr);
  return String(text ? text : "");
}

// A map name a mesh's save record can hold (its reader refuses longer ones).
bool FitsMeshRecord(const String& name) { return name.Size() <= WorldMesh::kMaxRecordName; }

void PushName(Script& script, const String& name) {
  script.PushString(name.Len() > 0 ? name.AsChar() : "");
}

int SetLighting(lua_State* L) {
  Script script(L);
  WorldMesh* mesh = Mesh(L);
  if (!mesh) return 0;
  if (script.GetBool(2, false))
    mesh->flags &= ~uint32_t(kMeshUnlit);
  else
    mesh->flags |= kMeshUnlit;
  return 0;
}

int SetDefaultDetailMaps(lua_State* L) {
  Script script(L);
  World* world = EngineWorld();
  const String name = NameArgument(script, 1);
  if (world && FitsMeshRecord(name))
    world->MeshesSetDefaultDetailMaps(name, script.GetFloat(2, kDetailFactor1),
                                      script.GetFloat(3, kDetailFactor2));
  return 0;
}

// Sets the slot's name and reloads that kind when the name differs.
void SetMap(WorldMesh& mesh, int slot, const String& current, const String& wanted) {
  if (SameName(current, wanted.AsChar()) || !FitsMeshRecord(wanted)) return;
  mesh.SetTextureName(slot, wanted);
  mesh.ReloadTextures();
}

int SetDetailMap(lua_State* L) {
  Script script(L);
  WorldMesh* mesh = Mesh(L);
  if (!mesh) return 0;
  SetMap(*mesh, SimpleMesh::kMapDetail, mesh->detailSlot.name, NameArgument(script, 2));
  mesh->detailSlot.tileU = script.GetFloat(3, kDetailFactor1);
  mesh->detailSlot.tileV = script.GetFloat(4, kDetailFactor2);
  return 0;
}

int GetDetailMap(lua_State* L) {
  Script script(L);
  WorldMesh* mesh = Mesh(L);
  if (!mesh) {
    script.PushString("");
    script.PushFloat(0.0);
    script.PushFloat(0.0);
    return 3;
  }
  PushName(script, mesh->detailSlot.name);
  script.PushFloat(mesh->detailSlot.tileU);
  script.PushFloat(mesh->detailSlot.tileV);
  return 3;
}

int SetDefaultCubeMaps(lua_State* L) {
  Script script(L);
  const String name = NameArgument(script, 1);
  if (World* world = EngineWorld(); world && FitsMeshRecord(name))
    world->MeshesSetDefaultCubeMaps(name);
  return 0;
}

int SetCubeMap(lua_State* L) {
  Script script(L);
  if (WorldMesh* mesh = Mesh(L))
    SetMap(*mesh, SimpleMesh::kMapCube, mesh->cubeMapName, NameArgument(script, 2));
  return 0;
}

int GetCubeMap(lua_State* L) {
  Script script(L);
  WorldMesh* mesh = Mesh(L);
  PushName(script, mesh ? mesh->cubeMapName : String());
  return 1;
}

int SetDefaultNormalMaps(lua_State* L) {
  Script script(L);
  const String name = NameArgument(script, 1);
  if (World* world = EngineWorld(); world && FitsMeshRecord(name))
    world->MeshesSetDefaultNormalMaps(name);
  return 0;
}

int SetNormalMap(lua_State* L) {
  Script script(L);
  if (WorldMesh* mesh = Mesh(L))
    SetMap(*mesh, SimpleMesh::kMapNormal, mesh->normalMapName, NameArgument(script, 2));
  return 0;
}

int GetNormalMap(lua_State* L) {
  Script script(L);
  WorldMesh* mesh = Mesh(L);
  PushName(script, mesh ? mesh->normalMapName : String());
  return 1;
}

int GetLightMap(lua_State* L) {
  Script script(L);
  WorldMesh* mesh = Mesh(L);
  PushName(script, mesh ? mesh->lightMapName : String());
  return 1;
}

int GetRandomPoint(lua_State* L) {
  Script script(L);
  WorldMesh* mesh = Mesh(L);
  const Vector point = mesh ? mesh->GetRandomPoint() : Vector(0, 0, 0);
  script.PushFloat(point.x);
  script.PushFloat(point.y);
  script.PushFloat(point.z);
  return 3;
}

int SetMeshGroup(lua_State* L) {
  Script script(L);
  if (WorldMesh* mesh = Mesh(L)) mesh->meshGroup = int8_t(uint8_t(script.GetInt(2, 0) & 0xFF));
  return 0;
}

int SetDefaultMaterial(lua_State* L) {
  Script script(L);
  if (WorldMesh* mesh = Mesh(L)) mesh->SetDefaultMaterial(NameArgument(script, 2).AsChar());
  return 0;
}

int SetSpecular(lua_State* L) {
  Script script(L);
  if (WorldMesh* mesh = Mesh(L)) mesh->SetSpecular(script.GetFloat(2, 8.0f));
  return 0;
}

int AddSpecularLight(lua_State* L) {
  WorldMesh* mesh = Mesh(L);
  if (mesh) mesh->AddSpecularLight(ScriptEntity(L, 2, kEntityLight));
  return 0;
}

int ResetSpecularLights(lua_State* L) {
  if (WorldMesh* mesh = Mesh(L)) mesh->specularLights[0] = mesh->specularLights[1] = 0;
  return 0;
}

int GetTextures(lua_State* L) {
  WorldMesh* mesh = Mesh(L);
  lua_newtable(L);
  if (!mesh) return 1;
  for (int g = 0; g < mesh->groups.Size(); ++g) {
    const String& groupName = mesh->groups[g].name;
    lua_pushstring(L, groupName.Len() > 0 ? groupName.AsChar() : "");
    lua_rawseti(L, -2, g + 1);
  }
  return 1;
}

}  // namespace

// lua library: The look of the level meshes: their detail, cube, normal and light maps, specular
//   highlights, base material, lighting and activity group. A mesh is named by its id; an id that
//   names no level mesh makes a setter do nothing and a getter answer "" or zeros. A map name of
//   4096 bytes or more (more than a mesh's save record holds) sets nothing; one leading out of
//   the textures' folder is kept but loads no texture.
const luaL_Reg kMeshLibrary[] = {
    // lua (id = 0, lit = false) -> nothing: Lights the mesh (true) or draws it unlit (false).
    {"SetLighting", SetLighting},
    // lua (name, factor1 = 8.2, factor2 = 7.1) -> nothing: Every level mesh's detail map and
    //   detail factors; textures reload only where the name differs (ignoring case).
    {"SetDefaultDetailMaps", SetDefaultDetailMaps},
    // lua (id = 0, name, factor1 = 8.2, factor2 = 7.1) -> nothing: The mesh's detail map (reloaded
    //   when the name differs, ignoring case; no name clears it) and its two detail factors.
    {"SetDetailMap", SetDetailMap},
    // lua (id = 0) -> name, factor1, factor2: The detail map ("" for none) and its factors.
    {"GetDetailMap", GetDetailMap},
    // lua (name) -> nothing: Every level mesh's cube map (the shared cube map instead on a
    //   fixed-function device when the level shares one); nothing without a graphics device.
    {"SetDefaultCubeMaps", SetDefaultCubeMaps},
    // lua (id = 0, name) -> nothing: The mesh's cube map, reloaded when the name differs.
    {"SetCubeMap", SetCubeMap},
    // lua (id = 0) -> name: The mesh's cube map, "" for none or an unknown id.
    {"GetCubeMap", GetCubeMap},
    // lua (name) -> nothing: Every level mesh's normal map, with a reload.
    {"SetDefaultNormalMaps", SetDefaultNormalMaps},
    // lua (id = 0, name) -> nothing: The mesh's normal map, reloaded when the name differs.
    {"SetNormalMap", SetNormalMap},
    // lua (id = 0) -> name: The mesh's normal map, "" for none or an unknown id.
    {"GetNormalMap", GetNormalMap},
    // lua (id = 0) -> name: The mesh's light map, "" for none or an unknown id.
    {"GetLightMap", GetLightMap},
    // lua (id = 0) -> x, y, z: A random vertex of the mesh times its scale; zeros for an unknown
    //   id.
    {"GetRandomPoint", GetRandomPoint},
    // lua (id = 0, group = 0) -> nothing: The mesh's activity group (the low 8 bits).
    {"SetMeshGroup", SetMeshGroup},
    // lua (id = 0, name) -> nothing: The mesh's own base material by name; its flags decide
    //   translucency, warping and water. Nothing when no such material exists.
    {"SetDefaultMaterial", SetDefaultMaterial},
    // lua (id = 0, power = 8.0) -> nothing: The specular power and the specular textures; nothing
    //   for an unlit mesh or without a graphics device.
    {"SetSpecular", SetSpecular},
    // lua (id = 0, lightId = 0) -> nothing: The light joins the mesh's two specular lights (when
    //   one is free, the id names a light and the mesh is lit).
    {"AddSpecularLight", AddSpecularLight},
    // lua (id = 0) -> nothing: The mesh has no specular lights.
    {"ResetSpecularLights", ResetSpecularLights},
    // lua (id = 0) -> table: The names of the mesh's material groups in order (1 to n); an empty
    //   table for an unknown id.
    {"GetTextures", GetTextures},
    {nullptr, nullptr}};
