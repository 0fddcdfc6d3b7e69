/*
 * Forwards each operation to the wrapped device and turns what was asked and answered into text.
 * Call serves operations without a result, Answer those that return a bool, and the rest write
 * through Line themselves once they have their result. Line also copies the device's public data
 * again, so a scene reading those fields here sees them as they stood after the last operation.
 * Values that could differ between equal runs, such as addresses and file names, are reduced to a
 * word or a flag.
 */
#pragma once
// RecordingDevice: a RenderDevice that hands every call to another device
// and writes one line per call: the operation, its arguments (texture
// records by their handles, pointers as whether they were given, matrices
// and records by a few telling fields) and what the device answered. Two
// devices driven through the same scene must write the same lines: that is
// how the renderer modules are kept from drifting apart.

#include <cstdio>
#include <string>
#include <vector>

#include "render/device/RenderDevice.h"

// Does not own the wrapped device: that has to outlive this object, and destroying this object
// does not shut it down.
class RecordingDevice final : public RenderDevice {
 public:
  // The first copy is made here so that the public data can be read before any operation has been
  // logged.
  explicit RecordingDevice(RenderDevice& inner) : inner_(inner) { Mirror(); }
  ~RecordingDevice() = default;

  // Grows by one entry for each operation and is not cleared here; whoever owns the device may
  // empty it between scenes.
  std::vector<std::string> log;

  bool Init(WindowHandle window) override {
    return Answer("Init(" + Num(window) + ")", inner_.Init(window));
  }
  void Shutdown() override {
    Call("Shutdown()", [&] { inner_.Shutdown(); });
  }
  bool SetMode(int w, int h, bool full, int samples) override {
    return Answer("SetMode(" + Nums({w, h, full, samples}) + ")",
                  inner_.SetMode(w, h, full, samples));
  }
  void SetContrastGammaAndBrightness(float c, float g, float b) override {
    Call("SetContrastGammaAndBrightness(" + Floats({c, g, b}) + ")",
         [&] { inner_.SetContrastGammaAndBrightness(c, g, b); });
  }
  bool BeginFrame(const Viewport* v) override {
    // The cast to int makes a colour with its top bit set negative: 0xFF000000 is written as
    // -16777216, while ClearColor writes the same value as 4278190080.
    const std::string args =
        v ? Nums({v->x, v->y, v->deviceWidth, v->deviceHeight, v->clearMask, int(v->clearColor)})
          : "null";
    return Answer("BeginFrame(" + args + ")", inner_.BeginFrame(v));
  }
  void EndFrame() override {
    Call("EndFrame()", [&] { inner_.EndFrame(); });
  }
  void Present(WindowHandle window) override {
    Call("Present(" + Num(window) + ")", [&] { inner_.Present(window); });
  }
  bool SaveScreenshot(const char* file) override {
    // The file name itself stays out, so two devices saving to different files still write equal
    // lines.
    return Answer(std::string("SaveScreenshot(") + (file ? "file" : "null") + ")",
                  inner_.SaveScreenshot(file));
  }
  void SetViewport(int x, int y, int w, int h, float minZ, float maxZ) override {
    Call("SetViewport(" + Nums({x, y, w, h}) + "," + Floats({minZ, maxZ}) + ")",
         [&] { inner_.SetViewport(x, y, w, h, minZ, maxZ); });
  }
  void ClearDepth(float depth) override {
    Call("ClearDepth(" + Floats({depth}) + ")", [&] { inner_.ClearDepth(depth); });
  }
  void ClearColor(uint32_t argb) override {
    Call("ClearColor(" + Num(argb) + ")", [&] { inner_.ClearColor(argb); });
  }
  void CreateDeviceTexture(Texture* t) override {
    const std::string args =
        t ? Nums({t->kind, int(t->flags), t->surfaceWidth, t->surfaceHeight}) : "null";
    // The arguments are taken before the call and the handle after it, because the device may fill
    // in the record while creating the texture.
    inner_.CreateDeviceTexture(t);
    Line("CreateDeviceTexture(" + args + ")=" + (t ? Num(t->handle) : "-"));
  }
  void SetRenderTarget(Texture* color, Texture* depth, int face) override {
    // A missing texture is written as handle 0, so null and a record whose handle is 0 look the
    // same in the log.
    Call("SetRenderTarget(" + Nums({Handle(color), Handle(depth), face}) + ")",
         [&] { inner_.SetRenderTarget(color, depth, face); });
  }
  void RestoreBackBuffer() override {
    Call("RestoreBackBuffer()", [&] { inner_.RestoreBackBuffer(); });
  }
  bool CopyBackBufferToTexture(Texture* t, WindowHandle window) override {
    return Answer("CopyBackBufferToTexture(" + Nums({Handle(t), int(window)}) + ")",
                  inner_.CopyBackBufferToTexture(t, window));
  }
  void GetBackBufferSize(int* w, int* h) override {
    // Locals give the inner device valid pointers and the log both sizes even when the caller
    // passes null for one of them.
    int width = 0, height = 0;
    inner_.GetBackBufferSize(&width, &height);
    if (w) *w = width;
    if (h) *h = height;
    Line("GetBackBufferSize()=" + Nums({width, height}));
  }
  unsigned char* LockTexture(Texture* t, int* pitch) override {
    int given = 0;
    unsigned char* pixels = inner_.LockTexture(t, &given);
    if (pitch) *pitch = given;
    // The pitch stands for success, and a failed lock reads "null" whatever pitch came back. The
    // pixels written afterwards are not logged.
    Line("LockTexture(" + Num(Handle(t)) + ")=" + (pixels ? Num(given) : "null"));
    return pixels;
  }
  void UnlockTexture(Texture* t) override {
    Call("UnlockTexture(" + Num(Handle(t)) + ")", [&] { inner_.UnlockTexture(t); });
  }
  void SetTexturePriority(Texture* t, int priority) override {
    Call("SetTexturePriority(" + Nums({Handle(t), priority}) + ")",
         [&] { inner_.SetTexturePriority(t, priority); });
  }
  void PreloadTexture(Texture* t) override {
    Call("PreloadTexture(" + Num(Handle(t)) + ")", [&] { inner_.PreloadTexture(t); });
  }
  int CreateBuffer(const void* data, int format, int count, int stride) override {
    const int handle = inner_.CreateBuffer(data, format, count, stride);
    // The returned handle is part of the line, so devices being compared must also number their
    // buffers alike.
    Line("CreateBuffer(" + Nums({data != nullptr, format, count, stride}) + ")=" + Num(handle));
    return handle;
  }
  void* LockVertexBuffer(int handle, int first, int count) override {
    void* memory = inner_.LockVertexBuffer(handle, first, count);
    Line("LockVertexBuffer(" + Nums({handle, first, count}) + ")=" + (memory ? "memory" : "null"));
    return memory;
  }
  void UnlockVertexBuffer(int handle) override {
    Call("UnlockVertexBuffer(" + Num(handle) + ")", [&] { inner_.UnlockVertexBuffer(handle); });
  }
  int LoadShader(int kind, const void* code, int size, const int* formats, int count) override {
    const int handle = inner_.LoadShader(kind, code, size, formats, count);
    // The first format is read only when there is one; otherwise 0 takes its place. The code bytes
    // are reduced to given or not given, plus their size.
    Line("LoadShader(" +
         Nums({kind, code != nullptr, size, count > 0 && formats ? formats[0] : 0, count}) +
         ")=" + Num(handle));
    return handle;
  }
  void SetVertexShaderConstants(int first, const float* values, int count) override {
    // Four floats are read whenever count is positive, so values must hold at least that many.
    // Constants after the first four do not show in the line.
    Call("SetVertexShaderConstants(" + Nums({first, count}) + "," +
             (values && count > 0 ? Floats({values[0], values[1], values[2], values[3]}) : "null") +
             ")",
         [&] { inner_.SetVertexShaderConstants(first, values, count); });
  }
  void SetPixelShaderConstants(int first, const float* values, int count) override {
    Call("SetPixelShaderConstants(" + Nums({first, count}) + ")",
         [&] { inner_.SetPixelShaderConstants(first, values, count); });
  }
  void SetShaderBoolConstants(int first, const int* values, int count) override {
    Call("SetShaderBoolConstants(" + Nums({first, count}) + ")",
         [&] { inner_.SetShaderBoolConstants(first, values, count); });
  }
  void SetShader(int handle, int kind) override {
    Call("SetShader(" + Nums({handle, kind}) + ")", [&] { inner_.SetShader(handle, kind); });
  }
  RenderEffect* LoadEffect(int flags, const void* bytes, int size) override {
    RenderEffect* effect = inner_.LoadEffect(flags, bytes, size);
    Line("LoadEffect(" + Nums({flags, size}) + ")=" + (effect ? "effect" : "null"));
    // The caller receives the inner device's own effect, so what is later done through it adds no
    // lines here.
    return effect;
  }
  void SetRenderStates(const RenderStateBlock* s) override {
    const std::string args =
        s ? Nums({s->testFlags, s->depthFunc, s->alphaFunc, s->alphaRef, s->stencilFunc,
                  s->stencilRef, s->stencilPass, s->blend, s->cull, s->fill, int(s->color)})
          : "null";
    Call("SetRenderStates(" + args + ")", [&] { inner_.SetRenderStates(s); });
  }
  void SetStreams(const int* handles, int count, int index, int offset) override {
    // Of the handles only the first is written, with the count; a difference in a later one does
    // not show.
    Call("SetStreams(" + Nums({handles && count > 0 ? handles[0] : 0, count, index, offset}) + ")",
         [&] { inner_.SetStreams(handles, count, index, offset); });
  }
  void SetTextureStages(const TextureStage* stages, int count) override {
    std::string args = Num(count);
    // Each stage adds a group after a semicolon, so two stages read "2;...;...". With no stages
    // given, the count stands alone.
    for (int i = 0; stages && i < count; ++i) {
      const TextureStage& s = stages[i];
      args += ";" + Nums({s.unit, s.colorOp, s.colorArg, s.alphaOp, s.alphaArg, s.filter, s.address,
                          s.transformKind, s.coordinates, s.texture});
    }
    Call("SetTextureStages(" + args + ")", [&] { inner_.SetTextureStages(stages, count); });
  }
  void BeginDepthFill() override {
    Call("BeginDepthFill()", [&] { inner_.BeginDepthFill(); });
  }
  void SetFog(const FogSettings& fog) override {
    Call("SetFog(" + Nums({fog.mode, int(fog.color)}) + "," +
             Floats({fog.start, fog.end, fog.density}) + ")",
         [&] { inner_.SetFog(fog); });
  }
  void EnableFog(bool on) override {
    Call("EnableFog(" + Num(on) + ")", [&] { inner_.EnableFog(on); });
  }
  void Draw(int kind, int first, int primitives, int lowest, int vertices, int base) override {
    Call("Draw(" + Nums({kind, first, primitives, lowest, vertices, base}) + ")",
         [&] { inner_.Draw(kind, first, primitives, lowest, vertices, base); });
  }
  void Release(int kind, const int* handles, int count) override {
    Call("Release(" + Nums({kind, handles && count > 0 ? handles[0] : 0, count}) + ")",
         [&] { inner_.Release(kind, handles, count); });
  }
  void SetWorldMatrix(const Matrix* m) override {
    Call("SetWorldMatrix(" + MatrixText(m) + ")", [&] { inner_.SetWorldMatrix(m); });
  }
  void SetViewMatrix(const Matrix* m) override {
    Call("SetViewMatrix(" + MatrixText(m) + ")", [&] { inner_.SetViewMatrix(m); });
  }
  void SetProjectionMatrix(const Matrix* m) override {
    Call("SetProjectionMatrix(" + MatrixText(m) + ")", [&] { inner_.SetProjectionMatrix(m); });
  }
  void SetColorWrites(bool color, bool alpha) override {
    Call("SetColorWrites(" + Nums({color, alpha}) + ")",
         [&] { inner_.SetColorWrites(color, alpha); });
  }

 private:
  // The public data a scene may read follows the device's.
  void Mirror() {
    // These are copies: a change the device makes between two logged operations shows here after
    // the next one.
    hwClass = inner_.hwClass;
    stats = inner_.stats;
    caps = inner_.caps;
    displayModes = inner_.displayModes;
    displayModeCount = inner_.displayModeCount;
  }
  // Has to run after the inner device has acted, or the copied data would be one operation behind.
  void Line(std::string text) {
    log.push_back(std::move(text));
    Mirror();
  }
  // The text is complete before the inner device runs, so it shows the arguments as the caller
  // passed them, even if the device changes what they point to.
  template <class F>
  void Call(std::string text, F&& call) {
    call();
    Line(std::move(text));
  }
  // The inner operation has already run when this body starts, as its result is an argument. The
  // answer is written as 1 or 0.
  bool Answer(std::string text, bool answer) {
    Line(text + "=" + Num(answer));
    return answer;
  }
  static int Handle(const Texture* t) { return t ? t->handle : 0; }
  static std::string Num(long long value) { return std::to_string(value); }
  // Braces refuse a float or double here, so fractions cannot be cut off unnoticed; they go
  // through Floats. Nums({3, -1}) gives "3,-1", and a bool becomes 0 or 1.
  static std::string Nums(std::initializer_list<long long> values) {
    std::string out;
    for (long long v : values) out += (out.empty() ? "" : ",") + std::to_string(v);
    return out;
  }
  static std::string Floats(std::initializer_list<float> values) {
    std::string out;
    char text[32];
    for (float v : values) {
      // %g keeps six significant digits, so 1234567 reads "1.23457e+06" and smaller differences
      // between devices vanish. Such text fits well within the 32 characters.
      std::snprintf(text, sizeof(text), "%g", double(v));
      out += (out.empty() ? "" : ",") + std::string(text);
    }
    return out;
  }
  static std::string MatrixText(const Matrix* m) {
    if (!m) return "null";
    // The diagonal shows scale and the fourth row the offset; identity reads "1,1,1,0,0,0".
    // Matrices that differ in other elements alone give the same text.
    return Floats({m->m[0][0], m->m[1][1], m->m[2][2], m->m[3][0], m->m[3][1], m->m[3][2]});
  }

  RenderDevice& inner_;
};
