// The level mesh's materials and textures (WorldMesh.h): the names composed
// from the vertex format and tags, the pass materials, textures found by
// their naming conventions, reloads of single kinds, specular highlights.
#include <cstring>
#include <string>

#include "core/system/diagnostics/EngineLog.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/Material.h"
#include "render/materials/MaterialSystem.h"
#include "world/World.h"
#include "world/level/MeshDrawHelpers.h"
#include "world/level/WorldMesh.h"

using meshdraw::OwnerOf;

namespace {

// Kinds of textures (mapBits) besides the four SimpleMesh slots.
constexpr int32_t kMapLight = 0x10;
// A bit set in mapBits marks a kind for InitializeTextures to load or CleanupTextures to release.
// This one covers the groups' own textures with their gloss and emissive maps, the next the
// groups' second layers.
constexpr int32_t kMapGroups = 0x20;
constexpr int32_t kMapSecondLayers = 0x40;

MaterialSystem* LevelMaterials() {
  GraphicsDevice* graphics = EngineGraphics();
  return graphics ? graphics->materials : nullptr;
}

int DeviceClass() {
  GraphicsDevice* graphics = EngineGraphics();
  return graphics && graphics->device ? graphics->device->hwClass : kHwClassFixedFunction;
}

bool Named(const String& text) { return text.Len() > 0; }

bool DynamicShadows(const WorldMesh& mesh) {
  const World* world = OwnerOf(mesh);
  return world && world->dynamicShadows;
}

// The water choice of the effect bits from class 5 up.
const char* WaterMaterialName(int effectBits) {
  // Only bits 1 and 4 count: 5 asks for both effects, 4 for refraction alone, and other bits are
  // ignored.
  const bool reflection = effectBits & 1, refraction = effectBits & 4;
  if (reflection && refraction) return "water2_refl_refr";
  if (reflection) return "water2_refl";
  if (refraction) return "water2_refr";
  return "water";
}

Material* Create(MaterialSystem* materials, const String& name) {
  return materials ? materials->CreateMaterial(name.AsChar()) : nullptr;
}

Material* Find(MaterialSystem* materials, const String& name) {
  return materials ? materials->FindMaterial(name.AsChar()) : nullptr;
}

bool SafeTextureName(const String& name) { return WorldMesh::IsSafeTextureName(name); }

}  // namespace

// Checks that a name stays inside the folder it will be joined to. Empty names, a leading slash or
// backslash, a colon anywhere and a part that is exactly ".." are refused: "walls/../x" fails,
// while "a..b" passes because its dots are not a whole part.
bool WorldMesh::IsSafeTextureName(const String& name) {
  const char* text = name.AsChar();
  if (!text || !*text) return false;
  if (text[0] == '/' || text[0] == '\\' || std::strchr(text, ':')) return false;
  for (const char* p = text; *p;) {
    const char* end = p;
    while (*end && *end != '/' && *end != '\\') ++end;
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return false;
    p = *end ? end + 1 : end;
  }
  return true;
}

namespace {

Texture* LoadTexture(MaterialSystem& materials, const String& name, uint32_t flags, int quality) {
  if (!SafeTextureName(name)) return materials.GetBuiltIn(MaterialSystem::kNoTex);
  return materials.CreateTexture(name.AsChar(), flags, quality);
}

// A texture of the level that is not there draws as the placeholder: the
// log names it, where it was looked for and the mesh (once a name), or a
// made level shows black walls and says nothing of why.
Texture* LoadLevelTexture(MaterialSystem& materials, const WorldMesh& mesh, const String& name,
                          uint32_t flags, int quality) {
  Texture* texture = LoadTexture(materials, name, flags, quality);
  if (texture != materials.GetBuiltIn(MaterialSystem::kNoTex) || !materials.FirstTimeMissing(name))
    return texture;
  const std::string shown = PrintableText(name.AsChar() ? name.AsChar() : "");
  const std::string owner = PrintableText(mesh.name.AsChar() ? mesh.name.AsChar() : "");
  if (!SafeTextureName(name)) {
    GEngineLog.Print(
        "level: texture %s of mesh %s not looked up (its name leads out of the "
        "textures folder); drawn black",
        shown.c_str(), owner.c_str());
    return texture;
  }
  const String root = materials.GetTextureRoot();
  GEngineLog.Print(
      "level: texture %s of mesh %s not found (looked for %s%s with .dds, .tga or "
      ".bmp); drawn black",
      shown.c_str(), owner.c_str(), PrintableText(root.AsChar() ? root.AsChar() : "").c_str(),
      PrintableText(name.LowerCase().AsChar()).c_str());
  return texture;
}

void Release(MaterialSystem& materials, Texture*& texture) {
  if (texture) materials.ReleaseTexture(texture, false);
  // The pointer is cleared through the reference, so the mesh keeps no pointer to a released
  // texture and a second call does nothing.
  texture = nullptr;
}

bool OnDisk(const MaterialSystem& materials, const String& name) {
  return SafeTextureName(name) && materials.IsTextureOnDisk(name);
}

String LevelFolder(const WorldMesh& mesh) {
  const World* world = OwnerOf(mesh);
  // Without a world or a map title the folder is empty and textures are looked up by their bare
  // names; with the title "harbour" it is "Levels/harbour/".
  if (!world || !Named(world->mapTitle)) return String("");
  return String("Levels/") + world->mapTitle + "/";
}

}  // namespace

String WorldMesh::ComposedMaterialName() const {
  String b;
  if (IsNtu()) {
    b = "ntu";
    // Looking at the first group is enough because InitializeTextures gives every group at least a
    // black emissive map once one group has a real one. The textures must therefore be loaded
    // before the name is composed.
    if (groups.Size() > 0 && groups[0].emissive) b += "emissive";
  } else {
    const World* world = OwnerOf(*this);
    b = world && world->lightmapDoubling ? "tu2x2" : "tu2";
  }
  // The order of the suffixes is part of the material's name: an NTU mesh that is translucent and
  // two-sided asks for "defaultntutrans2sided", and another order would ask for a different
  // material.
  if (flags & kMeshTranslucent) b += "trans";
  if (flags & kMeshAlphaTested) b += "atest";
  if (flags & kMeshTwoSided) b += "2sided";
  return String("default") + b;
}

// Picks by kind in a fixed order: sky, blended, water, then the rest. Apart from the sky, a
// material that bears the mesh's own name wins, and a default is made only when there is none.
// SetupShaders comes last, as it reads the flags and may replace the base material chosen here.
void WorldMesh::SetupMaterials(const char*) {
  MaterialSystem* materials = LevelMaterials();
  ReleaseMaterials(materials);
  lightMode = IsNtu() ? 1 : 2;
  const String ownName = name.LowerCase();
  if (flags & kMeshSky) {
    String skyName = "sky";
    if (IsNtu()) skyName += "ntu";
    if (flags & kMeshTranslucent) skyName += "trans";
    baseMaterial = Create(materials, skyName);
  } else if (flags & kMeshBlended) {
    baseMaterial = Find(materials, ownName);
    if (!baseMaterial)
      baseMaterial = Create(materials, (flags & kMeshTranslucent) ? "terraintu2trans" : "terraintu2");
  } else if (flags & kMeshWater) {
    baseMaterial = Find(materials, ownName);
    if (!baseMaterial) {
      const World* world = OwnerOf(*this);
      if (DeviceClass() < kHwClassNV30) {
        baseMaterial = Create(materials, "water");
      } else {
        aux3 = world ? world->water.EffectBits() & 5 : 0;
        baseMaterial = Create(materials, WaterMaterialName(aux3));
      }
      normalMapName = "special/ripples_00";
      cubeMapName = "special/cube_wenecja";
    }
  } else {
    baseMaterial = Find(materials, ownName);
    if (!baseMaterial) {
      const String composed = ComposedMaterialName();
      // Skipping the seven letters of "default" leaves the part shared with the fading materials:
      // "defaultntutrans" gives "ntutrans", which leads to "blendntutrans" and
      // "blendntutransdetail".
      const String b = composed.AsChar() + std::strlen("default");
      materialName = composed;
      baseMaterial = Create(materials, composed);
      // Find serves as a test of existence here: what it returns is released at once, and Create
      // supplies the one the mesh holds. The fading materials below follow the same steps.
      if (Material* found = Find(materials, composed + "detail")) {
        materials->ReleaseMaterial(found);
        detailMaterial = Create(materials, composed + "detail");
        detailSlot.tileU = 8.2f;
        detailSlot.tileV = 7.1f;
      }
      if (Material* found = Find(materials, String("blend") + b + "detail")) {
        materials->ReleaseMaterial(found);
        fadeDetailMaterial = Create(materials, String("blend") + b + "detail");
        detailSlot.tileU = 8.2f;
        detailSlot.tileV = 7.1f;
      } else {
        // The same pointer in both fields stands for one hold on the material. Methods that drop
        // detailMaterial also clear this field when the two are equal, and ReleaseMaterials
        // compares them so as to release it once.
        fadeDetailMaterial = detailMaterial;
      }
      if (Material* found = Find(materials, String("blend") + b)) {
        materials->ReleaseMaterial(found);
        fadeMaterial = Create(materials, String("blend") + b);
      } else {
        fadeMaterial = baseMaterial;
      }
      GraphicsDevice* graphics = EngineGraphics();
      // Only a plain translucent NTU mesh qualifies: an emissive, alpha-tested or two-sided one
      // composes a longer name and fails the comparison. Bit 1 of meshFlags then lets
      // SetupGlassShader choose the material again for the warp setting of the moment.
      if (CompareNoCase(b.AsChar(), "ntutrans") == 0 && name.AsChar() &&
          std::strstr(name.AsChar(), "glass") && graphics && graphics->warpEffects) {
        if (materials) materials->ReleaseMaterial(baseMaterial);
        baseMaterial = Create(materials, "ntu_trans_warp");
        meshFlags |= 1;
        if (detailMaterial && materials) materials->ReleaseMaterial(detailMaterial);
        if (fadeDetailMaterial == detailMaterial) fadeDetailMaterial = nullptr;
        detailMaterial = nullptr;
        gunPass = 8;
      }
    }
  }
  if (!fadeMaterial) fadeMaterial = baseMaterial;
  volumeMaterial = Create(materials, "volobj");
  SetupShaders();
}

void WorldMesh::ReleasePassMaterials(MaterialSystem* materials) {
  for (Material** pass : {&shadowPassMaterial, &pointPassMaterial, &spotPassMaterial,
                          &glossPassMaterial}) {
    if (*pass && materials) materials->ReleaseMaterial(*pass);
    *pass = nullptr;
  }
  for (Material*& multi : multiShadowMaterials) {
    if (multi && materials) materials->ReleaseMaterial(multi);
    multi = nullptr;
  }
}

void WorldMesh::SetupShaders() {
  MaterialSystem* materials = LevelMaterials();
  ReleasePassMaterials(materials);
  if (!materials) return;
  const int hwClass = DeviceClass();
  const bool shadows = DynamicShadows(*this);
  const String p = IsNtu() ? "ntu_" : "tu2_";
  // With dynamic shadows off the middle part is empty. A blended TU2 mesh with shadows on class
  // NV40 takes "tu2_uber_fx_blend_pointpass", below that class "tu2_fx_blend_pointpass", and
  // without shadows "tu2_blend_pointpass".
  const String q = !shadows ? "" : hwClass >= kHwClassNV40 ? "uber_fx_" : "fx_";
  const String r = (flags & kMeshBlended) ? "blend_" : "";
  shadowPassMaterial = Create(materials, p + "shadowpass");
  pointPassMaterial = Create(materials, p + q + r + "pointpass");
  spotPassMaterial = Create(materials, p + "spotpass");
  if (shadows && !IsNtu()) glossPassMaterial = Create(materials, String("tu2_fx_gloss_") + r + "pointpass");
  // Find is used rather than Create, so a numbered shadow material that does not exist leaves null
  // in its slot. The names run from 1 to 7 while the slots run from 0 to 6.
  if (hwClass >= kHwClassNV30)
    for (int i = 0; i < 7; ++i)
      multiShadowMaterials[i] = Find(materials, p + "shadowpass" + String::Sprintf("%d", i + 1));
  if (meshFlags & 1) SetupGlassShader();
  if ((flags & kMeshWater) && aux2 != 0) {
    const World* world = OwnerOf(*this);
    Material* chosen = nullptr;
    if (world && world->waterQuality == 0) {
      chosen = Find(materials, "water_ntu");
      aux3 = 0;
    } else if ((aux3 & 5) == 4) {
      chosen = Find(materials, "water_ntu_refl");
    } else if ((aux3 & 5) == 5) {
      chosen = Find(materials, "water_ntu_rr");
    } else {
      chosen = Find(materials, materialName);
      if (chosen && (chosen->flags & (kMaterialReflect | kMaterialRefract))) {
        // The effects come from the material's own flags: reflecting gives 1, refracting 4 and
        // both 5. A non-zero value makes RenderMaterial hand over the view's pictures.
        aux3 = ((chosen->flags & kMaterialReflect) ? 1 : 0) | ((chosen->flags & kMaterialRefract) ? 4 : 0);
        flags |= kMeshUnlit;
        if (detailMaterial) materials->ReleaseMaterial(detailMaterial);
        if (fadeDetailMaterial == detailMaterial) fadeDetailMaterial = nullptr;
        detailMaterial = nullptr;
      }
    }
    // A water material that is missing leaves the one the mesh has.
    if (chosen) {
      // The test comes before the release: a fading material that shares the base pointer has to
      // move along with it, or it would be left pointing at the released one.
      if (fadeMaterial == baseMaterial) fadeMaterial = chosen;
      materials->ReleaseMaterial(baseMaterial);
      baseMaterial = chosen;
    }
  }
}

void WorldMesh::SetupWaterShader() {
  MaterialSystem* materials = LevelMaterials();
  if (!materials || aux2 != 0) return;
  const World* world = OwnerOf(*this);
  const int bits = world ? world->water.EffectBits() & 5 : 0;
  aux3 = 0;
  const char* waterName = "water";
  if (DeviceClass() >= kHwClassNV30 && bits != 0) {
    aux3 = bits;
    waterName = WaterMaterialName(bits);
  }
  if (Material* chosen = materials->FindMaterial(waterName)) {
    if (fadeMaterial == baseMaterial) fadeMaterial = chosen;
    materials->ReleaseMaterial(baseMaterial);
    baseMaterial = chosen;
  }
}

void WorldMesh::SetupGlassShader() {
  if (!(meshFlags & 1)) return;
  MaterialSystem* materials = LevelMaterials();
  if (!materials) return;
  GraphicsDevice* graphics = EngineGraphics();
  const bool warp = graphics && graphics->warpEffects;
  Material* chosen = materials->CreateMaterial(warp ? "ntu_trans_warp" : "defaultntutrans");
  if (fadeMaterial == baseMaterial) fadeMaterial = chosen;
  materials->ReleaseMaterial(baseMaterial);
  baseMaterial = chosen;
  gunPass = warp ? 8 : 4;
}

void WorldMesh::SetDefaultMaterial(const char* materialNameGiven) {
  MaterialSystem* materials = LevelMaterials();
  if (!materials) return;
  // The name asked for is kept even when low water quality looks up "water_ntu" in its place, and
  // also when nothing is found. In that last case the mesh is otherwise unchanged.
  materialName = String(materialNameGiven ? materialNameGiven : "").LowerCase();
  String lookup = materialName;
  const World* world = OwnerOf(*this);
  if (world && world->waterQuality == 0 &&
      (CompareNoCase(lookup.AsChar(), "water_ntu_rr") == 0 ||
       CompareNoCase(lookup.AsChar(), "water_ntu_refl") == 0))
    lookup = "water_ntu";
  Material* found = materials->FindMaterial(lookup.AsChar());
  if (!found) return;
  if (fadeMaterial == baseMaterial) fadeMaterial = found;
  materials->ReleaseMaterial(baseMaterial);
  baseMaterial = found;
  const int materialFlags = found->flags;
  const auto dropDetail = [&]() {
    if (detailMaterial) materials->ReleaseMaterial(detailMaterial);
    if (fadeDetailMaterial == detailMaterial) fadeDetailMaterial = nullptr;
    detailMaterial = nullptr;
  };
  if (materialFlags & kMaterialWarp) {
    aux1 = 1;
    dropDetail();
    gunPass = 8;
  }
  // Runs after the warp test, so a material that is both warping and translucent ends with gunPass
  // 4. A warping one that is not translucent keeps 8, because aux1 blocks the reset to gunPass 1.
  if (materialFlags & kMaterialTrans) {
    flags |= kMeshTranslucent;
    gunPass = 4;
  } else if (aux1 == 0) {
    flags &= ~uint32_t(kMeshTranslucent);
    gunPass = 1;
  }
  if (materialFlags & (kMaterialReflect | kMaterialRefract)) {
    aux3 = ((materialFlags & kMaterialReflect) ? 1 : 0) | ((materialFlags & kMaterialRefract) ? 4 : 0);
    // Cleared here and set again below when the material is water as well, so the two tests must
    // keep this order.
    flags &= ~uint32_t(kMeshWater);
    flags |= kMeshUnlit;
    dropDetail();
  }
  if (materialFlags & kMaterialWater) {
    flags |= kMeshWater;
    aux2 = 1;
    // The water's collision group comes with the physics of water meshes.
    if (materialName == String("water_ntu")) meshFlags |= 2;
  }
}

void WorldMesh::LoadSpecularTexture(MaterialSystem& materials, MeshMaterialGroup& group,
                                    bool lookForFile) {
  group.gloss = nullptr;
  if (lookForFile && CompareNoCase(group.name.AsChar(), "notex") != 0 &&
      OnDisk(materials, group.name + "_s"))
    group.gloss = LoadTexture(materials, group.name + "_s", 0, 0);
  // Sharing the diffuse pointer means there is no separate texture to release, which is why other
  // methods compare the two before releasing.
  if (!group.gloss) group.gloss = group.texture;
}

// Only the kinds set in mapBits are loaded, and the bits are cleared at the end, so a second call
// loads nothing until they are set again. Without a material system the bits stay as they are.
void WorldMesh::InitializeTextures(RenderDevice*, MaterialSystem* materials, const char* path) {
  if (!materials) return;
  const String prefix = path ? path : "";
  const int quality = (flags & kMeshBlended) ? 3 : 0;
  const int32_t kinds = mapBits;
  const bool specularFiles = DynamicShadows(*this) && DeviceClass() >= kHwClassNV30;
  if ((kinds & kMapNormal) && Named(normalMapName))
    normalMap = LoadTexture(*materials, normalMapName, 0, 0);
  // CreateCubeMap is called directly, so the name check that LoadTexture makes for the others is
  // made here.
  if ((kinds & kMapCube) && Named(cubeMapName) && SafeTextureName(cubeMapName))
    cubeMap = materials->CreateCubeMap(cubeMapName.AsChar(), 0, 0);
  if ((kinds & kMapDetail) && Named(detailSlot.name))
    detailSlot.texture = LoadTexture(*materials, detailSlot.name, 8, 0);
  if ((kinds & kMapAlpha) && Named(alphaSlot.name))
    alphaSlot.texture = LoadLevelTexture(*materials, *this, prefix + alphaSlot.name, 0, quality);
  if ((kinds & kMapLight) && !IsNtu() && Named(lightMapName)) {
    lightMap = LoadTexture(*materials, prefix + lightMapName, 2, quality);
    // A missing light map becomes white instead of the placeholder, whose black would darken the
    // whole mesh. The animation step is set only for a map that loaded with more than one frame.
    if (lightMap == materials->GetBuiltIn(MaterialSystem::kNoTex))
      lightMap = materials->GetBuiltIn(MaterialSystem::kWhite);
    else if (lightMap && lightMap->frameCount > 1)
      materials->SetTextureAnimAdvance((prefix + lightMapName).AsChar(), 2.0f);
  }
  if (kinds & kMapGroups) {
    bool anyAdditive = false;
    for (int g = 0; g < groups.Size(); ++g) {
      MeshMaterialGroup& group = groups[g];
      group.gloss = nullptr;
      group.emissive = nullptr;
      if (!Named(group.name) || CompareNoCase(group.name.AsChar(), "notex") == 0) {
        group.texture = materials->GetBuiltIn(MaterialSystem::kNoTex);
        continue;
      }
      group.texture = LoadLevelTexture(*materials, *this, prefix + group.name, 0, quality);
      if (OnDisk(*materials, group.name + "_add")) {
        group.emissive = LoadTexture(*materials, group.name + "_add", 0, 0);
        anyAdditive = true;
      }
      if (specularFiles && OnDisk(*materials, group.name + "_s"))
        group.gloss = LoadTexture(*materials, group.name + "_s", 0, 0);
    }
    // A second round is needed because only after the last group is it known whether any has an
    // emissive map. One real map makes the others take black, so all groups fit the one material.
    for (int g = 0; g < groups.Size(); ++g) {
      MeshMaterialGroup& group = groups[g];
      if (anyAdditive && !group.emissive)
        group.emissive = materials->GetBuiltIn(MaterialSystem::kBlack);
      if (!group.gloss) group.gloss = group.texture;
    }
  }
  if (kinds & kMapSecondLayers)
    for (int g = 0; g < groups.Size(); ++g) {
      MeshTextureSlot& layer = groups[g].secondSlot;
      if (Named(layer.name))
        layer.texture = LoadLevelTexture(*materials, *this, prefix + layer.name, 0, quality);
    }
  mapBits = 0;
}

void WorldMesh::CleanupTextures(RenderDevice*, MaterialSystem* materials) {
  if (!materials) return;
  const int32_t kinds = mapBits;
  if (kinds & kMapGroups)
    for (int g = 0; g < groups.Size(); ++g) {
      MeshMaterialGroup& group = groups[g];
      // The gloss map goes first, while group.texture still holds the pointer to compare with.
      // After the texture's release that field is null, and a shared gloss pointer would look like
      // a separate texture and be released again.
      if (group.gloss != group.texture) Release(*materials, group.gloss);
      group.gloss = nullptr;
      Release(*materials, group.texture);
      Release(*materials, group.emissive);
    }
  if (kinds & kMapSecondLayers)
    for (int g = 0; g < groups.Size(); ++g) Release(*materials, groups[g].secondSlot.texture);
  if (kinds & kMapLight) Release(*materials, lightMap);
  if (kinds & kMapNormal) Release(*materials, normalMap);
  if (kinds & kMapDetail) Release(*materials, detailSlot.texture);
  if (kinds & kMapCube) Release(*materials, cubeMap);
  if (kinds & kMapAlpha) Release(*materials, alphaSlot.texture);
}

void WorldMesh::ReloadTextures() {
  GraphicsDevice* graphics = EngineGraphics();
  if (!graphics || !graphics->materials) return;
  // CleanupTextures leaves mapBits as it found them, so InitializeTextures loads the same kinds
  // that were just released and then clears the bits. With no bits set, neither touches a texture.
  CleanupTextures(graphics->device, graphics->materials);
  InitializeTextures(graphics->device, graphics->materials, LevelFolder(*this).AsChar());
}

void WorldMesh::ReleaseMaterials(MaterialSystem* materials) {
  if (materials) {
    // A fading material that equals its base counterpart is released once, in the loop below. All
    // five pointers end null whether or not there was a material system.
    if (fadeMaterial != baseMaterial) materials->ReleaseMaterial(fadeMaterial);
    if (fadeDetailMaterial != detailMaterial) materials->ReleaseMaterial(fadeDetailMaterial);
    for (Material* held : {baseMaterial, detailMaterial, volumeMaterial})
      materials->ReleaseMaterial(held);
  }
  baseMaterial = detailMaterial = fadeMaterial = fadeDetailMaterial = volumeMaterial = nullptr;
}

void WorldMesh::SetSpecular(float power) {
  GraphicsDevice* graphics = EngineGraphics();
  if ((flags & kMeshUnlit) || !graphics || !graphics->materials) return;
  MaterialSystem& materials = *graphics->materials;
  const bool perPixel = DynamicShadows(*this) && DeviceClass() >= kHwClassNV30;
  const bool hasLight = specularLights[0] != 0 || specularLights[1] != 0;
  // An NTU mesh keeps its lightMode. For the others it is 1 only when a specular light is set and
  // perPixel holds; a light without dynamic shadows still gives 2.
  if (!IsNtu()) lightMode = hasLight && perPixel ? 1 : 2;
  specularPower = power;
  for (int g = 0; g < groups.Size(); ++g) {
    MeshMaterialGroup& group = groups[g];
    if (!perPixel) {
      // Only specular files go; the group falls back to its diffuse map.
      if (group.gloss && group.gloss != group.texture && group.gloss->path.AsChar() &&
          std::strstr(group.gloss->path.AsChar(), "_s.")) {
        Release(materials, group.gloss);
        group.gloss = group.texture;
      }
    } else {
      if (group.gloss && group.gloss != group.texture) Release(materials, group.gloss);
      LoadSpecularTexture(materials, group, true);
    }
  }
}

void WorldMesh::AddSpecularLight(Entity* light) {
  if ((flags & kMeshUnlit) || !light || light->kind != kEntityLight) return;
  // The first free slot takes the light's id, which SpecularLight later turns back into a light.
  // With no slot free the light is left out and the caller is not told.
  for (int32_t& slot : specularLights)
    if (slot == 0) {
      slot = light->id;
      return;
    }
}
