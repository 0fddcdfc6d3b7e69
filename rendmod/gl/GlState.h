#pragma once
// GlState: the device's copy of the OpenGL state it sets, the one way the
// device changes that state. Every setter compares with the copy and calls
// OpenGL only for a real change, so no redundant call reaches the driver;
// each call that does is counted in the frame counters.
//
// With verification on (GlDeviceConfig::verifyState) every setter first asks
// OpenGL for the value it is about to set and counts the call as redundant
// when OpenGL already held it: a check of the copy against the driver that
// does not trust the copy.
//
// The copy is only right while nothing else changes the context: Reset sets
// every tracked state once after the context is made, and the device tells
// the copy when it deletes objects OpenGL unbinds by itself (ForgetTexture,
// ForgetBuffer, ForgetFramebuffer, ForgetVertexArray). One context, one
// thread.
//
// What a vertex array holds (its attribute arrays and its element buffer)
// lives with the array: the device keeps a GlArrayState beside each array
// it makes and hands it over when it binds the array, so a switch between
// arrays costs the one bind.
//
// Generation counts the changes that can alter what a draw does (every
// change but the array-buffer binding, which vertex arrays do not read after
// their pointers are set): the device compares it with the value it left
// after its last draw to know whether anything since (a clear, an upload, a
// presented picture) needs its draw state set again.

#include <epoxy/gl.h>

#include <cstdint>

#include "rendmod/gl/GlRenderDevice.h"

// Units 0 to 7 serve the texture stages; the device uploads through unit 8.
constexpr int kGlStageUnits = 8;
constexpr int kGlUploadUnit = 8;
constexpr int kGlUnits = 9;

enum class GlCap : uint8_t { DepthTest, StencilTest, Blend, CullFace, ScissorTest, Count };

// Vertex attribute locations: position, normal, colour, then the eight
// texture-coordinate sets (GlFormats.h); compiled vertex shaders read their
// declaration's elements at 0 to 15.
constexpr int kGlAttributes = 16;

// One vertex attribute array as the vertex array holds it.
struct GlAttribute {
  GLuint buffer = 0;
  GLint size = 0;
  GLenum type = 0;
  bool normalized = false;
  int stride = 0;
  uintptr_t offset = 0;
};

// The copy of what one vertex array holds. A new array holds nothing: every
// attribute off, no element buffer.
struct GlArrayState {
  bool on[kGlAttributes] = {};
  GlAttribute attributes[kGlAttributes];
  GLuint elementBuffer = 0;
};

class GlState {
 public:
  GlState(GlFrameCounters* counters, const bool* verify) : counters_(counters), verify_(verify) {}

  // Puts OpenGL and the copy into one known state (after context creation).
  void Reset();

  void Enable(GlCap cap, bool on);
  void DepthFunc(GLenum func);
  void DepthMask(bool on);
  void ColorMask(bool color, bool alpha);
  void StencilFunc(GLenum func, int ref, unsigned mask);
  void StencilOp(GLenum fail, GLenum depthFail, GLenum pass);
  void StencilMask(unsigned mask);
  void BlendFunc(GLenum source, GLenum destination);
  void BlendEquation(GLenum equation);
  void CullFace(GLenum face);
  void PolygonMode(GLenum mode);
  void Viewport(int x, int y, int width, int height);
  void Scissor(int x, int y, int width, int height);
  void DepthRange(float nearZ, float farZ);
  void ClearColor(const float rgba[4]);
  void ClearDepth(float depth);
  void ClearStencil(int value);

  void UseProgram(GLuint program);
  // Binds the texture to the unit's target (GL_TEXTURE_2D or
  // GL_TEXTURE_CUBE_MAP).
  void BindTexture(int unit, GLenum target, GLuint texture);
  // Binds the texture to the upload unit and makes that unit the active one:
  // the calls that make, fill, read or set a texture act on the active
  // unit's binding, which a draw since may have moved to another unit while
  // the upload unit still holds this texture.
  void BindTextureToEdit(GLenum target, GLuint texture);
  void BindSampler(int unit, GLuint sampler);
  void BindFramebuffer(GLuint framebuffer);  // both read and draw
  void BindReadFramebuffer(GLuint framebuffer);
  void BindDrawFramebuffer(GLuint framebuffer);
  // Binds the array; held is the copy of what it holds, kept by the caller
  // for as long as the array lives (while it is bound, the setters below
  // change it).
  void BindVertexArray(GLuint array, GlArrayState& held);
  void BindArrayBuffer(GLuint buffer);
  // The bound vertex array's element buffer.
  void BindElementBuffer(GLuint buffer);
  // The bound vertex array's attribute index: on or off, and where it reads
  // (from the buffer bound with BindArrayBuffer).
  void EnableAttribute(int index, bool on);
  void AttributePointer(int index, const GlAttribute& attribute);

  // Uniforms of a program, compared with the values the program last took
  // (cache, as many floats as the uniform has).
  void Uniform4f(GLuint program, GLint location, float* cache, const float value[4]);
  void Uniform2f(GLuint program, GLint location, float* cache, const float value[2]);
  void Uniform1f(GLuint program, GLint location, float* cache, float value);
  void Uniform1i(GLuint program, GLint location, int* cache, int value);
  void UniformMatrix(GLuint program, GLint location, float* cache, const float value[16]);

  GLuint Program() const { return program_; }
  uint64_t Generation() const { return generation_; }
  GLuint DrawFramebuffer() const { return drawFramebuffer_; }
  GLuint ReadFramebuffer() const { return readFramebuffer_; }

  // OpenGL unbinds deleted objects from the context by itself; the copy
  // follows.
  void ForgetTexture(GLuint texture);
  void ForgetBuffer(GLuint buffer);
  void ForgetFramebuffer(GLuint framebuffer);
  void ForgetProgram(GLuint program);
  // A deleted vertex array that was bound leaves none bound.
  void ForgetVertexArray(GLuint array);

 private:
  // Counts a call that reaches OpenGL; redundant says whether OpenGL held the
  // value already (asked only when verifying).
  void Count(bool redundant) {
    ++counters_->stateChanges;
    ++generation_;
    if (redundant) ++counters_->redundantCalls;
  }
  bool Verifying() const { return *verify_; }
  void ActiveUnit(int unit);

  GlFrameCounters* counters_;
  const bool* verify_;
  uint64_t generation_ = 0;

  bool caps_[size_t(GlCap::Count)] = {};
  GLenum depthFunc_ = GL_LESS;
  bool depthMask_ = true;
  bool colorMask_ = true;
  bool alphaMask_ = true;
  GLenum stencilFunc_ = GL_ALWAYS;
  int stencilRef_ = 0;
  unsigned stencilReadMask_ = ~0u;
  GLenum stencilFail_ = GL_KEEP, stencilDepthFail_ = GL_KEEP, stencilPass_ = GL_KEEP;
  unsigned stencilWriteMask_ = ~0u;
  GLenum blendSource_ = GL_ONE, blendDestination_ = GL_ZERO;
  GLenum blendEquation_ = GL_FUNC_ADD;
  GLenum cullFace_ = GL_BACK;
  GLenum polygonMode_ = GL_FILL;
  int viewport_[4] = {};
  int scissor_[4] = {};
  float depthRange_[2] = {0.0f, 1.0f};
  float clearColor_[4] = {};
  float clearDepth_ = 1.0f;
  int clearStencil_ = 0;
  GLuint program_ = 0;
  int activeUnit_ = 0;
  GLuint texture2D_[kGlUnits] = {};
  GLuint textureCube_[kGlUnits] = {};
  GLuint sampler_[kGlUnits] = {};
  GLuint drawFramebuffer_ = 0;
  GLuint readFramebuffer_ = 0;
  GLuint vertexArray_ = 0;
  GLuint arrayBuffer_ = 0;
  // The bound array's copy; none bound: noArray_, which holds nothing.
  GlArrayState* array_ = &noArray_;
  GlArrayState noArray_;
};
