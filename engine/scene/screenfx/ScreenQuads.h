#pragma once
// Screen quads of the view's full-screen effects (bloom, the ghost and
// demon effects, the render-to-texture composition): each covers a whole
// target, or a rectangle of the screen, with four vertices taken from the
// graphics device's sprite ring (the ring every screen pass of the world
// shares) and drawn as a two-triangle strip with the world, view and
// projection matrices the identity.
//
// Nothing is drawn while a tool is missing (no device, material system or
// ring); a missing material draws the quad with the states left as they
// were, as the effects draw "with what they get". Main thread only.

#include <cstdint>

class GraphicsDevice;
struct Viewport;
class Material;
class MaterialSystem;
class RenderDevice;
class SpriteRing;
class Texture;
class View;

// What a screen pass draws with; false while any is missing.
struct ScreenTools {
  GraphicsDevice* graphics = nullptr;
  RenderDevice* device = nullptr;
  MaterialSystem* materials = nullptr;
  SpriteRing* ring = nullptr;
  Texture* notex = nullptr;
  explicit operator bool() const { return device && materials && ring; }
};

ScreenTools ScreenToolsOf(View& view);

// Writes and binds the quad over the whole target, half a texel of the
// source off the grid (du = 0.5 / source width, dv = 0.5 / source height):
// (-1, 1, du, dv), (1, 1, du + 1, dv), (-1, -1, du, dv + 1),
// (1, -1, du + 1, dv + 1) at depth 0.1, white. Returns its first vertex, or
// -1 when the ring gives none; the matrices are the identity afterwards.
int PrepareScreenQuad(ScreenTools& tools, const Texture* source);
// Draws the quad prepared last as a strip.
void DrawPreparedQuad(ScreenTools& tools, int first);

// The screen quad: into target (its whole size as the viewport) or, with
// none, into the back buffer; the material's first pass (states, then the
// source and notex twice as its three inputs), the quad, the draw.
void ScreenQuad(ScreenTools& tools, Material* material, Texture* source, Texture* target);

// Every pass of the material over the pixel rectangle (x, y, w, h) of the
// current target whose size is (screenWidth, screenHeight), the three
// inputs (null: notex) in its first texture slots.
void MaterialQuad(ScreenTools& tools, Material* material, float x, float y, float w, float h,
                  int screenWidth, int screenHeight, Texture* const inputs[3]);

// The textured overlay: the texture over the pixel rectangle with the
// blend mode (colour writes only, cull none), modulated by colour.
void TexturedOverlay(ScreenTools& tools, int blend, Texture* texture, float x, float y, float w,
                     float h, int screenWidth, int screenHeight, uint32_t colour);

// A frame drawn into a texture (the reflection and refraction pictures, the
// cube faces). The device's frames begin on the back buffer, so the frame
// begins with nothing cleared there, and then the target (the face of a
// cube map) is bound, with the depth texture given (null: the device's
// own), cleared whole as the viewport's clear mask says (colour with its
// clear colour, depth to 1), and drawn with the viewport's device
// rectangle. False, with
// nothing bound, when the device begins no frame; the caller ends a frame
// begun.
bool BeginTargetFrame(RenderDevice& device, Viewport& viewport, Texture* target, Texture* depth,
                      int face);
