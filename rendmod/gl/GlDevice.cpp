/*
 * Draws the engine's frames through one OpenGL 3.3 core context into an off-screen back buffer,
 * which Present copies into a window. The setters mostly just store values in state_ and mark bits
 * of dirty_; Draw turns them into OpenGL calls. There ResolveInput finds the vertex buffers,
 * KeyFor condenses the state into a program key, ProgramFor fetches the program, and the Apply
 * methods send what changed. State that gl_ tracks has to be changed through gl_, and gl_ is told
 * when a tracked name is deleted. Init comes first, then SetMode, then BeginFrame, draws, EndFrame
 * and Present; without a back buffer, clears and draws have no effect on OpenGL.
 */
#include "rendmod/gl/GlDevice.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/registry/RegistryFile.h"
#include "core/system/diagnostics/EngineLog.h"
#include "render/device/RenderModule.h"
#include "rendmod/common/Bitmap24.h"

namespace {

constexpr float kMegabyte = 1024.0f * 1024.0f;

// Handles are positions counted from 1: with three entries, 1 to 3 can name something, while 0, -1
// and 4 give null. Release resets an entry in place instead of erasing it, so the handles behind
// it keep their meaning. The pointer is good only until the list grows.
template <class T>
T* Live(std::vector<T>& list, int handle) {
  if (handle <= 0 || handle > int(list.size()) || !list[size_t(handle) - 1].live) return nullptr;
  return &list[size_t(handle) - 1];
}

// Splits 0xAARRGGBB into red, green, blue, alpha from 0 to 1: 0x80FF0000 gives 1, 0, 0 and
// 128/255, about 0.502.
void ArgbToFloats(uint32_t argb, float rgba[4]) {
  rgba[0] = float((argb >> 16) & 0xFF) / 255.0f;
  rgba[1] = float((argb >> 8) & 0xFF) / 255.0f;
  rgba[2] = float(argb & 0xFF) / 255.0f;
  rgba[3] = float(argb >> 24) / 255.0f;
}

// The stage record a fresh device starts from: stage 0 modulates its
// texture with the diffuse colour and takes the texture's alpha, the other
// stages are off.
void DefaultStages(TextureStage (&stages)[kMaxTextureStages]) {
  for (int i = 0; i < kMaxTextureStages; ++i) {
    stages[i] = TextureStage();
    stages[i].unit = i;
    stages[i].colorOp = stages[i].alphaOp = kStageOpDisable;
  }
  stages[0].colorOp = kStageOpModulate;
  stages[0].colorArg = kStageArgDiffuse;
  stages[0].alphaOp = kStageOpSelectTexture;
  stages[0].filter = kFilterBilinear;
  stages[0].address = kAddressWrap;
}

// The class the settings file asks for (GlDeviceConfig::hwClass). A value
// that names no class gives class 6 and, in `passedOver`, what the
// start-up report says of it.
int ClassFromSettings(std::string& passedOver) {
  registry::RegistryFile file;
  // A missing settings file is no mistake: the default comes back and passedOver stays empty, so
  // nothing is reported.
  if (!file.Load(registry::DefaultPath())) return kHwClassNV40;
  const registry::Value value = file.Query(kRenderModuleKey, "HWClass");
  std::string written;
  if (value.type == registry::ValueType::kDword) {
    // Only 1 to 6 are taken as they are. A 7 falls through with its digits in `written`, to be
    // named in the message below.
    if (value.number >= 1 && value.number <= 6) return int(value.number);
    written = std::to_string(value.number);
  } else if (value.type != registry::ValueType::kNone) {
    // The position gives the class: "nv25" at index 2 is class 3, so the order of this table must
    // follow the class numbers.
    static const char* const kNames[] = {"tnl", "nv20", "nv25", "r200", "nv30", "nv40"};
    for (int i = 0; i < 6; ++i)
      if (CompareNoCase(value.text.c_str(), kNames[i]) == 0) return i + 1;
    written = "\"" + value.text + "\"";
  } else if (!file.QueryText(kRenderModuleKey, "HWClass", written)) {
    return kHwClassNV40;  // no setting: the default, nothing to say
  }
  // Reached only with `written` filled: by a number outside 1 to 6, by a text that matches no
  // name, or by what QueryText found where Query gave no type.
  passedOver = "HWClass " + written + " is no hardware class: class 6";
  return kHwClassNV40;
}

}  // namespace

// gl_ gets the addresses of record.frame and of the verifyState switch, both members of this
// device, before the body copies the configuration in. BeginFrame accordingly resets the counters
// by assigning to record.frame, which keeps its address.
GlDevice::GlDevice(const GlDeviceConfig& configuration)
    : gl_(&record.frame, &record.config.verifyState) {
  record.config = configuration;
  // A class within the valid range in the configuration wins; any other value sends the choice to
  // the settings file, which may leave a note in record.classPassedOver.
  hwClass = configuration.hwClass >= kHwClassFixedFunction && configuration.hwClass <= kHwClassNV40
                ? configuration.hwClass
                : ClassFromSettings(record.classPassedOver);
  if (!record.classPassedOver.empty()) Report(record.classPassedOver);
  caps = 0;
  DefaultStages(state_.stages);
  // Fills the list already here when SDL's video part is running; Init reads it again.
  ReadDisplayModes();
}

GlDevice::~GlDevice() { Shutdown(); }

// Stores and logs each text once in the device's lifetime, so a draw that fails in every frame
// gives one line, not thousands. The search compares whole strings, so texts holding changing
// numbers would count as new each time.
void GlDevice::Report(const std::string& message) {
  if (std::find(record.messages.begin(), record.messages.end(), message) != record.messages.end())
    return;
  record.messages.push_back(message);
  // The engine's log: the terminal and the run's log file.
  GEngineLog.Print("rendmod_gl: %s", message.c_str());
}

// Empties OpenGL's error flags, so that a glGetError after the caller's own work speaks of that
// work alone. One call returns one flag, hence the loop. Error 1282 is reported as 0x502.
void GlDevice::ClearPendingErrors(const char* before) {
  for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%X", unsigned(error));
    Report(std::string("an earlier call left the error ") + code + " pending before " + before);
  }
}

void GlDevice::ReadDisplayModes() {
  modes_.clear();
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
      SDL_DisplayMode mode;
      if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
      // SDL lists a size once per refresh rate and depth, the best first.
      const bool known = std::any_of(modes_.begin(), modes_.end(), [&](const DisplayMode& m) {
        // The first entry of a size is kept: if 1920 x 1080 comes at 144 Hz and then at 60 Hz,
        // only the 144 Hz one stays.
        return m.width == mode.w && m.height == mode.h;
      });
      if (!known)
        modes_.push_back({mode.w, mode.h, mode.refresh_rate, int(SDL_BITSPERPIXEL(mode.format))});
    }
    // Ordered by width, then height: 1280 x 720, 1280 x 1024, 1920 x 1080.
    std::sort(modes_.begin(), modes_.end(), [](const DisplayMode& a, const DisplayMode& b) {
      return a.width != b.width ? a.width < b.width : a.height < b.height;
    });
  }
  // displayModes points into modes_, so it has to be set anew after every change to that vector. A
  // pointer read from it before Init does not outlive Init, which reads the list again.
  displayModes = modes_.empty() ? nullptr : modes_.data();
  displayModeCount = int(modes_.size());
}

bool GlDevice::Init(WindowHandle window) {
  // A second Init starts from nothing: textures, buffers, shaders and the stored state all go, and
  // with them the meaning of the handles given out so far.
  if (Ready()) Shutdown();
  SDL_Window* target = window ? SDL_GetWindowFromID(window) : nullptr;
  if (!target) {
    Report("Init: there is no window " + std::to_string(window));
    return false;
  }
  if (!(SDL_GetWindowFlags(target) & SDL_WINDOW_OPENGL)) {
    Report("Init: the window was not made for OpenGL (the video driver has none)");
    return false;
  }
  // SDL reads these attributes when a context is created, so they must be set before
  // SDL_GL_CreateContext; later changes would not touch the context already made.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GLContext context = SDL_GL_CreateContext(target);
  if (!context) {
    Report(std::string("Init: no OpenGL 3.3 core context: ") + SDL_GetError());
    return false;
  }
  // epoxy_gl_version gives 33 for OpenGL 3.3 and needs a current context, so it is asked second.
  // The context is deleted by hand on failure, because context_ is not set yet and FreeAll would
  // not see it.
  if (SDL_GL_MakeCurrent(target, context) != 0 || epoxy_gl_version() < 33) {
    Report("Init: the driver gives no OpenGL 3.3");
    SDL_GL_DeleteContext(context);
    return false;
  }
  // From here on FreeAll owns the cleaning up, since it works only when context_ is set.
  context_ = context;
  window_ = target;
  windowHandle_ = window;
  // Errors left over from making the context are dropped without a word; MakeBackBuffer would
  // otherwise take them for its own.
  while (glGetError() != GL_NO_ERROR) {
  }

  record.renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  record.version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  record.s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &record.maxTextureSize);
  GLint renderbufferSize = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferSize);
  // The colour picture is a texture, but depth and multisampled colour are renderbuffers, so the
  // smaller limit counts: 16384 for textures and 8192 for renderbuffers allow 8192.
  record.maxTextureSize = std::min(record.maxTextureSize, int(renderbufferSize));
  glGetIntegerv(GL_MAX_SAMPLES, &record.maxSamples);
  maxAnisotropy_ = 1.0f;
  if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic"))
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy_);

  // A new context starts in OpenGL's default state, so whatever gl_ remembers of an earlier one
  // must go before the first tracked call.
  gl_.Reset();
  // The core profile draws only with a vertex array bound. Presenting reads no attributes, so this
  // one stays empty.
  glGenVertexArrays(1, &presentArray_);
  glGenFramebuffers(1, &targetFramebuffer_);
  // One sampler for each pair of filter and address mode, made in a single call because the
  // two-dimensional array lies in one piece. SamplerFor then only has to pick one.
  glGenSamplers(kGlSamplerFilters * kGlSamplerAddresses, &samplers_[0][0]);
  // The rows follow the filter constants less one, as SamplerFor and DrawPresented index them; a
  // changed order here would give stages the wrong filter.
  static const GLenum kMin[kGlSamplerFilters] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR,
                                                 GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR,
                                                 GL_LINEAR_MIPMAP_LINEAR};
  static const GLenum kAddress[kGlSamplerAddresses] = {GL_REPEAT, GL_CLAMP_TO_EDGE,
                                                       GL_MIRRORED_REPEAT};
  for (int f = 0; f < kGlSamplerFilters; ++f) {
    for (int a = 0; a < kGlSamplerAddresses; ++a) {
      const GLuint sampler = samplers_[f][a];
      glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(kMin[f]));
      // Magnifying uses no mipmaps, so here there is only a choice between nearest and linear.
      glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, f == 0 ? GL_NEAREST : GL_LINEAR);
      for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glSamplerParameteri(sampler, wrap, GLint(kAddress[a]));
      // Without the extension maxAnisotropy_ stays 1 and this sampler filters as plain trilinear.
      // With it the driver's limit is used up to 16: a limit of 8 gives 8, one of 32 gives 16.
      if (f == kFilterAnisotropic - 1 && maxAnisotropy_ > 1.0f)
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                            std::min(maxAnisotropy_, 16.0f));
    }
  }
  std::string error;
  // Without the presenting program no picture could be adjusted or scaled, so Init gives
  // everything back and leaves the device without a context.
  if (!present_.Build(error)) {
    Report("Init: " + error);
    FreeAll();
    return false;
  }
  SDL_GL_SetSwapInterval(record.config.vsync ? 1 : 0);
  ReadDisplayModes();
  return true;
}

// Deletes the OpenGL objects while their context still exists, then puts the members back to their
// starting values, so that Init can run again. The second half also runs without a context, where
// it merely clears.
void GlDevice::FreeAll() {
  if (context_) {
    // Deleting acts on the current context, and Present may have left it current on another
    // window.
    SDL_GL_MakeCurrent(window_, context_);
    // Taken out first and all at once, so that each DeleteBuffer below finds no vertex arrays left
    // to look up.
    DeleteVertexArrays(0);
    for (GlTexture& texture : textures_) DeleteTexture(texture);
    for (GlBuffer& buffer : buffers_) DeleteBuffer(buffer);
    FreeBackBuffer();
    programs_.Clear();
    objects_.Clear();
    present_.Delete();
    if (targetFramebuffer_) glDeleteFramebuffers(1, &targetFramebuffer_);
    if (samplers_[0][0])
      glDeleteSamplers(kGlSamplerFilters * kGlSamplerAddresses, &samplers_[0][0]);
    if (presentArray_) glDeleteVertexArrays(1, &presentArray_);
    SDL_GL_DeleteContext(context_);
  }
  context_ = nullptr;
  window_ = nullptr;
  windowHandle_ = 0;
  targetFramebuffer_ = presentArray_ = 0;
  std::memset(samplers_, 0, sizeof(samplers_));
  attachedColor_ = attachedDepth_ = 0;
  attachedFace_ = -1;
  arrays_.clear();
  // lastArray_ points into arrays_ and lastProgram_ to a program held by programs_, both emptied
  // by now; a kept pointer would let the next Draw use what is gone.
  lastArray_ = nullptr;
  lastProgram_ = nullptr;
  dirty_ = kDirtyAll;
  input_ = GlInput();
  buffers_.clear();
  textures_.clear();
  shaders_.clear();
  width_ = height_ = samples_ = 0;
  fullScreen_ = false;

  // The handles in the state name entries of the lists just cleared, so the whole block goes back
  // to its defaults. The product of the matrices is stale for the same reason.
  state_ = DeviceState();
  DefaultStages(state_.stages);
  transformStale_ = true;
  eye_[0] = eye_[1] = eye_[2] = 0.0f;
  UpdateMemoryStats();
}

void GlDevice::Shutdown() {
  // Has to come before FreeAll, which forgets window_ and fullScreen_. The window itself is left
  // alive, as the device did not make it. A second Shutdown finds no context and does no harm.
  if (context_ && fullScreen_) SDL_SetWindowFullscreen(window_, 0);
  FreeAll();
}

void GlDevice::UpdateMemoryStats() {
  int64_t textureBytes = 0, vertexBytes = 0, indexBytes = 0;
  for (const GlTexture& texture : textures_)
    if (texture.live) textureBytes += texture.memory;
  for (const GlBuffer& buffer : buffers_)
    if (buffer.live) (buffer.index ? indexBytes : vertexBytes) += int64_t(buffer.bytes.size());
  // An estimate: 8 bytes a pixel, and 8 more a pixel for each sample (4 of RGBA8, 4 of depth and
  // stencil). 1920 x 1080 with 4 samples comes to 2073600 * 40 = 82944000 bytes, about 79.1
  // megabytes. The cast stands first so that the product is formed in 64 bits.
  const int64_t backBytes = int64_t(width_) * height_ * (8 + 8 * samples_);
  stats.memory[0] = float(textureBytes) / kMegabyte;
  stats.memory[1] = float(backBytes) / kMegabyte;
  stats.vertexBufferMemory = float(vertexBytes) / kMegabyte;
  stats.indexBufferMemory = float(indexBytes) / kMegabyte;
  stats.memoryTotal = float(textureBytes + vertexBytes + indexBytes + backBytes) / kMegabyte;
}

// ---------------------------------------------------------------------------
// The back buffer.

bool GlDevice::MakeBackBuffer(int width, int height, int samples) {
  // The old buffer goes before the new one is tried, so a failure leaves the device with none and
  // with a size of 0 x 0. Without samples one framebuffer holds colour and depth. With samples,
  // drawing goes to a second framebuffer, and this one only receives the resolved colour, which is
  // why it gets no depth then.
  FreeBackBuffer();
  glGenFramebuffers(1, &backFramebuffer_);
  glGenTextures(1, &backColor_);
  gl_.BindTextureToEdit(GL_TEXTURE_2D, backColor_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  // The texture has one level. DrawPresented may read it with the point sampler, whose minifying
  // filter uses mipmaps; without this limit the texture would be incomplete and read as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  gl_.BindFramebuffer(backFramebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backColor_, 0);
  if (samples == 0) {
    glGenRenderbuffers(1, &backDepth_);
    glBindRenderbuffer(GL_RENDERBUFFER, backDepth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              backDepth_);
  }
  bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete && samples > 0) {
    glGenFramebuffers(1, &multisampleFramebuffer_);
    GLuint buffers[2] = {};
    glGenRenderbuffers(2, buffers);
    multisampleColor_ = buffers[0];
    multisampleDepth_ = buffers[1];
    gl_.BindFramebuffer(multisampleFramebuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, multisampleColor_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              multisampleColor_);
    glBindRenderbuffer(GL_RENDERBUFFER, multisampleDepth_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              multisampleDepth_);
    complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  // A complete framebuffer does not prove that the storage was granted: running out of memory
  // shows only in glGetError.
  if (!complete || glGetError() != GL_NO_ERROR) {
    FreeBackBuffer();
    return false;
  }
  // Set only on success, so a size other than 0 x 0 means that the back buffer exists.
  width_ = width;
  height_ = height;
  samples_ = samples;
  return true;
}

void GlDevice::FreeBackBuffer() {
  for (GLuint* framebuffer : {&backFramebuffer_, &multisampleFramebuffer_}) {
    if (!*framebuffer) continue;
    glDeleteFramebuffers(1, framebuffer);
    // OpenGL may give the same name to the next framebuffer, and gl_ would then believe it to be
    // bound already. The delete call leaves the variable untouched, so the name can still be read
    // here.
    gl_.ForgetFramebuffer(*framebuffer);
    *framebuffer = 0;
  }
  for (GLuint* renderbuffer : {&backDepth_, &multisampleColor_, &multisampleDepth_}) {
    // Renderbuffers are bound directly, not through gl_, so there is nothing to forget.
    if (*renderbuffer) glDeleteRenderbuffers(1, renderbuffer);
    *renderbuffer = 0;
  }
  if (backColor_) {
    glDeleteTextures(1, &backColor_);
    gl_.ForgetTexture(backColor_);
  }
  backColor_ = 0;
  width_ = height_ = samples_ = 0;
  resolveNeeded_ = false;
}

// Averages the samples into the back buffer's texture. EndFrame, Present and SaveScreenshot all
// call it; the flag makes the copy happen once after drawing, and BindTarget raises it again.
// Without multisampling it does nothing.
void GlDevice::Resolve() {
  if (!resolveNeeded_ || !multisampleFramebuffer_) return;
  resolveNeeded_ = false;
  // A blit is cut off by the scissor rectangle, which ApplyViewport leaves switched on; a small
  // viewport would otherwise let only its own part through.
  gl_.Enable(GlCap::ScissorTest, false);
  gl_.BindReadFramebuffer(multisampleFramebuffer_);
  gl_.BindDrawFramebuffer(backFramebuffer_);
  glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

bool GlDevice::CoverDisplay() {
  SDL_Rect bounds;
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) {
    Report(std::string("SetMode: no display to cover: ") + SDL_GetError());
    return false;
  }
  // Placed over the display first: a window manager makes the window its
  // full-screen window, but on a bare X server nothing else would move it.
  if (!fullScreen_) {
    // Skipped when the window already covers the display, since its place and size then belong to
    // the full-screen state.
    SDL_SetWindowPosition(window_, bounds.x, bounds.y);
    SDL_SetWindowSize(window_, bounds.w, bounds.h);
  }
  if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    Report(std::string("SetMode: no full screen: ") + SDL_GetError());
    return false;
  }
  return true;
}

// Needs a successful Init. Sets the window's state, makes a back buffer of the final size and
// points drawing at all of it. A refused size or sample count leaves the old back buffer alone,
// but once MakeBackBuffer has been tried the old one is gone either way.
bool GlDevice::SetMode(int width, int height, bool fullScreen, int multisamples) {
  if (!Ready()) return false;
  if (multisamples < 0 || multisamples > record.maxSamples) return false;
  const auto drawable = [this](int w, int h) {
    if (w > 0 && h > 0 && w <= record.maxTextureSize && h <= record.maxTextureSize) return true;
    Report("SetMode: " + std::to_string(w) + " x " + std::to_string(h) +
           " is beyond what the driver draws");
    return false;
  };
  // A window size the driver cannot draw is refused before the window
  // changes.
  if (!fullScreen && !drawable(width, height)) return false;
  if (fullScreen) {
    // Desktop full screen: the display keeps its mode and the picture is
    // drawn at the window's size, whatever size was asked for, so it is
    // neither cropped nor stretched.
    if (!CoverDisplay()) return false;
    // The size in pixels, which on a high-density display can be larger than the window's own
    // units.
    SDL_GL_GetDrawableSize(window_, &width, &height);
  } else if (fullScreen_) {
    SDL_SetWindowFullscreen(window_, 0);
  }
  // Stored before the last checks, so that after a failure below Shutdown or a later windowed
  // SetMode still knows that the window has to leave full screen.
  fullScreen_ = fullScreen;
  // In full screen the size is known only once the window covers the display, so this check cannot
  // come earlier.
  if (fullScreen && !drawable(width, height)) return false;
  if (!MakeBackBuffer(width, height, multisamples)) {
    Report("SetMode: the driver makes no back buffer of " + std::to_string(width) + " x " +
           std::to_string(height) + " with " + std::to_string(multisamples) + " samples");
    UpdateMemoryStats();
    return false;
  }
  // 0 as render target means the back buffer. No dirty bit is needed: Draw compares target and
  // viewport with the last ones it applied.
  state_.renderTarget = state_.depthTarget = state_.cubeFace = 0;
  state_.viewportX = state_.viewportY = 0;
  state_.viewportWidth = width;
  state_.viewportHeight = height;
  UpdateMemoryStats();
  return true;
}

// Only stored: Present reads the three values, so a change shows from the next presented picture
// on, without anything being redrawn.
void GlDevice::SetContrastGammaAndBrightness(float contrast, float gamma, float brightness) {
  state_.contrast = contrast;
  state_.gamma = gamma;
  state_.brightness = brightness;
}

// ---------------------------------------------------------------------------
// Frames.

void GlDevice::BindTarget() {
  // Binds the texture target if it is still alive and can be attached, else falls back to the back
  // buffer and forgets the target. It can therefore change state_.renderTarget, which Draw has to
  // allow for.
  if (state_.renderTarget > 0) {
    GlTexture* color = Live(textures_, state_.renderTarget);
    if (color && AttachTarget(color, Live(textures_, state_.depthTarget), state_.cubeFace)) {
      gl_.BindFramebuffer(targetFramebuffer_);
      return;
    }
    state_.renderTarget = 0;  // the target is gone: back to the back buffer
  }
  gl_.BindFramebuffer(DrawingFramebuffer());
  // Drawing into the back buffer lands in the multisampled framebuffer, so the texture is out of
  // date from now on. A texture target returns earlier and needs no resolve.
  if (multisampleFramebuffer_) resolveNeeded_ = true;
}

void GlDevice::ApplyViewport() {
  // The y position is passed on unturned because the pictures are stored top row first. The
  // scissor rectangle repeats the viewport, since glClear heeds the scissor but not the viewport.
  gl_.Viewport(state_.viewportX, state_.viewportY, state_.viewportWidth, state_.viewportHeight);
  // A negative scissor size is an OpenGL error, so -5 becomes 0.
  gl_.Scissor(state_.viewportX, state_.viewportY, std::max(state_.viewportWidth, 0),
              std::max(state_.viewportHeight, 0));
  gl_.Enable(GlCap::ScissorTest, true);
  gl_.DepthRange(state_.minZ, state_.maxZ);
}

// The one way to clear, for BeginFrame, ClearDepth and ClearColor: binds the current target and
// clears the chosen parts within the viewport only. An empty mask returns before anything is
// bound.
void GlDevice::ClearTarget(GLbitfield mask, uint32_t argb, float depth) {
  if (!Ready() || !backFramebuffer_ || !mask) return;
  BindTarget();
  ApplyViewport();
  // A clear ignores the write switches of the state block.
  if (mask & GL_COLOR_BUFFER_BIT) {
    float rgba[4];
    ArgbToFloats(argb, rgba);
    gl_.ColorMask(true, true);
    gl_.ClearColor(rgba);
  }
  if (mask & GL_DEPTH_BUFFER_BIT) {
    // glClear obeys the write masks. With the depth mask still shut from an earlier draw the old
    // depths would stay, and likewise for colour and stencil.
    gl_.DepthMask(true);
    gl_.ClearDepth(depth);
  }
  if (mask & GL_STENCIL_BUFFER_BIT) {
    gl_.StencilMask(0xFF);
    gl_.ClearStencil(0);
  }
  glClear(mask);
}

bool GlDevice::BeginFrame(const Viewport* viewport) {
  // A second BeginFrame without an EndFrame between is refused and changes nothing, so the
  // counters of the running frame survive.
  if (!viewport || !Ready() || !backFramebuffer_ || state_.inFrame) return false;
  state_.inFrame = true;
  state_.renderTarget = state_.depthTarget = state_.cubeFace = 0;
  state_.viewportX = viewport->x;
  state_.viewportY = viewport->y;
  // A viewport not yet sized covers the whole back buffer.
  state_.viewportWidth = viewport->deviceWidth > 0 ? viewport->deviceWidth : width_;
  // With a back buffer 1080 high, a deviceHeight of 0 gives 1080 and one of 600 stays 600. Width
  // and height are decided separately.
  state_.viewportHeight = viewport->deviceHeight > 0 ? viewport->deviceHeight : height_;
  state_.minZ = viewport->minZ;
  state_.maxZ = viewport->maxZ;
  stats.primitives = stats.drawCalls = 0;
  // The counters change over here and not in EndFrame, so work done between two frames, such as
  // buffer uploads, is counted with the frame that has just ended.
  record.lastFrame = record.frame;
  record.frame = GlFrameCounters();
  GLbitfield mask = 0;
  if (viewport->clearMask & kClearColor) mask |= GL_COLOR_BUFFER_BIT;
  if (viewport->clearMask & kClearDepth) mask |= GL_DEPTH_BUFFER_BIT;
  if (viewport->clearMask & kClearStencil) mask |= GL_STENCIL_BUFFER_BIT;
  ClearTarget(mask, viewport->clearColor, 1.0f);
  return true;
}

// Ends depth filling along with the frame, then resolves, so that the finished picture is in the
// texture before anyone reads or presents it.
void GlDevice::EndFrame() {
  state_.inFrame = false;
  state_.depthFill = false;
  if (Ready()) Resolve();
}

void GlDevice::Present(WindowHandle window) {
  if (!Ready() || !backColor_) return;
  // 0 or an id that SDL does not know means the window given to Init.
  SDL_Window* target = window ? SDL_GetWindowFromID(window) : window_;
  if (!target) target = window_;
  // One context serves several windows by being made current on the one to show. If that fails it
  // goes back to the device's own window, so that drawing can go on.
  if (target != SDL_GL_GetCurrentWindow() && SDL_GL_MakeCurrent(target, context_) != 0) {
    Report(std::string("Present: the window cannot take the picture: ") + SDL_GetError());
    SDL_GL_MakeCurrent(window_, context_);
    return;
  }
  Resolve();
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(target, &width, &height);
  const bool same = width == width_ && height == height_;
  // These are the values at which DrawPresented would change nothing: contrast 0.5 doubles to 1,
  // brightness 0.5 less 0.5 is 0, and gamma 1 gives the exponent 1. Only then can a plain blit
  // take its place.
  const bool neutral = state_.contrast == 0.5f && state_.gamma == 1.0f && state_.brightness == 0.5f;
  if (same && neutral) {
    // Nothing to adjust: a copy turned upside down.
    gl_.Enable(GlCap::ScissorTest, false);
    gl_.BindReadFramebuffer(backFramebuffer_);
    gl_.BindDrawFramebuffer(0);
    // The destination runs from height down to 0, which turns the rows over: the back buffer's row
    // 0, the top, lands at the window's highest row.
    glBlitFramebuffer(0, 0, width_, height_, 0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  } else {
    DrawPresented(width, height, same);
  }
  // Must come before the swap, after which the contents of the window's back buffer are undefined.
  if (record.config.capturePresent) CapturePresented(width, height);
  SDL_GL_SwapWindow(target);
}

// Draws the picture through the presenting program when it must be adjusted or scaled. The last
// draw may have left tests, blending, culling, masks or line fill on, so each is set before the
// single triangle, which has no attributes to read.
void GlDevice::DrawPresented(int width, int height, bool same) {
  gl_.BindFramebuffer(0);
  gl_.Viewport(0, 0, width, height);
  gl_.Enable(GlCap::ScissorTest, false);
  gl_.Enable(GlCap::DepthTest, false);
  gl_.Enable(GlCap::StencilTest, false);
  gl_.Enable(GlCap::Blend, false);
  gl_.Enable(GlCap::CullFace, false);
  gl_.ColorMask(true, true);
  gl_.PolygonMode(GL_FILL);
  gl_.UseProgram(present_.id);
  // Gamma 2 gives the exponent 0.5. The clamp keeps a gamma of 0 from dividing by zero: it counts
  // as 0.1 and gives 10.
  const float exponent = 1.0f / std::clamp(state_.gamma, 0.1f, 10.0f);
  gl_.Uniform1f(present_.id, present_.exponent, &present_.exponentValue, exponent);
  gl_.Uniform1f(present_.id, present_.contrast, &present_.contrastValue, state_.contrast * 2.0f);
  gl_.Uniform1f(present_.id, present_.brightness, &present_.brightnessValue,
                state_.brightness - 0.5f);
  gl_.BindTexture(0, GL_TEXTURE_2D, backColor_);
  // At equal size each pixel meets one texel, so point sampling keeps the picture exact; scaling
  // needs the bilinear filter. The constants count from 1, the array from 0.
  gl_.BindSampler(
      0, samplers_[same ? kFilterPoint - 1 : kFilterBilinearNoMips - 1][kAddressClamp - 1]);
  gl_.BindVertexArray(presentArray_, presentHeld_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

void GlDevice::CapturePresented(int width, int height) {
  std::vector<uint8_t> rows(size_t(width) * size_t(height) * 3);
  gl_.BindReadFramebuffer(0);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
  // The window's rows come bottom first.
  record.presented.resize(rows.size());
  // Turns the rows over while copying: with a height of 3, row 0 of the result comes from row 2 as
  // read, row 1 from row 1, row 2 from row 0.
  const size_t row = size_t(width) * 3;
  for (int y = 0; y < height; ++y)
    std::memcpy(&record.presented[size_t(y) * row], &rows[size_t(height - 1 - y) * row], row);
  record.presentedWidth = width;
  record.presentedHeight = height;
}

// Reads the back buffer, not the window, so contrast, gamma and brightness do not show in the
// file. The samples are resolved first, as glReadPixels cannot read a multisampled framebuffer.
// Four bytes a pixel leave no padding at the ends of rows.
bool GlDevice::SaveScreenshot(const char* fileName) {
  if (!Ready() || !backFramebuffer_ || !fileName) return false;
  Resolve();
  std::vector<uint8_t> pixels(size_t(width_) * size_t(height_) * 4);
  gl_.BindReadFramebuffer(backFramebuffer_);
  glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
  // Row 0 of the back buffer is the top of the picture, as the writer wants.
  return WriteBitmap24(fileName, pixels.data(), width_, height_, width_ * 4);
}

// Sets no dirty bit: Draw compares these values with the last ones it applied, and a clear applies
// them each time.
void GlDevice::SetViewport(int x, int y, int width, int height, float minZ, float maxZ) {
  state_.viewportX = x;
  state_.viewportY = y;
  state_.viewportWidth = width;
  state_.viewportHeight = height;
  state_.minZ = minZ;
  state_.maxZ = maxZ;
}

void GlDevice::ClearDepth(float depth) { ClearTarget(GL_DEPTH_BUFFER_BIT, 0, depth); }

void GlDevice::ClearColor(uint32_t argb) { ClearTarget(GL_COLOR_BUFFER_BIT, argb, 1.0f); }

// Either pointer may be null. Gives 0 x 0 as long as SetMode has made no back buffer.
void GlDevice::GetBackBufferSize(int* width, int* height) {
  if (width) *width = width_;
  if (height) *height = height_;
}

// ---------------------------------------------------------------------------
// Shaders and constants.

int GlDevice::LoadShader(int kind, const void* code, int codeSize, const int* formats,
                         int formatCount) {
  // Takes two kinds of request: with code, a shader container to be compiled; without code, a
  // vertex shader that the device generates from a vertex format. A refusal gives -1 and adds
  // nothing to the list; a good one gives a handle counted from 1.
  if (kind != kVertexShader && kind != kPixelShader) return -1;
  if (formatCount < 0 || formatCount > 4 || (formatCount > 0 && !formats)) return -1;
  if (shaders_.size() >= size_t(INT32_MAX - 1)) return -1;
  GlShader made;
  made.kind = kind;
  if (code) {
    if (codeSize <= 0 || !Ready()) return -1;
    ShaderSource source;
    std::string error;
    std::vector<StreamElement> elements;
    if (!ParseShaderContainer(code, size_t(codeSize), source, error)) {
      Report("LoadShader: " + error);
      return -1;
    }
    const bool vertex = source.stage == ShaderStage::kVertex;
    // The container itself says which stage it is for. A mismatch is refused here, since
    // ResolveInput trusts the kind stored with the handle.
    if (vertex != (kind == kVertexShader)) {
      Report(std::string("LoadShader: a ") + (vertex ? "vertex" : "pixel") +
             " shader was handed in as the other kind");
      return -1;
    }
    if (vertex && !DecodeDeclaration(formats, formatCount, elements)) {
      Report("LoadShader: the stream declaration has more than 16 elements");
      return -1;
    }
    // The declaration goes in along with the text, because ResolveInput and SetElementAttributes
    // later read the elements back from the object.
    made.object = objects_.Get(source, elements, error);
    if (!made.object) {
      // The driver's log once; the same text fails again without a word.
      if (!error.empty()) Report("LoadShader: " + error);
      return -1;
    }
  } else {
    // Without code only the device's own vertex shaders exist.
    if (kind != kVertexShader) return -1;
    made.format = formatCount > 0 ? formats[0] : 0;
    made.layout = DecodeVertexFormat(made.format);
    // An invalid layout is refused only when the caller named a format. Without one the shader is
    // accepted, and ResolveInput falls back on the format of the vertex buffer.
    if (formatCount > 0 && !made.layout.valid) {
      Report("LoadShader: vertex format " + std::to_string(made.format) +
             " is no layout this device draws");
      return -1;
    }
  }
  made.live = true;
  shaders_.push_back(made);
  dirty_ |= kDirtyShaders;
  return int(shaders_.size());
}

// Copies the smallest run of registers that holds every difference, logs it, and returns whether
// there was one. With firstRegister 4, count 5 and changes in registers 5 and 7, first is 1 and
// last is 3: registers 5 to 7 are copied and Note gets 5 and 8, the end being one past the run.
// Bytes are compared, so -0.0 differs from 0.0.
bool GlDevice::ConstantsChange(float (*file)[4], int firstRegister, const float* values, int count,
                               GlConstantLog& log) {
  if (!values || firstRegister < 0 || count <= 0 || firstRegister >= kGlFloatRegisters)
    return false;
  // Values past the end of the register file are dropped, not refused; firstRegister is known to
  // lie inside it by now.
  count = std::min(count, kGlFloatRegisters - firstRegister);
  int first = -1, last = -1;
  for (int i = 0; i < count; ++i)
    if (std::memcmp(file[firstRegister + i], values + 4 * i, sizeof(float) * 4) != 0) {
      if (first < 0) first = i;
      last = i;
    }
  if (first < 0) return false;
  std::memcpy(file[firstRegister + first], values + 4 * first,
              sizeof(float) * 4 * size_t(last - first + 1));
  log.Note(firstRegister + first, firstRegister + last + 1);
  return true;
}

// Constants need no dirty bit, as ApplyConstants asks the log at every draw; register 9 is the
// exception, since KeyFor and ApplyUniforms read it for fog. Start 8 with count 2 reaches it (10 >
// 9), start 8 with count 1 does not. The count is not clipped here, hence the sum in 64 bits.
void GlDevice::SetVertexShaderConstants(int firstRegister, const float* values, int count) {
  // Register 9 holds the fog numbers of the fixed-function programs.
  if (ConstantsChange(state_.vertexConstants, firstRegister, values, count, vertexLog_) &&
      firstRegister <= 9 && int64_t(firstRegister) + count > 9)
    dirty_ |= kDirtyFog;
}

void GlDevice::SetPixelShaderConstants(int firstRegister, const float* values, int count) {
  ConstantsChange(state_.pixelConstants, firstRegister, values, count, pixelLog_);
}

void GlDevice::SetShaderBoolConstants(int firstRegister, const int* values, int count) {
  if (!values || firstRegister < 0 || count <= 0 || firstRegister >= kDeviceBoolRegisters) return;
  count = std::min(count, kDeviceBoolRegisters - firstRegister);
  if (std::memcmp(state_.boolConstants + firstRegister, values, sizeof(int) * size_t(count)) == 0)
    return;
  state_.SetBoolConstants(firstRegister, values, count);
  // Each program remembers the serial it last received, and a difference triggers the upload in
  // ApplyConstants. When the counter wraps round, 0 is passed over, so no change ever yields the
  // serial 0.
  if (++boolSerial_ == 0) boolSerial_ = 1;
}

// Every handle below 1 is stored as -1, so unbinding with 0 and then with -1 counts as no change.
// Whether the handle names a live shader of this kind is left to ResolveInput.
void GlDevice::SetShader(int handle, int kind) {
  const int bound = handle > 0 ? handle : -1;
  int* slot = kind == kVertexShader  ? &state_.vertexShader
              : kind == kPixelShader ? &state_.pixelShader
                                     : nullptr;
  if (!slot || *slot == bound) return;
  *slot = bound;
  dirty_ |= kDirtyShaders;
}

RenderEffect* GlDevice::LoadEffect(int, const void* bytes, int size) {
  if (!bytes || size <= 0) return nullptr;
  std::string error;
  RenderEffect* effect = ContainerEffect::Parse(bytes, size_t(size), error);
  if (!effect) Report("LoadEffect: " + error);
  return effect;
}

// ---------------------------------------------------------------------------
// State: kept as the engine set it, each change marked for the next draw.

void GlDevice::SetRenderStates(const RenderStateBlock* states) {
  // Comparing bytes may find a difference that means nothing; that costs one needless pass through
  // ApplyRenderStates, never a missed change.
  if (!states || std::memcmp(states, &state_.states, sizeof(*states)) == 0) return;
  state_.states = *states;
  dirty_ |= kDirtyStates;
}

// Compares the stored state before and after instead of the arguments, so what counts is what
// state_ made of them. The index buffer is left out, because Draw reads state_.indexBuffer at
// every call.
void GlDevice::SetStreams(const int* handles, int count, int indexBuffer, int offset) {
  int before[kDeviceMaxStreams];
  std::memcpy(before, state_.streams, sizeof(before));
  const int beforeCount = state_.streamCount, beforeOffset = state_.streamOffset;
  state_.SetStreams(handles, count, indexBuffer, offset);
  if (beforeCount != state_.streamCount || beforeOffset != state_.streamOffset ||
      std::memcmp(before, state_.streams, sizeof(before)) != 0)
    dirty_ |= kDirtyStreams;
}

void GlDevice::SetTextureStages(const TextureStage* stages, int count) {
  if (state_.SetTextureStages(stages, count)) dirty_ |= kDirtyStages;
}

// Shuts colour and alpha writes through ApplyRenderStates without touching the engine's own
// switches. SetColorWrites or EndFrame ends it.
void GlDevice::BeginDepthFill() {
  if (state_.depthFill) return;
  state_.depthFill = true;
  dirty_ |= kDirtyStates;
}

void GlDevice::SetFog(const FogSettings& fog) {
  if (std::memcmp(&fog, &state_.fog, sizeof(fog)) == 0) return;
  state_.fog = fog;
  dirty_ |= kDirtyFog;
}

void GlDevice::EnableFog(bool on) {
  if (state_.fogEnabled == on) return;
  state_.fogEnabled = on;
  dirty_ |= kDirtyFog;
}

// Marks the product of the three matrices stale instead of forming it, so that setting world, view
// and projection in turn costs one product, made in ApplyUniforms.
void GlDevice::SetWorldMatrix(const Matrix* matrix) {
  if (!matrix || std::memcmp(matrix, &state_.world, sizeof(Matrix)) == 0) return;
  state_.world = *matrix;
  transformStale_ = true;
  dirty_ |= kDirtyMatrices;
}

void GlDevice::SetViewMatrix(const Matrix* matrix) {
  if (!matrix || std::memcmp(matrix, &state_.view, sizeof(Matrix)) == 0) return;
  state_.view = *matrix;
  transformStale_ = true;
  dirty_ |= kDirtyMatrices;
  // The camera's place in the world: the origin of camera space brought back.
  const Matrix inverse = state_.view.Inverse();
  // Matrices here work on row vectors, so row 3 holds the translation: a view that only moves by
  // (0, 0, 10) has its eye at (0, 0, -10).
  eye_[0] = inverse.m[3][0];
  eye_[1] = inverse.m[3][1];
  eye_[2] = inverse.m[3][2];
}

void GlDevice::SetProjectionMatrix(const Matrix* matrix) {
  if (!matrix || std::memcmp(matrix, &state_.projection, sizeof(Matrix)) == 0) return;
  state_.projection = *matrix;
  transformStale_ = true;
  dirty_ |= kDirtyMatrices;
}

void GlDevice::SetColorWrites(bool color, bool alpha) {
  // Equal switches are no reason to return while a depth fill runs, since this call also has to
  // end the fill.
  if (state_.colorWrites == color && state_.alphaWrites == alpha && !state_.depthFill) return;
  state_.colorWrites = color;
  state_.alphaWrites = alpha;
  state_.depthFill = false;
  dirty_ |= kDirtyStates;
}

// Frees the OpenGL objects and resets the entries in place. Handles that name nothing alive are
// passed over, so releasing one twice does no harm. Shaders cannot be released this way.
void GlDevice::Release(int kind, const int* handles, int count) {
  if (!handles || count <= 0) return;
  for (int i = 0; i < count; ++i) {
    if (kind == kReleaseTextures) {
      if (GlTexture* texture = Live(textures_, handles[i])) {
        DeleteTexture(*texture);
        *texture = GlTexture();
      }
      if (handles[i] == state_.renderTarget) state_.renderTarget = 0;
    } else if (kind == kReleaseBuffers) {
      if (GlBuffer* buffer = Live(buffers_, handles[i])) {
        DeleteBuffer(*buffer);
        *buffer = GlBuffer();
      }
    }
  }
  // Draw indexes buffers_ and textures_ with handles that ResolveInput and KeyFor checked earlier.
  // Marking everything makes both run again, so no released handle is used from their old results.
  dirty_ = kDirtyAll;
  UpdateMemoryStats();
}

// ---------------------------------------------------------------------------
// Drawing.

GLuint GlDevice::SamplerFor(uint8_t filter, uint8_t address) {
  // 0 (unset) reads as bilinear and wrap.
  const int f = filter >= kFilterPoint && filter <= kFilterAnisotropic ? filter - 1 : 2;
  // The constants count from 1 and samplers_ from 0. An address mode outside the known range gives
  // the first column instead of reading past the array.
  const int a = address >= kAddressWrap && address <= kAddressMirror ? address - 1 : 0;
  return samplers_[f][a];
}

// Translates the engine's state block and the device's own switches into OpenGL state. Draw calls
// it when kDirtyStates is set, which SetRenderStates, SetColorWrites, BeginDepthFill and every
// full invalidation do.
void GlDevice::ApplyRenderStates() {
  const RenderStateBlock& s = state_.states;
  const bool depthTest = (s.testFlags & kStateDepthTest) != 0;
  gl_.Enable(GlCap::DepthTest, depthTest);
  // With the depth test off OpenGL writes no depth either, so the function and the mask can stay
  // as they are.
  if (depthTest) {
    gl_.DepthFunc(GlCompare(s.depthFunc));
    gl_.DepthMask((s.testFlags & kStateDepthWrite) != 0);
  }
  // A channel is written only when the state block and the switch from SetColorWrites both allow
  // it and no depth fill is running.
  gl_.ColorMask((s.testFlags & kStateColorWrite) && state_.colorWrites && !state_.depthFill,
                (s.testFlags & kStateAlphaWrite) && state_.alphaWrites && !state_.depthFill);
  const bool stencil = (s.testFlags & kStateStencilTest) != 0;
  gl_.Enable(GlCap::StencilTest, stencil);
  if (stencil) {
    gl_.StencilFunc(GlCompare(s.stencilFunc), s.stencilRef, s.stencilMask);
    gl_.StencilOp(GlStencilOp(s.stencilFail), GlStencilOp(s.stencilDepthFail),
                  GlStencilOp(s.stencilPass));
    gl_.StencilMask(0xFF);
  }
  const GlBlend blend = GlBlendOf(s.blend);
  gl_.Enable(GlCap::Blend, blend.on);
  if (blend.on) {
    gl_.BlendFunc(blend.source, blend.destination);
    gl_.BlendEquation(blend.equation);
  }
  // Front faces are the ones the engine draws clockwise on the screen; with
  // the picture stored top row first they come out counter-clockwise in
  // OpenGL's window coordinates, OpenGL's front.
  gl_.Enable(GlCap::CullFace, s.cull == kCullCounterClockwise || s.cull == kCullClockwise);
  if (s.cull == kCullCounterClockwise) gl_.CullFace(GL_BACK);
  if (s.cull == kCullClockwise) gl_.CullFace(GL_FRONT);
  gl_.PolygonMode(s.fill == kFillLines ? GL_LINE : s.fill == kFillPoints ? GL_POINT : GL_FILL);
}

// Works out from the bound shaders and streams what a draw will read, and leaves it in input_:
// buffers, layout, number of whole vertices available, and `problem` when the draw cannot be made.
// Draw runs it only when shaders or streams changed, then reads the result for every draw after
// that.
void GlDevice::ResolveInput() {
  input_ = GlInput();
  const GlShader* vertex = Live(shaders_, state_.vertexShader);
  const GlShader* pixel = Live(shaders_, state_.pixelShader);
  // A handle of the wrong kind counts as none, so the generated program half takes over.
  if (vertex && vertex->kind != kVertexShader) vertex = nullptr;
  if (pixel && (pixel->kind != kPixelShader || !pixel->object)) pixel = nullptr;
  input_.pixelObject = pixel ? pixel->object : 0;
  const int64_t offset = state_.streamOffset;
  // Whole vertices of size bytes from the offset on; problem set when the
  // buffer cannot feed them.
  auto feed = [&](int stream, int size) -> int64_t {
    // Streams beyond the bound count read as handle 0, which Live turns into null and so into a
    // problem.
    const int handle = stream < state_.streamCount ? state_.streams[stream] : 0;
    const GlBuffer* buffer = Live(buffers_, handle);
    if (!buffer || buffer->index) {
      input_.problem = "no vertex buffer is bound to a stream the vertex shader reads";
      return 0;
    }
    if (size > buffer->stride) {
      input_.problem = "the vertex buffer's stride is smaller than its vertex format";
      return 0;
    }
    if (offset < 0 || offset > int64_t(buffer->bytes.size())) {
      input_.problem = "the stream offset lies outside the vertex buffer";
      return 0;
    }
    input_.streams[stream] = handle;
    // The last vertex needs only its own bytes, not a whole stride. With 88 bytes, stride 32, size
    // 24 and offset 0 the room is 64, which gives 64 / 32 + 1 = 3 vertices, the last ending at
    // byte 88. A negative room means that not even one fits.
    const int64_t room = int64_t(buffer->bytes.size()) - offset - size;
    return room < 0 ? 0 : room / buffer->stride + 1;
  };
  if (vertex && vertex->object) {
    input_.vertexObject = vertex->object;
    const std::vector<StreamElement>& elements = objects_.At(vertex->object).elements;
    for (const StreamElement& element : elements)
      input_.streamCount = std::max(input_.streamCount, element.stream + 1);
    if (input_.streamCount == 0) {
      input_.problem = "the vertex shader's declaration names no vertex elements";
      return;
    }
    // The stream with the fewest vertices sets the limit, so the search starts from the largest
    // number. The loop stops at the first problem, which keeps the message of the stream that
    // caused it.
    input_.available = INT64_MAX;
    for (int s = 0; s < input_.streamCount && !input_.problem; ++s)
      input_.available = std::min(input_.available, feed(s, StreamVertexSize(elements, s)));
    return;
  }
  const GlBuffer* vertices = Live(buffers_, state_.streamCount > 0 ? state_.streams[0] : 0);
  if (!vertices || vertices->index) {
    input_.problem = "no vertex buffer is bound";
    return;
  }
  // A format named by the vertex shader wins over the one the buffer was made with; feed then
  // checks that it fits the buffer's stride.
  input_.format = vertex && vertex->layout.valid ? vertex->format : vertices->format;
  input_.layout =
      vertex && vertex->layout.valid ? vertex->layout : DecodeVertexFormat(input_.format);
  if (!input_.layout.valid) {
    input_.problem = "the vertex format names no layout this device draws";
    return;
  }
  input_.streamCount = 1;
  input_.available = feed(0, input_.layout.size);
}

// Condenses the state into what decides a program's text, leaving plain values such as matrices
// and colours to the uniforms, so that draws differing only in those share a program. It also sets
// pixelFog_, which ApplyUniforms reads, so it must run after every change to fog, shaders, stages
// or states.
GlProgramKey GlDevice::KeyFor() {
  GlProgramKey key;
  const bool codedVertex = input_.vertexObject != 0, codedPixel = input_.pixelObject != 0;
  key.vertexObject = input_.vertexObject;
  key.pixelObject = input_.pixelObject;
  if (!codedVertex) {
    key.normal = input_.layout.normal;
    key.color = input_.layout.color;
    key.sets = uint8_t(input_.layout.sets);
  }
  // What a stage's coordinates are made of: for a compiled vertex shader
  // only the output it is read from and the projection.
  auto coordinates = [&](GlStageKey& k, const TextureStage& stage) {
    k.coordinates = codedVertex ? stage.coordinates & kCoordSetMask : stage.coordinates;
    if (stage.transformKind == kTransformProjected)
      k.transform = 2;
    else if (!codedVertex && (stage.transformKind == kTransformMatrix ||
                              stage.transformKind == kTransformGenerated))
      k.transform = 1;
  };
  if (!codedPixel) {
    int count = 0;
    // The chain ends at the first stage that is off or unset: with stages 0 and 1 modulating, 2
    // off and 3 set, the count is 2 and stage 3 is ignored.
    for (; count < kMaxTextureStages; ++count) {
      const TextureStage& stage = state_.stages[count];
      if (stage.colorOp == kStageOpDisable || stage.colorOp == kStageOpUnset) break;
      GlStageKey& k = key.stages[count];
      k.colorOp = stage.colorOp;
      // Operations below kStageOpModulate use no argument. Writing 0 for them keeps a leftover
      // argument from making a second key for the same program.
      k.colorArg = stage.colorOp >= kStageOpModulate ? stage.colorArg : 0;
      k.alphaOp = stage.alphaOp == kStageOpUnset ? uint8_t(kStageOpDisable) : stage.alphaOp;
      k.alphaArg = k.alphaOp >= kStageOpModulate ? stage.alphaArg : 0;
      coordinates(k, stage);
      const GlTexture* texture = Live(textures_, stage.texture);
      // Without a live texture the target stays kNone, and ApplyTextures passes over the stage
      // because of it.
      if (texture)
        k.target = texture->glTarget == GL_TEXTURE_CUBE_MAP ? GlTarget::kCube : GlTarget::k2D;
    }
    key.stageCount = uint8_t(count);
    if (codedVertex) key.flags |= kKeyCoordsBySet;
    if ((state_.states.testFlags & kStateAlphaTest) && state_.states.alphaFunc != kCompareAlways)
      key.alphaFunc = state_.states.alphaFunc & 7;
  } else if (!codedVertex) {
    // The generated vertex half feeds every coordinate output a compiled
    // pixel shader may read.
    key.stageCount = kMaxTextureStages;
    for (int i = 0; i < kMaxTextureStages; ++i) coordinates(key.stages[i], state_.stages[i]);
    key.flags |= kKeyAllOutputs;
  }
  GlFog fog = GlFog::kOff;
  bool fromDepth = false;
  if (state_.fogEnabled) {
    switch (state_.fog.mode) {
      case kFogByShader:
        // A compiled vertex shader writes vFog; the generated one takes its
        // numbers from register 9 as the engine's shaders do (never set,
        // they mean no fog).
        if (codedVertex || state_.vertexConstants[9][0] != 0.0f ||
            state_.vertexConstants[9][1] != 0.0f)
          fog = GlFog::kLinear;
        break;
      case 1:
        fog = GlFog::kExp;
        // The generated vertex half works the fog out itself. A compiled vertex shader knows
        // nothing of this mode, so the pixel half has to compute it from the depth.
        fromDepth = codedVertex;
        break;
      case 2:
        fog = GlFog::kExp2;
        fromDepth = codedVertex;
        break;
      case kFogLinear:
        fog = GlFog::kLinear;
        fromDepth = codedVertex;
        break;
      default:
        break;
    }
  }
  // The kind of fog the pixel half applies: 0 none, 1 as handed over by the vertex half, 2 to 4
  // worked out from depth as linear, exp or exp2. Mode 2 gives 4 with a compiled vertex shader and
  // 1 with a generated one.
  pixelFog_ = fog == GlFog::kOff      ? 0
              : !fromDepth            ? 1
              : fog == GlFog::kLinear ? 2
              : fog == GlFog::kExp    ? 3
                                      : 4;
  // A compiled pixel shader has the fog and the alpha test in its end, and
  // takes their kind as uniforms.
  if (!(codedVertex && codedPixel)) {
    // With both halves compiled the fog stays out of the key and travels as a uniform, so going
    // from linear to exponential fog needs no other program.
    key.fog = fog;
    if (fromDepth) key.flags |= kKeyFogFromDepth;
  }
  if (codedPixel) {
    const bool test = (state_.states.testFlags & kStateAlphaTest) &&
                      (state_.states.alphaFunc & 7) != kCompareAlways;
    std::string error;
    // Asks for the pixel shader in a form with just the ends this draw needs, since an alpha test
    // or fog that is off would only cost time.
    key.pixelObject =
        objects_.WithEnds(input_.pixelObject,
                          (test ? kPixelEndAlphaTest : 0) | (pixelFog_ ? kPixelEndFog : 0), error);
    if (!error.empty()) Report("a pixel shader's end failed: " + error);
    // The bare shader stays in the key, and the flag keeps this failed case apart from a key that
    // really means the bare shader.
    if (!key.pixelObject) {
      key.pixelObject = input_.pixelObject;
      key.flags |= kKeyRefused;
    }
  }
  return key;
}

// Sends the uniforms, each together with the program's own record of its last value. The program
// must already be in use, as glUniform acts on the current one. `key` must be the one that
// pixelFog_ was worked out with; Draw passes lastKey_.
void GlDevice::ApplyUniforms(GlProgram& program, const GlProgramKey& key) {
  const GLuint id = program.id;
  if (program.transform >= 0) {
    // The product is made at most once per change of a matrix, however many programs use it.
    if (transformStale_) {
      transform_ = state_.world * state_.view * state_.projection;
      transformStale_ = false;
    }
    gl_.UniformMatrix(id, program.transform, program.transformValue, transform_.Floats());
  }
  gl_.UniformMatrix(id, program.world, program.worldValue, state_.world.Floats());
  gl_.UniformMatrix(id, program.view, program.viewValue, state_.view.Floats());
  gl_.UniformMatrix(id, program.projection, program.projectionValue, state_.projection.Floats());
  // Device coordinates span 2 across the viewport, so at a width of 800 a pixel is 0.0025 and half
  // of one is 0.00125, which is 1 / 800. A viewport without size gives 0, not a division by zero.
  const float halfPixel[2] = {
      state_.viewportWidth > 0 ? 1.0f / float(state_.viewportWidth) : 0.0f,
      state_.viewportHeight > 0 ? 1.0f / float(state_.viewportHeight) : 0.0f};
  gl_.Uniform2f(id, program.halfPixel, program.halfPixelValue, halfPixel);
  float factor[4];
  ArgbToFloats(state_.states.color, factor);
  gl_.Uniform4f(id, program.factor, program.factorValue, factor);
  gl_.Uniform1f(id, program.alphaRef, &program.alphaRefValue, float(state_.states.alphaRef));
  if (program.coded) {
    const bool test = (state_.states.testFlags & kStateAlphaTest) != 0;
    gl_.Uniform1i(id, program.alphaFunc, &program.alphaFuncValue,
                  test ? state_.states.alphaFunc & 7 : kCompareAlways);
    gl_.Uniform1i(id, program.fogKind, &program.fogKindValue, pixelFog_);
  }
  if (key.fog != GlFog::kOff || pixelFog_ != 0) {
    // Linear fog is written as a line a + b * distance. Start 100 and end 300 give a = 1.5 and b =
    // -0.005: 1 at 100, 0.5 at 200, 0 at 300. When start equals end the first values stay, a = 1
    // and b = 0, so nothing is divided by zero.
    float fog[4] = {1.0f, 0.0f, state_.fog.density, 0.0f};
    if (state_.fog.mode == kFogByShader) {
      fog[0] = state_.vertexConstants[9][0];
      fog[1] = state_.vertexConstants[9][1];
    } else if (state_.fog.end != state_.fog.start) {
      fog[0] = state_.fog.end / (state_.fog.end - state_.fog.start);
      fog[1] = -1.0f / (state_.fog.end - state_.fog.start);
    }
    gl_.Uniform4f(id, program.fog, program.fogValue, fog);
    float color[4];
    ArgbToFloats(state_.fog.color, color);
    gl_.Uniform4f(id, program.fogColor, program.fogColorValue, color);
  }
  gl_.Uniform4f(id, program.eye, program.eyeValue, eye_);
  // A texture matrix matters only to stages whose key asks for a transformation, with or without
  // projection; the others are left alone.
  for (int i = 0; i < key.stageCount; ++i)
    if (key.stages[i].transform)
      gl_.UniformMatrix(id, program.texMatrix[i], program.texMatrixValue[i],
                        state_.stages[i].matrix.Floats());
}

// Brings a compiled program up to date with the register files. Each program keeps the serial it
// last saw, so one that was unused for some frames gets all that changed meanwhile. If registers 5
// to 7 changed, first is 5 and end is 8, and three registers go up. The program must be in use.
void GlDevice::ApplyConstants(GlProgram& program) {
  if (!program.coded) return;
  int first = 0, end = 0;
  if (vertexLog_.ChangedSince(program.vertexSeen, int(program.vertexRegisters.size()), first,
                              end)) {
    glUniform4fv(program.vertexRegisters[size_t(first)], end - first,
                 state_.vertexConstants[first]);
    ++record.frame.constantUploads;
  }
  // Taken over even when nothing was uploaded, so that the next question to the log covers only
  // later changes.
  program.vertexSeen = vertexLog_.Serial();
  if (pixelLog_.ChangedSince(program.pixelSeen, int(program.pixelRegisters.size()), first, end)) {
    glUniform4fv(program.pixelRegisters[size_t(first)], end - first, state_.pixelConstants[first]);
    ++record.frame.constantUploads;
  }
  program.pixelSeen = pixelLog_.Serial();
  // The few boolean registers go up as a whole, so one serial is enough and no range is kept.
  if (program.boolRegisters >= 0 && program.boolSeen != boolSerial_) {
    glUniform1iv(program.boolRegisters, kDeviceBoolRegisters, state_.boolConstants);
    ++record.frame.constantUploads;
  }
  program.boolSeen = boolSerial_;
}

// Binds textures and samplers to the units the program reads. A compiled pixel shader names its
// units itself; a generated one uses the stages of the key.
void GlDevice::ApplyTextures(const GlProgram& program, const GlProgramKey& key) {
  if (key.pixelObject) {
    // The samplers the pixel shader declares, each with its stage's texture
    // when that is of the sampler's kind.
    for (int i = 0; i < kMaxTextureStages; ++i) {
      if (!(program.samplers & (1u << i))) continue;
      const GLenum target =
          program.samplerTargets[i] == GlTarget::kCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
      const GlTexture* texture = Live(textures_, state_.stages[i].texture);
      // A texture of the other kind cannot be bound to this target without an OpenGL error, so it
      // is replaced by 0, as is a missing one. Binding 0 also keeps an earlier draw's texture from
      // showing.
      gl_.BindTexture(i, target, texture && texture->glTarget == target ? texture->id : 0);
      gl_.BindSampler(i, SamplerFor(state_.stages[i].filter, state_.stages[i].address));
    }
    return;
  }
  for (int i = 0; i < key.stageCount; ++i) {
    if (key.stages[i].target == GlTarget::kNone) continue;
    // Needs no Live check: the target is other than kNone only if KeyFor found the texture alive,
    // and Release marks everything dirty, so the key is made anew before this runs.
    const GlTexture& texture = textures_[size_t(state_.stages[i].texture) - 1];
    gl_.BindTexture(i, texture.glTarget, texture.id);
    gl_.BindSampler(i, SamplerFor(state_.stages[i].filter, state_.stages[i].address));
  }
}

// Describes one buffer in the engine's own vertex layout to the bound vertex array. The buffer has
// to be bound first, because an attribute pointer takes the array buffer bound at that moment.
void GlDevice::SetLayoutAttributes(const GlBuffer& vertices, const VertexLayout& layout) {
  gl_.BindArrayBuffer(vertices.id);
  const uintptr_t base = uintptr_t(state_.streamOffset);
  auto attribute = [&](int index, bool on, GLint size, GLenum type, bool normalized, int offset) {
    gl_.EnableAttribute(index, on);
    if (on)
      gl_.AttributePointer(index,
                           {0, size, type, normalized, vertices.stride, base + uintptr_t(offset)});
  };
  attribute(kPositionLocation, true, 3, GL_FLOAT, false, 0);
  attribute(kNormalLocation, layout.normal, 3, GL_FLOAT, false, layout.normalOffset);
  // An ARGB value lies in memory as blue, green, red, alpha, which GL_BGRA reads in the right
  // order; normalised, 255 becomes 1.
  attribute(kColorLocation, layout.color, GL_BGRA, GL_UNSIGNED_BYTE, true, layout.colorOffset);
  // Each set is two floats, so set 2 begins 16 bytes after the first one.
  for (int set = 0; set < 8; ++set)
    attribute(kFirstSetLocation + set, set < layout.sets, 2, GL_FLOAT, false,
              layout.texOffset + 8 * set);
  for (int i = kFirstSetLocation + 8; i < kGlAttributes; ++i) gl_.EnableAttribute(i, false);
}

void GlDevice::SetElementAttributes(const std::vector<StreamElement>& elements) {
  // How OpenGL reads each element type (ShaderContainer.h): size, type,
  // normalised.
  struct Form {
    GLint size;
    GLenum type;
    bool normalized;
  };
  // Indexed by the element's type code, so the order of the rows matters. The mask below keeps
  // every code inside the 16 rows.
  static const Form kForms[16] = {
      {0, 0, false},
      {1, GL_FLOAT, false},
      {2, GL_FLOAT, false},
      {3, GL_FLOAT, false},
      {4, GL_FLOAT, false},
      {GL_BGRA, GL_UNSIGNED_BYTE, true},
      {4, GL_UNSIGNED_BYTE, false},
      {2, GL_SHORT, false},
      {4, GL_SHORT, false},
      {2, GL_SHORT, true},
      {4, GL_SHORT, true},
      {2, GL_UNSIGNED_SHORT, true},
      {4, GL_UNSIGNED_SHORT, true},
      {4, GL_UNSIGNED_BYTE, true},
      {4, GL_UNSIGNED_INT_2_10_10_10_REV, false},
      {4, GL_INT_2_10_10_10_REV, true},
  };
  const uintptr_t base = uintptr_t(state_.streamOffset);
  int index = 0;
  // An element's place in the declaration is its attribute location. Each element may come from
  // another stream, so its buffer is bound before its pointer is set; ResolveInput has already
  // checked those handles.
  for (; index < int(elements.size()) && index < kGlAttributes; ++index) {
    const StreamElement& element = elements[size_t(index)];
    const GlBuffer& buffer = buffers_[size_t(input_.streams[element.stream]) - 1];
    const Form& form = kForms[element.type & 15];
    gl_.BindArrayBuffer(buffer.id);
    gl_.EnableAttribute(index, true);
    gl_.AttributePointer(index, {0, form.size, form.type, form.normalized, buffer.stride,
                                 base + uintptr_t(element.offset)});
  }
  for (; index < kGlAttributes; ++index) gl_.EnableAttribute(index, false);
}

size_t GlDevice::ArrayKeyHash::operator()(const ArrayKey& key) const {
  uint64_t hash = 1469598103934665603ull;
  auto mix = [&](uint64_t value) { hash = (hash ^ value) * 1099511628211ull; };
  mix(uint64_t(uint32_t(key.source)));
  // OpenGL never gives out the buffer name 0, so the first 0 ends the list of streams. Name and
  // stride share one word, the name in the upper half.
  for (int s = 0; s < kMaxDeclarationStreams && key.buffers[s]; ++s)
    mix(uint64_t(key.buffers[s]) << 32 | uint32_t(key.strides[s]));
  return size_t(hash);
}

GlDevice::VertexArray& GlDevice::ArrayFor(const ArrayKey& key) {
  // Draws in a row often use the same buffers; this spares them the search in the map.
  if (lastArray_ && key == lastArrayKey_) return *lastArray_;
  auto found = arrays_.find(key);
  if (found == arrays_.end()) {
    // At the limit all arrays go and those still needed are made again, which is simpler than
    // tracking their age. DeleteVertexArrays also clears readers_ and lastArray_, so nothing
    // points at the old ones.
    if (arrays_.size() >= kMaxVertexArrays) DeleteVertexArrays(0);
    found = arrays_.emplace(key, VertexArray()).first;
    glGenVertexArrays(1, &found->second.id);
    // Notes under each buffer which arrays read it, for DeleteVertexArrays to find them. A buffer
    // bound to two streams is noted twice, which does no harm, as the second deletion finds
    // nothing.
    for (int s = 0; s < kMaxDeclarationStreams && key.buffers[s]; ++s)
      readers_.emplace(key.buffers[s], key);
  }
  lastArrayKey_ = key;
  lastArray_ = &found->second;
  return found->second;
}

void GlDevice::DeleteVertexArray(const ArrayKey& key) {
  const auto found = arrays_.find(key);
  // readers_ can still hold keys of arrays that went away through another of their buffers, so a
  // missing key is normal.
  if (found == arrays_.end()) return;
  glDeleteVertexArrays(1, &found->second.id);
  gl_.ForgetVertexArray(found->second.id);
  // Compared before the erase, while the entry still exists. The erase has to stay last for
  // another reason too: `key` may refer to the very entry being removed, as it does when all
  // arrays are deleted.
  if (lastArray_ == &found->second) lastArray_ = nullptr;
  arrays_.erase(found);
}

// Removes the arrays that read one buffer, or all of them for 0, which is no buffer's name.
// DeleteBuffer relies on it: a new buffer may get the old name, and an array kept under that name
// would seem to fit while reading storage that is gone.
void GlDevice::DeleteVertexArrays(GLuint buffer) {
  if (buffer == 0) {
    while (!arrays_.empty()) DeleteVertexArray(arrays_.begin()->first);
    readers_.clear();
    return;
  }
  const auto [first, last] = readers_.equal_range(buffer);
  for (auto i = first; i != last; ++i) DeleteVertexArray(i->second);
  readers_.erase(first, last);
}

void GlDevice::ApplyVertexLayout() {
  ArrayKey wanted;
  // Compiled objects count downwards and formats upwards from 1, so object 3 is -3 and format 0 is
  // 1: the two kinds of source cannot be mistaken for each other in the key.
  wanted.source = input_.vertexObject ? -input_.vertexObject : input_.format + 1;
  for (int s = 0; s < input_.streamCount; ++s) {
    const GlBuffer& buffer = buffers_[size_t(input_.streams[s]) - 1];
    wanted.buffers[s] = buffer.id;
    wanted.strides[s] = buffer.stride;
  }
  VertexArray& array = ArrayFor(wanted);
  gl_.BindVertexArray(array.id, array.held);
  // The stream offset is not in the key; the array remembers the offset its pointers were set for,
  // and a different one sets them again in the same array. This keeps a moving offset from filling
  // the map with arrays.
  if (array.offset == state_.streamOffset) return;
  if (input_.vertexObject)
    SetElementAttributes(objects_.At(input_.vertexObject).elements);
  else
    SetLayoutAttributes(buffers_[size_t(input_.streams[0]) - 1], input_.layout);
  array.offset = state_.streamOffset;
}

GlProgram* GlDevice::ProgramFor(const GlProgramKey& key) {
  // lastKey_ and lastProgram_ always change together: Draw takes the program from one and passes
  // the other to ApplyUniforms and ApplyTextures.
  if (lastProgram_ && key == lastKey_) return lastProgram_;
  std::string error;
  bool built = false;
  GlProgram& program =
      programs_.Get(key, objects_, error, built, record.config.fail.programCompiles);
  if (built) ++record.programsBuilt;
  if (!error.empty()) Report("a program failed: " + error);
  lastKey_ = key;
  // A program that failed to build is kept as well, with id 0, so Draw can skip it without asking
  // for it again.
  lastProgram_ = &program;
  return &program;
}

// Every skipped draw is counted, but its reason is logged only the first time, as Report drops
// repeated texts.
void GlDevice::SkipDraw(const char* why) {
  ++record.frame.skippedDraws;
  Report(std::string("Draw: ") + why);
}

// Checks the draw, applies what changed since the last one, then issues it. The checks of buffers
// and ranges come before any OpenGL call of the draw itself. A skipped draw returns before dirty_
// is cleared, so the next one still finds the changes waiting.
void GlDevice::Draw(int kind, int first, int primitives, int lowestVertex, int vertexCount,
                    int baseVertex) {
  (void)lowestVertex;
  (void)vertexCount;
  const GLenum mode = GlPrimitive(kind);
  if (!mode || primitives <= 0) return;
  // Counts what the engine asked for, even if the draw is skipped below; record.frame.draws counts
  // what reached OpenGL.
  ++stats.drawCalls;
  stats.primitives += primitives;
  if (!Ready() || !backFramebuffer_) return;

  // Anything done to OpenGL since the last draw: everything is set again
  // (GlState still drops what would change nothing).
  const bool outside = gl_.Generation() != appliedGeneration_;
  if (outside) dirty_ = kDirtyAll;
  // Has to precede the checks, since `problem`, `available` and the stream handles must describe
  // the buffers bound now.
  if (dirty_ & (kDirtyShaders | kDirtyStreams)) ResolveInput();
  if (input_.problem) return SkipDraw(input_.problem);
  const int64_t count = PrimitiveVertices(kind, primitives);
  GlBuffer* indices = state_.indexBuffer > 0 ? Live(buffers_, state_.indexBuffer) : nullptr;
  if (state_.indexBuffer > 0) {
    if (!indices || !indices->index) return SkipDraw("the index buffer is gone");
    // The sum is formed in 64 bits, so a huge `first` cannot wrap round and pass the test.
    if (first < 0 || int64_t(first) + count > indices->count)
      return SkipDraw("the indices lie outside the index buffer");
    // Index plus baseVertex must stay below the vertices available: with 100 of them and a base of
    // 40, index 59 fits (99) and 60 does not. IndicesFit tries the buffer's largest index first
    // and scans this draw's range only if that is too big.
    if (baseVertex < 0 ||
        !IndicesFit(*indices, first, int(count), int64_t(baseVertex), input_.available))
      return SkipDraw("an index reaches past the vertex buffer");
    if (indices->locked) return SkipDraw("the index buffer is locked");
  } else if (first < 0 || int64_t(first) + count > input_.available) {
    return SkipDraw("the vertices lie outside the vertex buffer");
  }
  // A locked buffer is still being written in its CPU copy, and its OpenGL storage lags behind
  // until the unlock.
  for (int s = 0; s < input_.streamCount; ++s)
    if (buffers_[size_t(input_.streams[s]) - 1].locked)
      return SkipDraw("the vertex buffer is locked");

  const GlTargetState target = {state_.renderTarget,   state_.depthTarget, state_.cubeFace,
                                state_.viewportX,      state_.viewportY,   state_.viewportWidth,
                                state_.viewportHeight, state_.minZ,        state_.maxZ};
  const bool moved = outside || !(target == appliedTarget_);
  // After foreign OpenGL work this runs even for an unchanged target. That matters for
  // multisampling: BindTarget is the one place that marks the picture for another resolve.
  if (moved) {
    BindTarget();
    ApplyViewport();
    // Read from the state again instead of copied from `target`, because BindTarget may have put
    // the render target back to 0.
    appliedTarget_ = {state_.renderTarget,   state_.depthTarget, state_.cubeFace,
                      state_.viewportX,      state_.viewportY,   state_.viewportWidth,
                      state_.viewportHeight, state_.minZ,        state_.maxZ};
  }
  if (dirty_ & kDirtyStates) ApplyRenderStates();
  // Matrices are missing from this test because they go into uniforms, not into the key.
  if (!lastProgram_ ||
      (dirty_ & (kDirtyStages | kDirtyStates | kDirtyFog | kDirtyShaders | kDirtyStreams)))
    ProgramFor(KeyFor());
  GlProgram& program = *lastProgram_;
  if (!program.id) return SkipDraw("its program could not be made");
  // Has to be read before UseProgram, after which the two would always be equal.
  const bool switched = gl_.Program() != program.id;
  gl_.UseProgram(program.id);
  // Uniform values belong to the program object, so a change of program means checking them all. A
  // moved viewport counts too, since the half-pixel offset depends on its size.
  if (switched || moved ||
      (dirty_ & (kDirtyMatrices | kDirtyStates | kDirtyFog | kDirtyStages | kDirtyShaders)))
    ApplyUniforms(program, lastKey_);
  // Called for every draw, as ordinary constants mark no dirty bit; the logs decide whether
  // anything goes up.
  ApplyConstants(program);
  if (switched || (dirty_ & (kDirtyStages | kDirtyShaders))) ApplyTextures(program, lastKey_);
  // Must come before the index buffer is bound, because OpenGL keeps that binding in the vertex
  // array.
  if (dirty_ & (kDirtyShaders | kDirtyStreams)) ApplyVertexLayout();
  dirty_ = 0;
  if (indices) {
    std::vector<GLuint>* held = lastArray_ ? &lastArray_->elementBuffers : nullptr;
    // The array now refers to this index buffer, so it is noted in readers_ and goes when the
    // buffer is deleted. The held binding is tested first, which spares the search when the same
    // index buffer is used again.
    if (held && lastArray_->held.elementBuffer != indices->id &&
        std::find(held->begin(), held->end(), indices->id) == held->end()) {
      held->push_back(indices->id);
      readers_.emplace(indices->id, lastArrayKey_);
    }
    gl_.BindElementBuffer(indices->id);
  }
  // Taken after this draw's own changes, so that only later ones count as coming from outside.
  appliedGeneration_ = gl_.Generation();
  // OpenGL wants the start as a byte offset: index 6 of a 16-bit list is byte 12. baseVertex is
  // added to each index as it is read, which the check above has allowed for.
  if (indices)
    glDrawElementsBaseVertex(mode, GLsizei(count), GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(uintptr_t(first) * 2), baseVertex);
  else
    glDrawArrays(mode, first, GLsizei(count));
  ++record.frame.draws;
}

// ---------------------------------------------------------------------------
// The module's exports.

GlDeviceConfig* GlDeviceDefaults() {
  // One shared record, which CreateDevice hands to the constructor. The device keeps its own copy,
  // so changes made here reach only devices created afterwards.
  static GlDeviceConfig defaults;
  return &defaults;
}

RenderDevice* CreateDevice() { return new GlDevice(*GlDeviceDefaults()); }

// The cast is unchecked: the pointer must come from this module's CreateDevice. Null is accepted,
// and the destructor shuts the device down first.
void DestroyDevice(RenderDevice* device) { delete static_cast<GlDevice*>(device); }

GlDeviceRecord* GlDeviceRecordOf(RenderDevice* device) {
  return device ? &static_cast<GlDevice*>(device)->record : nullptr;
}

const char* DeviceDescription(RenderDevice* device) {
  // The returned text lives until the next call on the same thread; the caller must copy it to
  // keep it longer.
  static thread_local std::string text;
  const GlDeviceRecord* record = GlDeviceRecordOf(device);
  if (!record) return "OpenGL (no context yet)";
  // The renderer's name is filled in by Init and not cleared by Shutdown, so after a shutdown the
  // text still names the last context.
  text = record->renderer.empty() ? "OpenGL (no context yet)"
                                  : "OpenGL " + record->version + ", " + record->renderer;
  if (!record->classPassedOver.empty()) text += " (" + record->classPassedOver + ")";
  return text.c_str();
}
