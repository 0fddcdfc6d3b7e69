#pragma once
// The compiled-shader path of the OpenGL device (hardware classes 2 to 6):
// shader containers (rendmod/common/ShaderContainer.h) turned into OpenGL
// shader objects, and the constant registers the engine sets turned into
// the programs' uniform arrays.
//
// A vertex shader's text is the device's start (the declaration's elements
// as vec4 attributes v0, v1 ... at locations 0, 1 ..., the register arrays,
// the outputs), the container's source with its main renamed, and the
// device's end: defaults for every output, the shader's main, then the
// depth remap (0..w to OpenGL's -w..w), the picture's orientation (the
// device stores it top row first, so y turns over) and the half-pixel
// offset of the engine's screen coordinates, as the fixed-function programs
// do. A pixel shader's end clamps its colour and, where the draw needs them,
// runs the alpha test of the state block and mixes in fog: a pixel shader
// has one object per end (GlPixelEnd), so that the fragments of a draw
// without a test or fog run neither (a software rasterizer runs both sides
// of a branch on a uniform). Which comparison and which fog stay uniforms.
// Objects are compiled once per text (the same file loaded twice shares
// one); the plain end when LoadShader is called, so a shader that does not
// compile fails there, with the driver's log written once, and the other
// ends when a draw first needs them.
//
// Constants: vec4 vc[256] and pc[256] and bool b[16], the same in every
// program. The device logs each change as a range of registers with a
// serial; a program remembers the serial it saw last and, when it is drawn
// with again, takes only the registers changed since, in one call (the
// whole range it uses when the log no longer reaches back that far).
// Setting registers to the values they hold changes nothing.

#include <epoxy/gl.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "rendmod/common/ShaderContainer.h"

constexpr int kGlFloatRegisters = 256;
constexpr int kGlBoolRegisters = 16;

// What a pixel shader's end runs besides the clamp (bits).
enum GlPixelEnd : int {
  kPixelEndPlain = 0,
  kPixelEndAlphaTest = 1,
  kPixelEndFog = 2,
  kPixelEnds = 4,  // the number of ends
};

// One compiled shader; index + 1 names it in program keys.
struct GlShaderObject {
  GLuint id = 0;
  ShaderStage stage = ShaderStage::kVertex;
  std::vector<StreamElement> elements;  // vertex shaders: what they read
  // Pixel shaders: the container's shader, and the objects of its ends
  // (index + 1; 0 not compiled yet, -1 refused by the driver).
  ShaderSource source;
  int ends[kPixelEnds] = {};
};

// The texts of a container's shader (exposed for tests).
std::string CodedVertexShaderText(const ShaderSource& shader,
                                  const std::vector<StreamElement>& elements);
std::string CodedPixelShaderText(const ShaderSource& shader, int ends);

// Compiles one shader; 0 with the reason in error.
GLuint CompileShader(GLenum kind, const std::string& text, std::string& error);

class GlShaderObjects {
 public:
  ~GlShaderObjects() { Clear(); }
  // The object of the container's shader with the declaration's elements,
  // compiled on first use: its index + 1, or 0 with the reason in error (a
  // failure is remembered: the same text is not compiled again, and error
  // is set once).
  // Pixel shaders get the plain end.
  int Get(const ShaderSource& shader, const std::vector<StreamElement>& elements,
          std::string& error);
  // The object of pixel shader `object` (as Get gave it) with the ends
  // (GlPixelEnd bits), compiled on first use: its index + 1, or 0 when the
  // driver refuses it (error set that once).
  int WithEnds(int object, int ends, std::string& error);
  const GlShaderObject& At(int object) const { return objects_[size_t(object) - 1]; }
  void Clear();

 private:
  int Compile(const ShaderSource& shader, const std::vector<StreamElement>& elements, int ends,
              std::string& error);

  std::vector<GlShaderObject> objects_;
  std::unordered_map<std::string, int> byText_;  // 0: the text failed
};

// The change log of one register file.
class GlConstantLog {
 public:
  static constexpr uint32_t kNever = 0;  // a program that has seen nothing

  uint32_t Serial() const { return serial_; }
  void Note(int first, int end);
  // The registers changed after serial `seen`, clipped to [0, used): false
  // when none; the whole of them when the log does not reach back.
  bool ChangedSince(uint32_t seen, int used, int& first, int& end) const;

 private:
  static constexpr int kDepth = 32;
  struct Change {
    uint32_t serial;
    int first, end;
  };
  uint32_t serial_ = 1;  // above kNever: a new program takes everything once
  Change changes_[kDepth] = {};
};
