// The skinned mesh's render passes (AnimatedMesh::Render and its variants).
//
// Registers. Vertex constants c0 to c3 hold the transposed view-projection
// (VP); the palette takes c27 on (AnimatedMeshMatPal::PaletteConstants);
// the other registers are each pass's own, as the functions below set
// them. "Streams" binds the shape's vertex buffer (and, above the
// fixed-function class, its weights stream) with its index buffer; "basic
// textures" is the three-entry input colormap / lightmap / normalmap:
// the model's group base texture or the group's own, the placeholder
// "special/notex", the model's shape texture or the shape's own.
#include <algorithm>
#include <cmath>
#include <optional>

#include "core/math/VertexTypes.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/Material.h"
#include "render/materials/MaterialSystem.h"
#include "render/model/AnimatedMesh.h"
#include "render/model/ModelPose.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// Serves two tests: the shortest vector length Normalised still scales, and the colour sum below
// which RenderDefault counts a light as dark.
constexpr float kNormalEpsilon = 1e-7f;
constexpr uint32_t kOpaqueBlack = 0xff000000;
// A light record is three registers, twelve floats: the colour first, then two registers for the
// vertex shader. Four records sent at c12 reach c23, which stays clear of the palette at c27.
constexpr int kRegistersPerLight = 3;
constexpr int kLightSlots = 4;
// The light registers of an unlit shape: (0, 0, 0, 1) each.
constexpr float kDarkLights[kLightSlots * kRegistersPerLight * 4] = {
    0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1,
    0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
// The input slots of the default draw: colormap, normalmap, emissivemap,
// envcubemap.
constexpr int kDefaultInputMask = 645;

// What every pass draws with.
struct PassContext {
  GraphicsDevice& graphics;
  RenderDevice& device;
  MaterialSystem& materials;
  // May be null even in a usable context. The helpers below then fall back to no flags, an eye at
  // the origin and an identity view-projection, so a pass must not read it without a test.
  const DeviceView* view;
  int hwClass;

  Texture* NoTex() const { return materials.GetBuiltIn(MaterialSystem::kNoTex); }
  uint32_t ViewFlags() const { return view ? view->flags : 0u; }
  Vector Eye() const { return view ? view->viewport.eye : Vector(0, 0, 0); }

  void Vertex(int reg, float x, float y, float z, float w) const {
    const float v[4] = {x, y, z, w};
    device.SetVertexShaderConstants(reg, v, 1);
  }
  // The count is in registers of four floats, not in floats.
  void Vertex(int reg, const float* values, int count) const {
    device.SetVertexShaderConstants(reg, values, count);
  }
  void Pixel(int reg, float x, float y, float z, float w) const {
    const float v[4] = {x, y, z, w};
    device.SetPixelShaderConstants(reg, v, 1);
  }
  // Sends the rows just as they are stored. Positions are row vectors here, so callers transpose
  // first: each register then holds one column, and its dot product with a position gives one
  // output component.
  void Matrix4(int reg, const Matrix& m) const { Vertex(reg, &m.m[0][0], 4); }
  void ViewProjection() const {
    Matrix4(0, view ? view->viewport.worldToScreen.GetTransposed() : GIdentityMatrix);
  }

  void Streams(const MeshShape& shape) const {
    const int handles[2] = {shape.vertexBuffer, shape.weightsBuffer};
    // The stream count of 1 keeps the weights handle unused on a fixed-function device, where the
    // vertices were skinned on the CPU.
    device.SetStreams(handles, hwClass == kHwClassFixedFunction ? 1 : 2, shape.indexBuffer, 0);
  }
  void Palette(const MeshShape& shape, ModelPose& model) const {
    // 23 entries of 12 floats are 276 floats, or 69 registers, c27 to c95. The array has no room
    // to spare, so it relies on PaletteConstants stopping at kMaxPaletteEntries.
    float registers[MeshShape::kMaxPaletteEntries * 12];
    const int count =
        AnimatedMeshMatPal::PaletteConstants(shape, model.SkinningMatrices(), registers);
    if (count > 0) Vertex(MeshShape::kFirstPaletteRegister, registers, count);
  }
  void DrawGroup(const MeshShape& shape, const MeshMaterialGroup& group) const {
    device.Draw(shape.primitiveKind, group.firstIndex, group.primitiveCount, group.lowestVertex,
                group.vertexCount, 0);
  }
  // A texture set on the model wins over the mesh's own, and null from the model means it has none
  // for that place. The mesh is shared between models, so its groups are read here and never
  // changed.
  void BindBasic(MaterialPass& pass, ModelPose& model, int s, const MeshShape& shape, int g) const {
    MaterialInput input;
    Texture* base = model.GroupTexture(s, g, false);
    Texture* texture = model.ShapeTexture(s);
    input.textures[0] = base ? base : shape.groups[g].texture;
    input.textures[1] = NoTex();
    input.textures[2] = texture ? texture : shape.normalMap;
    pass.BindTextures(materials, &input);
  }
  // Every pass of the material over every group with the basic textures.
  void DrawBasicPasses(Material& material, ModelPose& model, int s, const MeshShape& shape) const {
    // Streams and palette must be bound before this runs. States are applied once a pass, while
    // textures are bound again for each group, since groups differ in their base texture.
    for (int i = 0; i < material.passCount; ++i) {
      MaterialPass& materialPass = material.passes[i];
      materialPass.ApplyStates(materials);
      for (int g = 0; g < shape.groups.Size(); ++g) {
        BindBasic(materialPass, model, s, shape, g);
        DrawGroup(shape, shape.groups[g]);
      }
    }
  }
};

// The shapes' vertex-lit constants of the ghost and warp passes: lit
// shapes take the light block (and c11 = 0 where asked), unlit ones a flat
// colour. Returns the light count the shader is chosen for.
int VertexLitConstants(const PassContext& pass, ModelPose& model, const MeshShape& shape,
                       bool clearC11) {
  if (shape.lit) {
    // ComputeShaderLights has to come before ShaderLights, because it works out the block that is
    // then sent to c12 up to c23.
    const int lights = model.ComputeShaderLights(kLightSlots);
    pass.Vertex(10, shape.parameters, 1);
    if (clearC11) pass.Vertex(11, 0, 0, 0, 0);
    pass.Vertex(12, model.ShaderLights(), kLightSlots * kRegistersPerLight);
    return lights;
  }
  pass.Vertex(10, 0, 0, 0, 1);
  pass.Vertex(11, 1, 1, 1, 1);
  pass.Vertex(12, kDarkLights, kLightSlots * kRegistersPerLight);
  return 0;
}

// The level-of-detail switch: vertex-lit shapes whose first group has no
// additive texture choose their skinning shader by distance.
bool UsesShaderLod(const MeshShape& shape) {
  // A shape without groups passes the test too, which keeps the access to groups[0] in range.
  return shape.materialKind == MeshShape::kVertexLit &&
         (shape.groups.Size() == 0 || !shape.groups[0].emissive);
}

// Beyond the view's distance one bone a vertex is enough; up to and including it the shape's own
// maximum is used. With a limit of 10, maxInfluences 3 and two lights, distance 8 asks for shader
// (3, 2) and distance 12 for (1, 2). The lower clamp covers a maxInfluences of 0, its value before
// the weights are made.
void SetLodShader(const PassContext& pass, const MeshShape& shape, float cameraDistance,
                  int lights) {
  const float lodDistance = pass.view ? pass.view->skinShaderLodDistance : 10.0f;
  const int bones = cameraDistance > lodDistance ? 1 : std::clamp(int(shape.maxInfluences), 1, 4);
  pass.device.SetShader(pass.materials.GetSkinningShader(bones, std::clamp(lights, 0, 4)),
                        kVertexShader);
}

// A vector of almost no length comes back as it is, since dividing by its length would give huge
// or undefined numbers. This happens when the eye stands at the model's position.
Vector Normalised(Vector v) {
  if (v.Length() > kNormalEpsilon) v.Normalize();
  return v;
}

// Every shape the model shows, the ones hidden from the default draw too,
// through every pass of its material `which`: streams and palette once a
// shape, then per pass and group bind(pass, shape index, shape, group) and
// the draw.
template <class Bind>
void DrawShapesWith(const PassContext& pass, ModelPose& model,
                    const DynamicArray<MeshShape>& shapes, Material* MeshShape::*which, Bind bind) {
  for (int s = 0; s < shapes.Size(); ++s) {
    const MeshShape& shape = shapes[s];
    Material* material = shape.*which;
    // The member pointer picks the material, so one loop serves both the volume and the shadow
    // pass. A shape without that material is skipped before anything is bound for it.
    if (!model.ShapeVisible(s) || !material) continue;
    pass.Streams(shape);
    pass.Palette(shape, model);
    for (int i = 0; i < material->passCount; ++i) {
      MaterialPass& materialPass = material->passes[i];
      materialPass.ApplyStates(pass.materials);
      for (int g = 0; g < shape.groups.Size(); ++g) {
        bind(materialPass, s, shape, g);
        pass.DrawGroup(shape, shape.groups[g]);
      }
    }
  }
}

// The engine's graphics device as the passes use it; none without a render
// device and materials.
std::optional<PassContext> Context() {
  // Each pass asks for this afresh and returns at once when it is empty, so the references in
  // PassContext are always bound to existing objects. A missing view does not make it empty.
  GraphicsDevice* graphics = EngineGraphics();
  if (!graphics || !graphics->device || !graphics->materials) return std::nullopt;
  return PassContext{*graphics, *graphics->device, *graphics->materials, graphics->GetActiveView(),
                     graphics->device->hwClass};
}

}  // namespace

// ---------------------------------------------------------------------------
// Dispatch

void AnimatedMesh::Render(ModelPose& model, int flags) {
  ModelDrawInputs in;
  model.GetDrawInputs(in);
  const uint32_t f = uint32_t(flags);
  if (f & kPassVolume) {
    RenderVolume(model, in);
  } else if (f & kPassShadowMap) {
    // The test comes before the stamp, so a model without a map is not marked as rendered in this
    // frame.
    if (!in.shadowMap) return;
    model.ShadowMapRendered(in.worldFrame);
    // A model with the effect byte never gets past this branch: without the demon or ghost bit it
    // draws nothing, and the warp and default draws are closed to it. With both bits set the demon
    // pass wins.
    RenderShadowmap(model, in);
  } else if (in.effect) {
    if (f & kPassDemonFX)
      RenderDemonFX(model, in);
    else if (f & kPassGhostFX)
      RenderGhostFX(model, in);
  } else if (f & kPassWarp) {
    RenderWarpFX(model, in);
  } else {
    RenderDefault(model, in, flags);
  }
}

// ---------------------------------------------------------------------------
// The CPU class: positions skinned into world space already, so the light
// and the eye go into the model's own space.

void AnimatedMesh::RenderDefault(ModelPose& model, const ModelDrawInputs& in, int flags) {
  std::optional<PassContext> pass = Context();
  if (!pass) return;
  const Matrix toModel = model.WorldMatrix().Inverse();
  // The subtraction already removes the model's position, so the difference is a pure direction
  // and only needs rotating. One eye direction serves the whole model.
  const Vector eye = Normalised(toModel.RotateVector(pass->Eye() - in.position));
  const int lightCount = model.LightCount();
  for (int s = 0; s < shapes.Size(); ++s) {
    MeshShape& shape = shapes[s];
    if (!model.ShapeVisible(s) || (shape.hidden && !(uint32_t(flags) & kPassWarp))) continue;
    Material* material = shape.defaultMaterial;
    if (!material || material->passCount <= 0) continue;
    const int handle = shape.vertexBuffer;
    pass->device.SetStreams(&handle, 1, shape.indexBuffer, 0);
    // One pass a light, as far as the material has passes: three lights on a two-pass material
    // give two passes. Without lights one pass still runs, to show the ambient colour. Materials
    // without passes were skipped above, so passes[0] exists.
    const int passes = std::max(1, std::min(lightCount, material->passCount));
    for (int i = 0; i < passes; ++i) {
      // The values for a model without lights: a downward direction and black, which leave the
      // single pass with nothing but ambient light.
      Plane light(Vector(0, -1, 0), 0.0f), colour(Vector(0, 0, 0), 0.0f);
      if (lightCount > 0) model.LightDirection(i, light, colour);
      // Normalised again because the inverse world matrix may carry a scale, which would change
      // the brightness.
      light.normal = Normalised(toModel.RotateVector(light.normal));
      const Vector half = Normalised(light.normal + eye);
      pass->Vertex(13, light.normal.x, light.normal.y, light.normal.z, light.d);
      pass->Vertex(14, half.x, half.y, half.z, 1.0f);
      pass->Pixel(1, colour.normal.x, colour.normal.y, colour.normal.z, colour.d);
      // Ambient goes in with the first light only; otherwise it would be counted once for every
      // light pass.
      if (i == 0)
        pass->Pixel(0, in.ambient[0], in.ambient[1], in.ambient[2], in.ambient[3]);
      else
        pass->Pixel(0, 0, 0, 0, 0);
      MaterialPass& materialPass = material->passes[i];
      materialPass.ApplyStates(pass->materials);
      for (int g = 0; g < shape.groups.Size(); ++g) {
        pass->BindBasic(materialPass, model, s, shape, g);
        pass->DrawGroup(shape, shape.groups[g]);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The palette class

void AnimatedMeshMatPal::RenderDefault(ModelPose& model, const ModelDrawInputs& in, int flags) {
  std::optional<PassContext> pass = Context();
  if (!pass) return;
  const int hw = pass->hwClass;
  const bool cubemapPass = (pass->ViewFlags() & kViewCubemapPass) != 0;
  pass->ViewProjection();
  pass->Vertex(11, in.ambient[0], in.ambient[1], in.ambient[2], 1.0f);
  // Only the fixed-function device gets the model's fog here. It is taken off again at the end of
  // the draw, so that it does not reach whatever is drawn next.
  if (hw == kHwClassFixedFunction) pass->device.SetFog(in.fog);
  Texture* reflection = !in.hasWorld                  ? nullptr
                        : hw == kHwClassFixedFunction ? in.staticReflection
                                                      : in.reflection;
  // Scripts set the blend alpha freely; the texture factor takes a byte.
  const uint32_t alphaByte = uint32_t(std::clamp(in.blendAlpha, 0.0f, 1.0f) * 255.0f);
  // The model's four-light records, worked out for the first lit shape
  // and kept for the others (nothing in the draw moves the model or its
  // lights); -1 while not worked out, or after a per-pixel shape reworked
  // them for two lights.
  int vertexLights = -1;
  // The most passes any shape's material has: the passes past it draw
  // nothing (the overrides, kinds and lights they depend on hold still
  // through the draw).
  int passesDrawn = 0;
  // Every group fills the same input slots, so the others stay empty from
  // one group to the next: the input is cleared once a draw.
  MaterialInput input;

  // Another shape is usually drawn between two passes of the same one, so palette, constants and
  // streams are sent again on every turn of the inner loop.
  for (int p = 0; p < kMaterialMaxPasses; ++p) {
    for (int s = 0; s < shapes.Size(); ++s) {
      MeshShape& shape = shapes[s];
      if (shape.hidden && !(uint32_t(flags) & kPassWarp)) continue;
      Material* override = model.ShapeMaterial(s);
      Material* material = override ? override : shape.defaultMaterial;
      if (!material || material->passCount <= 0) continue;
      // From NV30 on, a per-pixel shape takes both lights in a single pass. Below that each pass
      // adds one light, so the count follows the model's lights but is at least 1: one light on a
      // two-pass material gives one pass, and so does no light.
      int passCount = material->passCount;
      if (shape.materialKind == MeshShape::kPerPixel && hw >= kHwClassNV30)
        passCount = 1;
      else if (shape.materialKind == MeshShape::kPerPixel)
        passCount = std::max(1, std::min(model.LightCount(), passCount));
      // Raised before the test that skips a shape, so the first sweep already sees every shape
      // with a material and the stop at the end of the loop can rely on the maximum.
      passesDrawn = std::max(passesDrawn, passCount);
      if (p >= passCount || !model.ShapeVisible(s)) continue;
      // The distance shader would replace the one an override material brings, so overridden
      // shapes are left out.
      const bool lod = !override && UsesShaderLod(shape);
      // Alpha sits in the top byte: a blend alpha of 0.5 becomes 127, or 0x7f000000. The material
      // may be shared with other models, so the value is written for each draw, and before
      // ApplyStates reads the states.
      material->passes[0].states.color = alphaByte << 24;
      pass->Palette(shape, model);

      int lights = 0;
      switch (shape.materialKind) {
        case MeshShape::kVertexLit:
          if (shape.lit) {
            if (vertexLights < 0) vertexLights = model.ComputeShaderLights(kLightSlots);
            lights = vertexLights;
            pass->Vertex(10, shape.parameters, 1);
            // Sent for every lit shape even when the records are kept from an earlier one, because
            // unlit, per-pixel and water shapes write other values into these registers.
            pass->Vertex(12, model.ShaderLights(), kLightSlots * kRegistersPerLight);
          } else {
            pass->Vertex(10, 0, 0, 0, 1);
            pass->Vertex(11, in.lightColour.x, in.lightColour.y, in.lightColour.z, 1.0f);
            pass->Vertex(12, kDarkLights, kLightSlots * kRegistersPerLight);
          }
          break;
        case MeshShape::kPerPixel: {
          if (cubemapPass) return;
          model.ComputeShaderLights(2);
          vertexLights = -1;
          const float* block = model.ShaderLights();
          const float* light0 = block;
          const float* light1 = block + 12;
          if (hw >= kHwClassNV30) {
            const float scale = in.ambientScale;
            pass->Pixel(0, in.ambient[0] * scale, in.ambient[1] * scale, in.ambient[2] * scale,
                        1.0f);
            pass->device.SetPixelShaderConstants(1, light0, 1);
            pass->device.SetPixelShaderConstants(2, light1, 1);
            if (hw == kHwClassNV40) {
              const auto dark = [](const float* c) { return c[0] + c[1] + c[2] < kNormalEpsilon; };
              // The first switch says that there is any light at all, the second that the second
              // light shines. A lit first and dark second light give {1, 0}, the reverse gives {1,
              // 1}, and two dark ones give {0, 0}.
              const int bools[2] = {dark(light0) && dark(light1) ? 0 : 1, dark(light1) ? 0 : 1};
              pass->device.SetShaderBoolConstants(0, bools, 2);
            }
            // The colours went to the pixel shader, so the first four floats of each record are
            // skipped. The rest lands where a full block sent at c12 would put it: c13 and c14 for
            // the first light, c16 and c17 for the second.
            pass->Vertex(13, light0 + 4, 2);
            pass->Vertex(16, light1 + 4, 2);
          } else {
            // On these devices pass p draws light p alone. Light and ambient are halved alike,
            // which keeps their proportion.
            const float* light = block + 12 * p;
            const float scale = in.ambientScale * 0.5f;
            if (p == 0)
              pass->Pixel(0, in.ambient[0] * scale, in.ambient[1] * scale, in.ambient[2] * scale,
                          in.ambient[3] * scale);
            else
              pass->Pixel(0, 0, 0, 0, 0);
            pass->Pixel(1, light[0] * 0.5f, light[1] * 0.5f, light[2] * 0.5f, light[3] * 0.5f);
            pass->Pixel(2, 0, 0, 0.47525f, -0.35025f);
            pass->Vertex(13, light + 4, 2);
          }
          break;
        }
        case MeshShape::kWater: {
          // The request comes before the test below. A reflection not made in this frame keeps the
          // water from drawing, and if the request came later such water would never ask for a new
          // one.
          if (in.hasWorld && hw > kHwClassFixedFunction) model.RequestReflection();
          if (cubemapPass || (hw > kHwClassFixedFunction && in.reflectionFrame != in.worldFrame))
            return;
          // Constants for working out sine and cosine in the shader. c4 helps to bring an angle
          // into one period; c5 holds the sine series 1, -1/3!, 1/5!, -1/7! and c6 the cosine
          // series 1, -1/2!, 1/4!, -1/6!.
          pass->Vertex(4, kPi, 2 * kPi, 1 / (2 * kPi), 0.5f);
          pass->Vertex(5, 1, -1.0f / 6, 1.0f / 120, -1.0f / 5040);
          pass->Vertex(6, 1, -1.0f / 2, 1.0f / 24, -1.0f / 720);
          const Vector eye = pass->Eye();
          pass->Vertex(10, eye.x, eye.y, eye.z, 1.0f);
          const float r = shape.parameters[4], fresnel = shape.parameters[5];
          pass->Vertex(11, r, r * r, fresnel, 2.0f);
          // Turned on its side: a register holds one quantity for all impacts, so the shader can
          // work on them together. Rows 0 to 2 go out in one call as c12 to c14 and row 3 goes to
          // c16. The width of 4 must cover kImpacts.
          float ripples[4][4];  // c12 to c14 and c16, one impact a component
          for (int k = 0; k < ModelDrawInputs::kImpacts; ++k) {
            const ModelDrawInputs::Ripple& ripple = in.ripples[k];
            ripples[0][k] = ripple.timer * ripple.p4;
            ripples[1][k] = 1.0f / ripple.p2;
            ripples[2][k] = 1.0f / ripple.p3;
            ripples[3][k] = ripple.p1;
            pass->Vertex(17 + k, ripple.point.x, ripple.point.y, ripple.point.z, 1.0f);
          }
          pass->Vertex(12, ripples[0], 3);
          pass->Vertex(15, 0, 0, 0, 0);
          pass->Vertex(16, ripples[3], 1);
          const float* colourA = shape.scales;
          const float* colourB = shape.scales + 3;
          // The difference in c21 and the start colour in c22 suit a blend of the form A + t * (B
          // - A).
          pass->Vertex(21, colourB[0] - colourA[0], colourB[1] - colourA[1],
                       colourB[2] - colourA[2], 1.0f);
          pass->Vertex(22, colourA[0], colourA[1], colourA[2], 0.0f);
          break;
        }
        // Shapes of the CPU kinds, or with no kind chosen, have no constants here. The continue
        // belongs to the shape loop, so the draw goes on with the next shape.
        default:
          continue;
      }

      pass->Streams(shape);
      MaterialPass& materialPass = material->passes[p];
      materialPass.ApplyStates(pass->materials);
      Texture* const texture = model.ShapeTexture(s);
      for (int g = 0; g < shape.groups.Size(); ++g) {
        const MeshMaterialGroup& group = shape.groups[g];
        Texture* base = model.GroupTexture(s, g, false);
        Texture* additive = model.GroupTexture(s, g, true);
        Texture* const list[4] = {base ? base : group.texture, texture ? texture : shape.normalMap,
                                  additive ? additive : group.emissive, reflection};
        // The mask 645 is 1 + 4 + 128 + 512, four set bits for the four entries of the list.
        // Changing one means changing the other.
        input.SetTextures(kDefaultInputMask, list, nullptr);
        materialPass.BindTextures(pass->materials, &input);
        // Set after the states and textures of the pass, so this shader is the one in force when
        // the group is drawn.
        if (lod && hw > kHwClassFixedFunction)
          SetLodShader(*pass, shape, in.cameraDistance, lights);
        pass->DrawGroup(shape, group);
      }
    }
    // Shapes of one and three passes end the loop after p = 2. If no shape has a usable material
    // the maximum stays 0 and one sweep is enough.
    if (p + 1 >= passesDrawn) break;
  }

  if (hw == kHwClassFixedFunction) pass->device.SetFog(in.fog.WithoutFog());
  if (renderKind == kRenderRestoreView && pass->view) {
    const Viewport& viewport = pass->view->viewport;
    pass->device.SetViewport(0, 0, viewport.deviceWidth, viewport.deviceHeight, viewport.minZ,
                             viewport.maxZ);
  }
}

void AnimatedMeshMatPal::RenderVolume(ModelPose& model, const ModelDrawInputs&) {
  std::optional<PassContext> pass = Context();
  if (!pass) return;
  pass->ViewProjection();
  // The empty callback binds no textures: this pass needs only the geometry and the material's
  // states.
  DrawShapesWith(*pass, model, shapes, &MeshShape::volumeMaterial,
                 [](MaterialPass&, int, const MeshShape&, int) {});
}

void AnimatedMeshMatPal::RenderShadowmap(ModelPose& model, const ModelDrawInputs& in) {
  std::optional<PassContext> pass = Context();
  if (!pass || !in.shadowMap) return;
  RenderDevice& device = pass->device;
  Texture* map = in.shadowMap;
  // A map of 128 texels gives an inner square of 126, from texel 1 to texel 126, with texels 0 and
  // 127 left as the border.
  const int size = map->imageWidth > 0 ? map->imageWidth : map->surfaceWidth;
  if (size <= 0) return;
  // A one-texel border stays clear, so the map's edge samples no shadow.
  const int inner = std::max(0, size - 2);
  // From here to the end there must be no early return: the render target, viewport and fog are
  // changed and only the last two calls put things back. The clear comes before the viewport is
  // narrowed, so that the border turns black as well.
  device.SetRenderTarget(map, nullptr, 0);
  device.ClearColor(kOpaqueBlack);
  device.SetViewport(1, 1, inner, inner, 0.0f, 1.0f);
  Matrix ortho;
  ortho.Ortho(-0.5f, 0.5f, 0.5f, -0.5f, 1.5f, -0.5f);
  // Skinned vertices are in world space. The inverse of the shadow box takes them into the box's
  // own space, where the projection covers -0.5 to 0.5 across and down. This takes the place of
  // the camera's matrix in c0 to c3.
  pass->Matrix4(0, (in.shadowBox.Inverse() * ortho).GetTransposed());
  pass->Vertex(11, 1, 1, 1, 1);
  device.EnableFog(false);

  DrawShapesWith(*pass, model, shapes, &MeshShape::shadowMaterial,
                 [&](MaterialPass& materialPass, int s, const MeshShape& shape, int g) {
                   MaterialInput input;
                   Texture* base = model.GroupTexture(s, g, false);
                   input.textures[0] = base ? base : shape.groups[g].texture;
                   input.textures[1] = pass->NoTex();
                   input.textures[2] = shape.normalMap;
                   materialPass.BindTextures(pass->materials, &input);
                 });

  // The first shape's blur material serves the whole map, since the blur works on the finished
  // picture and not on single shapes.
  Material* blur = shapes.Size() > 0 ? shapes[0].blurMaterial : nullptr;
  SpriteRing& ring = pass->graphics.sprites;
  if (in.shadowBlurTarget && blur) {
    // When the ring gives no room the blur is left out and the map keeps its sharp silhouette. The
    // vertices must be unlocked before they are drawn.
    if (SimpleVertex* quad = ring.Take(6)) {
      const float w = pass->view ? float(pass->view->viewport.width) : ScreenVertex::FX;
      const float h = pass->view ? float(pass->view->viewport.height) : ScreenVertex::FY;
      const struct {
        float px, py, u, v;
      } corners[6] = {{0, h, 0, 1}, {0, 0, 0, 0}, {w, h, 1, 1},
                      {w, 0, 1, 0}, {w, h, 1, 1}, {0, 0, 0, 0}};
      for (int i = 0; i < 6; ++i) {
        // Maps screen units to clip space with y turned over: (0, 0) becomes (-1, 1), the top
        // left, and (FX, FY) becomes (1, -1).
        quad[i].position = Vector(2 * corners[i].px / ScreenVertex::FX - 1,
                                  1 - 2 * corners[i].py / ScreenVertex::FY, 0);
        quad[i].color = 0xFFFFFFFF;
        quad[i].tex = TexCoord(corners[i].u, corners[i].v);
      }
      ring.Unlock();
      // One register a tap, with the same weight in all four components. The two inner taps count
      // three times as much as the outer ones.
      const float weights[16] = {0.25f, 0.25f, 0.25f, 0.25f, 0.75f, 0.75f, 0.75f, 0.75f,
                                 0.75f, 0.75f, 0.75f, 0.75f, 0.25f, 0.25f, 0.25f, 0.25f};
      device.SetPixelShaderConstants(0, weights, 4);
      const float step = 1.0f / float(size);
      // Across into the blur target, then down back into the map.
      const struct {
        Texture* target;
        Texture* source;
        bool clear;
        int axis;
      } blurPasses[2] = {{in.shadowBlurTarget, map, true, 0}, {map, in.shadowBlurTarget, false, 1}};
      // A texture cannot be read while it is drawn into, hence the way through a second target.
      // The map is not cleared again on the way back: its border is still black from the first
      // clear, which the narrowed viewport protects.
      for (const auto& b : blurPasses) {
        device.SetRenderTarget(b.target, nullptr, 0);
        if (b.clear) device.ClearColor(kOpaqueBlack);
        device.SetViewport(1, 1, inner, inner, 0.0f, 1.0f);
        float offsets[16] = {};
        const float taps[4] = {-1.5f, -0.5f, 0.5f, 1.5f};
        // Each tap fills one register, and the axis picks its u or v component. For a map of 128
        // the step is 0.0078125, so the taps lie at about -0.0117, -0.0039, 0.0039 and 0.0117.
        for (int t = 0; t < 4; ++t) offsets[4 * t + b.axis] = taps[t] * step;
        pass->Vertex(10, offsets, 4);
        for (int i = 0; i < blur->passCount; ++i) {
          MaterialPass& materialPass = blur->passes[i];
          materialPass.ApplyStates(pass->materials);
          MaterialInput input;
          input.textures[0] = b.source;
          input.textures[1] = input.textures[2] = pass->NoTex();
          materialPass.BindTextures(pass->materials, &input);
          const int buffer = ring.Buffer();
          // Only the ring's buffer is bound, and the -1 stands for no index buffer: the six
          // vertices form two triangles by themselves.
          device.SetStreams(&buffer, 1, -1, 0);
          device.Draw(kTriangleList, ring.Start(), 2, ring.Start(), 6, 0);
        }
      }
    }
  }
  device.RestoreBackBuffer();
  device.EnableFog(in.fogOn);
}

void AnimatedMeshMatPal::RenderGhostFX(ModelPose& model, const ModelDrawInputs& in) {
  std::optional<PassContext> pass = Context();
  if (!pass) return;
  pass->ViewProjection();
  // The usual luminance weights of red, green and blue, with which a dot product turns a colour
  // into grey.
  pass->Pixel(0, 0.3f, 0.59f, 0.11f, 0.0f);
  for (int s = 0; s < shapes.Size(); ++s) {
    const MeshShape& shape = shapes[s];
    if (!model.ShapeVisible(s) || !shape.ghostMaterial) continue;
    const bool lod = UsesShaderLod(shape);
    pass->Streams(shape);
    pass->Palette(shape, model);
    int lights = 0;
    // UsesShaderLod accepts vertex-lit shapes only, so the light count is always worked out here
    // before SetLodShader uses it.
    if (shape.materialKind == MeshShape::kVertexLit)
      lights = VertexLitConstants(*pass, model, shape, true);
    for (int i = 0; i < shape.ghostMaterial->passCount; ++i) {
      MaterialPass& materialPass = shape.ghostMaterial->passes[i];
      materialPass.ApplyStates(pass->materials);
      for (int g = 0; g < shape.groups.Size(); ++g) {
        pass->BindBasic(materialPass, model, s, shape, g);
        if (lod && pass->hwClass > kHwClassFixedFunction)
          SetLodShader(*pass, shape, in.cameraDistance, lights);
        pass->DrawGroup(shape, shape.groups[g]);
      }
    }
  }
}

void AnimatedMeshMatPal::RenderDemonFX(ModelPose& model, const ModelDrawInputs&) {
  std::optional<PassContext> pass = Context();
  if (!pass) return;
  Material* fresnel = pass->materials.CreateMaterial("palskinned_fresnel");
  pass->ViewProjection();
  const Vector eye = pass->Eye();
  for (int s = 0; s < shapes.Size(); ++s) {
    const MeshShape& shape = shapes[s];
    // The hidden flag is not tested, so shapes kept out of the default draw take part in this
    // effect.
    if (!model.ShapeVisible(s)) continue;
    pass->Streams(shape);
    pass->Vertex(10, eye.x, eye.y, eye.z, 1.0f);
    const float r = shape.parameters[4];
    pass->Vertex(11, r, r * r, shape.parameters[5], 2.0f);
    pass->Palette(shape, model);
    pass->DrawBasicPasses(*fresnel, model, s, shape);
  }
  // The material system keeps the material; this draw's reference goes,
  // so drawing every frame does not pile references up.
  pass->materials.ReleaseMaterial(fresnel);
}

void AnimatedMeshMatPal::RenderWarpFX(ModelPose& model, const ModelDrawInputs& in) {
  std::optional<PassContext> pass = Context();
  if (!pass) return;
  pass->ViewProjection();
  // Clip space to the screen texture's coordinates.
  const Matrix viewProjection = pass->view ? pass->view->viewport.worldToScreen : GIdentityMatrix;
  Matrix scale, offset;
  // Halving, turning y over and adding 0.5 takes -1..1 to 0..1 with the origin at the top left:
  // after the division by w, (-1, 1) becomes (0, 0) and (1, -1) becomes (1, 1).
  scale.Scaling(Vector(0.5f, -0.5f, 1.0f));
  offset.Translation(Vector(0.5f, 0.5f, 0.0f));
  pass->Matrix4(4, (viewProjection * scale * offset).GetTransposed());
  pass->Vertex(11, in.ambient, 1);
  for (int k = 0; k < kWarpSlots; ++k) {
    const int s = warpShapes[k];
    // An unused slot holds -1, and the upper test keeps a slot from reaching past the shape list.
    if (s < 0 || s >= shapes.Size()) continue;
    Material* material = pass->graphics.warpEffects ? warpMaterials[k] : warpFallbacks[k];
    const MeshShape& shape = shapes[s];
    // Only shapes hidden from the default draw are taken, so a shape is not drawn both there and
    // here.
    if (!material || !model.ShapeVisible(s) || !shape.hidden) continue;
    pass->Streams(shape);
    pass->Palette(shape, model);
    if (shape.materialKind == MeshShape::kVertexLit) VertexLitConstants(*pass, model, shape, false);
    pass->DrawBasicPasses(*material, model, s, shape);
  }
}
