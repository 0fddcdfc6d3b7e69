/*
 * Puts vertices, textures and render state on a RenderDevice for the scenes to draw with. The
 * constructor creates vertex shaders and three vertex rings. Begin opens the frame and sets up 2D
 * drawing, and the draw calls then copy vertices into a ring, bind it and draw from where they
 * landed. Screen2D stores the surface size that turns pixels into device coordinates, so it must
 * match the surface being drawn into. Textures and static buffers stay on the kit's lists until
 * its destructor releases them, so the device must outlive the kit.
 */
#include "tools/scenes/SceneKit.h"

#include <cstring>

#include "tools/scenes/RenderScenes.h"

namespace {

// Indexes rings_, so the order must match the formats and strides arrays in the constructor.
enum RingIndex { kSimpleRing, kPositionRing, kTwoSetRing };

// Null code of size 0 gives a shader that is just one stream's vertex format.
int VertexShader(RenderDevice& device, int format) {
  return device.LoadShader(kVertexShader, nullptr, 0, &format, 1);
}

}  // namespace

SceneKit::SceneKit(RenderDevice& d) : device(d) {
  shaderSimple = VertexShader(device, kFormatSimple);
  shaderPosition = VertexShader(device, kFormatPosition);
  shaderTwoSets = VertexShader(device, kFormatTwoSets);
  shaderNormal = VertexShader(device, kFormatNormal);
  const int formats[3] = {kFormatSimple, kFormatPosition, kFormatTwoSets};
  // Bytes per vertex of the format at the same index. DrawFromRing copies by this stride, so it
  // must equal the size of the struct passed in.
  const int strides[3] = {24, 12, 32};
  for (int i = 0; i < 3; ++i) {
    rings_[i].capacity = 4096;
    rings_[i].stride = strides[i];
    rings_[i].handle = device.CreateBuffer(nullptr, formats[i], 4096, strides[i]);
  }
}

SceneKit::~SceneKit() {
  // A ring whose buffer could not be created holds no positive handle and is skipped.
  for (const Ring& ring : rings_)
    if (ring.handle > 0) device.Release(kReleaseBuffers, &ring.handle, 1);
  if (!buffers_.empty()) device.Release(kReleaseBuffers, buffers_.data(), int(buffers_.size()));
  for (const auto& texture : textures_)
    if (texture->handle > 0) device.Release(kReleaseTextures, &texture->handle, 1);
}

bool SceneKit::Begin(uint32_t clearColor) {
  Viewport viewport;
  viewport.clearMask = kClearColor | kClearDepth | kClearStencil;
  viewport.clearColor = clearColor;
  viewport.deviceWidth = kSceneWidth;
  viewport.deviceHeight = kSceneHeight;
  if (!device.BeginFrame(&viewport)) return false;
  Screen2D();
  return true;
}

void SceneKit::Screen2D(int width, int height) {
  width_ = width;
  height_ = height;
  device.SetWorldMatrix(&render_detail::kIdentity);
  device.SetViewMatrix(&render_detail::kIdentity);
  device.SetProjectionMatrix(&render_detail::kIdentity);
  device.SetShader(shaderSimple, kVertexShader);
  device.SetShader(-1, kPixelShader);
  // Quads and Draw share this ring, so its stream is bound from the start.
  device.SetStreams(&rings_[kSimpleRing].handle, 1, -1, 0);
}

void SceneKit::States2D(uint8_t blend, uint32_t color) {
  RenderStateBlock states;
  states.SetDefault2D();
  states.blend = blend;
  states.color = color;
  // With culling off, a scene's triangles show whichever way they wind.
  states.cull = kCullNone;
  device.SetRenderStates(&states);
}

void SceneKit::Flat(uint32_t argb, uint8_t blend) {
  device.SetUntexturedStages();
  States2D(blend, argb);
}

void SceneKit::Stage(int unit, uint8_t colorOp, uint8_t colorArg, uint8_t alphaOp, uint8_t alphaArg,
                     int texture, uint8_t filter, uint8_t address) {
  TextureStage stage;
  InitTextureStage(stage, unit, texture);
  stage.colorOp = colorOp;
  stage.colorArg = colorArg;
  stage.alphaOp = alphaOp;
  stage.alphaArg = alphaArg;
  stage.filter = filter;
  stage.address = address;
  // Each unit reads the coordinate set of its own number, so unit 1 needs vertices with two sets.
  stage.coordinates = uint8_t(unit);
  device.SetTextureStages(&stage, 1);
}

void SceneKit::DisableStage(int unit) { Stage(unit, kStageOpDisable, 0, kStageOpDisable, 0); }

// Hands out a locked run of count vertices, or null; after a non-null result the caller must
// unlock the ring. On an early null, first is left unset.
void* SceneKit::Reserve(int index, int count, int* first) {
  Ring& ring = rings_[index];
  if (ring.handle <= 0 || count > ring.capacity) return nullptr;
  // A run must be contiguous, so one that would cross the end starts again at 0. With next at
  // 4092, 6 vertices would reach 4098, past 4096, so they go to 0 and next becomes 6.
  if (ring.next + count > ring.capacity) ring.next = 0;
  *first = ring.next;
  ring.next += count;
  return device.LockVertexBuffer(ring.handle, *first, count);
}

void SceneKit::DrawFromRing(int index, int shader, int kind, const void* vertices, int count) {
  int first = 0;
  void* out = Reserve(index, count, &first);
  if (!out) return;
  std::memcpy(out, vertices, size_t(rings_[index].stride) * size_t(count));
  device.UnlockVertexBuffer(rings_[index].handle);
  device.SetStreams(&rings_[index].handle, 1, -1, 0);
  device.SetShader(shader, kVertexShader);
  // Lists use up whole groups, so 6 vertices make 2 triangles. A line strip of 5 makes 4 lines,
  // and other kinds count as strips or fans, where 4 vertices make 2 triangles.
  const int primitives = kind == kTriangleList ? count / 3
                         : kind == kLineList   ? count / 2
                         : kind == kLineStrip  ? count - 1
                                               : count - 2;
  device.Draw(kind, first, primitives, -1, -1, 0);
}

void SceneKit::Draw(int kind, const SimpleVertex* vertices, int count) {
  DrawFromRing(kSimpleRing, shaderSimple, kind, vertices, count);
}

void SceneKit::DrawPositions(int kind, const Vector* points, int count) {
  DrawFromRing(kPositionRing, shaderPosition, kind, points, count);
}

void SceneKit::DrawTwoSets(int kind, const TwoSetVertex* vertices, int count) {
  DrawFromRing(kTwoSetRing, shaderTwoSets, kind, vertices, count);
}

namespace {

// A screen rectangle in the HUD's order: two triangles, both clockwise on
// the screen.
void ScreenQuad(const SceneKit& kit, float x, float y, float w, float h, const Corners& c,
                const UvRect& uv, SimpleVertex (&quad)[6]) {
  // Both edges get the same shift, so the size is kept: on a 640 wide surface, x 0 and w 640 give
  // about -1.0016 and 0.9984.
  const float x0 = kit.ScreenX(x), x1 = kit.ScreenX(x + w), y0 = kit.ScreenY(y),
              y1 = kit.ScreenY(y + h);
  // The triangles share the diagonal from top left to bottom right, and repeat its two corners
  // exactly so that no seam opens.
  quad[0] = {x0, y1, 0, c.bottomLeft, uv.u0, uv.v1};
  quad[1] = {x0, y0, 0, c.topLeft, uv.u0, uv.v0};
  quad[2] = {x1, y1, 0, c.bottomRight, uv.u1, uv.v1};
  quad[3] = {x1, y0, 0, c.topRight, uv.u1, uv.v0};
  quad[4] = {x1, y1, 0, c.bottomRight, uv.u1, uv.v1};
  quad[5] = {x0, y0, 0, c.topLeft, uv.u0, uv.v0};
}

}  // namespace

void SceneKit::Quad(float x, float y, float w, float h, const Corners& c, const UvRect& uv) {
  SimpleVertex quad[6];
  ScreenQuad(*this, x, y, w, h, c, uv, quad);
  Draw(kTriangleList, quad, 6);
}

int SceneKit::QuadVertices(float x, float y, float w, float h, const Corners& c, const UvRect& uv) {
  SimpleVertex quad[6];
  ScreenQuad(*this, x, y, w, h, c, uv, quad);
  int first = 0;
  void* out = Reserve(kSimpleRing, 6, &first);
  if (!out) return -1;
  std::memcpy(out, quad, sizeof(quad));
  device.UnlockVertexBuffer(rings_[kSimpleRing].handle);
  device.SetStreams(&rings_[kSimpleRing].handle, 1, -1, 0);
  // The index is good only until later writes wrap round and overwrite those vertices.
  return first;
}

Texture* SceneKit::MakeTexture(int width, int height,
                               const std::function<uint32_t(int, int)>& argb) {
  auto texture = std::make_unique<Texture>(kTextureImage, kTexBlank32);
  // The sizes must be set before CreateDeviceTexture, which gets nothing else to size the surface
  // by.
  texture->surfaceWidth = width;
  texture->surfaceHeight = height;
  device.CreateDeviceTexture(texture.get());
  int pitch = 0;
  // If the lock fails the texture is still kept and returned, but unfilled.
  if (unsigned char* pixels = device.LockTexture(texture.get(), &pitch)) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint32_t c = argb(x, y);
        // Rows are stepped by pitch, which may be more than width * 4.
        unsigned char* texel = pixels + size_t(y) * size_t(pitch) + size_t(x) * 4;
        // Lowest byte first whatever the host's byte order: 0xFF804020 is stored as 20 40 80 FF,
        // that is blue, green, red, alpha.
        texel[0] = uint8_t(c), texel[1] = uint8_t(c >> 8), texel[2] = uint8_t(c >> 16),
        texel[3] = uint8_t(c >> 24);
      }
    device.UnlockTexture(texture.get());
  }
  textures_.push_back(std::move(texture));
  // The pointer stays valid as the list grows, since only the unique_ptrs move; the kit keeps
  // ownership.
  return textures_.back().get();
}

Texture* SceneKit::MakeSurface(uint8_t kind, int width, int height) {
  auto texture = std::make_unique<Texture>(kind);
  texture->surfaceWidth = width;
  texture->surfaceHeight = height;
  device.CreateDeviceTexture(texture.get());
  textures_.push_back(std::move(texture));
  return textures_.back().get();
}

Texture* SceneKit::MakeImage(const std::string& file, uint8_t kind) {
  auto texture = std::make_unique<Texture>(kind);
  // The texture gets its own copy of the bytes, so the caller's string need not outlive the call.
  texture->fileBytes = static_cast<uint8_t*>(m_malloc_a16(file.size()));
  std::memcpy(texture->fileBytes, file.data(), file.size());
  texture->fileSize = int32_t(file.size());
  texture->path = "scene image";
  device.CreateDeviceTexture(texture.get());
  textures_.push_back(std::move(texture));
  return textures_.back().get();
}

int SceneKit::MakeBuffer(const void* data, int format, int count, int stride) {
  const int handle = device.CreateBuffer(data, format, count, stride);
  // A failed handle is returned to the caller but not listed, so the destructor releases only real
  // buffers.
  if (handle > 0) buffers_.push_back(handle);
  return handle;
}
