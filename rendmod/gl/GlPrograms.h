#pragma once
// The GLSL programs of the device: the fixed-function emulation, one program
// per state key and made on first use, and the program that presents the
// back buffer.
//
// A state key holds everything the text of a program depends on: the vertex
// layout, per texture stage the colour and alpha operations and arguments,
// where the coordinates come from (a set or a generated vector), whether a
// matrix transforms them, and what kind of texture is bound; the alpha
// test's function and the fog kind. Values that change without changing the
// text (matrices, the colour constant, the alpha reference, the fog's
// numbers) are uniforms.
//
// What a stage computes (the engine's codes; arg1 is the stage's texture,
// arg2 the stage's argument: 1 previous, 2 diffuse, 3 the colour constant,
// 4 texture, 5 previous alpha; 0 reads as previous):
//   1 disable: this stage and the ones after it do nothing (an alpha
//     disable alone passes the previous alpha on)
//   2 texture, 3 diffuse, 4 colour constant
//   5 arg1 * arg2, 6 twice that, 7 arg1 + arg2, 8 arg1 + arg2 - 0.5,
//   9 twice that, 10-13 arg1 and arg2 mixed by the alpha of the diffuse
//   colour, the texture, the colour constant or the previous result,
//   14 arg1 + arg1.alpha * arg2, 15 arg1 * the next stage's texture.
// Results are clamped to 0..1 after every stage. "Previous" at stage 0 is
// the diffuse colour (the vertex colour, white when the layout has none); a
// stage without a texture reads white, as fixed-function hardware does, so
// the default stages draw untextured geometry in its vertex colour.
//
// Texture coordinates: set (coordinate byte & 7) of the vertex, or a vector
// generated in camera space (coordinate flags 32 normal, 64 position, 128
// reflection; with flag 8 in world space, with 16 in world orientation
// around the eye). Transform kinds 3 and 4 multiply (u, v, 0, 1), or the
// generated (x, y, z, 1), by the stage's current matrix (stored transposed
// by the engine, used as a row-vector matrix); kind 32 does the same and
// divides by the fourth component. Cube maps take three components.
//
// Fog: linear from two numbers (f = a + b * camera z, clamped), exponential
// or squared exponential from the density; the colour is mixed in after the
// alpha test.
//
// Programs with compiled shaders (GlShaders.h) take the same key: the
// shader objects in place of the generated half, whose key fields then stay
// zero (a compiled pixel shader's object is the one with the end the draw
// needs: alpha test, fog, both or neither). A compiled vertex shader with
// the fixed-function stages feeds stage i from its output vTex<n>, n the
// stage's coordinate set, and the fog from its vFog (or, for the device's
// own fog modes, from the depth it passes on); the fixed-function vertex
// half before a compiled pixel shader writes every output a pixel shader may
// read.

#include <epoxy/gl.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/device/RenderDevice.h"
#include "rendmod/gl/GlFormats.h"

enum class GlTarget : uint8_t { kNone, k2D, kCube };

enum class GlFog : uint8_t { kOff, kLinear, kExp, kExp2 };

struct GlStageKey {
  uint8_t colorOp = 0;
  uint8_t colorArg = 0;
  uint8_t alphaOp = 0;
  uint8_t alphaArg = 0;
  uint8_t coordinates = 0;
  uint8_t transform = 0;  // 0 none, 1 matrix, 2 matrix and projection
  GlTarget target = GlTarget::kNone;
  uint8_t unused = 0;
};

// GlProgramKey::flags.
enum GlKeyFlags : uint8_t {
  kKeyCoordsBySet = 1,   // stage i samples vTex<its coordinate set>
  kKeyFogFromDepth = 2,  // the fragment half computes the fog from vFogDepth
  kKeyAllOutputs = 4,    // the vertex half writes every output of the compiled path
  kKeyRefused = 8,       // a half the driver refused: no program, its draws are skipped
};

struct GlProgramKey {
  GlStageKey stages[kMaxTextureStages];
  uint8_t stageCount = 0;  // stages before the first disabled colour operation
  uint8_t normal = 0;
  uint8_t color = 0;
  uint8_t sets = 0;
  uint8_t alphaFunc = kCompareAlways;  // always: no test
  GlFog fog = GlFog::kOff;
  uint8_t flags = 0;
  uint8_t unused = 0;
  int32_t vertexObject = 0;  // compiled shaders (GlShaderObjects), 0 for the generated half
  int32_t pixelObject = 0;

  bool operator==(const GlProgramKey& other) const {
    return std::memcmp(this, &other, sizeof(*this)) == 0;
  }
};

static_assert(sizeof(GlProgramKey) == 80, "keys are compared and hashed as bytes");

struct GlProgramKeyHash {
  size_t operator()(const GlProgramKey& key) const;
};

// A linked program and its uniforms, with the values it last took (OpenGL's
// initial uniform values are 0, which the zeroed caches match).
struct GlProgram {
  GLuint id = 0;         // 0: the program could not be made; draws with it are skipped
  GLint transform = -1;  // world * view * projection, for programs without spaces
  GLint world = -1, view = -1, projection = -1, halfPixel = -1, factor = -1, alphaRef = -1;
  GLint fog = -1, fogColor = -1, eye = -1;
  GLint texMatrix[kMaxTextureStages] = {-1, -1, -1, -1, -1, -1, -1, -1};
  float transformValue[16] = {};
  float worldValue[16] = {}, viewValue[16] = {}, projectionValue[16] = {};
  float halfPixelValue[2] = {}, factorValue[4] = {}, alphaRefValue = 0;
  float fogValue[4] = {}, fogColorValue[4] = {}, eyeValue[4] = {};
  float texMatrixValue[kMaxTextureStages][16] = {};

  // Compiled shaders: the locations of the register arrays' elements (as
  // many as the program uses), the change serials it has seen, the alpha
  // test and fog of the pixel shader's end, and its samplers (bit i: s<i>).
  bool coded = false;
  std::vector<GLint> vertexRegisters, pixelRegisters;
  GLint boolRegisters = -1;
  uint32_t vertexSeen = 0, pixelSeen = 0, boolSeen = 0;
  GLint alphaFunc = -1, fogKind = -1;
  int alphaFuncValue = 0, fogKindValue = 0;
  uint8_t samplers = 0;
  GlTarget samplerTargets[kMaxTextureStages] = {};
};

// Whether the key's program works in world and camera space (fog, generated
// coordinates); the others take one combined matrix.
bool NeedsSpaces(const GlProgramKey& key);

// Whether the key's stages read the colour constant (uFactor), and whether
// the generated vertex half hands it to the fragment half as a flat output.
// It does whenever it is generated: a change of a fragment half's uniform
// costs far more in a software rasterizer than a change of a vertex half's
// (Mesa's llvmpipe copies some 33 KB of fragment state into fresh memory at
// the next draw, about 0.3 ms), and the HUD changes the colour between most
// of its draws. Behind a compiled vertex shader the fragment half reads the
// uniform.
bool ReadsFactor(const GlProgramKey& key);
bool FactorFromVertexHalf(const GlProgramKey& key);

// The texts of a key's program (exposed for tests of the generator).
std::string FixedVertexShaderText(const GlProgramKey& key);
std::string FixedFragmentShaderText(const GlProgramKey& key);

// Compiles and links; 0 with the reason in error when the driver refuses.
GLuint BuildProgram(const std::string& vertexText, const std::string& fragmentText,
                    std::string& error);
// Links two compiled shaders (kept); 0 with the reason in error.
GLuint LinkProgram(GLuint vertex, GLuint fragment, std::string& error);

class GlShaderObjects;

class GlProgramCache {
 public:
  ~GlProgramCache() { Clear(); }
  // The program of the key, made on first use (a failure is kept too, so it
  // is reported once and not tried again). error is set only by a failure
  // of this call. With refuse (failure injection) a program made now is
  // given a text the driver cannot compile.
  GlProgram& Get(const GlProgramKey& key, const GlShaderObjects& objects, std::string& error,
                 bool& built, bool refuse = false);
  // Deletes every program (the context must be current).
  void Clear();
  size_t Size() const { return programs_.size(); }

 private:
  std::unordered_map<GlProgramKey, std::unique_ptr<GlProgram>, GlProgramKeyHash> programs_;
};

// The program that presents the back buffer: a triangle over the window,
// the picture flipped so that its top row lands at the top, and contrast,
// gamma and brightness applied.
struct GlPresentProgram {
  GLuint id = 0;
  GLint exponent = -1, contrast = -1, brightness = -1;
  float exponentValue = 0, contrastValue = 0, brightnessValue = 0;

  bool Build(std::string& error);
  void Delete();
};
