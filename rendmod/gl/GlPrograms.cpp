/*
 * Turns a GlProgramKey into a linked OpenGL program and keeps it under that key. A half for which
 * the key names a compiled shader object uses that object; the other halves are written as GLSL
 * text from the key, compiled, linked and deleted again. The vertex and fragment texts are
 * generated apart but must agree on their varyings, so both take their decisions from the same key
 * through shared tests such as FactorFromVertexHalf. After the link, uniform locations and sampler
 * units are recorded once, so that a draw needs no lookup by name. The program that presents the
 * back buffer has fixed text and stands outside the cache.
 */
#include "rendmod/gl/GlPrograms.h"

#include <string_view>

#include "rendmod/gl/GlShaders.h"

namespace {

void Append(std::string& out, std::string_view text) { out.append(text); }

void AppendInt(std::string& out, int value) { out += std::to_string(value); }

// True when the stage's coordinates are computed from the vertex's position or normal instead of
// read from one of its texture-coordinate sets.
bool Generates(const GlStageKey& stage) {
  return (stage.coordinates & (kCoordNormal | kCoordPosition | kCoordReflection)) != 0;
}

}  // namespace

// Decides whether the vertex half declares uWorld, uView and uProjection or the single product
// uTransform. It must be true for every key whose text names worldPosition, cameraPosition or one
// of the normals, since those variables exist in main() in that case alone; fog counts because
// vFog is computed from cameraPosition.z.
bool NeedsSpaces(const GlProgramKey& key) {
  if (key.fog != GlFog::kOff) return true;
  for (int i = 0; i < key.stageCount; ++i)
    if (Generates(key.stages[i])) return true;
  return false;
}

namespace {

// Whether a stage operation reads the colour constant, itself or as its
// argument (the operations from modulate to modulate-alpha-add read one).
bool OperationReadsFactor(uint8_t op, uint8_t argument) {
  // These two use the constant whatever the argument says: one as its result, the other as its
  // blend weight.
  if (op == kStageOpSelectColor || op == kStageOpBlendColor) return true;
  // The range test relies on the numeric order of the kStageOp codes; a new operation placed
  // between these two is taken to read its argument.
  return argument == kStageArgColor && op >= kStageOpModulate && op <= kStageOpModulateAlphaAdd;
}

}  // namespace

// Colour and alpha are tested apart, because a stage may use the constant in one of them and not
// in the other.
bool ReadsFactor(const GlProgramKey& key) {
  for (int i = 0; i < key.stageCount; ++i) {
    const GlStageKey& stage = key.stages[i];
    if (OperationReadsFactor(stage.colorOp, stage.colorArg) ||
        OperationReadsFactor(stage.alphaOp, stage.alphaArg))
      return true;
  }
  return false;
}

// True when the constant reaches the fragment half as the flat varying vFactor, written by the
// generated vertex half. With a compiled vertex object nothing here writes that varying, so the
// fragment half reads uFactor itself. Both text generators ask this function, which keeps their
// declarations matched.
bool FactorFromVertexHalf(const GlProgramKey& key) {
  return key.vertexObject == 0 && ReadsFactor(key);
}

namespace {

// The stage's texture coordinates as a vec4, in the vertex program.
void AppendCoordinateSource(std::string& out, const GlProgramKey& key, const GlStageKey& stage) {
  if (!Generates(stage)) {
    // A set the vertex format lacks has no aTex input to name, so it becomes a constant. With
    // key.sets at 1, a stage reading set 0 gets aTex0 and one reading set 2 gets (0, 0, 0, 1).
    const int set = stage.coordinates & kCoordSetMask;
    if (set < key.sets) {
      Append(out, "vec4(aTex");
      AppendInt(out, set);
      Append(out, ", 0.0, 1.0)");
    } else {
      Append(out, "vec4(0.0, 0.0, 0.0, 1.0)");
    }
    return;
  }
  const bool world = (stage.coordinates & (kCoordWorldSpace | kCoordWorldOrient)) != 0;
  // The order of the tests settles keys with several bits: reflection goes before normal, and
  // normal before position. For a position, kCoordWorldOrient gives the vector from the eye to the
  // vertex, while kCoordWorldSpace alone gives the world position.
  if (stage.coordinates & kCoordReflection)
    Append(out, world ? "vec4(reflect(normalize(worldPosition.xyz - uEye.xyz), worldNormal), 1.0)"
                      : "vec4(reflect(normalize(cameraPosition.xyz), cameraNormal), 1.0)");
  else if (stage.coordinates & kCoordNormal)
    Append(out, world ? "vec4(worldNormal, 1.0)" : "vec4(cameraNormal, 1.0)");
  else if (stage.coordinates & kCoordWorldOrient)
    Append(out, "vec4(worldPosition.xyz - uEye.xyz, 1.0)");
  else
    Append(out, world ? "vec4(worldPosition.xyz, 1.0)" : "vec4(cameraPosition.xyz, 1.0)");
}

// The colour (rgb) or alpha (a) argument code as an expression of the
// fragment program.
std::string_view Argument(uint8_t code, bool alpha) {
  switch (code) {
    case kStageArgDiffuse:
      return alpha ? "diffuse.a" : "diffuse.rgb";
    case kStageArgColor:
      return alpha ? "factor.a" : "factor.rgb";
    case kStageArgTexture:
      return alpha ? "t.a" : "t.rgb";
    case kStageArgPreviousAlpha:
      // The colour form spreads the alpha over three components, so that the expression keeps the
      // type vec3 that AppendOperation's formulas and mix() expect.
      return alpha ? "current.a" : "vec3(current.a)";
    default:
      // Codes without a case of their own read the result of the stage before, which is the
      // diffuse colour in stage 0.
      return alpha ? "current.a" : "current.rgb";
  }
}

// One stage operation: arg1 is the stage's texture.
void AppendOperation(std::string& out, uint8_t op, uint8_t argument, bool alpha,
                     std::string_view next) {
  // The expressions name variables that FixedFragmentShaderText declares around them: t, diffuse,
  // current and, when ReadsFactor is true, factor. An operation that starts to use factor must be
  // added to OperationReadsFactor too, or the text will not compile.
  const std::string_view a1 = alpha ? "t.a" : "t.rgb";
  const std::string_view a2 = Argument(argument, alpha);
  const std::string_view current = alpha ? "current.a" : "current.rgb";
  // GLSL's mix(x, y, w) is x * (1 - w) + y * w, so the weight is the texture's share: 0.25 takes a
  // quarter of the texture and three quarters of the argument.
  auto mix = [&](std::string_view weight) {
    Append(out, "mix(");
    Append(out, a2);
    Append(out, ", ");
    Append(out, a1);
    Append(out, ", ");
    Append(out, weight);
    Append(out, ")");
  };
  switch (op) {
    case kStageOpSelectTexture:
      Append(out, a1);
      break;
    case kStageOpSelectDiffuse:
      Append(out, alpha ? "diffuse.a" : "diffuse.rgb");
      break;
    case kStageOpSelectColor:
      Append(out, alpha ? "factor.a" : "factor.rgb");
      break;
    case kStageOpModulate:
    case kStageOpModulate2x:
      Append(out, "(");
      Append(out, a1);
      Append(out, " * ");
      Append(out, a2);
      Append(out, op == kStageOpModulate2x ? ") * 2.0" : ")");
      break;
    case kStageOpAdd:
    case kStageOpAddSigned:
    case kStageOpAddSigned2x:
      Append(out, "(");
      Append(out, a1);
      Append(out, " + ");
      Append(out, a2);
      // Add signed takes 0.5 as its zero: 0.75 and 0.5 give 0.75. The 2x form doubles that to 1.5,
      // which the clamp after the stage brings down to 1.
      Append(out, op == kStageOpAdd ? ")" : op == kStageOpAddSigned ? " - 0.5)" : " - 0.5) * 2.0");
      break;
    case kStageOpBlendDiffuse:
      mix("diffuse.a");
      break;
    case kStageOpBlendTexture:
      mix("t.a");
      break;
    case kStageOpBlendColor:
      mix("factor.a");
      break;
    case kStageOpBlendPrevious:
      mix("current.a");
      break;
    case kStageOpModulateAlphaAdd:
      // For alpha this reads t.a + t.a * argument. The sum can go without brackets because the
      // expression is the whole right-hand side of an assignment.
      Append(out, a1);
      Append(out, " + t.a * ");
      Append(out, a2);
      break;
    case kStageOpPreviousModulate:
      Append(out, a1);
      Append(out, " * ");
      // next is a complete vec4 expression, the following stage's sample or vec4(1.0) after the
      // last stage, so a component suffix can follow it directly.
      Append(out, next);
      Append(out, alpha ? ".a" : ".rgb");
      break;
    default:
      Append(out, current);
      break;  // disable (alpha): the previous value
  }
}

// The stage's sample; coordinates is the number of the vTex input it reads.
void AppendSample(std::string& out, const GlStageKey& stage, int index, int coordinates) {
  // The sampler is numbered by stage but the input by coordinates; the two differ when the key has
  // kKeyCoordsBySet.
  const std::string n = std::to_string(index);
  const std::string c = std::to_string(coordinates);
  switch (stage.target) {
    case GlTarget::kNone:
      // A stage without a texture samples white, so modulating by it leaves the argument as it
      // was.
      Append(out, "vec4(1.0)");
      break;
    case GlTarget::kCube:
      out += "texture(uTex" + n + ", vTex" + c + ".xyz)";
      break;
    case GlTarget::k2D:
      // Transform 2 is a projected lookup: the coordinates are divided by the fourth component, so
      // (2, 4, 0, 4) samples at (0.5, 1).
      if (stage.transform == 2)
        out += "texture(uTex" + n + ", vTex" + c + ".xy / vTex" + c + ".w)";
      else
        out += "texture(uTex" + n + ", vTex" + c + ".xy)";
      break;
  }
}

// A driver's log as one message: without the line end it closes with.
std::string LogText(const char* log) {
  std::string text(log);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

}  // namespace

// Returns a shader the caller must delete, or 0 with error filled in. On success error is left as
// it was.
GLuint CompileShader(GLenum kind, const std::string& text, std::string& error) {
  const GLuint shader = glCreateShader(kind);
  const char* source = text.c_str();
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  // A longer log is cut to fit; OpenGL ends the text with a zero within the size given.
  char log[1024] = {};
  glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
  error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") +
          " program does not compile: " + LogText(log);
  glDeleteShader(shader);
  return 0;
}

// The key is hashed as raw memory, so equal keys must be equal in every byte, padding included;
// otherwise a program already built would not be found.
size_t GlProgramKeyHash::operator()(const GlProgramKey& key) const {
  // FNV-1a over the key's bytes.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&key);
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < sizeof(key); ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return size_t(hash);
}

// Writes the vertex half from the key. Attributes are declared just for the elements the vertex
// format holds, at the fixed locations of GlFormats.h, so a vertex array can be pointed without
// knowing which program will read it.
std::string FixedVertexShaderText(const GlProgramKey& key) {
  std::string out = "#version 330 core\n";
  auto input = [&](int location, const char* declaration) {
    out += "layout(location = " + std::to_string(location) + ") in " + declaration + ";\n";
  };
  input(kPositionLocation, "vec3 aPosition");
  if (key.normal) input(kNormalLocation, "vec3 aNormal");
  if (key.color) input(kColorLocation, "vec4 aColor");
  for (int set = 0; set < key.sets; ++set)
    input(kFirstSetLocation + set, ("vec2 aTex" + std::to_string(set)).c_str());
  // Programs that need no world or camera space take the product of the
  // three matrices, made once on the CPU.
  const bool spaces = NeedsSpaces(key);
  Append(out, spaces ? "uniform mat4 uWorld, uView, uProjection;\n" : "uniform mat4 uTransform;\n");
  Append(out,
         "uniform vec2 uHalfPixel;\n"
         "uniform vec4 uFog;\n"
         "uniform vec4 uEye;\n"
         "out vec4 vDiffuse;\n"
         "out float vFog;\n");
  // The extra outputs serve fragment halves that read more than the basic set, such as the
  // generated one with kKeyFogFromDepth, which takes vFogDepth. A program whose fragment half
  // reads an input the vertex half does not declare fails to link.
  const bool all = (key.flags & kKeyAllOutputs) != 0;
  if (all) Append(out, "out vec4 vSpecular;\nout float vFogDepth;\n");
  const bool factor = FactorFromVertexHalf(key);
  if (factor) Append(out, "uniform vec4 uFactor;\nflat out vec4 vFactor;\n");
  for (int i = 0; i < key.stageCount; ++i) {
    const std::string n = std::to_string(i);
    if (key.stages[i].transform) out += "uniform mat4 uTexMatrix" + n + ";\n";
    out += "out vec4 vTex" + n + ";\n";
  }
  Append(out, "void main() {\n");
  if (spaces) {
    Append(out,
           "  vec4 worldPosition = uWorld * vec4(aPosition, 1.0);\n"
           "  vec4 cameraPosition = uView * worldPosition;\n"
           "  vec4 clip = uProjection * cameraPosition;\n");
    // A format without normals gets a constant one along z, so that generated coordinates still
    // have a value to work from.
    Append(out, key.normal ? "  vec3 worldNormal = normalize(mat3(uWorld) * aNormal);\n"
                           : "  vec3 worldNormal = vec3(0.0, 0.0, 1.0);\n");
    Append(out, "  vec3 cameraNormal = normalize(mat3(uView) * worldNormal);\n");
  } else {
    Append(out, "  vec4 clip = uTransform * vec4(aPosition, 1.0);\n");
  }
  // Without vertex colours the diffuse colour is white, which leaves a modulated texture
  // unchanged.
  Append(out, key.color ? "  vDiffuse = aColor;\n" : "  vDiffuse = vec4(1.0);\n");
  // The depth passed on is clip.w, not the camera-space z that the fog computed below uses.
  if (all) Append(out, "  vSpecular = vec4(0.0);\n  vFogDepth = clip.w;\n");
  if (factor) Append(out, "  vFactor = uFactor;\n");
  for (int i = 0; i < key.stageCount; ++i) {
    const GlStageKey& stage = key.stages[i];
    const std::string n = std::to_string(i);
    out += "  vTex" + n + " = ";
    AppendCoordinateSource(out, key, stage);
    // The vector stands on the left, so each result component is its dot product with one column
    // of the matrix.
    if (stage.transform) out += " * uTexMatrix" + n;
    Append(out, ";\n");
  }
  // vFog is the share of the picture's own colour: 1 is clear, 0 is full fog. In the linear case,
  // uFog.x at 1.1 and uFog.y at -0.01 give 0.5 at z 60, and the clamp holds 1 for z up to 10 and 0
  // from 110 on.
  switch (key.fog) {
    case GlFog::kOff:
      Append(out, "  vFog = 1.0;\n");
      break;
    case GlFog::kLinear:
      Append(out, "  vFog = clamp(uFog.x + cameraPosition.z * uFog.y, 0.0, 1.0);\n");
      break;
    case GlFog::kExp:
      Append(out, "  vFog = clamp(exp(-max(cameraPosition.z, 0.0) * uFog.z), 0.0, 1.0);\n");
      break;
    case GlFog::kExp2:
      // The max matters because the amount is squared: without it, points behind the camera would
      // be fogged like those in front.
      Append(out,
             "  float fogAmount = max(cameraPosition.z, 0.0) * uFog.z;\n"
             "  vFog = clamp(exp(-fogAmount * fogAmount), 0.0, 1.0);\n");
      break;
  }
  // The picture is stored top row first, so y turns over; depth 0..1 becomes
  // OpenGL's -1..1; pixel centres move to whole screen coordinates.
  Append(out,
         "  gl_Position = vec4(clip.x + uHalfPixel.x * clip.w, -clip.y + uHalfPixel.y * clip.w,\n"
         "                     clip.z * 2.0 - clip.w, clip.w);\n"
         "}\n");
  return out;
}

// Writes the fragment half: the samples first, then the stages in order, each working on the
// current value left by the one before, then the alpha test and the fog. With no stages the result
// is the diffuse colour.
std::string FixedFragmentShaderText(const GlProgramKey& key) {
  std::string out = "#version 330 core\n";
  Append(out,
         "in vec4 vDiffuse;\n"
         "in float vFog;\n"
         "uniform float uAlphaRef;\n"
         "uniform vec4 uFogColor;\n"
         "out vec4 fragColor;\n");
  const bool bySet = (key.flags & kKeyCoordsBySet) != 0;
  // Gives the number of the vTex input a stage reads: its own number, as the generated vertex half
  // writes them, or with kKeyCoordsBySet the number of its coordinate set.
  auto coordinates = [&](int i) { return bySet ? key.stages[i].coordinates & kCoordSetMask : i; };
  // A bit for each vTex input declared so far. By set, two stages may share an input: if stages 0
  // and 1 both read set 0, the first sets bit 0 and the second skips the declaration, which GLSL
  // would refuse as a repeat.
  unsigned declared = 0;
  for (int i = 0; i < key.stageCount; ++i) {
    const std::string n = std::to_string(i);
    const int c = coordinates(i);
    if (!(declared & (1u << c))) out += "in vec4 vTex" + std::to_string(c) + ";\n";
    declared |= 1u << c;
    if (key.stages[i].target == GlTarget::k2D) out += "uniform sampler2D uTex" + n + ";\n";
    if (key.stages[i].target == GlTarget::kCube) out += "uniform samplerCube uTex" + n + ";\n";
  }
  // Here the fog is computed for each fragment from vFogDepth, in place of the value interpolated
  // from the vertices.
  const bool fogFromDepth = key.fog != GlFog::kOff && (key.flags & kKeyFogFromDepth);
  if (fogFromDepth) Append(out, "in float vFogDepth;\nuniform vec4 uFog;\n");
  const bool factor = ReadsFactor(key);
  if (factor)
    Append(out, FactorFromVertexHalf(key) ? "flat in vec4 vFactor;\n" : "uniform vec4 uFactor;\n");
  Append(out,
         "void main() {\n"
         "  vec4 diffuse = vDiffuse;\n"
         "  vec4 current = diffuse;\n");
  if (factor)
    Append(out, FactorFromVertexHalf(key) ? "  vec4 factor = vFactor;\n"
                                          : "  vec4 factor = uFactor;\n");
  // Every stage is sampled before the first operation runs, because kStageOpPreviousModulate reads
  // the sample of the stage after its own.
  for (int i = 0; i < key.stageCount; ++i) {
    out += "  vec4 t" + std::to_string(i) + " = ";
    AppendSample(out, key.stages[i], i, coordinates(i));
    Append(out, ";\n");
  }
  for (int i = 0; i < key.stageCount; ++i) {
    const GlStageKey& stage = key.stages[i];
    const std::string n = std::to_string(i);
    const std::string next = i + 1 < key.stageCount ? "t" + std::to_string(i + 1) : "vec4(1.0)";
    // The braces let each stage declare t, c and a anew. Colour and alpha are both worked out
    // before current is replaced, so the alpha operation still sees the previous stage's value.
    out += "  {\n    vec4 t = t" + n + ";\n    vec3 c = ";
    AppendOperation(out, stage.colorOp, stage.colorArg, false, next);
    Append(out, ";\n    float a = ");
    AppendOperation(out, stage.alphaOp, stage.alphaArg, true, next);
    Append(out, ";\n    current = clamp(vec4(c, a), 0.0, 1.0);\n  }\n");
  }
  if (key.alphaFunc != kCompareAlways) {
    // The test compares whole steps of 1/255 with the reference, as the
    // hardware's 8-bit test does.
    static const char* const kTests[7] = {"false",
                                          "alpha < uAlphaRef",
                                          "alpha == uAlphaRef",
                                          "alpha <= uAlphaRef",
                                          "alpha > uAlphaRef",
                                          "alpha != uAlphaRef",
                                          "alpha >= uAlphaRef"};
    // An alpha of 0.5 becomes floor(127.5 + 0.5) = 128, so uAlphaRef has to be given on the same 0
    // to 255 scale. Whole steps also make the equal and not-equal tests dependable.
    Append(out, "  float alpha = floor(current.a * 255.0 + 0.5);\n  if (!(");
    // The tests stand in the order of GlCompare's codes: 1 is less, 4 greater, 6 greater or equal.
    Append(out, kTests[key.alphaFunc & 7]);
    Append(out, ")) discard;\n");
  }
  if (fogFromDepth) {
    Append(out, "  float depth = max(vFogDepth, 0.0);\n");
    switch (key.fog) {
      case GlFog::kExp:
        Append(out, "  float fog = clamp(exp(-depth * uFog.z), 0.0, 1.0);\n");
        break;
      case GlFog::kExp2:
        Append(out, "  float fog = clamp(exp(-(depth * uFog.z) * (depth * uFog.z)), 0.0, 1.0);\n");
        break;
      default:
        Append(out, "  float fog = clamp(uFog.x + vFogDepth * uFog.y, 0.0, 1.0);\n");
        break;
    }
    // Fog changes rgb alone; alpha goes on to blending as the stages left it.
    Append(out, "  current.rgb = mix(uFogColor.rgb, current.rgb, fog);\n");
  } else if (key.fog != GlFog::kOff) {
    Append(out, "  current.rgb = mix(uFogColor.rgb, current.rgb, vFog);\n");
  }
  Append(out, "  fragColor = current;\n}\n");
  return out;
}

// Returns a program the caller owns, or 0 with error filled in. The two shaders remain the
// caller's, whether the link succeeds or not.
GLuint LinkProgram(GLuint vertex, GLuint fragment, std::string& error) {
  const GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  // A linked program no longer needs its shaders. Detaching them lets a later glDeleteShader free
  // them at once, where an attached shader would live on until its program goes.
  glDetachShader(program, vertex);
  glDetachShader(program, fragment);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok) return program;
  char log[1024] = {};
  glGetProgramInfoLog(program, sizeof(log), nullptr, log);
  error = std::string("program does not link: ") + LogText(log);
  glDeleteProgram(program);
  return 0;
}

// Makes a program from two texts and leaves no shader behind on any path. The first step to fail
// ends the work, so error tells of that step.
GLuint BuildProgram(const std::string& vertexText, const std::string& fragmentText,
                    std::string& error) {
  const GLuint vertex = CompileShader(GL_VERTEX_SHADER, vertexText, error);
  if (!vertex) return 0;
  const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, fragmentText, error);
  GLuint program = 0;
  if (fragment) program = LinkProgram(vertex, fragment, error);
  glDeleteShader(vertex);
  if (fragment) glDeleteShader(fragment);
  return program;
}

namespace {

// The locations of the elements of a register array the program uses.
std::vector<GLint> RegisterLocations(GLuint program, const char* name, int declared) {
  std::vector<GLint> locations;
  GLint count = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
  const std::string first = std::string(name) + "[0]";
  for (GLint i = 0; i < count; ++i) {
    char text[64] = {};
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program, GLuint(i), sizeof(text), nullptr, &size, &type, text);
    // Accepts an array reported as name[0] or by its bare name.
    if (first != text && std::string(name) != text) continue;
    // The size reported reaches at least to the highest element in use, so the list can be shorter
    // than the declared array, and it is empty when the program does not use the array. The
    // position in the list is the register number; an unused element in between may hold -1, which
    // glUniform calls ignore.
    for (int k = 0; k < size && k < declared; ++k)
      locations.push_back(glGetUniformLocation(
          program, (std::string(name) + "[" + std::to_string(k) + "]").c_str()));
  }
  return locations;
}

// Fills in what a program's draws set: the uniforms' locations, and the
// samplers' units, which are set once here (the device's state copy never
// learns of this use of the program).
void FindUniforms(GlProgram& program, const GlProgramKey& key) {
  // A name the program does not use gives location -1, and setting that does nothing, so the
  // lookups need not ask which uniforms this key's text declares.
  const GLuint id = program.id;
  program.transform = glGetUniformLocation(id, "uTransform");
  program.world = glGetUniformLocation(id, "uWorld");
  program.view = glGetUniformLocation(id, "uView");
  program.projection = glGetUniformLocation(id, "uProjection");
  program.halfPixel = glGetUniformLocation(id, "uHalfPixel");
  program.factor = glGetUniformLocation(id, "uFactor");
  program.alphaRef = glGetUniformLocation(id, "uAlphaRef");
  program.fog = glGetUniformLocation(id, "uFog");
  program.fogColor = glGetUniformLocation(id, "uFogColor");
  program.eye = glGetUniformLocation(id, "uEye");
  program.coded = key.vertexObject != 0 || key.pixelObject != 0;
  if (program.coded) {
    program.vertexRegisters = RegisterLocations(id, "vc", kGlFloatRegisters);
    program.pixelRegisters = RegisterLocations(id, "pc", kGlFloatRegisters);
    program.boolRegisters = glGetUniformLocation(id, "b");
    program.alphaFunc = glGetUniformLocation(id, "uAlphaFunc");
    program.fogKind = glGetUniformLocation(id, "uFogKind");
  }
  // glUniform1i acts on the program in use, so this one is bound for the sampler setup and the
  // earlier one put back at the end. Otherwise GlState would hold a program that is no longer
  // bound.
  GLint previous = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
  glUseProgram(id);
  for (int i = 0; i < key.stageCount; ++i) {
    const std::string n = std::to_string(i);
    program.texMatrix[i] = glGetUniformLocation(id, ("uTexMatrix" + n).c_str());
    const GLint sampler = glGetUniformLocation(id, ("uTex" + n).c_str());
    // The unit is the stage number. Samplers start out at unit 0, and a 2D and a cube sampler left
    // sharing a unit would make the draw an error.
    if (sampler >= 0) glUniform1i(sampler, i);
  }
  // A compiled pixel shader's samplers are found by name, s0 to s7, and their types recorded so
  // that draws know which kind of texture each unit takes.
  if (key.pixelObject) {
    GLint count = 0;
    glGetProgramiv(id, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
      char text[64] = {};
      GLint size = 0;
      GLenum type = 0;
      glGetActiveUniform(id, GLuint(i), sizeof(text), nullptr, &size, &type, text);
      // The third character must end the name, so s3 passes and s10 does not.
      if (text[0] != 's' || text[1] < '0' || text[1] > '7' || text[2] != 0) continue;
      if (type != GL_SAMPLER_2D && type != GL_SAMPLER_CUBE) continue;
      const int unit = text[1] - '0';
      // For s3 this sets bit 3 (value 8), and the sampler reads unit 3.
      program.samplers |= uint8_t(1u << unit);
      program.samplerTargets[unit] = type == GL_SAMPLER_CUBE ? GlTarget::kCube : GlTarget::k2D;
      glUniform1i(glGetUniformLocation(id, text), unit);
    }
  }
  glUseProgram(GLuint(previous));
}

}  // namespace

// Finds the key's program or builds it on first request. The reference stays good while other
// programs are added, since the map holds pointers, and ends with Clear. built is true just for
// the call that linked the program; a failure shows as id 0.
GlProgram& GlProgramCache::Get(const GlProgramKey& key, const GlShaderObjects& objects,
                               std::string& error, bool& built, bool refuse) {
  built = false;
  auto found = programs_.find(key);
  if (found != programs_.end()) return *found->second;
  auto made = std::make_unique<GlProgram>();
  GlProgram& program = *made;
  // The entry is stored before anything is compiled, so a key that fails keeps its empty program
  // and later requests return that at once instead of compiling again on each draw.
  programs_.emplace(key, std::move(made));
  if (key.flags & kKeyRefused) return program;
  // Each half: the compiled shader's object, or one generated for the key.
  GLuint vertex = key.vertexObject ? objects.At(key.vertexObject).id : 0;
  GLuint fragment = key.pixelObject ? objects.At(key.pixelObject).id : 0;
  // Marks the halves generated here, which are deleted after the link. Shaders from objects stay,
  // as other keys may link them too.
  const bool ownVertex = !vertex, ownFragment = !fragment;
  if (ownVertex) vertex = CompileShader(GL_VERTEX_SHADER, FixedVertexShaderText(key), error);
  // The fragment half is not tried after a failed vertex half, so error keeps the first message.
  if (vertex && ownFragment) {
    std::string text = FixedFragmentShaderText(key);
    // Makes the compile fail by intent, which sends the key down the same path as a real compile
    // error. It has no effect when the fragment half is a compiled object.
    if (refuse) text += "#error this program was refused on purpose\n";
    fragment = CompileShader(GL_FRAGMENT_SHADER, text, error);
  }
  if (vertex && fragment) program.id = LinkProgram(vertex, fragment, error);
  if (ownVertex && vertex) glDeleteShader(vertex);
  if (ownFragment && fragment) glDeleteShader(fragment);
  if (!program.id) return program;
  built = true;
  FindUniforms(program, key);
  return program;
}

// Ends every reference Get has returned, so a pointer kept outside, such as the device's
// lastProgram_, must be dropped along with it. The context has to be current for the deletes.
void GlProgramCache::Clear() {
  for (auto& [key, program] : programs_)
    if (program->id) glDeleteProgram(program->id);
  programs_.clear();
}

// The vertices come from gl_VertexID alone: ids 0, 1 and 2 give p as (0, 0), (2, 0) and (0, 2), so
// the corners (-1, -1), (3, -1) and (-1, 3), one triangle that covers the whole window. vUv turns
// y over because the picture is stored top row first.
bool GlPresentProgram::Build(std::string& error) {
  static const char kVertex[] =
      "#version 330 core\n"
      "out vec2 vUv;\n"
      "void main() {\n"
      "  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
      "  vUv = vec2(p.x, 1.0 - p.y);\n"
      "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
      "}\n";
  // The exponent is applied first, then contrast about middle grey, then brightness: a channel at
  // 0.75 after the power, with contrast 2 and brightness -0.1, gives 0.25 * 2 + 0.5 - 0.1 = 0.9.
  static const char kFragment[] =
      "#version 330 core\n"
      "in vec2 vUv;\n"
      "uniform sampler2D uPicture;\n"
      "uniform float uExponent, uContrast, uBrightness;\n"
      "out vec4 fragColor;\n"
      "void main() {\n"
      "  vec3 c = pow(texture(uPicture, vUv).rgb, vec3(uExponent));\n"
      "  fragColor = vec4(clamp((c - 0.5) * uContrast + 0.5 + uBrightness, 0.0, 1.0), 1.0);\n"
      "}\n";
  // Nothing is set here for uPicture, so it keeps its initial value and reads texture unit 0.
  id = BuildProgram(kVertex, kFragment, error);
  if (!id) return false;
  exponent = glGetUniformLocation(id, "uExponent");
  contrast = glGetUniformLocation(id, "uContrast");
  brightness = glGetUniformLocation(id, "uBrightness");
  // A freshly linked program has its uniforms at zero, so these copies start out equal to what it
  // holds.
  exponentValue = contrastValue = brightnessValue = 0;
  return true;
}

// Clearing the id makes a second call harmless and shows that there is no program until the next
// Build.
void GlPresentProgram::Delete() {
  if (id) glDeleteProgram(id);
  id = 0;
}
