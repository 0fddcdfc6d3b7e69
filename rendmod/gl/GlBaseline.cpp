/*
 * Draws textured triangles, quads and indexed meshes straight through an OpenGL 3.3 core context,
 * and reads the pixels back. Open must come first: it creates the context and leaves a program, a
 * vertex array, a streaming buffer and a sampler bound, which the plain 2D draws use without
 * binding them again. The Make methods return indices into the object's lists, and the draws take
 * these indices unchecked. bound_ and current_ remember the last texture and program so that
 * repeated binds are skipped, which means code that binds either must keep them up to date.
 * BeginMeshesIn switches to depth-tested mesh drawing, and DrawScreenQuad sets the state it needs
 * for flat drawing itself. Close releases everything while the context still exists.
 */
#include "rendmod/gl/GlBaseline.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>

namespace {

// The compile status is not read here: a shader that failed to compile makes the link fail, and
// MakeProgram tests for that. The null length array means text must end with a zero.
GLuint Shader(GLenum kind, const char* text) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  return shader;
}

}  // namespace

bool GlBaseline::Open(uint32_t windowId, int maxVertices) {
  SDL_Window* window = SDL_GetWindowFromID(windowId);
  if (!window) return false;
  // These attributes apply to contexts created afterwards, so they must be set before
  // SDL_GL_CreateContext.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) return false;
  window_ = window;
  context_ = context;
  SDL_GL_MakeCurrent(window, context);
  // Swaps do not wait for the display's refresh, so the frame rate is not tied to it.
  SDL_GL_SetSwapInterval(0);
  const GLuint vertex = Shader(GL_VERTEX_SHADER,
                               "#version 330 core\n"
                               "layout(location = 0) in vec3 p;\n"
                               "layout(location = 2) in vec4 c;\n"
                               "layout(location = 3) in vec2 t;\n"
                               "uniform vec2 h; out vec4 vc; out vec2 vt;\n"
                               "void main() { vc = c; vt = t;"
                               " gl_Position = vec4(p.xy + h, p.z, 1.0); }\n");
  // The vertex colour tints only red, green and blue; the alpha used for blending comes from the
  // texture alone.
  const GLuint fragment = Shader(GL_FRAGMENT_SHADER,
                                 "#version 330 core\n"
                                 "in vec4 vc; in vec2 vt; uniform sampler2D s; out vec4 o;\n"
                                 "void main() { vec4 t = texture(s, vt);"
                                 " o = vec4(t.rgb * vc.rgb, t.a); }\n");
  program_ = glCreateProgram();
  glAttachShader(program_, vertex);
  glAttachShader(program_, fragment);
  glLinkProgram(program_);
  // An attached shader is only marked here and goes away with the program, so the program stays
  // usable.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  // Pixel centres on whole screen coordinates, as the engine's vertices
  // assume and the module draws them: half a pixel right and up.
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(window, &width, &height);
  // Clip space is 2 wide, so a pixel is 2 / width and half of one 1 / width: 0.00125 for 800
  // pixels. A zero size gives no shift instead of a division by zero.
  halfPixel_[0] = width > 0 ? 1.0f / float(width) : 0.0f;
  halfPixel_[1] = height > 0 ? 1.0f / float(height) : 0.0f;
  windowWidth_ = width;
  windowHeight_ = height;
  maxVertices_ = maxVertices;
  // The sampler uniform "s" is not set, as uniforms start at 0 after linking and the textures are
  // on unit 0.
  glUseProgram(current_ = program_);
  glUniform2fv(glGetUniformLocation(program_, "h"), 1, halfPixel_);
  glGenVertexArrays(1, &vertexArray_);
  glBindVertexArray(vertexArray_);
  glGenBuffers(1, &buffer_);
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  // Only reserves the space; the draws fill it. A vertex takes 24 bytes: three floats of position,
  // four colour bytes at 12 and two floats of texture coordinates at 16.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(maxVertices) * 24, nullptr, GL_DYNAMIC_DRAW);
  glEnableVertexAttribArray(0);
  // The attribute remembers the buffer bound at this moment, so buffer_ has to be bound before
  // these calls.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
  glEnableVertexAttribArray(2);
  // GL_BGRA swaps the bytes blue, green, red, alpha into the shader's r, g, b, a order. OpenGL
  // accepts it only with normalised data, hence GL_TRUE.
  glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 24, reinterpret_cast<void*>(12));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(16));
  // One sampler for every texture, as the module's stages have.
  glGenSamplers(1, &sampler_);
  glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // A sampler bound to the unit overrides the filter and wrap settings of each texture used there,
  // so the textures need none of their own.
  glBindSampler(0, sampler_);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  return true;
}

// Does nothing without a context, so a second call is harmless. The objects are deleted first
// because their names mean nothing once the context is gone.
void GlBaseline::Close() {
  if (!context_) return;
  glDeleteTextures(GLsizei(textures_.size()), textures_.data());
  glDeleteBuffers(1, &buffer_);
  glDeleteVertexArrays(1, &vertexArray_);
  glDeleteProgram(program_);
  glDeleteSamplers(1, &sampler_);
  for (unsigned program : programs_) glDeleteProgram(program);
  programs_.clear();
  for (const Mesh& mesh : meshes_) {
    glDeleteVertexArrays(1, &mesh.vertexArray);
    glDeleteBuffers(1, &mesh.vertices);
    glDeleteBuffers(1, &mesh.indices);
  }
  meshes_.clear();
  // Target textures are kept outside textures_, so they are deleted here with their framebuffers.
  // The depth buffer is optional and 0 when the target has none.
  for (const Target& target : targets_) {
    glDeleteFramebuffers(1, &target.framebuffer);
    glDeleteTextures(1, &target.texture);
    if (target.depth) glDeleteRenderbuffers(1, &target.depth);
  }
  targets_.clear();
  if (pictureFramebuffer_) glDeleteFramebuffers(1, &pictureFramebuffer_);
  if (pictureTexture_) glDeleteTextures(1, &pictureTexture_);
  pictureFramebuffer_ = pictureTexture_ = 0;
  if (meshProgram_) glDeleteProgram(meshProgram_);
  if (wrapSampler_) glDeleteSamplers(1, &wrapSampler_);
  // Zero also means "not made yet" to BeginMeshesIn, which would then build both again.
  meshProgram_ = wrapSampler_ = 0;
  SDL_GL_DeleteContext(context_);
  context_ = window_ = nullptr;
  textures_.clear();
}

// Leaves the new texture bound and records it in bound_; MakeLevelTexture depends on that. Returns
// the texture's index in textures_, not its OpenGL name.
int GlBaseline::MakeTexture(int width, int height, const uint32_t* texels) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // With GL_BGRA and bytes, a texel written as 0xAARRGGBB on a little-endian machine has its
  // channels in the right places.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
  // Only level 0 exists. Saying so makes the texture complete even under a filter that uses
  // mipmaps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  bound_ = texture;
  textures_.push_back(texture);
  return int(textures_.size()) - 1;
}

void GlBaseline::Begin(uint32_t clearColor) {
  // The colour is 0xRRGGBB and the top byte is ignored: 0xFF8000 gives 1.0, about 0.5 and 0.0. The
  // shift binds tighter than the mask, so no brackets are needed.
  glClearColor(float(clearColor >> 16 & 0xFF) / 255.0f, float(clearColor >> 8 & 0xFF) / 255.0f,
               float(clearColor & 0xFF) / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

// Writes from the start of the shared buffer each time, so count may be at most the maxVertices
// given to Open. The program, vertex array and buffer must already be bound.
void GlBaseline::DrawBatch(const void* vertices, int count, int texture) {
  if (textures_[size_t(texture)] != bound_)
    glBindTexture(GL_TEXTURE_2D, bound_ = textures_[size_t(texture)]);
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(count) * 24, vertices);
  glDrawArrays(GL_TRIANGLES, 0, count);
  ++draws_;
}

// Each slot is a fixed place of six vertices: slot 3 fills bytes 432 to 575 and draws vertices 18
// to 23. The last slot must still end within maxVertices.
void GlBaseline::DrawQuad(const void* vertices, int slot, int texture) {
  if (textures_[size_t(texture)] != bound_)
    glBindTexture(GL_TEXTURE_2D, bound_ = textures_[size_t(texture)]);
  glBufferSubData(GL_ARRAY_BUFFER, GLintptr(slot) * 6 * 24, 6 * 24, vertices);
  glDrawArrays(GL_TRIANGLES, slot * 6, 6);
  ++draws_;
}

// Gives tightly packed RGB with the top row first. Call it before End, since the back buffer's
// content is undefined after a swap, and with the window's framebuffer bound, since GL_BACK does
// not exist in a framebuffer object.
std::vector<uint8_t> GlBaseline::Picture(int width, int height) {
  std::vector<uint8_t> rows(size_t(width) * size_t(height) * 3), picture(rows.size());
  // By default rows are padded to four bytes: a row 5 pixels wide has 15 bytes but would take 16,
  // and the read would run past the end of rows.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
  const size_t row = size_t(width) * 3;
  // OpenGL's first row is the bottom one, so with a height of 3 the picture's row 0 comes from row
  // 2.
  for (int y = 0; y < height; ++y)
    std::copy_n(&rows[size_t(height - 1 - y) * row], row, &picture[size_t(y) * row]);
  return picture;
}

void GlBaseline::End() { SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_)); }

// Returns an index for DrawQuadWith, SetUniforms and DrawScreenQuad, or -1 when linking fails.
// Open must have run, because halfPixel_ is copied into the program here.
int GlBaseline::MakeProgram(const char* vertexText, const char* fragmentText) {
  const GLuint vertex = Shader(GL_VERTEX_SHADER, vertexText);
  const GLuint fragment = Shader(GL_FRAGMENT_SHADER, fragmentText);
  const GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    glDeleteProgram(program);
    return -1;
  }
  // glUniform calls act on the program in use, so the new one is made current for a moment and
  // current_ is put back afterwards. A program without "s" or "h" is fine: location -1 is ignored.
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "s"), 0);
  glUniform2fv(glGetUniformLocation(program, "h"), 1, halfPixel_);
  glUseProgram(current_);
  programs_.push_back(program);
  return int(programs_.size()) - 1;
}

// The program and blend function stay set afterwards, and DrawQuad and DrawBatch use whichever are
// in force.
void GlBaseline::DrawQuadWith(const void* vertices, int slot, int program, int texture, int blend) {
  const GLuint id = programs_[size_t(program)];
  if (id != current_) glUseProgram(current_ = id);
  if (blend != blend_) {
    blend_ = blend;
    // Source colour is weighted by its alpha either way; a nonzero blend adds it to the full
    // destination, and zero fades the destination by the rest.
    glBlendFunc(GL_SRC_ALPHA, blend ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
  }
  DrawQuad(vertices, slot, texture);
}

// Vertices are 32 bytes with the position at 0 and texture coordinates at 24; bytes 12 to 23 are
// not read. Indices are 16 bits wide, so a mesh can address at most 65536 vertices.
int GlBaseline::MakeMesh(const void* vertices, int vertexCount, const uint16_t* indices,
                         int indexCount) {
  Mesh mesh;
  glGenVertexArrays(1, &mesh.vertexArray);
  glBindVertexArray(mesh.vertexArray);
  glGenBuffers(1, &mesh.vertices);
  glBindBuffer(GL_ARRAY_BUFFER, mesh.vertices);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexCount) * 32, vertices, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, nullptr);
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(24));
  glGenBuffers(1, &mesh.indices);
  // The vertex array stores this binding, so it must be made while the mesh's array is bound;
  // DrawMesh then needs to bind only the array.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indices);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indexCount) * 2, indices, GL_STATIC_DRAW);
  mesh.indexCount = indexCount;
  // Puts the shared array and buffer back, as DrawBatch and DrawQuad write to whatever buffer is
  // bound.
  glBindVertexArray(vertexArray_);
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  meshes_.push_back(mesh);
  return int(meshes_.size()) - 1;
}

int GlBaseline::MakeLevelTexture(int width, int height, const uint32_t* texels) {
  const int index = MakeTexture(width, height, texels);
  // MakeTexture limited the texture to level 0, and glGenerateMipmap stops at that limit, so it
  // has to be raised first. A 256 x 256 texture then gets levels 0 to 8.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000);
  glGenerateMipmap(GL_TEXTURE_2D);
  return index;
}

// Starts a mesh pass: sets the state, binds the target (negative for the window) and clears it.
// rows holds 16 floats, four rows that are each multiplied with (x, y, z, 1). With topRowFirst the
// picture is drawn upside down in OpenGL's terms, which is what ShowTarget expects.
void GlBaseline::BeginMeshesIn(int target, int width, int height, uint32_t clearColor,
                               const float* rows, bool topRowFirst) {
  // Built on first use and kept until Close. The vertex shader maps depth from 0..w to OpenGL's
  // -w..w: z = 0 becomes -w and z = w stays w. The half pixel is multiplied by w so that the later
  // division by w leaves it the same size at every distance.
  if (!meshProgram_) {
    // Pixel centres as the module puts them: it turns its back buffer over
    // before showing it, so the half pixel goes down here.
    const GLuint vertex = Shader(GL_VERTEX_SHADER,
                                 "#version 330 core\n"
                                 "layout(location = 0) in vec3 p;\n"
                                 "layout(location = 3) in vec2 t;\n"
                                 "uniform vec4 r[4]; uniform vec2 h; uniform float f; out vec2 vt;\n"
                                 "void main() { vec4 q = vec4(p, 1.0); vt = t;\n"
                                 " vec4 c = vec4(dot(q, r[0]), dot(q, r[1]), dot(q, r[2]), dot(q, r[3]));\n"
                                 " gl_Position = vec4(c.x + h.x * c.w, (c.y - h.y * c.w) * f, c.z * 2.0 - c.w, c.w); }\n");
    const GLuint fragment = Shader(GL_FRAGMENT_SHADER,
                                   "#version 330 core\n"
                                   "in vec2 vt; uniform sampler2D s; out vec4 o;\n"
                                   "void main() { o = texture(s, vt); }\n");
    meshProgram_ = glCreateProgram();
    glAttachShader(meshProgram_, vertex);
    glAttachShader(meshProgram_, fragment);
    glLinkProgram(meshProgram_);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    glUseProgram(meshProgram_);
    glUniform1i(glGetUniformLocation(meshProgram_, "s"), 0);
    glUniform2fv(glGetUniformLocation(meshProgram_, "h"), 1, halfPixel_);
    // Kept because both uniforms are set again on every call.
    rowsAt_ = glGetUniformLocation(meshProgram_, "r");
    turnAt_ = glGetUniformLocation(meshProgram_, "f");
    glGenSamplers(1, &wrapSampler_);
    // Picks the nearest mipmap level and filters linearly within it. Textures from MakeTexture
    // have only level 0 and still work.
    glSamplerParameteri(wrapSampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glSamplerParameteri(wrapSampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(wrapSampler_, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(wrapSampler_, GL_TEXTURE_WRAP_T, GL_REPEAT);
  }
  glUseProgram(current_ = meshProgram_);
  glUniform4fv(rowsAt_, 4, rows);
  glUniform1f(turnAt_, topRowFirst ? -1.0f : 1.0f);
  // Half a pixel of the rectangle drawn.
  const float halfPixel[2] = {width > 0 ? 1.0f / float(width) : 0.0f,
                              height > 0 ? 1.0f / float(height) : 0.0f};
  glUniform2fv(glGetUniformLocation(meshProgram_, "h"), 1, halfPixel);
  glBindSampler(0, wrapSampler_);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // Needed for the clear below as well as the draws: glClear leaves depth untouched while depth
  // writes are off, and DrawScreenQuad turns them off.
  glDepthMask(GL_TRUE);
  // The level materials draw both sides ("cull none").
  glDisable(GL_CULL_FACE);
  glClearColor(float(clearColor >> 16 & 0xFF) / 255.0f, float(clearColor >> 8 & 0xFF) / 255.0f,
               float(clearColor & 0xFF) / 255.0f, 1.0f);
  glClearDepth(1.0);
  glClearStencil(0);
  BindTarget(target);
  // The clear is not limited by the viewport, so the whole target is cleared even when width and
  // height cover just part of it.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  // Must follow BindTarget, which sets the viewport to the full size of the target.
  glViewport(0, 0, width, height);
}

void GlBaseline::ShowTarget(int target) {
  const Target& shown = targets_[size_t(target)];
  glBindFramebuffer(GL_READ_FRAMEBUFFER, shown.framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // The destination's bottom and top are swapped, which turns the picture over: in a window 600
  // high, the target's row 0 lands on row 599, the top. The blit also stretches when the sizes
  // differ.
  glBlitFramebuffer(0, 0, shown.width, shown.height, 0, windowHeight_, windowWidth_, 0,
                    GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Uses the program, sampler and depth state set by BeginMeshesIn. The mesh's vertex array stays
// bound afterwards.
void GlBaseline::DrawMesh(int mesh, int texture) {
  if (textures_[size_t(texture)] != bound_)
    glBindTexture(GL_TEXTURE_2D, bound_ = textures_[size_t(texture)]);
  const Mesh& drawn = meshes_[size_t(mesh)];
  glBindVertexArray(drawn.vertexArray);
  // The null pointer is an offset of 0 into the index buffer that the vertex array holds.
  glDrawElements(GL_TRIANGLES, drawn.indexCount, GL_UNSIGNED_SHORT, nullptr);
  ++draws_;
}

// Returns the target's index, or -1 when the driver does not accept the framebuffer; everything
// made is then deleted again. Either way the window's framebuffer is bound on return.
int GlBaseline::MakeTarget(int width, int height, bool depth) {
  Target made;
  made.width = width;
  made.height = height;
  glGenTextures(1, &made.texture);
  glBindTexture(GL_TEXTURE_2D, bound_ = made.texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glGenFramebuffers(1, &made.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, made.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, made.texture, 0);
  if (depth) {
    glGenRenderbuffers(1, &made.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, made.depth);
    // Depth and stencil share one buffer, so a single attachment serves both.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              made.depth);
  }
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    glDeleteFramebuffers(1, &made.framebuffer);
    glDeleteTextures(1, &made.texture);
    if (made.depth) glDeleteRenderbuffers(1, &made.depth);
    return -1;
  }
  targets_.push_back(made);
  return int(targets_.size()) - 1;
}

// A negative target means the window. The viewport changes along with the framebuffer, and only
// binds of real targets are counted.
void GlBaseline::BindTarget(int target) {
  if (target < 0) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, windowWidth_, windowHeight_);
    return;
  }
  const Target& bound = targets_[size_t(target)];
  glBindFramebuffer(GL_FRAMEBUFFER, bound.framebuffer);
  glViewport(0, 0, bound.width, bound.height);
  ++targetBinds_;
}

// Leaves the window bound for reading and the target for drawing, with the viewport unchanged, so
// call BindTarget before drawing on. Rows keep their order here, unlike in ShowTarget.
void GlBaseline::CopyWindowTo(int target) {
  const Target& copy = targets_[size_t(target)];
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copy.framebuffer);
  ++targetBinds_;
  // At equal sizes pixels are copied one to one; filtering is needed only when the copy is scaled.
  const bool same = copy.width == windowWidth_ && copy.height == windowHeight_;
  glBlitFramebuffer(0, 0, windowWidth_, windowHeight_, 0, 0, copy.width, copy.height,
                    GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
}

// vec4s must hold count * 4 floats. The program becomes the current one and stays so, because
// glUniform4fv acts on the program in use.
void GlBaseline::SetUniforms(int program, const char* name, const float* vec4s, int count) {
  const GLuint id = programs_[size_t(program)];
  if (id != current_) glUseProgram(current_ = id);
  glUniform4fv(glGetUniformLocation(id, name), count, vec4s);
}

// Draws four vertices as a strip into whichever framebuffer is bound, sampling sourceTarget's
// texture. That must be another target than the one bound, as reading a texture while drawing into
// it is undefined.
void GlBaseline::DrawScreenQuad(const void* vertices, int program, int sourceTarget, int blend) {
  const GLuint id = programs_[size_t(program)];
  if (id != current_) glUseProgram(current_ = id);
  // DrawMesh and BeginMeshesIn leave their own vertex array and sampler bound. buffer_ needs no
  // new bind, since the array buffer binding is not part of a vertex array.
  glBindVertexArray(vertexArray_);
  glBindSampler(0, sampler_);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  if (blend) {
    glEnable(GL_BLEND);
    // Plain addition: the source's alpha plays no part, unlike the additive blend in DrawQuadWith.
    glBlendFunc(GL_ONE, GL_ONE);
  } else {
    glDisable(GL_BLEND);
  }
  const GLuint texture = targets_[size_t(sourceTarget)].texture;
  if (texture != bound_) glBindTexture(GL_TEXTURE_2D, bound_ = texture);
  // Quad slots in turn, so that a slot is written again only after the
  // others were drawn.
  const int slots = std::max(maxVertices_ / 4, 1);
  // With room for 6000 vertices there are 1500 slots, used from 0 to 1499 and then from 0 again.
  // Slot 2 starts at byte 192 and draws vertices 8 to 11.
  const int slot = quadSlot_++ % slots;
  glBufferSubData(GL_ARRAY_BUFFER, GLintptr(slot) * 4 * 24, 4 * 24, vertices);
  glDrawArrays(GL_TRIANGLE_STRIP, slot * 4, 4);
  ++draws_;
}

// Shows tightly packed RGB rows, top row first, at their own size in the window's lower left
// corner. The storage is specified anew on each call, so the size may change between calls.
void GlBaseline::PutPicture(const uint8_t* rgb, int width, int height) {
  if (!pictureTexture_) {
    glGenTextures(1, &pictureTexture_);
    glGenFramebuffers(1, &pictureFramebuffer_);
  }
  glBindTexture(GL_TEXTURE_2D, bound_ = pictureTexture_);
  // Rows of three-byte pixels are not padded to four bytes, which OpenGL would otherwise assume.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, pictureFramebuffer_);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, pictureTexture_,
                         0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // Its top row first: turned over into OpenGL's rows.
  glBlitFramebuffer(0, 0, width, height, 0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Reads the lower left width x height pixels of the target and returns them turned over like
// Picture, so OpenGL's top row comes first. The size must lie within the target, as pixels outside
// it are undefined.
std::vector<uint8_t> GlBaseline::TargetPicture(int target, int width, int height) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, targets_[size_t(target)].framebuffer);
  std::vector<uint8_t> rows(size_t(width) * size_t(height) * 3), picture(rows.size());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
  // Gives reading back to the window, where Picture expects it.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  const size_t row = size_t(width) * 3;
  for (int y = 0; y < height; ++y)
    std::copy_n(&rows[size_t(height - 1 - y) * row], row, &picture[size_t(y) * row]);
  return picture;
}
