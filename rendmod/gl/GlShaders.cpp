/*
 * Wraps the source of container shaders in the device's own GLSL, compiles the result into shader
 * objects, and logs register changes so that a program can take up only what moved. Both ways of
 * asking for an object end in Compile, which looks the finished text up first; an end other than
 * the plain one is built from the source kept with the plain object. Object numbers are positions
 * plus one in a list that only grows until Clear, so they stay valid until then.
 */
#include "rendmod/gl/GlShaders.h"

#include <algorithm>

namespace {

// Starts in the middle of a declaration: the vertex text writes "out vec4 " just before it.
const char* const kOutputs =
    "vDiffuse;\nout vec4 vSpecular;\nout vec4 vTex0, vTex1, vTex2, vTex3, vTex4, vTex5, vTex6, "
    "vTex7;\nout float vFog;\nout float vFogDepth;\n";

// The container's source with its main renamed (the device's main calls it)
// and its lines counted as the container counts them.
void AppendSource(std::string& out, const ShaderSource& shader) {
  out += "#define main vexShaderMain\n#line " + std::to_string(shader.firstLine) + "\n";
  out += shader.source;
  // Without this the device's own main, appended next, would be renamed too and the text would
  // have no entry point.
  out += "\n#undef main\n";
}

}  // namespace

std::string CodedVertexShaderText(const ShaderSource& shader,
                                  const std::vector<StreamElement>& elements) {
  std::string out = "#version 330 core\n";
  for (size_t i = 0; i < elements.size(); ++i)
    out += "layout(location = " + std::to_string(i) + ") in vec4 v" + std::to_string(i) + ";\n";
  out +=
      "uniform vec4 vc[256];\n"
      "uniform bool b[16];\n"
      "uniform vec2 uHalfPixel;\n"
      "out vec4 ";
  out += kOutputs;
  out += "vec4 vPosition;\n";
  AppendSource(out, shader);
  // The defaults come before the shader's main, so an output it leaves alone still has a defined
  // value. The half-pixel offset is multiplied by w because the later division by w would
  // otherwise shrink it with distance.
  out +=
      "void main() {\n"
      "  vDiffuse = vec4(1.0);\n"
      "  vSpecular = vec4(0.0);\n"
      "  vTex0 = vTex1 = vTex2 = vTex3 = vTex4 = vTex5 = vTex6 = vTex7 = vec4(0.0, 0.0, 0.0, "
      "1.0);\n"
      "  vFog = 1.0;\n"
      "  vPosition = vec4(0.0, 0.0, 0.0, 1.0);\n"
      "  vexShaderMain();\n"
      "  vFogDepth = vPosition.w;\n"
      // As the fixed-function programs: y turns over, depth 0..1 becomes
      // -1..1, pixel centres move to whole screen coordinates.
      "  gl_Position = vec4(vPosition.x + uHalfPixel.x * vPosition.w,\n"
      "                     -vPosition.y + uHalfPixel.y * vPosition.w,\n"
      "                     vPosition.z * 2.0 - vPosition.w, vPosition.w);\n"
      "}\n";
  return out;
}

std::string CodedPixelShaderText(const ShaderSource& shader, int ends) {
  std::string out =
      "#version 330 core\n"
      "in vec4 vDiffuse;\n"
      "in vec4 vSpecular;\n"
      "in vec4 vTex0, vTex1, vTex2, vTex3, vTex4, vTex5, vTex6, vTex7;\n"
      "in float vFog;\n"
      "in float vFogDepth;\n"
      "uniform vec4 pc[256];\n"
      "uniform bool b[16];\n"
      // 7: no alpha test (the comparison codes of the state block).
      "uniform int uAlphaFunc;\n"
      "uniform float uAlphaRef;\n"
      // 0 none, 1 the vertex shader's vFog, 2 linear, 3 exponential, 4
      // squared exponential from the depth.
      "uniform int uFogKind;\n"
      "uniform vec4 uFog;\n"
      "uniform vec4 uFogColor;\n"
      "out vec4 fragColor;\n"
      "vec4 oColor;\n";
  AppendSource(out, shader);
  out +=
      "void main() {\n"
      "  oColor = vec4(1.0);\n"
      "  vexShaderMain();\n"
      "  vec4 current = clamp(oColor, 0.0, 1.0);\n";
  // The reference is on a 0..255 scale: an alpha of 0.5 becomes floor(127.5 + 0.5) = 128 before
  // the comparison. Codes outside 1 to 7 discard every fragment.
  if (ends & kPixelEndAlphaTest)
    out +=
        "  if (uAlphaFunc != 7) {\n"
        // Whole steps of 1/255 against the reference, as an 8-bit test.
        "    float alpha = floor(current.a * 255.0 + 0.5);\n"
        "    bool passes = uAlphaFunc == 1 ? alpha < uAlphaRef\n"
        "                : uAlphaFunc == 2 ? alpha == uAlphaRef\n"
        "                : uAlphaFunc == 3 ? alpha <= uAlphaRef\n"
        "                : uAlphaFunc == 4 ? alpha > uAlphaRef\n"
        "                : uAlphaFunc == 5 ? alpha != uAlphaRef\n"
        "                : uAlphaFunc == 6 ? alpha >= uAlphaRef : false;\n"
        "    if (!passes) discard;\n"
        "  }\n";
  // A fog of 1 keeps the shader's colour and 0 gives the fog colour; alpha is untouched. Linear
  // example: uFog.x 1, uFog.y -0.01 and depth 25 give 0.75.
  if (ends & kPixelEndFog)
    out +=
        "  if (uFogKind != 0) {\n"
        "    float depth = max(vFogDepth, 0.0);\n"
        "    float fog = uFogKind == 1 ? vFog\n"
        "              : uFogKind == 2 ? uFog.x + vFogDepth * uFog.y\n"
        "              : uFogKind == 3 ? exp(-depth * uFog.z)\n"
        "              : exp(-(depth * uFog.z) * (depth * uFog.z));\n"
        "    current.rgb = mix(uFogColor.rgb, current.rgb, clamp(fog, 0.0, 1.0));\n"
        "  }\n";
  out +=
      "  fragColor = current;\n"
      "}\n";
  return out;
}

int GlShaderObjects::Get(const ShaderSource& shader, const std::vector<StreamElement>& elements,
                         std::string& error) {
  const int object = Compile(shader, elements, kPixelEndPlain, error);
  // Only the first load of a pixel shader fills this in. The entry naming the object itself marks
  // it as a plain one, which WithEnds requires.
  if (object && shader.stage == ShaderStage::kPixel && !objects_[size_t(object) - 1].ends[kPixelEndPlain]) {
    GlShaderObject& plain = objects_[size_t(object) - 1];
    plain.source = shader;
    plain.ends[kPixelEndPlain] = object;
  }
  return object;
}

int GlShaderObjects::WithEnds(int object, int ends, std::string& error) {
  // Vertex shaders and objects made for other ends never had their plain entry set, so they are
  // turned away here as well.
  if (object <= 0 || size_t(object) > objects_.size() || ends < 0 || ends >= kPixelEnds ||
      objects_[size_t(object) - 1].ends[kPixelEndPlain] != object)
    return 0;
  const int known = objects_[size_t(object) - 1].ends[ends];
  // A remembered refusal, -1, comes back as 0 and leaves error alone.
  if (known) return std::max(known, 0);
  // A copy: compiling adds to the objects.
  const ShaderSource source = objects_[size_t(object) - 1].source;
  const int made = Compile(source, {}, ends, error);
  // Indexed afresh, since Compile may have grown the vector and moved its elements.
  objects_[size_t(object) - 1].ends[ends] = made ? made : -1;
  return made;
}

int GlShaderObjects::Compile(const ShaderSource& shader, const std::vector<StreamElement>& elements,
                             int ends, std::string& error) {
  const bool vertex = shader.stage == ShaderStage::kVertex;
  const std::string text =
      vertex ? CodedVertexShaderText(shader, elements) : CodedPixelShaderText(shader, ends);
  auto found = byText_.find(text);
  // A text that failed before is found here too, as 0, and error is not set again.
  if (found != byText_.end()) return found->second;
  GlShaderObject object;
  object.stage = shader.stage;
  object.elements = elements;
  object.id = CompileShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, text, error);
  if (!object.id) {
    byText_.emplace(text, 0);
    return 0;
  }
  objects_.push_back(std::move(object));
  const int index = int(objects_.size());
  byText_.emplace(text, index);
  return index;
}

// Needs the context current whenever objects remain, also when the destructor calls it.
void GlShaderObjects::Clear() {
  for (const GlShaderObject& object : objects_)
    if (object.id) glDeleteShader(object.id);
  objects_.clear();
  byText_.clear();
}

void GlConstantLog::Note(int first, int end) {
  // The serial skips kNever when it wraps, so a current serial is never mistaken for "seen
  // nothing".
  if (++serial_ == kNever) serial_ = 1;
  changes_[serial_ % kDepth] = {serial_, first, end};
}

bool GlConstantLog::ChangedSince(uint32_t seen, int used, int& first, int& end) const {
  if (seen == serial_ || used <= 0) return false;
  // The log is a ring of 32 entries, so a program 32 or more changes behind takes its whole range.
  if (seen == kNever || serial_ - seen >= uint32_t(kDepth)) {
    first = 0;
    end = used;
    return true;
  }
  // Starts as an empty range and grows to span every change since. With used 11, changes 4..6 and
  // 10..12 (ends exclusive) give 4..11, unchanged registers between them included; a lone change
  // 20..24 gives 11..11, which is empty and returns false.
  first = used;
  end = 0;
  for (uint32_t s = serial_; s != seen; --s) {
    const Change& change = changes_[s % kDepth];
    first = std::min(first, change.first);
    end = std::max(end, change.end);
  }
  end = std::min(end, used);
  return first < end;
}
