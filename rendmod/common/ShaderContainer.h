#pragma once
// The shader files of the renderer modules: compiled vertex and pixel
// shaders (".vso", ".pso") and effects (".fxo") keep the names and paths the
// engine gives them, but hold GLSL in a small text form of ours. Every
// module reads them with this code, so the null module refuses what the
// OpenGL module refuses before compiling; the OpenGL module then compiles
// the sources (GlShaders.h).
//
// Grammar (text; lines end "\n", a "\r" before it is ignored; a line starts
// at the file's start or after "\n"):
//
//   shader-file   := shader
//   shader        := "vexshader" SP stage [SP "1"] EOL  source
//   stage         := "vertex" | "pixel"
//   source        := every line up to the end of the shader: GLSL 3.30
//                    without "#version" (the module adds its own start and
//                    end, below)
//
//   effect-file   := "vexeffect" [SP "1"] EOL { technique }
//   technique     := "@technique" SP name EOL
//                    { "@annotation" SP key SP value EOL }
//                    { pass }
//   pass          := "@pass" [SP name] EOL  [ shader(vertex) ] [ shader(pixel) ]
//   value         := the rest of the line, without surrounding blanks and
//                    without one pair of surrounding double quotes
//
// Outside shaders, blank lines and lines starting with "//" (after blanks)
// are ignored. In an effect a shader runs to the next line that starts with
// '@' or "vexshader", or to the end of the file; it is a shader file of its own as
// it lies (a technique's code pointers point at it). Names and keys are
// words of 1 to 255 characters without blanks; annotation values at most
// 1023 bytes. An effect holds at most 256 techniques, each at most 32
// annotations and 4 passes; a pass at most one shader of each stage, the
// vertex shader first. Anything else (another first line, another line
// outside a shader, a shader outside a pass, limits passed, a zero byte)
// refuses the whole file. The annotations the engine reads are
// "Material" (the base material of the technique's material), "HWClass" (the
// classes it runs on: "NV30" or "NV20-NV40") and "StreamDef" (the vertex
// stream format word of its vertex shader).
//
// A vertex shader reads the vertex elements of its stream declaration as
// vec4 v0, v1 ... (stream 0's elements first, in the order of the format
// code; missing components are 0, 0, 0, 1), the float registers as
// vec4 vc[256] and the boolean registers as bool b[16]; it writes
// vPosition (clip space as the engine's matrices give it: depth 0 to w, y
// up), and may write vDiffuse and vSpecular (colours), vTex0 to vTex7
// (texture coordinates) and vFog (1 no fog, 0 all fog). A pixel shader
// reads those (but vPosition), the float registers as vec4 pc[256], b[16],
// and the stage textures as samplers s0 to s7 it declares itself
// ("uniform sampler2D s0;", "uniform samplerCube s3;"), and writes vec4
// oColor. The module adds the rest: the depth remap, the picture's
// orientation and the half-pixel offset after the vertex shader; the alpha
// test and fog after the pixel shader.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "render/device/RenderDevice.h"

enum class ShaderStage : uint8_t { kVertex, kPixel };

// One shader as a container holds it.
struct ShaderSource {
  ShaderStage stage = ShaderStage::kVertex;
  std::string source;  // the GLSL body
  int firstLine = 2;   // the body's first line in its container
};

// Reads a shader container of size bytes. False with the reason in error.
bool ParseShaderContainer(const void* bytes, size_t size, ShaderSource& out, std::string& error);

// Vertex stream declarations. A stream format code holds one element per
// four bits from the lowest, up to the first zero: 1 to 4 floats, 5 a packed
// colour (bytes blue, green, red, alpha, normalised), 6 four unsigned bytes,
// 7 two shorts, 8 four shorts, 9 and 10 the same normalised, 11 and 12
// unsigned normalised shorts, 13 four unsigned normalised bytes, 14 three
// unsigned 10-bit fields, 15 three signed normalised 10-bit fields.
struct StreamElement {
  int stream = 0;
  int type = 0;    // the code above
  int offset = 0;  // bytes from the vertex's start in its stream
};

constexpr int kMaxStreamElements = 16;
constexpr int kMaxDeclarationStreams = 4;

// The bytes of one element of the type (0 for an unknown type).
int StreamElementSize(int type);
// The elements of a declaration of count streams (0 to 4), in attribute
// order; false when it has too many streams or elements.
bool DecodeDeclaration(const int* formats, int count, std::vector<StreamElement>& out);
// The bytes one vertex of the stream takes.
int StreamVertexSize(const std::vector<StreamElement>& elements, int stream);

// The effect of every module: the techniques of an effect file.
class ContainerEffect final : public RenderEffect {
 public:
  // The effect of the bytes, or null with the reason in error.
  static ContainerEffect* Parse(const void* bytes, size_t size, std::string& error);

  bool ListTechniques(DynamicArray<EffectTechnique>& techniques) override;
  bool GetStringAnnotation(int technique, const char* name, String& value) override;

  static constexpr int kMaxTechniques = 256;
  static constexpr int kMaxAnnotations = 32;
  static constexpr size_t kMaxName = 255;
  static constexpr size_t kMaxValue = 1023;

 private:
  // A pass's shader as a container of its own whose body begins with a
  // #line naming its first line in the effect file, so that the driver's
  // messages count the file's lines. Empty: none.
  struct Section {
    std::string code;
  };
  struct Pass {
    std::string name;
    Section vertex, pixel;
  };
  struct Technique {
    std::string name;
    std::vector<std::pair<std::string, std::string>> annotations;
    std::vector<Pass> passes;
  };

  std::vector<Technique> techniques_;
};
