/*
 * Implements a render device without a graphics card: textures, buffers, shaders and the back
 * buffer live in ordinary memory, colour clears and copies write real pixels, and draws are
 * counted and recorded but not rasterised. A device call is logged first and checked afterwards,
 * so refused calls leave an entry too; accepted ones update the shared state that clears read and
 * draw snapshots copy. Objects are named by handles into lists held in the record. Init must
 * succeed before SetMode, which sizes the back buffer BeginFrame needs, and EndFrame must come
 * before the next BeginFrame. The functions at the end create and destroy the device and expose
 * its record.
 */
#include "rendmod/null/NullRenderDevice.h"

#include <algorithm>
#include <cstring>

#include "render/image/Image.h"
#include "rendmod/common/Bitmap24.h"
#include "rendmod/common/ShaderContainer.h"

namespace {

// Appends an element and returns its handle (index + 1), or -1 when the
// handle space is used up.
template <class T>
int NewHandle(std::vector<T>& list) {
  // Handles start at 1, which leaves 0 and negative values free to mean no object. Growing the
  // list may move its elements, so callers take references into it after this returns.
  if (list.size() >= size_t(INT32_MAX - 1)) return -1;
  list.emplace_back();
  list.back().live = true;
  return int(list.size());
}

constexpr float kMegabyte = 1024.0f * 1024.0f;

// Fills the rectangle of a 32-bit surface, clipped to it, with a colour. The
// first pixel is written and copied on in doubling runs, then the first row
// into the others (rows as wide as the surface lie end to end: one run), so
// that a whole back buffer, cleared every frame, is written at the speed of
// the library's copy rather than four bytes at a time.
void Fill(uint8_t* pixels, int width, int height, int x, int y, int w, int h, uint32_t argb) {
  // The right and bottom edges are summed in 64 bits, since x + w may exceed an int. With width
  // 640, x = -10 and w = 100, the columns filled are 0 to 89; a negative w or h leaves nothing to
  // fill.
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = int(std::min<int64_t>(int64_t(x) + w, width));
  const int y1 = int(std::min<int64_t>(int64_t(y) + h, height));
  if (x0 >= x1 || y0 >= y1) return;
  // The colour is split by shifts, so the memory order is blue, green, red, alpha on any host:
  // 0xFF112233 is stored as 33 22 11 FF.
  const uint8_t bgra[4] = {uint8_t(argb), uint8_t(argb >> 8), uint8_t(argb >> 16),
                           uint8_t(argb >> 24)};
  const size_t stride = size_t(width) * 4;
  size_t run = size_t(x1 - x0) * 4;
  int rows = y1 - y0;
  // A full-width rectangle has no gap between its rows, so it becomes one long run: 640 by 480
  // turns from 480 rows of 2560 bytes into one row of 1228800.
  if (run == stride) {
    run *= size_t(rows);
    rows = 1;
  }
  uint8_t* const first = pixels + size_t(y0) * stride + size_t(x0) * 4;
  std::memcpy(first, bgra, 4);
  // The source is the part already written and the copy is no longer than that, so the two ranges
  // never overlap, as memcpy requires. A run of 20 bytes grows 4, 8, 16, 20, the last copy being
  // cut to 4 bytes.
  for (size_t done = 4; done < run;) {
    const size_t copied = std::min(done, run - done);
    std::memcpy(first + done, first, copied);
    done += copied;
  }
  // Copies just the run, not the stride, so pixels left and right of the rectangle keep their
  // values.
  for (int row = 1; row < rows; ++row) std::memcpy(first + size_t(row) * stride, first, run);
}

}  // namespace

// The device behind the module's exports. Its record is public so that NullDeviceRecordOf can hand
// it out, while the byte counters stay private and reach the outside through the stats.
class NullRenderDevice final : public RenderDevice {
 public:
  explicit NullRenderDevice(const NullDeviceConfig& configuration) {
    NullConfigure(this, &r, configuration);
  }

  bool Init(WindowHandle window) override;
  void Shutdown() override;
  bool SetMode(int width, int height, bool fullScreen, int multisamples) override;
  void SetContrastGammaAndBrightness(float contrast, float gamma, float brightness) override;
  bool BeginFrame(const Viewport* viewport) override;
  void EndFrame() override;
  void Present(WindowHandle window) override;
  bool SaveScreenshot(const char* fileName) override;
  void SetViewport(int x, int y, int width, int height, float minZ, float maxZ) override;
  void ClearDepth(float depth) override;
  void ClearColor(uint32_t argb) override;
  void CreateDeviceTexture(Texture* texture) override;
  void SetRenderTarget(Texture* color, Texture* depth, int cubeFace) override;
  void RestoreBackBuffer() override;
  bool CopyBackBufferToTexture(Texture* texture, WindowHandle window) override;
  void GetBackBufferSize(int* width, int* height) override;
  unsigned char* LockTexture(Texture* texture, int* pitch) override;
  void UnlockTexture(Texture* texture) override;
  void SetTexturePriority(Texture* texture, int priority) override;
  void PreloadTexture(Texture* texture) override;
  int CreateBuffer(const void* data, int format, int count, int stride) override;
  void* LockVertexBuffer(int handle, int first, int count) override;
  void UnlockVertexBuffer(int handle) override;
  int LoadShader(int kind, const void* code, int codeSize, const int* formats,
                 int formatCount) override;
  void SetVertexShaderConstants(int firstRegister, const float* values, int count) override;
  void SetPixelShaderConstants(int firstRegister, const float* values, int count) override;
  void SetShaderBoolConstants(int firstRegister, const int* values, int count) override;
  void SetShader(int handle, int kind) override;
  RenderEffect* LoadEffect(int flags, const void* bytes, int size) override;
  void SetRenderStates(const RenderStateBlock* states) override;
  void SetStreams(const int* handles, int count, int indexBuffer, int offset) override;
  void SetTextureStages(const TextureStage* stages, int count) override;
  void BeginDepthFill() override;
  void SetFog(const FogSettings& fog) override;
  void EnableFog(bool on) override;
  void Draw(int kind, int first, int primitives, int lowestVertex, int vertexCount,
            int baseVertex) override;
  void Release(int kind, const int* handles, int count) override;
  void SetWorldMatrix(const Matrix* matrix) override;
  void SetViewMatrix(const Matrix* matrix) override;
  void SetProjectionMatrix(const Matrix* matrix) override;
  void SetColorWrites(bool color, bool alpha) override;

  NullDeviceRecord r;

 private:
  NullCall& Log(NullOp op);
  // Keeps the state a logged draw drew with (apart from the hot path: the
  // copy is large).
  [[gnu::noinline]] void Snapshot(NullCall& call);
  NullTexture* LiveTexture(const Texture* texture);
  NullTexture* TargetTexture();
  void FreeAll();
  // The stats from the bytes counted as they come and go.
  void UpdateMemoryStats();
  // Reads the size from the slot itself, so it must run after a new object has been filled and
  // before a released one is reset; otherwise the total no longer matches what is held.
  void Count(const NullTexture& texture, int sign) {
    if (texture.live) textureBytes_ += sign * int64_t(texture.pixels.size());
  }
  // The buffer's index flag picks the counter, so it must be the same when the bytes are added and
  // when they are taken off.
  void Count(const NullBuffer& buffer, int sign) {
    if (buffer.live) (buffer.index ? indexBytes_ : vertexBytes_) += sign * int64_t(buffer.bytes.size());
  }

  // Kept as whole bytes, so that long runs of creating and releasing add no rounding error; the
  // float stats are derived from them.
  int64_t textureBytes_ = 0, vertexBytes_ = 0, indexBytes_ = 0;

  NullCall discarded;  // the entry calls write while logging is off
};

// With logging off, calls share one scratch entry that is reset each time, so callers can fill in
// arguments and results without testing the setting. The reference is meant for the current call:
// a later entry may move the log or overwrite the scratch.
NullCall& NullRenderDevice::Log(NullOp op) {
  // Made in place: a copied temporary costs a stalled store on every call.
  NullCall& call = r.config.logCalls ? r.log.emplace_back() : (discarded = NullCall());
  call.op = op;
  return call;
}

NullTexture* NullRenderDevice::LiveTexture(const Texture* texture) {
  return texture ? NullDeviceRecord::Live(r.textures, texture->handle) : nullptr;
}

// Gives null in two cases, when the back buffer is the target and when the target's handle is no
// longer live. ClearColor tells them apart by looking at the handle itself.
NullTexture* NullRenderDevice::TargetTexture() {
  return r.state.renderTarget > 0 ? NullDeviceRecord::Live(r.textures, r.state.renderTarget)
                                  : nullptr;
}

// Emptying the lists starts handles at 1 again, so handles obtained earlier must not be used
// afterwards. The counters are zeroed directly because the objects they counted go all at once.
// The call log, the recorded draws and the present count are not touched.
void NullRenderDevice::FreeAll() {
  r.buffers.clear();
  r.textures.clear();
  r.shaders.clear();
  r.backBuffer.clear();
  textureBytes_ = vertexBytes_ = indexBytes_ = 0;
  r.width = r.height = r.multisamples = 0;
  r.fullScreen = false;
  r.state = NullState();
  UpdateMemoryStats();
}

// Must follow any change to the counters or to the back buffer's size. The total includes the back
// buffer, which has no counter of its own: at 1024 by 768 it adds 3145728 bytes, which is 3.0.
void NullRenderDevice::UpdateMemoryStats() {
  stats.vertexBufferMemory = float(vertexBytes_) / kMegabyte;
  stats.indexBufferMemory = float(indexBytes_) / kMegabyte;
  stats.memoryTotal = float(textureBytes_ + vertexBytes_ + indexBytes_ +
                            int64_t(r.backBuffer.size())) /
                      kMegabyte;
}

bool NullRenderDevice::Init(WindowHandle target) {
  NullCall& call = Log(NullOp::Init);
  call.args[0] = int32_t(target);
  // A configured failure is reported after logging and before any change, so the record keeps its
  // earlier window and initialised flag.
  if (r.config.fail.init) return false;
  r.initialised = true;
  r.window = target;
  call.result = 1;
  return true;
}

// The log entry is made first and survives FreeAll, so a caller can still read the whole history
// until the device is destroyed. SetMode is refused again until the next Init.
void NullRenderDevice::Shutdown() {
  Log(NullOp::Shutdown);
  FreeAll();
  r.initialised = false;
  r.window = 0;
}

// All checks come before the first assignment, so a refused mode leaves the earlier mode, picture
// and viewport as they were. Textures and buffers stay alive across a mode change.
bool NullRenderDevice::SetMode(int w, int h, bool full, int samples) {
  NullCall& call = Log(NullOp::SetMode);
  call.args[0] = w;
  call.args[1] = h;
  call.args[2] = full;
  call.args[3] = samples;
  if (!r.initialised || r.config.fail.setMode) return false;
  if (w <= 0 || h <= 0 || w > kNullMaxSide || h > kNullMaxSide) return false;
  if (samples < 0 || samples > r.config.maxMultisamples) return false;
  // Full screen needs an exact match in the configured list, so an empty list refuses it for every
  // size. A windowed mode may have any size within the limits above.
  if (full && std::none_of(r.config.displayModes.begin(), r.config.displayModes.end(),
                           [&](const DisplayMode& m) { return m.width == w && m.height == h; }))
    return false;
  r.width = w;
  r.height = h;
  r.fullScreen = full;
  r.multisamples = samples;
  // Four bytes a pixel, all zero. The old picture is dropped even when the size stays the same.
  r.backBuffer.assign(size_t(w) * size_t(h) * 4, 0);
  r.state.viewportX = r.state.viewportY = 0;
  r.state.viewportWidth = w;
  r.state.viewportHeight = h;
  UpdateMemoryStats();
  call.result = 1;
  return true;
}

void NullRenderDevice::SetContrastGammaAndBrightness(float contrast, float gamma,
                                                     float brightness) {
  NullCall& call = Log(NullOp::SetContrastGammaAndBrightness);
  call.floats[0] = contrast;
  call.floats[1] = gamma;
  call.floats[2] = brightness;
  // The values are recorded only; the pixels of the back buffer are not adjusted by them.
  r.state.contrast = contrast;
  r.state.gamma = gamma;
  r.state.brightness = brightness;
}

bool NullRenderDevice::BeginFrame(const Viewport* viewport) {
  NullCall& call = Log(NullOp::BeginFrame);
  if (viewport) {
    call.args[0] = viewport->x;
    call.args[1] = viewport->y;
    call.args[2] = viewport->deviceWidth;
    call.args[3] = viewport->deviceHeight;
    call.args[4] = viewport->clearMask;
    call.args[5] = int32_t(viewport->clearColor);
  }
  // An empty back buffer means no mode has been set. A second begin without EndFrame is refused
  // and leaves the running frame's state and statistics alone.
  if (!viewport || r.backBuffer.empty() || r.state.inFrame || r.config.fail.beginFrame)
    return false;
  r.state.inFrame = true;
  // A frame starts on the back buffer, whatever target the previous one left bound.
  r.state.renderTarget = r.state.depthTarget = r.state.cubeFace = 0;
  r.state.viewportX = viewport->x;
  r.state.viewportY = viewport->y;
  // A viewport not yet sized covers the whole back buffer.
  r.state.viewportWidth = viewport->deviceWidth > 0 ? viewport->deviceWidth : r.width;
  // Width and height fall back separately: a width of 0 with a height of 200 covers the full width
  // and 200 rows.
  r.state.viewportHeight = viewport->deviceHeight > 0 ? viewport->deviceHeight : r.height;
  r.state.minZ = viewport->minZ;
  r.state.maxZ = viewport->maxZ;
  // The statistics count per frame, so they must be read before the next BeginFrame.
  stats.primitives = stats.drawCalls = 0;
  // Only the colour bit has an effect on memory, as no depth values are stored. The viewport may
  // reach outside the back buffer, because Fill clips it.
  if (viewport->clearMask & kClearColor)
    Fill(r.backBuffer.data(), r.width, r.height, r.state.viewportX, r.state.viewportY,
         r.state.viewportWidth, r.state.viewportHeight, viewport->clearColor);
  call.result = 1;
  return true;
}

// Ends a depth fill as well as the frame. The rest of the state, such as shaders, streams and
// matrices, carries over into the next frame.
void NullRenderDevice::EndFrame() {
  Log(NullOp::EndFrame);
  r.state.inFrame = false;
  r.state.depthFill = false;
}

// Leaves the back buffer as it is, so a screenshot taken after presenting still shows the same
// picture.
void NullRenderDevice::Present(WindowHandle target) {
  Log(NullOp::Present).args[0] = int32_t(target);
  r.presentedWindow = target;
  ++r.presents;
}

bool NullRenderDevice::SaveScreenshot(const char* fileName) {
  NullCall& call = Log(NullOp::SaveScreenshot);
  call.args[0] = fileName != nullptr;
  // Without a mode there is no picture to write, and the entry keeps its default result.
  if (r.backBuffer.empty()) return false;
  call.result = WriteBitmap24(fileName, r.backBuffer.data(), r.width, r.height, r.width * 4);
  return call.result != 0;
}

// Stored as given, even if negative or larger than the target; clipping happens when a clear uses
// it.
void NullRenderDevice::SetViewport(int x, int y, int w, int h, float minZ, float maxZ) {
  NullCall& call = Log(NullOp::SetViewport);
  call.args[0] = x;
  call.args[1] = y;
  call.args[2] = w;
  call.args[3] = h;
  call.floats[0] = minZ;
  call.floats[1] = maxZ;
  r.state.viewportX = x;
  r.state.viewportY = y;
  r.state.viewportWidth = w;
  r.state.viewportHeight = h;
  r.state.minZ = minZ;
  r.state.maxZ = maxZ;
}

// The value goes to the log alone, since depth targets and the back buffer have no depth storage
// to fill.
void NullRenderDevice::ClearDepth(float depth) { Log(NullOp::ClearDepth).floats[0] = depth; }

void NullRenderDevice::ClearColor(uint32_t argb) {
  Log(NullOp::ClearColor).args[0] = int32_t(argb);
  // There are three cases: a live target texture is cleared, with no target the back buffer is
  // cleared, and a target handle that is no longer live clears nothing, so the back buffer is not
  // overwritten by mistake.
  if (NullTexture* target = TargetTexture()) {
    if (target->pixels.empty()) return;
    // Each face is a surface of its own, one after another.
    const size_t face = size_t(std::clamp(r.state.cubeFace, 0, target->faces - 1));
    Fill(target->pixels.data() + face * size_t(target->width) * size_t(target->height) * 4,
         target->width, target->height, r.state.viewportX, r.state.viewportY, r.state.viewportWidth,
         r.state.viewportHeight, argb);
  } else if (r.state.renderTarget <= 0 && !r.backBuffer.empty()) {
    Fill(r.backBuffer.data(), r.width, r.height, r.state.viewportX, r.state.viewportY,
         r.state.viewportWidth, r.state.viewportHeight, argb);
  }
}

// Creates the texture's memory and reports through the texture itself: its handle is positive on
// success and -1 on failure. Size and pixels come either from decoding the file bytes or from the
// surface size the caller gave.
void NullRenderDevice::CreateDeviceTexture(Texture* texture) {
  NullCall& call = Log(NullOp::CreateDeviceTexture);
  // Set first, so that each early return below leaves a failure in the log.
  call.result = -1;
  if (!texture) return;
  call.args[0] = texture->kind;
  call.args[1] = int32_t(texture->flags);
  const bool cube = texture->kind == kTextureCube || texture->kind == kTextureNormalCube;
  // Render targets and blank textures give their size; images are decoded
  // with the engine's decoder, so sizes (and pixels) are those of the file.
  int w = texture->surfaceWidth, h = texture->surfaceHeight;
  // A width alone asks for a square: 256 by 0 becomes 256 by 256.
  if (w > 0 && h <= 0) h = w;
  image::Image picture;
  if (DecodesFileBytes(*texture)) {
    // The class is used as an index, so one outside 0 to 3 falls back to quality 0 instead of
    // reading beyond the range checked here.
    const int quality = texture->qualityClass >= 0 && texture->qualityClass < 4
                            ? textureQuality[texture->qualityClass]
                            : 0;
    image::ImageInfo natural;
    const image::Result decoded =
        image::DecodeTexture({texture->fileBytes, size_t(texture->fileSize)},
                             texture->kind == kTextureCube, quality, picture, {}, &natural);
    // The decoder's answer is logged before it is tested, so a failed load shows its reason in the
    // entry.
    call.args[2] = int32_t(decoded);
    if (decoded != image::Result::kOk) {
      texture->handle = -1;
      return;
    }
    w = picture.width;
    h = picture.height;
    texture->naturalWidth = natural.width;
    texture->naturalHeight = natural.height;
  }
  const bool target = texture->kind >= kTextureTarget19 && texture->kind <= kTextureTarget21;
  // Zero sizes pass this check and give a live texture with no pixels, which is why locking,
  // clearing and copying test for emptiness. The renderTargets failure refuses every target kind,
  // the depthTargets failure just the last of them.
  const int largest = std::min(r.config.maxTextureSide, kNullMaxSide);
  if (w < 0 || h < 0 || w > largest || h > largest ||
      (target && r.config.fail.renderTargets) ||
      (texture->kind == kTextureTarget21 && r.config.fail.depthTargets)) {
    texture->handle = -1;
    return;
  }
  const int handle = NewHandle(r.textures);
  texture->handle = handle;
  if (handle < 0) return;
  // Taken after NewHandle, because adding a slot may move the others.
  NullTexture& made = r.textures[handle - 1];
  made.kind = texture->kind;
  made.flags = texture->flags;
  made.width = w;
  made.height = h;
  made.faces = cube ? 6 : 1;
  // Zeroed first, so faces the picture lacks stay blank. A cube with sides of 128 takes 128 * 128
  // * 4 * 6 = 393216 bytes.
  made.pixels.assign(size_t(w) * size_t(h) * 4 * size_t(made.faces), 0);
  // The largest level of each face the file gave; a blank 32-bit texture's
  // bytes are its texels already.
  for (int face = 0; face < picture.faces && face < made.faces; ++face)
    std::memcpy(made.pixels.data() + size_t(w) * size_t(h) * 4 * size_t(face),
                picture.Surface(face, 0), size_t(w) * size_t(h) * 4);
  if (picture.Empty())
    if (const uint8_t* texels = EngineTexels(*texture, made.pixels.size()))
      std::memcpy(made.pixels.data(), texels, made.pixels.size());
  texture->imageWidth = w;
  texture->imageHeight = h;
  texture->formatSize = int32_t(made.pixels.size());
  call.result = handle;
  // Comes after the pixels are in place, since Count reads their size.
  Count(made, 1);
  UpdateMemoryStats();
}

void NullRenderDevice::SetRenderTarget(Texture* color, Texture* depth, int cubeFace) {
  NullCall& call = Log(NullOp::SetRenderTarget);
  call.args[0] = color ? color->handle : 0;
  call.args[1] = depth ? depth->handle : 0;
  call.args[2] = cubeFace;
  // A missing texture and one whose creation failed, with handle -1, both become 0, which stands
  // for the back buffer. In that case this call leaves the viewport unchanged, unlike
  // RestoreBackBuffer.
  r.state.renderTarget = color && color->handle > 0 ? color->handle : 0;
  r.state.depthTarget = depth && depth->handle > 0 ? depth->handle : 0;
  r.state.cubeFace = cubeFace;
  if (const NullTexture* target = TargetTexture()) {
    // Changing the target resets the viewport to the whole target.
    r.state.viewportX = r.state.viewportY = 0;
    r.state.viewportWidth = target->width;
    r.state.viewportHeight = target->height;
  }
}

void NullRenderDevice::RestoreBackBuffer() {
  Log(NullOp::RestoreBackBuffer);
  r.state.renderTarget = r.state.depthTarget = r.state.cubeFace = 0;
  // Changing the target resets the viewport to the whole target.
  r.state.viewportX = r.state.viewportY = 0;
  r.state.viewportWidth = r.width;
  r.state.viewportHeight = r.height;
}

// Reads the back buffer even while a texture is the render target, and writes the first face of
// the destination. The window is just logged.
bool NullRenderDevice::CopyBackBufferToTexture(Texture* texture, WindowHandle target) {
  NullCall& call = Log(NullOp::CopyBackBufferToTexture);
  call.args[0] = texture ? texture->handle : 0;
  call.args[1] = int32_t(target);
  NullTexture* made = LiveTexture(texture);
  if (r.config.fail.copyBackBuffer || !made || r.backBuffer.empty() || made->width <= 0 ||
      made->height <= 0)
    return false;
  // Nearest texel: the texture may be smaller or larger than the picture.
  for (int y = 0; y < made->height; ++y) {
    // Scales with a 64-bit product and rounds down, so the result stays below the source size.
    // From 768 rows to 256, row 100 reads row 300; from 256 to 1024, row 5 reads row 1.
    const int sy = int(int64_t(y) * r.height / made->height);
    for (int x = 0; x < made->width; ++x) {
      const int sx = int(int64_t(x) * r.width / made->width);
      std::memcpy(&made->pixels[(size_t(y) * size_t(made->width) + size_t(x)) * 4],
                  &r.backBuffer[(size_t(sy) * size_t(r.width) + size_t(sx)) * 4], 4);
    }
  }
  call.result = 1;
  return true;
}

// Either pointer may be null. Both sizes are 0 until a mode is set and after Shutdown.
void NullRenderDevice::GetBackBufferSize(int* w, int* h) {
  Log(NullOp::GetBackBufferSize);
  if (w) *w = r.width;
  if (h) *h = r.height;
}

unsigned char* NullRenderDevice::LockTexture(Texture* texture, int* pitch) {
  NullCall& call = Log(NullOp::LockTexture);
  call.args[0] = texture ? texture->handle : 0;
  NullTexture* made = LiveTexture(texture);
  // A texture can be locked once at a time; a second lock gets null until UnlockTexture is called.
  // A refused lock leaves the caller's pitch unwritten.
  if (!made || made->locked || made->pixels.empty()) return nullptr;
  made->locked = true;
  if (pitch) *pitch = made->width * 4;
  call.result = 1;
  // This is the texture's own memory, so writes take effect at once and unlocking has nothing to
  // copy back. Further faces follow the first without a gap.
  return made->pixels.data();
}

void NullRenderDevice::UnlockTexture(Texture* texture) {
  Log(NullOp::UnlockTexture).args[0] = texture ? texture->handle : 0;
  if (NullTexture* made = LiveTexture(texture)) made->locked = false;
}

void NullRenderDevice::SetTexturePriority(Texture* texture, int priority) {
  NullCall& call = Log(NullOp::SetTexturePriority);
  call.args[0] = texture ? texture->handle : 0;
  call.args[1] = priority;
  // Priority and preloading are noted on the texture and change neither its pixels nor the memory
  // statistics.
  if (NullTexture* made = LiveTexture(texture)) made->priority = priority;
}

void NullRenderDevice::PreloadTexture(Texture* texture) {
  Log(NullOp::PreloadTexture).args[0] = texture ? texture->handle : 0;
  if (NullTexture* made = LiveTexture(texture)) made->preloaded = true;
}

int NullRenderDevice::CreateBuffer(const void* data, int format, int count, int stride) {
  NullCall& call = Log(NullOp::CreateBuffer);
  call.args[0] = data != nullptr;
  call.args[1] = format;
  call.args[2] = count;
  call.args[3] = stride;
  call.result = -1;
  // The stride is passed by address, so the helper can change it before Make uses it. The log
  // keeps the value the caller passed.
  if (BufferBytes(format, count, &stride) < 0) return -1;
  const int handle = NewHandle(r.buffers);
  if (handle < 0) return -1;
  r.buffers[handle - 1].Make(data, format, count, stride);
  // Must follow Make, which gives the buffer its bytes and kind.
  Count(r.buffers[handle - 1], 1);
  UpdateMemoryStats();
  call.result = handle;
  return handle;
}

void* NullRenderDevice::LockVertexBuffer(int handle, int first, int count) {
  NullCall& call = Log(NullOp::LockVertexBuffer);
  call.args[0] = handle;
  call.args[1] = first;
  call.args[2] = count;
  NullBuffer* buffer = NullDeviceRecord::Live(r.buffers, handle);
  // The buffer's own Lock decides whether the range is acceptable; here a null from it and a dead
  // handle look the same to the caller.
  uint8_t* memory = buffer ? buffer->Lock(first, count) : nullptr;
  call.result = memory != nullptr;
  return memory;
}

void NullRenderDevice::UnlockVertexBuffer(int handle) {
  Log(NullOp::UnlockVertexBuffer).args[0] = handle;
  if (NullBuffer* buffer = NullDeviceRecord::Live(r.buffers, handle)) buffer->locked = false;
}

// Checks a shader thoroughly but translates nothing: the parsed source and declaration are
// dropped, and the raw code and formats are kept. A handle is taken after all checks, so refused
// shaders use up none.
int NullRenderDevice::LoadShader(int kind, const void* code, int codeSize, const int* formats,
                                 int formatCount) {
  NullCall& call = Log(NullOp::LoadShader);
  call.args[0] = kind;
  call.args[1] = code != nullptr;
  call.args[2] = codeSize;
  call.args[3] = formatCount;
  call.result = -1;
  if (kind != kVertexShader && kind != kPixelShader) return -1;
  // Without code only the device's own vertex shaders exist.
  if (code ? codeSize <= 0 : kind != kVertexShader) return -1;
  // At most four formats are accepted, and the list may be null if the count is 0.
  if (formatCount < 0 || formatCount > 4 || (formatCount > 0 && !formats)) return -1;
  if (code) {
    // Code is a shader container of the stage asked for, and a vertex
    // shader's declaration one the modules can feed.
    ShaderSource source;
    std::string error;
    std::vector<StreamElement> elements;
    // The order matters: the stage is read after parsing has succeeded. The comparison demands
    // that both or neither are vertex shaders, and a pixel shader's formats are not decoded.
    if (!ParseShaderContainer(code, size_t(codeSize), source, error) ||
        (source.stage == ShaderStage::kVertex) != (kind == kVertexShader) ||
        (kind == kVertexShader && !DecodeDeclaration(formats, formatCount, elements)))
      return -1;
  }
  const int handle = NewHandle(r.shaders);
  if (handle < 0) return -1;
  NullShader& made = r.shaders[handle - 1];
  made.kind = kind;
  if (code) {
    const auto* bytes = static_cast<const uint8_t*>(code);
    // The bytes are copied, so the caller may free the code once this returns.
    made.code.assign(bytes, bytes + codeSize);
  }
  if (formatCount > 0) made.formats.assign(formats, formats + formatCount);
  call.result = handle;
  return handle;
}

namespace {

// Logs a float constant call.
void LogFloatConstants(NullCall& call, int first, const float* values, int count) {
  call.args[0] = first;
  call.args[1] = count;
  // Four floats are copied however large the count is, so values must hold at least four whenever
  // the count is positive.
  if (values && count > 0) std::copy(values, values + 4, call.floats);
}

}  // namespace

void NullRenderDevice::SetVertexShaderConstants(int firstRegister, const float* values, int count) {
  LogFloatConstants(Log(NullOp::SetVertexShaderConstants), firstRegister, values, count);
  // The log entry holds the first values only; the whole range is handed to the state, from which
  // a draw snapshot takes it.
  r.state.SetVertexConstants(firstRegister, values, count);
}

void NullRenderDevice::SetPixelShaderConstants(int firstRegister, const float* values, int count) {
  LogFloatConstants(Log(NullOp::SetPixelShaderConstants), firstRegister, values, count);
  r.state.SetPixelConstants(firstRegister, values, count);
}

void NullRenderDevice::SetShaderBoolConstants(int firstRegister, const int* values, int count) {
  NullCall& call = Log(NullOp::SetShaderBoolConstants);
  // The values are not logged, just their place and count; they are passed on to the state.
  call.args[0] = firstRegister;
  call.args[1] = count;
  r.state.SetBoolConstants(firstRegister, values, count);
}

void NullRenderDevice::SetShader(int handle, int kind) {
  NullCall& call = Log(NullOp::SetShader);
  call.args[0] = handle;
  call.args[1] = kind;
  // Zero and negative handles all become -1, so there is one value for no shader. An unknown kind
  // is logged and binds nothing.
  const int bound = handle > 0 ? handle : -1;
  if (kind == kVertexShader) r.state.vertexShader = bound;
  if (kind == kPixelShader) r.state.pixelShader = bound;
}

RenderEffect* NullRenderDevice::LoadEffect(int flags, const void* bytes, int size) {
  NullCall& call = Log(NullOp::LoadEffect);
  call.args[0] = flags;
  call.args[1] = bytes != nullptr;
  call.args[2] = size;
  if (!bytes || size <= 0) return nullptr;
  std::string error;
  // The device keeps no pointer to the effect, so neither Release nor Shutdown frees it. The error
  // text is dropped, and a failure shows as null and a logged 0.
  RenderEffect* effect = ContainerEffect::Parse(bytes, size_t(size), error);
  call.result = effect != nullptr;
  return effect;
}

void NullRenderDevice::SetRenderStates(const RenderStateBlock* states) {
  Log(NullOp::SetRenderStates).args[0] = states != nullptr;
  // A null block leaves the earlier states in force rather than resetting them.
  if (states) r.state.states = *states;
}

void NullRenderDevice::SetStreams(const int* handles, int count, int indexBuffer, int offset) {
  NullCall& call = Log(NullOp::SetStreams);
  // Only the first stream handle fits the entry, with 0 for a missing or empty list; the state
  // gets the whole list.
  call.args[0] = handles && count > 0 ? handles[0] : 0;
  call.args[1] = count;
  call.args[2] = indexBuffer;
  call.args[3] = offset;
  r.state.SetStreams(handles, count, indexBuffer, offset);
}

void NullRenderDevice::SetTextureStages(const TextureStage* stages, int count) {
  NullCall& call = Log(NullOp::SetTextureStages);
  call.args[0] = count;
  // Guards the reads of the first stage below, and leaves the bound stages as they were for an
  // empty list.
  if (!stages || count <= 0) return;
  call.args[1] = stages[0].unit;
  call.args[2] = stages[0].texture;
  r.state.SetTextureStages(stages, count);
}

void NullRenderDevice::BeginDepthFill() {
  Log(NullOp::BeginDepthFill);
  // Stays set until EndFrame or until the state is reset by Shutdown.
  r.state.depthFill = true;
}

void NullRenderDevice::SetFog(const FogSettings& fog) {
  NullCall& call = Log(NullOp::SetFog);
  call.args[0] = fog.mode;
  call.args[1] = int32_t(fog.color);
  call.floats[0] = fog.start;
  call.floats[1] = fog.end;
  call.floats[2] = fog.density;
  call.floats[3] = fog.divisor;
  // Stored apart from the on and off flag, so settings may be given before fog is enabled and
  // survive turning it off.
  r.state.fog = fog;
}

void NullRenderDevice::EnableFog(bool on) {
  Log(NullOp::EnableFog).args[0] = on;
  r.state.fogEnabled = on;
}

void NullRenderDevice::Draw(int kind, int first, int primitives, int lowestVertex, int vertexCount,
                            int baseVertex) {
  NullCall& call = Log(NullOp::Draw);
  call.args[0] = kind;
  call.args[1] = first;
  call.args[2] = primitives;
  call.args[3] = lowestVertex;
  call.args[4] = vertexCount;
  call.args[5] = baseVertex;
  // Refused draws stay in the log but are not counted or snapshotted. The range test relies on the
  // primitive kinds being numbered consecutively from triangle list to line strip.
  if (kind < kTriangleList || kind > kLineStrip || primitives <= 0) return;
  ++stats.drawCalls;
  stats.primitives += primitives;
  call.result = 1;
  // Logging must be on as well, since the snapshot's index is stored in the log entry and would be
  // lost with the scratch one.
  if (r.config.logCalls && r.config.snapshotDraws) Snapshot(call);
}

void NullRenderDevice::Snapshot(NullCall& call) {
  // Read before the element is added, so it is the new draw's own index: with two draws recorded,
  // the third gets 2. The arguments must already be in the entry, as they are copied from there.
  call.draw = int32_t(r.draws.size());
  NullDraw& draw = r.draws.emplace_back();
  draw.kind = call.args[0];
  draw.first = call.args[1];
  draw.primitives = call.args[2];
  draw.lowestVertex = call.args[3];
  draw.vertexCount = call.args[4];
  draw.baseVertex = call.args[5];
  // A full copy, so later state changes do not reach it. Objects are held by handle, however, so
  // their contents may have changed by the time the snapshot is read.
  draw.state = r.state;
}

// Resets slots in place instead of erasing them, because erasing would shift the handles of all
// later objects. Kinds other than textures and buffers are logged and release nothing, so shaders
// last until Shutdown.
void NullRenderDevice::Release(int kind, const int* handles, int count) {
  NullCall& call = Log(NullOp::Release);
  call.args[0] = kind;
  call.args[1] = handles && count > 0 ? handles[0] : 0;
  call.args[2] = count;
  if (!handles || count <= 0) return;
  for (int i = 0; i < count; ++i) {
    if (kind == kReleaseTextures) {
      if (NullTexture* texture = NullDeviceRecord::Live(r.textures, handles[i])) {
        // The bytes are taken off before the reset wipes the size. A handle listed twice is
        // subtracted once, as its slot is no longer live the second time.
        Count(*texture, -1);
        *texture = NullTexture();
      }
      // Releasing the current target sends later clears to the back buffer; the viewport keeps the
      // size it had.
      if (handles[i] == r.state.renderTarget) r.state.renderTarget = 0;
    } else if (kind == kReleaseBuffers) {
      if (NullBuffer* buffer = NullDeviceRecord::Live(r.buffers, handles[i])) {
        Count(*buffer, -1);
        *buffer = NullBuffer();
      }
    }
  }
  // Done once after the loop, since the statistics depend on the final totals alone.
  UpdateMemoryStats();
}

void NullRenderDevice::SetWorldMatrix(const Matrix* matrix) {
  Log(NullOp::SetWorldMatrix).args[0] = matrix != nullptr;
  // As with the view and projection matrices below, null keeps the one set before.
  if (matrix) r.state.world = *matrix;
}

void NullRenderDevice::SetViewMatrix(const Matrix* matrix) {
  Log(NullOp::SetViewMatrix).args[0] = matrix != nullptr;
  if (matrix) r.state.view = *matrix;
}

void NullRenderDevice::SetProjectionMatrix(const Matrix* matrix) {
  Log(NullOp::SetProjectionMatrix).args[0] = matrix != nullptr;
  if (matrix) r.state.projection = *matrix;
}

void NullRenderDevice::SetColorWrites(bool color, bool alpha) {
  NullCall& call = Log(NullOp::SetColorWrites);
  call.args[0] = color;
  call.args[1] = alpha;
  // Recorded for draw snapshots; colour clears here write all four bytes of a pixel whatever these
  // flags say.
  r.state.colorWrites = color;
  r.state.alphaWrites = alpha;
}

// ---------------------------------------------------------------------------
// The module's exports.

NullDeviceConfig* NullDeviceDefaults() {
  // One object for the module, made on first use. Changes through the returned pointer must come
  // before CreateDevice to be passed to the new device.
  static NullDeviceConfig defaults;
  return &defaults;
}

RenderDevice* CreateDevice() { return new NullRenderDevice(*NullDeviceDefaults()); }

// The cast is unchecked, so the device must come from CreateDevice above. Null is accepted, as
// deleting null does nothing.
void DestroyDevice(RenderDevice* device) { delete static_cast<NullRenderDevice*>(device); }

// The pointer leads into the device itself, so it must not be used after DestroyDevice. The same
// unchecked cast applies.
NullDeviceRecord* NullDeviceRecordOf(RenderDevice* device) {
  return device ? &static_cast<NullRenderDevice*>(device)->r : nullptr;
}

const char* DeviceDescription(RenderDevice*) { return "headless null device, draws nothing"; }
