/*
 * Sends OpenGL state changes through a stored copy, so a value the copy already holds costs no
 * driver call. A setter compares first, passes a real change to Count, then writes the copy and
 * calls OpenGL together. Reset must run before the setters, since it makes copy and context agree
 * without comparing. Attribute and element-buffer setters work through array_, which
 * BindVertexArray points at the bound array's record. The Forget methods bring the copy back in
 * line after an object is deleted.
 */
#include "rendmod/gl/GlState.h"

#include <cstring>

namespace {

// Indexed by GlCap, so the order must follow the enum: DepthTest, StencilTest, Blend, CullFace,
// ScissorTest. A new capability needs its entry at the same position.
constexpr GLenum kCapEnums[size_t(GlCap::Count)] = {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_BLEND,
                                                    GL_CULL_FACE, GL_SCISSOR_TEST};

// Only for states that hold a single integer: glGetIntegerv writes as many values as the state
// has, so the viewport or the colour mask needs an array of its own. A query that fails leaves the
// 0.
GLint Get(GLenum what) {
  GLint value = 0;
  glGetIntegerv(what, &value);
  return value;
}

}  // namespace

// Writes without comparing, because the copy's starting values say nothing certain about the
// context. These calls bypass Count: the frame counters stay as they are and the generation moves
// by one for the whole reset.
void GlState::Reset() {
  ++generation_;
  for (size_t i = 0; i < size_t(GlCap::Count); ++i) {
    glDisable(kCapEnums[i]);
    caps_[i] = false;
  }
  // Assigning inside the call hands OpenGL and the copy the same value, a form used throughout
  // these methods.
  glDepthFunc(depthFunc_ = GL_LEQUAL);
  glDepthMask(depthMask_ = true);
  colorMask_ = alphaMask_ = true;
  glColorMask(true, true, true, true);
  // Masks are compared as whole numbers, so a caller passing ~0u after this counts as a change
  // from 0xFF.
  stencilFunc_ = GL_ALWAYS, stencilRef_ = 0, stencilReadMask_ = 0xFF;
  glStencilFunc(stencilFunc_, stencilRef_, stencilReadMask_);
  stencilFail_ = stencilDepthFail_ = stencilPass_ = GL_KEEP;
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glStencilMask(stencilWriteMask_ = 0xFF);
  glBlendFunc(blendSource_ = GL_ONE, blendDestination_ = GL_ZERO);
  glBlendEquation(blendEquation_ = GL_FUNC_ADD);
  glCullFace(cullFace_ = GL_BACK);
  // Front faces are the ones the engine calls clockwise (see CullFace users).
  glFrontFace(GL_CCW);
  glPolygonMode(GL_FRONT_AND_BACK, polygonMode_ = GL_FILL);
  // Viewport and scissor box are read, not set: the copy takes over whatever rectangles the
  // context has now.
  glGetIntegerv(GL_VIEWPORT, viewport_);
  glGetIntegerv(GL_SCISSOR_BOX, scissor_);
  glDepthRange(0.0, 1.0);
  depthRange_[0] = 0.0f, depthRange_[1] = 1.0f;
  std::memset(clearColor_, 0, sizeof(clearColor_));
  glClearColor(0, 0, 0, 0);
  glClearDepth(clearDepth_ = 1.0f);
  glClearStencil(clearStencil_ = 0);
  glUseProgram(program_ = 0);
  // Texture binds act on the active unit, so each unit is made active before its two targets are
  // cleared. glBindSampler names its unit itself.
  for (int unit = 0; unit < kGlUnits; ++unit) {
    glActiveTexture(GL_TEXTURE0 + GLenum(unit));
    glBindTexture(GL_TEXTURE_2D, texture2D_[unit] = 0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, textureCube_[unit] = 0);
    glBindSampler(GLuint(unit), sampler_[unit] = 0);
  }
  // The loop leaves the last unit active; going back to unit 0 makes activeUnit_ true.
  glActiveTexture(GL_TEXTURE0);
  activeUnit_ = 0;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  drawFramebuffer_ = readFramebuffer_ = 0;
  glBindVertexArray(vertexArray_ = 0);
  glBindBuffer(GL_ARRAY_BUFFER, arrayBuffer_ = 0);
  // With array 0 bound, array_ must point at an empty record, or later attribute calls would be
  // compared with an array that is no longer bound.
  noArray_ = GlArrayState();
  array_ = &noArray_;
  // Alignment 1 means rows in memory follow one another without padding: a 3-byte row takes 3
  // bytes, where alignment 4 would take 4. The copy does not track these two settings.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

void GlState::Enable(GlCap cap, bool on) {
  const size_t i = size_t(cap);
  if (caps_[i] == on) return;
  // The && keeps the driver query out of normal runs. It has to come before the change, since
  // afterwards OpenGL would report the wanted value each time and the call would look redundant.
  Count(Verifying() && bool(glIsEnabled(kCapEnums[i])) == on);
  caps_[i] = on;
  (on ? glEnable : glDisable)(kCapEnums[i]);
}

void GlState::DepthFunc(GLenum func) {
  if (depthFunc_ == func) return;
  Count(Verifying() && GLenum(Get(GL_DEPTH_FUNC)) == func);
  glDepthFunc(depthFunc_ = func);
}

void GlState::DepthMask(bool on) {
  if (depthMask_ == on) return;
  Count(Verifying() && (Get(GL_DEPTH_WRITEMASK) != 0) == on);
  glDepthMask(depthMask_ = on);
}

// One flag covers red, green and blue together; alpha has its own. A change in either sends all
// four.
void GlState::ColorMask(bool color, bool alpha) {
  if (colorMask_ == color && alphaMask_ == alpha) return;
  if (Verifying()) {
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    Count(bool(mask[0]) == color && bool(mask[1]) == color && bool(mask[2]) == color &&
          bool(mask[3]) == alpha);
  } else {
    // Without verification the call still counts as a state change and moves the generation; it is
    // just not reported as redundant.
    Count(false);
  }
  colorMask_ = color;
  alphaMask_ = alpha;
  glColorMask(color, color, color, alpha);
}

// The three values travel in one OpenGL call, so going from reference 1 to 2 with the same
// function and mask sends all three again. The queries read the front face, which is enough
// because glStencilFunc sets both faces alike.
void GlState::StencilFunc(GLenum func, int ref, unsigned mask) {
  if (stencilFunc_ == func && stencilRef_ == ref && stencilReadMask_ == mask) return;
  Count(Verifying() && GLenum(Get(GL_STENCIL_FUNC)) == func && Get(GL_STENCIL_REF) == ref &&
        unsigned(Get(GL_STENCIL_VALUE_MASK)) == mask);
  stencilFunc_ = func, stencilRef_ = ref, stencilReadMask_ = mask;
  glStencilFunc(func, ref, mask);
}

void GlState::StencilOp(GLenum fail, GLenum depthFail, GLenum pass) {
  if (stencilFail_ == fail && stencilDepthFail_ == depthFail && stencilPass_ == pass) return;
  Count(Verifying() && GLenum(Get(GL_STENCIL_FAIL)) == fail &&
        GLenum(Get(GL_STENCIL_PASS_DEPTH_FAIL)) == depthFail &&
        GLenum(Get(GL_STENCIL_PASS_DEPTH_PASS)) == pass);
  stencilFail_ = fail, stencilDepthFail_ = depthFail, stencilPass_ = pass;
  glStencilOp(fail, depthFail, pass);
}

void GlState::StencilMask(unsigned mask) {
  if (stencilWriteMask_ == mask) return;
  Count(Verifying() && unsigned(Get(GL_STENCIL_WRITEMASK)) == mask);
  glStencilMask(stencilWriteMask_ = mask);
}

// The same factors serve colour and alpha, so verification calls the bind redundant only if all
// four driver values match.
void GlState::BlendFunc(GLenum source, GLenum destination) {
  if (blendSource_ == source && blendDestination_ == destination) return;
  Count(Verifying() && GLenum(Get(GL_BLEND_SRC_RGB)) == source &&
        GLenum(Get(GL_BLEND_DST_RGB)) == destination && GLenum(Get(GL_BLEND_SRC_ALPHA)) == source &&
        GLenum(Get(GL_BLEND_DST_ALPHA)) == destination);
  blendSource_ = source, blendDestination_ = destination;
  glBlendFunc(source, destination);
}

void GlState::BlendEquation(GLenum equation) {
  if (blendEquation_ == equation) return;
  Count(Verifying() && GLenum(Get(GL_BLEND_EQUATION_RGB)) == equation &&
        GLenum(Get(GL_BLEND_EQUATION_ALPHA)) == equation);
  glBlendEquation(blendEquation_ = equation);
}

void GlState::CullFace(GLenum face) {
  if (cullFace_ == face) return;
  Count(Verifying() && GLenum(Get(GL_CULL_FACE_MODE)) == face);
  glCullFace(cullFace_ = face);
}

void GlState::PolygonMode(GLenum mode) {
  if (polygonMode_ == mode) return;
  if (Verifying()) {
    // The query answers with two values, front and back, so Get has no room for it.
    GLint modes[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    Count(GLenum(modes[0]) == mode && GLenum(modes[1]) == mode);
  } else {
    Count(false);
  }
  glPolygonMode(GL_FRONT_AND_BACK, polygonMode_ = mode);
}

void GlState::Viewport(int x, int y, int width, int height) {
  const int value[4] = {x, y, width, height};
  if (std::memcmp(viewport_, value, sizeof(value)) == 0) return;
  if (Verifying()) {
    GLint now[4] = {};
    glGetIntegerv(GL_VIEWPORT, now);
    Count(std::memcmp(now, value, sizeof(value)) == 0);
  } else {
    Count(false);
  }
  std::memcpy(viewport_, value, sizeof(value));
  glViewport(x, y, width, height);
}

// Sets the rectangle only; whether it clips anything depends on GlCap::ScissorTest.
void GlState::Scissor(int x, int y, int width, int height) {
  const int value[4] = {x, y, width, height};
  if (std::memcmp(scissor_, value, sizeof(value)) == 0) return;
  if (Verifying()) {
    GLint now[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, now);
    Count(std::memcmp(now, value, sizeof(value)) == 0);
  } else {
    Count(false);
  }
  std::memcpy(scissor_, value, sizeof(value));
  glScissor(x, y, width, height);
}

void GlState::DepthRange(float nearZ, float farZ) {
  if (depthRange_[0] == nearZ && depthRange_[1] == farZ) return;
  if (Verifying()) {
    GLfloat now[2] = {};
    glGetFloatv(GL_DEPTH_RANGE, now);
    Count(now[0] == nearZ && now[1] == farZ);
  } else {
    Count(false);
  }
  depthRange_[0] = nearZ, depthRange_[1] = farZ;
  glDepthRange(nearZ, farZ);
}

void GlState::ClearColor(const float rgba[4]) {
  // Compares bytes, not numbers: 0.0 and -0.0 count as different and cause a call, which costs
  // little and loses nothing.
  if (std::memcmp(clearColor_, rgba, sizeof(clearColor_)) == 0) return;
  if (Verifying()) {
    GLfloat now[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, now);
    Count(std::memcmp(now, rgba, sizeof(now)) == 0);
  } else {
    Count(false);
  }
  std::memcpy(clearColor_, rgba, sizeof(clearColor_));
  glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void GlState::ClearDepth(float depth) {
  if (clearDepth_ == depth) return;
  if (Verifying()) {
    GLfloat now = 0;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &now);
    Count(now == depth);
  } else {
    Count(false);
  }
  glClearDepth(clearDepth_ = depth);
}

void GlState::ClearStencil(int value) {
  if (clearStencil_ == value) return;
  Count(Verifying() && Get(GL_STENCIL_CLEAR_VALUE) == value);
  glClearStencil(clearStencil_ = value);
}

void GlState::UseProgram(GLuint program) {
  if (program_ == program) return;
  Count(Verifying() && GLuint(Get(GL_CURRENT_PROGRAM)) == program);
  // Counted after the comparison, so choosing the program already in use is not a switch.
  ++counters_->programSwitches;
  glUseProgram(program_ = program);
}

// Takes a unit number from 0; OpenGL wants GL_TEXTURE0 plus that number.
void GlState::ActiveUnit(int unit) {
  if (activeUnit_ == unit) return;
  Count(Verifying() && GLenum(Get(GL_ACTIVE_TEXTURE)) == GL_TEXTURE0 + GLenum(unit));
  glActiveTexture(GL_TEXTURE0 + GLenum(activeUnit_ = unit));
}

void GlState::BindTexture(int unit, GLenum target, GLuint texture) {
  // Each unit has separate 2D and cube bindings, so binding a cube map leaves the unit's 2D entry
  // alone. A target other than the cube map is kept as 2D.
  GLuint& bound = target == GL_TEXTURE_CUBE_MAP ? textureCube_[unit] : texture2D_[unit];
  if (bound == texture) return;
  // Both the query and the bind below act on the active unit. With unit 0 active, a new texture
  // for unit 3 therefore counts two state changes, one for the unit and one for the texture. If
  // the texture was already bound, the active unit stays where it was.
  ActiveUnit(unit);
  Count(Verifying() &&
        GLuint(Get(target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_BINDING_CUBE_MAP
                                                 : GL_TEXTURE_BINDING_2D)) == texture);
  ++counters_->textureBinds;
  glBindTexture(target, bound = texture);
}

void GlState::BindTextureToEdit(GLenum target, GLuint texture) {
  BindTexture(kGlUploadUnit, target, texture);
  // Does nothing after a real bind, which has already chosen the unit; it matters when BindTexture
  // returned early.
  ActiveUnit(kGlUploadUnit);
}

void GlState::BindSampler(int unit, GLuint sampler) {
  if (sampler_[unit] == sampler) return;
  if (Verifying()) {
    ActiveUnit(unit);  // the sampler binding query reads the active unit
    Count(GLuint(Get(GL_SAMPLER_BINDING)) == sampler);
  } else {
    Count(false);
  }
  // Takes the plain unit number, not GL_TEXTURE0 plus it, and does not depend on the active unit.
  glBindSampler(GLuint(unit), sampler_[unit] = sampler);
}

void GlState::BindFramebuffer(GLuint framebuffer) {
  // Both halves must match: with 3 bound for drawing and 0 for reading, asking for 3 still binds.
  if (drawFramebuffer_ == framebuffer && readFramebuffer_ == framebuffer) return;
  Count(Verifying() && GLuint(Get(GL_DRAW_FRAMEBUFFER_BINDING)) == framebuffer &&
        GLuint(Get(GL_READ_FRAMEBUFFER_BINDING)) == framebuffer);
  drawFramebuffer_ = readFramebuffer_ = framebuffer;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

// Leaves the draw binding alone, so a blit can bind its destination with BindFramebuffer and then
// switch only the source, as CopyBackBufferToTexture does.
void GlState::BindReadFramebuffer(GLuint framebuffer) {
  if (readFramebuffer_ == framebuffer) return;
  Count(Verifying() && GLuint(Get(GL_READ_FRAMEBUFFER_BINDING)) == framebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_ = framebuffer);
}

void GlState::BindDrawFramebuffer(GLuint framebuffer) {
  if (drawFramebuffer_ == framebuffer) return;
  Count(Verifying() && GLuint(Get(GL_DRAW_FRAMEBUFFER_BINDING)) == framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer_ = framebuffer);
}

// The record is taken only when the array changes, so the same array must come with the same
// record each time. array_ keeps its address, so the record must not move while the array is
// bound.
void GlState::BindVertexArray(GLuint array, GlArrayState& held) {
  if (vertexArray_ == array) return;
  Count(Verifying() && GLuint(Get(GL_VERTEX_ARRAY_BINDING)) == array);
  glBindVertexArray(vertexArray_ = array);
  array_ = &held;
}

void GlState::BindArrayBuffer(GLuint buffer) {
  if (arrayBuffer_ == buffer) return;
  Count(Verifying() && GLuint(Get(GL_ARRAY_BUFFER_BINDING)) == buffer);
  // Takes back the step Count has just made: a generation of 41 goes to 42 and returns to 41,
  // while stateChanges keeps its increase.
  --generation_;  // no draw reads this binding
  glBindBuffer(GL_ARRAY_BUFFER, arrayBuffer_ = buffer);
}

// This binding belongs to the vertex array, so bind the array first; otherwise the buffer is
// recorded and set in the previous one.
void GlState::BindElementBuffer(GLuint buffer) {
  if (array_->elementBuffer == buffer) return;
  Count(Verifying() && GLuint(Get(GL_ELEMENT_ARRAY_BUFFER_BINDING)) == buffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, array_->elementBuffer = buffer);
}

// The index runs from 0 to kGlAttributes - 1 and picks the entry in the bound array's record.
void GlState::EnableAttribute(int index, bool on) {
  if (array_->on[index] == on) return;
  if (Verifying()) {
    GLint now = 0;
    glGetVertexAttribiv(GLuint(index), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &now);
    Count((now != 0) == on);
  } else {
    Count(false);
  }
  array_->on[index] = on;
  (on ? glEnableVertexAttribArray : glDisableVertexAttribArray)(GLuint(index));
}

void GlState::AttributePointer(int index, const GlAttribute& attribute) {
  GlAttribute& now = array_->attributes[index];
  // The buffer comes from arrayBuffer_, and attribute.buffer is ignored, because
  // glVertexAttribPointer captures the array buffer bound at that moment. An identical layout read
  // from another buffer thus differs and is sent.
  const GlAttribute wanted = {arrayBuffer_,         attribute.size,   attribute.type,
                              attribute.normalized, attribute.stride, attribute.offset};
  if (now.buffer == wanted.buffer && now.size == wanted.size && now.type == wanted.type &&
      now.normalized == wanted.normalized && now.stride == wanted.stride &&
      now.offset == wanted.offset)
    return;
  if (Verifying()) {
    GLint buffer = 0, size = 0, type = 0, normalized = 0, stride = 0;
    void* pointer = nullptr;
    const GLuint i = GLuint(index);
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    glGetVertexAttribPointerv(i, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    Count(GLuint(buffer) == wanted.buffer && size == wanted.size && GLenum(type) == wanted.type &&
          (normalized != 0) == wanted.normalized && stride == wanted.stride &&
          reinterpret_cast<uintptr_t>(pointer) == wanted.offset);
  } else {
    Count(false);
  }
  now = wanted;
  // With a buffer bound, OpenGL reads the pointer argument as a byte offset into it.
  glVertexAttribPointer(GLuint(index), wanted.size, wanted.type, wanted.normalized, wanted.stride,
                        reinterpret_cast<const void*>(wanted.offset));
}

namespace {

// Whether the program's uniform already holds the floats (verification).
bool UniformHolds(GLuint program, GLint location, const float* value, int count) {
  // Room for a 4 x 4 matrix, the largest uniform asked about; count must not exceed 16. Matrices
  // come back in the order they were sent, so the bytes compare directly.
  GLfloat now[16] = {};
  glGetUniformfv(program, location, now);
  return std::memcmp(now, value, sizeof(float) * size_t(count)) == 0;
}

}  // namespace

// The program must already be in use: glUniform4fv writes to the current program, and the program
// argument serves only the verification query. With another one current, the cache would record a
// value its program did not get.
void GlState::Uniform4f(GLuint program, GLint location, float* cache, const float value[4]) {
  // Location -1 means the program has no such uniform; returning here leaves the cache and the
  // counters untouched.
  if (location < 0 || std::memcmp(cache, value, sizeof(float) * 4) == 0) return;
  Count(Verifying() && UniformHolds(program, location, value, 4));
  std::memcpy(cache, value, sizeof(float) * 4);
  glUniform4fv(location, 1, value);
}

void GlState::Uniform2f(GLuint program, GLint location, float* cache, const float value[2]) {
  if (location < 0 || std::memcmp(cache, value, sizeof(float) * 2) == 0) return;
  Count(Verifying() && UniformHolds(program, location, value, 2));
  std::memcpy(cache, value, sizeof(float) * 2);
  glUniform2fv(location, 1, value);
}

void GlState::Uniform1f(GLuint program, GLint location, float* cache, float value) {
  if (location < 0 || *cache == value) return;
  Count(Verifying() && UniformHolds(program, location, &value, 1));
  *cache = value;
  glUniform1f(location, value);
}

// Integers need glGetUniformiv, so this asks the driver itself instead of going through
// UniformHolds.
void GlState::Uniform1i(GLuint program, GLint location, int* cache, int value) {
  if (location < 0 || *cache == value) return;
  if (Verifying()) {
    GLint now = 0;
    glGetUniformiv(program, location, &now);
    Count(now == value);
  } else {
    Count(false);
  }
  *cache = value;
  glUniform1i(location, value);
}

void GlState::UniformMatrix(GLuint program, GLint location, float* cache, const float value[16]) {
  // A change in one element sends all sixteen.
  if (location < 0 || std::memcmp(cache, value, sizeof(float) * 16) == 0) return;
  Count(Verifying() && UniformHolds(program, location, value, 16));
  std::memcpy(cache, value, sizeof(float) * 16);
  // Row-vector matrices go up as they lie: OpenGL reads the rows as columns,
  // so the programs' M * v is the engine's v * M.
  glUniformMatrix4fv(location, 1, GL_FALSE, value);
}

// Changes only the copy. Without it, a new texture given the deleted one's name would look already
// bound, and BindTexture would skip the call. The texture may sit in several units, so all are
// searched.
void GlState::ForgetTexture(GLuint texture) {
  ++generation_;
  for (int unit = 0; unit < kGlUnits; ++unit) {
    if (texture2D_[unit] == texture) texture2D_[unit] = 0;
    if (textureCube_[unit] == texture) textureCube_[unit] = 0;
  }
}

void GlState::ForgetBuffer(GLuint buffer) {
  ++generation_;
  if (arrayBuffer_ == buffer) arrayBuffer_ = 0;
  // The bound vertex array lets go of the buffer too; other arrays keep
  // reading the deleted buffer (the device deletes the arrays that read it).
  if (array_->elementBuffer == buffer) array_->elementBuffer = 0;
  // A cleared entry has size 0, which no real attribute uses, so the next AttributePointer for it
  // reaches OpenGL. The on flags stay, since deleting a buffer does not disable an attribute.
  for (GlAttribute& attribute : array_->attributes)
    if (attribute.buffer == buffer) attribute = GlAttribute();
}

void GlState::ForgetVertexArray(GLuint array) {
  ++generation_;
  // Deleting an array that is not bound leaves the bindings alone, though the generation has
  // already moved.
  if (vertexArray_ != array) return;
  vertexArray_ = 0;
  noArray_ = GlArrayState();
  // array_ pointed at the record kept beside the deleted array, which may go away with it.
  array_ = &noArray_;
}

void GlState::ForgetFramebuffer(GLuint framebuffer) {
  ++generation_;
  // Read and draw are checked separately, as the deleted framebuffer may have been bound to just
  // one of them.
  if (drawFramebuffer_ == framebuffer) drawFramebuffer_ = 0;
  if (readFramebuffer_ == framebuffer) readFramebuffer_ = 0;
}

// Unlike the other Forget methods this one calls OpenGL, through UseProgram, so it counts as a
// program switch. For a program not in use it changes nothing, not even the generation.
void GlState::ForgetProgram(GLuint program) {
  // A deleted program stays in use until another is chosen, and its name may
  // come back for a new one: leave it first.
  if (program_ == program) UseProgram(0);
}
