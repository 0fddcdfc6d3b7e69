/*
 * Reads shader scripts and registers a Material with owner_ for each definition it accepts. Parse
 * looks for the word shader, Definition tracks brace depth (0 the name, 1 passes and flags, 2 the
 * statements of a pass), and Statement fills the current pass, going to Map, Shader and Effect for
 * textures and shaders. Skip, Number and Integer put back a token they cannot use, so optional
 * parts can be left out. False from Definition or Statement ends the whole file, while a
 * definition that is merely rejected returns true and reading goes on.
 */
#include "render/materials/ShaderScriptParser.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

struct ClassWord {
  const char* word;
  int hwClass;
};

constexpr ClassWord kClasses[] = {{"tnl", 1},  {"nv20", 2}, {"nv25", 3},
                                  {"r200", 4}, {"nv30", 5}, {"nv40", 6}};

struct FlagWord {
  const char* word;
  uint8_t bit;
};

constexpr FlagWord kTestFlags[] = {
    {"depthtest", kStateDepthTest},     {"depthwrite", kStateDepthWrite},
    {"colorwrite", kStateColorWrite},   {"alphawrite", kStateAlphaWrite},
    {"stenciltest", kStateStencilTest}, {"alphatest", kStateAlphaTest},
    {"lighting", kStateLighting}};

struct SourceWord {
  const char* word;
  int kind;
};

constexpr SourceWord kSources[] = {
    {"$colormap", kSourceColorMap},   {"$lightmap", kSourceLightMap},
    {"$normalmap", kSourceNormalMap}, {"$detailmap", kSourceDetailMap},
    {"$cubemap", kSourceCubeMap},     {"$blendmap", kSourceBlendMap},
    {"$alphamap", kSourceAlphaMap},   {"$emissivemap", kSourceEmissiveMap},
    {"$glossmap", kSourceGlossMap},   {"$envcubemap", kSourceEnvCubeMap},
    {"$warpmap", kSourceWarpMap},     {"$fbtex", kSourceScreen},
    {"$fbtex1", kSourceScreen1},      {"$fbtex2", kSourceScreen2}};

// A component of "color": times 255, truncated, kept within a byte.
uint32_t ColorByte(float component) {
  const float scaled = component * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255u : uint32_t(scaled);
}

}  // namespace

bool ShaderScriptParser::IsWord(const char* word) const {
  return HasWord() && std::strcmp(Token(), word) == 0;
}

// Takes an optional mark. Only a delimiter alone counts: after a word written against '=' the
// tokenizer gives the '=' again as a token of its own, and that second one is taken here. Any
// other token goes back.
bool ShaderScriptParser::Skip(char wanted) {
  if (!Next()) return false;
  if (!HasWord() && Delimiter() == wanted) return true;
  Unread();
  return false;
}

void ShaderScriptParser::Note(const char* what) {
  owner_.Report(String::Sprintf("%s:%d: %s", path_.AsChar() ? path_.AsChar() : "", Line(), what));
}

// ---------------------------------------------------------------- files

void ShaderScriptParser::Parse(const char* bytes, int size) {
  SetText(bytes, size);
  // Tokens between definitions are passed over until the next shader. An overlong token looks like
  // the end of the text here, hence the test of Overflowed() after the loop.
  while (Next())
    if (IsWord("shader") && !Definition()) break;
  if (Overflowed())
    Note(String::Sprintf("a token longer than %d characters; the rest of the file is not read",
                         kMaxToken)
             .AsChar());
}

// Reads an optional class in angle brackets, the name, an optional "copy" with a source name, and
// the braced body. Until the material is passed to AddMaterial this function owns it, so the
// returns between its creation and that call delete it.
bool ShaderScriptParser::Definition() {
  int required = kHwClassFixedFunction;
  if (!Next()) return false;
  if (!HasWord() && Delimiter() == '<') {
    if (!Next()) return false;
    for (const ClassWord& c : kClasses)
      if (std::strcmp(Token(), c.word) == 0) required = c.hwClass;
    if (!Next()) return false;  // the closing '>'
  } else {
    Unread();
  }

  Material* material = new Material;
  name_ = String();
  notedPasses_ = notedStages_ = false;
  bool copied = false, invalid = false;
  int depth = 0, started = 0;
  MaterialPass* pass = nullptr;
  for (;;) {
    if (!Next()) {
      delete material;
      return false;
    }
    if (Delimiter() == '{') {
      ++depth;
      continue;
    }
    if (Delimiter() == '}') {
      if (--depth <= 0) break;
      continue;
    }
    if (!HasWord()) continue;
    if (depth == 0) {
      name_ = String(Token());
      if (Next() && IsWord("copy")) {
        if (!Next()) {
          delete material;
          return false;
        }
        // The source must already be registered when this line is reached. If it is not, the body
        // is still read to its closing brace before the material is dropped, which keeps the scan
        // in step for the next definition.
        const Material* source = HasWord() ? owner_.materials.GetValue(String(Token())) : nullptr;
        if (!HasWord()) Unread();
        if (source) {
          material->CopyFrom(*source);
          copied = true;
        } else {
          invalid = true;
        }
      } else {
        Unread();
        material->passCount = 0;
      }
    } else if (depth == 1 && name_.Len() > 0) {
      if (IsWord("pass")) {
        // started goes on counting past the limit, while pass becomes null there so that the
        // statements of the extra blocks are skipped.
        ++started;
        pass = started <= kMaterialMaxPasses ? &material->passes[started - 1] : nullptr;
        if (!pass && !notedPasses_) {
          notedPasses_ = true;
          Note(String::Sprintf("material %s has more than %d passes; the others change nothing",
                               name_.AsChar(), kMaterialMaxPasses)
                   .AsChar());
        }
        if (Next() && IsWord("copy")) {
          const bool previous = Next() && IsWord("previous");
          if (!previous) Unread();
          // started counts from 1, so passes[started - 2] is the block before: the third pass
          // copies passes[1] into passes[2].
          if (previous && pass && started > 1) *pass = material->passes[started - 2];
        } else {
          Unread();
          // Fresh passes get the default vertex shader and no pixel shader. In a copied material
          // the pass keeps the state it was given by CopyFrom, and its statements change only what
          // they name.
          if (pass && !copied) {
            pass->PrepareStages();
            pass->vertexShader = owner_.shaderNTU;
            pass->pixelShader = -1;
          }
        }
      } else if (IsWord("setflag")) {
        if (!Next()) continue;
        if (!HasWord()) Unread();
        static const FlagWord kFlags[] = {{"trans", kMaterialTrans},
                                          {"warp", kMaterialWarp},
                                          {"reflect", kMaterialReflect},
                                          {"refract", kMaterialRefract},
                                          {"water", kMaterialWater}};
        for (const FlagWord& flag : kFlags)
          if (IsWord(flag.word)) material->flags |= flag.bit;
      }
    } else if (depth == 2 && pass) {
      if (!Statement(*pass)) {
        delete material;
        return false;
      }
    }
  }

  if (!copied) material->passCount = started < kMaterialMaxPasses ? started : kMaterialMaxPasses;
  // A name already registered wins over a later definition. By now the statements have already
  // asked owner_ for their textures and shaders, also for a material rejected here.
  if (name_.Len() == 0 || invalid || owner_.materials.Find(name_) ||
      owner_.GetHardwareClass() < required) {
    delete material;
    return true;
  }
  Finish(*material);
  owner_.AddMaterial(name_, material);
  return true;
}

// Closes the stage chain of each pass and settles the transform kinds. This waits for the whole
// body because a vshader statement may follow the texture statements of its pass.
void ShaderScriptParser::Finish(Material& material) {
  for (int p = 0; p < material.passCount; ++p) {
    MaterialPass& pass = material.passes[p];
    if (pass.stageCount >= 1 && pass.stageCount <= kMaxTextureStages - 1) {
      // A copy, so that closing the colour chain cannot alter the alpha test that follows. With
      // the last stage on unit 1, unit 2 gets the disable operation, for colour and alpha
      // separately.
      const TextureStage last = pass.stages[pass.stageCount - 1];
      if (last.colorOp != kStageOpDisable) {
        const int at = pass.StageFor(last.unit + 1);
        if (at >= 0) pass.stages[at].colorOp = kStageOpDisable;
      }
      if (last.alphaOp != kStageOpDisable) {
        const int at = pass.StageFor(last.unit + 1);
        if (at >= 0) pass.stages[at].alphaOp = kStageOpDisable;
      }
    }
    bool fixedFunction = false;
    for (int i = 0; i < MaterialSystem::kFixedShaderCount; ++i)
      if (pass.vertexShader > 0 && pass.vertexShader == owner_.fixedShaders[i])
        fixedFunction = true;
    // Without a fixed vertex shader only the upper four bits of transformKind stay, on all entries
    // of stages and not just the first stageCount.
    if (!fixedFunction)
      for (TextureStage& stage : pass.stages) stage.transformKind &= 0xF0;
  }
}

// ---------------------------------------------------------------- statements

int ShaderScriptParser::Unit() {
  // The brackets are optional to the scan: "[2]" and a bare 2 both give 2. When no number comes,
  // the token in its place goes back and the answer is kNoUnit.
  Skip('[');
  long unit = 0;
  const bool number = Integer(unit);
  Skip(']');
  // No device has a unit past kMaxUnit; such a number addresses no stage
  // (and the closing stage after the last unit stays countable).
  if (!number || unit < 0 || unit > kMaxUnit) return kNoUnit;
  return int(unit);
}

int ShaderScriptParser::Stage(MaterialPass& pass, int unit) {
  if (unit == kNoUnit) return -1;
  const int stage = pass.StageFor(unit);
  if (stage < 0 && !notedStages_) {
    notedStages_ = true;
    Note(String::Sprintf("a pass of material %s uses more than eight stages; the others change "
                         "nothing",
                         name_.AsChar())
             .AsChar());
  }
  return stage;
}

// On failure value is untouched and the token goes back, so a caller's preset stands. Trailing
// characters are ignored ("2x" gives 2); infinity, NaN and numbers too large for a float are
// refused.
bool ShaderScriptParser::Number(float& value) {
  if (!Next()) return false;
  if (HasWord()) {
    char* end = nullptr;
    const float parsed = std::strtof(Token(), &end);
    if (end != Token() && std::isfinite(parsed)) {
      value = parsed;
      return true;
    }
  }
  Unread();
  return false;
}

// Base 10 only: "0x10" gives 0, as the reading stops at the x. A number too large for long comes
// back as the limit of the type, which Unit then refuses.
bool ShaderScriptParser::Integer(long& value) {
  if (!Next()) return false;
  if (HasWord()) {
    char* end = nullptr;
    const long parsed = std::strtol(Token(), &end, 10);
    if (end != Token()) {
      value = parsed;
      return true;
    }
  }
  Unread();
  return false;
}

// Handles one statement whose first word is already read. Where the text ends, most branches
// return true and Definition meets the end at its next read; false is kept for broken xform, color
// and def forms and drops the rest of the file.
bool ShaderScriptParser::Statement(MaterialPass& pass) {
  if (!HasWord()) return true;  // a delimiter alone starts nothing
  // A copy, because each further read overwrites Token() while w is still compared further down.
  const String word(Token());
  const char* w = word.AsChar();
  RenderStateBlock& states = pass.states;

  const bool specular = std::strcmp(w, "specular") == 0;
  // Zero means the word is no flag. Specular is kept in extraFlags and the others in testFlags, so
  // the bit alone does not tell the byte.
  uint8_t bit = specular ? uint8_t(kStateSpecular) : 0;
  for (const FlagWord& flag : kTestFlags)
    if (std::strcmp(w, flag.word) == 0) bit = flag.bit;
  if (bit) {
    uint8_t& flags = specular ? states.extraFlags : states.testFlags;
    Skip('=');
    if (!Next()) return true;
    if (!HasWord())
      Unread();
    else if (IsWord("true") || IsWord("1"))
      flags |= bit;
    else if (IsWord("false") || IsWord("0"))
      flags &= uint8_t(~bit);
    return true;
  }

  struct ByteParse {
    const char* word;
    uint8_t RenderStateBlock::*field;
    int (ScriptTokenizer::*parse)();
  };
  static const ByteParse kByteParses[] = {
      {"depthfunc", &RenderStateBlock::depthFunc, &ScriptTokenizer::ParseCompare},
      {"alphafunc", &RenderStateBlock::alphaFunc, &ScriptTokenizer::ParseCompare},
      {"stencilfunc", &RenderStateBlock::stencilFunc, &ScriptTokenizer::ParseCompare},
      {"stencilfailop", &RenderStateBlock::stencilFail, &ScriptTokenizer::ParseStencilOp},
      {"stencilzfailop", &RenderStateBlock::stencilDepthFail, &ScriptTokenizer::ParseStencilOp},
      {"stencilpassop", &RenderStateBlock::stencilPass, &ScriptTokenizer::ParseStencilOp},
      {"blend", &RenderStateBlock::blend, &ScriptTokenizer::ParseBlendMode},
      {"cull", &RenderStateBlock::cull, &ScriptTokenizer::ParseCull},
      {"fill", &RenderStateBlock::fill, &ScriptTokenizer::ParseFill},
  };
  for (const ByteParse& parse : kByteParses)
    if (std::strcmp(w, parse.word) == 0) {
      Skip('=');
      // -1 keeps the old value; a closing brace found instead of a word has been put back, so
      // Definition still sees it.
      const int value = (this->*parse.parse)();
      if (value >= 0) states.*parse.field = uint8_t(value);
      return true;
    }

  static const ByteParse kIntegers[] = {{"alpharef", &RenderStateBlock::alphaRef, nullptr},
                                        {"stencilref", &RenderStateBlock::stencilRef, nullptr},
                                        {"stencilmask", &RenderStateBlock::stencilMask, nullptr}};
  for (const ByteParse& parse : kIntegers)
    if (std::strcmp(w, parse.word) == 0) {
      Skip('=');
      long value = 0;
      // Only the low eight bits are kept: 300 becomes 44 and -1 becomes 255.
      if (Integer(value)) states.*parse.field = uint8_t(value & 0xFF);
      return true;
    }

  if (std::strcmp(w, "texop") == 0) {
    const int stage = Stage(pass, Unit());
    bool alpha = false;
    if (Next()) {
      if (IsWord(".a") || IsWord(".alpha"))
        alpha = true;
      else
        Unread();
    }
    Skip('=');
    if (!Next()) return true;
    if (!HasWord()) {
      Unread();
      return true;
    }
    int op = -1, argument = -1;
    if (IsWord("disable")) {
      op = kStageOpDisable;
    } else if (IsWord("diffuse")) {
      op = kStageOpSelectDiffuse;
    } else if (IsWord("color")) {
      op = kStageOpSelectColor;
    } else if (IsWord("texture")) {
      // An operation and an argument may follow: "texture modulate previous" gives 5 and 1. A word
      // outside the table has been consumed but may start the next statement, so it goes back; a
      // delimiter has already gone back, which HasWord() tells apart.
      op = ParseTexOp();
      if (op >= 0) {
        argument = ParseTexArg();
        if (argument < 0 && HasWord()) Unread();
      } else {
        if (HasWord()) Unread();
        op = kStageOpSelectTexture;
      }
    }
    if (stage >= 0 && op >= 0) {
      TextureStage& s = pass.stages[stage];
      (alpha ? s.alphaOp : s.colorOp) = uint8_t(op);
      if (argument >= 0) (alpha ? s.alphaArg : s.colorArg) = uint8_t(argument);
    }
    return true;
  }

  if (std::strcmp(w, "texgen") == 0 || std::strcmp(w, "texenv") == 0) {
    const bool generation = w[3] == 'g';
    const int stage = Stage(pass, Unit());
    Skip('=');
    int words = 0;
    while (Next()) {
      // A delimiter is passed as an empty word, which is in none of the tables, so a closing brace
      // ends the list just as a word of the next statement does.
      const int flag = generation ? ParseTexGen(HasWord() ? Token() : "") : -1;
      const int address = generation ? -1 : ParseAddress(HasWord() ? Token() : "");
      const int filter = generation ? -1 : ParseFilter(HasWord() ? Token() : "");
      if (flag < 0 && address < 0 && filter < 0) {
        Unread();
        break;
      }
      ++words;
      if (stage < 0) continue;
      TextureStage& s = pass.stages[stage];
      // texgen words add up as bits (position and reflect give 64 + 128 = 192), while a later
      // address or filter word replaces an earlier one of its kind.
      if (flag >= 0) s.coordinates |= uint8_t(flag);
      if (address >= 0) s.address = uint8_t(address);
      if (filter >= 0) s.filter = uint8_t(filter);
    }
    if (generation && words > 0 && stage >= 0)
      pass.stages[stage].transformKind = kTransformGenerated;
    return true;
  }

  const bool tile = std::strcmp(w, "tile") == 0, pan = std::strcmp(w, "pan") == 0;
  if (tile || pan) {
    const int stage = Stage(pass, Unit());
    Skip('=');
    const float preset = tile ? 1.0f : 0.0f;
    float u = preset, v = preset;
    if (!Number(u)) u = preset;
    if (!Number(v)) v = preset;
    // Two presets leave the stage as it is. One number is enough: "tile[0] = 2" gives 2 and 1 and
    // turns the stage to an animated matrix.
    if (stage >= 0 && (u != preset || v != preset)) {
      TextureStage& s = pass.stages[stage];
      (tile ? s.tileU : s.panU) = u;
      (tile ? s.tileV : s.panV) = v;
      s.transformKind = kTransformMatrix;
      s.transformMode = kTransformModeAnimated;
    }
    return true;
  }

  if (std::strcmp(w, "rot") == 0) {
    const int stage = Stage(pass, Unit());
    Skip('=');
    float speed = 0.0f;
    if (Number(speed) && speed != 0.0f && stage >= 0) {
      TextureStage& s = pass.stages[stage];
      s.rotationSpeed = speed;
      s.transformKind = kTransformMatrix;
      s.transformMode = kTransformModeAnimated;
    }
    return true;
  }

  if (std::strcmp(w, "mat") == 0) {
    const int stage = Stage(pass, Unit());
    Skip('=');
    // The first two rows of an identity matrix, so reading may stop early: "2 0 0 0.5" sets row 0
    // and leaves row 1 as 0 1 0 0. Value i goes to row i / 4, column i % 4.
    float values[8] = {1, 0, 0, 0, 0, 1, 0, 0};
    for (float& value : values)
      if (!Number(value)) break;
    if (stage >= 0) {
      TextureStage& s = pass.stages[stage];
      s.baseMatrix = render_detail::kIdentity;
      for (int i = 0; i < 8; ++i) s.baseMatrix.m[i / 4][i % 4] = values[i];
      s.stageFlags |= 1;
      s.transformKind = kTransformMatrix;
      s.transformMode = kTransformModeAnimated;
    }
    return true;
  }

  if (std::strcmp(w, "xform") == 0) {
    const int stage = Stage(pass, Unit());
    Skip('=');
    // A word starting with '$' is required; anything else ends the reading of the file.
    if (!Next() || !HasWord() || Token()[0] != '$') return false;
    if (stage < 0) return true;
    TextureStage& s = pass.stages[stage];
    const char* kind = Token() + 1;
    if (std::strcmp(kind, "alphaxform") == 0 || std::strcmp(kind, "blendxform") == 0 ||
        std::strcmp(kind, "detailxform") == 0) {
      s.transformKind = kTransformMatrix;
      s.transformMode = kind[0] == 'a'   ? kTransformModeAlpha
                        : kind[0] == 'b' ? kTransformModeBlend
                                         : kTransformModeDetail;
    } else if (std::strcmp(kind, "identity") == 0) {
      s.transformMode = kTransformModeIdentity;
    } else if (std::strcmp(kind, "proj") == 0) {
      s.transformKind = kTransformProjected;
    } else if (std::strcmp(kind, "none") == 0) {
      s.transformKind = kTransformOff;
      s.transformMode = kTransformModeStatic;
    }
    return true;
  }

  if (std::strcmp(w, "coordindex") == 0) {
    const int stage = Stage(pass, Unit());
    Skip('=');
    // The word before the set is not read (a brace is left to the
    // definition).
    if (Next() && !HasWord()) Unread();
    long set = 0;
    if (Integer(set) && stage >= 0) {
      TextureStage& s = pass.stages[stage];
      s.coordinates = uint8_t((s.coordinates & ~kCoordSetMask) | (set & kCoordSetMask));
    }
    return true;
  }

  if (std::strcmp(w, "color") == 0) {
    Skip('=');
    if (!Skip('(')) return false;
    float rgba[4] = {};
    for (int i = 0; i < 4; ++i)
      if (!Number(rgba[i]) || !Skip(i < 3 ? ',' : ')')) return false;
    // (1, 0.5, 0, 1) gives 0xFFFF7F00: alpha in the top byte, then red, green and blue, with 127.5
    // cut to 127.
    states.color = ColorByte(rgba[3]) << 24 | ColorByte(rgba[0]) << 16 | ColorByte(rgba[1]) << 8 |
                   ColorByte(rgba[2]);
    return true;
  }

  if (std::strcmp(w, "map") == 0) {
    Map(pass, Stage(pass, Unit()));
    return true;
  }
  if (std::strcmp(w, "vshader") == 0) return Shader(pass, true);
  if (std::strcmp(w, "fshader") == 0) return Shader(pass, false);
  if (std::strcmp(w, "fx") == 0) return Effect(pass);

  if (std::strcmp(w, "target") == 0) {
    Skip('=');
    if (!Next()) return true;
    if (IsWord("$fb"))
      pass.flags |= kPassBackBuffer;
    else if (IsWord("$fbtex1"))
      pass.flags |= kPassScreenTexture1;
    else if (IsWord("$fbtex2"))
      pass.flags |= kPassScreenTexture2;
    else if (!HasWord())
      Unread();
    return true;
  }
  return true;  // not a statement of ours: ignored
}

void ShaderScriptParser::Map(MaterialPass& pass, int stage) {
  Skip('=');
  if (!Next()) return;
  if (!HasWord()) {
    Unread();
    return;
  }
  const char* name = Token();
  TextureSource source;
  if (name[0] == '$') {
    for (const SourceWord& word : kSources)
      if (std::strcmp(name, word.word) == 0) source.kind = word.kind;
    const MaterialSystem::BuiltIn builtIn =
        std::strcmp(name, "$normcubemap") == 0 ? MaterialSystem::kNormCube
        : std::strcmp(name, "$attenmap") == 0  ? MaterialSystem::kAtten
        : std::strcmp(name, "$notex") == 0     ? MaterialSystem::kNoTex
                                               : MaterialSystem::kBuiltInCount;
    if (builtIn != MaterialSystem::kBuiltInCount) {
      source.kind = kSourceTexture;
      source.texture = owner_.GetBuiltIn(builtIn);
    }
    if (source.kind == kSourceNone) return;  // another word: nothing
  } else {
    if (stage < 0) return;  // no stage: no texture taken either
    source.kind = kSourceTexture;
    // The tests look anywhere in the name, folders included, and "cube" comes first, so a name
    // with both words becomes a cube map. Tokens are lower-cased, so upper case in the script
    // makes no difference.
    source.texture = std::strstr(name, "cube")   ? owner_.CreateCubeMap(name, 0, 0)
                     : std::strstr(name, "dudv") ? owner_.CreateTexture(name, kTexHint4, 0)
                                                 : owner_.CreateTexture(name, 0, 0);
  }
  if (stage >= 0) pass.sources[stage] = source;
}

// Reads an optional "def" with one or two stream formats; without it, one stream of 0x233 is used.
// "def 332, 24" gives 0x233 and 0x42 and a count of 2. It returns false, with failed set, only
// when a format word is missing.
bool ShaderScriptParser::Declaration(StreamDef& declaration, bool& failed) {
  declaration = StreamDef();
  declaration.formats[0] = 0x233;
  declaration.count = 1;
  failed = false;
  if (!Next()) return true;
  if (!IsWord("def")) {
    Unread();
    return true;
  }
  if (!Next() || !HasWord()) {
    failed = true;
    return false;
  }
  declaration.formats[0] = ParseStreamFormat(Token());
  if (Skip(',')) {
    if (!Next() || !HasWord()) {
      failed = true;
      return false;
    }
    declaration.formats[1] = ParseStreamFormat(Token());
    declaration.count = 2;
  }
  return true;
}

bool ShaderScriptParser::Shader(MaterialPass& pass, bool vertex) {
  Skip('=');
  if (!Next()) return true;
  if (!HasWord()) {
    Unread();
    return true;
  }
  const String name(Token());
  if (!vertex) {
    // -1 is the same mark for no pixel shader that a fresh pass starts with.
    pass.pixelShader = name == String("0") || name == String("null")
                           ? -1
                           : owner_.LoadShader((name + ".pso").AsChar(), kPixelShader, nullptr);
    return true;
  }
  struct Named {
    const char* word;
    int handle;
  };
  // Built anew at each call, since the handles come from owner_ and a static table would keep
  // those of the first call.
  const Named kNamed[] = {{"ntu", owner_.shaderNTU},
                          {"tu2", owner_.shaderTU2},
                          {"fixedpos", owner_.fixedShaders[MaterialSystem::kFixedPos]},
                          {"fixedsimple", owner_.fixedShaders[MaterialSystem::kFixedSimple]},
                          {"fixedtu2", owner_.fixedShaders[MaterialSystem::kFixedTU2]},
                          {"fixedntu", owner_.fixedShaders[MaterialSystem::kFixedNTU]}};
  for (const Named& named : kNamed)
    if (name == String(named.word)) {
      pass.vertexShader = named.handle;
      return true;
    }
  StreamDef declaration;
  bool failed = false;
  if (!Declaration(declaration, failed)) return false;
  pass.vertexShader = owner_.LoadShader((name + ".vso").AsChar(), kVertexShader, &declaration);
  return true;
}

bool ShaderScriptParser::Effect(MaterialPass& pass) {
  Skip('=');
  if (!Next()) return true;
  if (!HasWord()) {
    Unread();
    return true;
  }
  const String name(Token());
  StreamDef declaration;
  bool failed = false;
  // The declaration is read before the effect is looked up, so its words are consumed even when
  // there is no entry or device and the pass keeps its shaders.
  if (!Declaration(declaration, failed)) return false;
  const FXEntry* entry = owner_.FindEffect(name.AsChar());
  RenderDevice* device = owner_.GetDevice();
  if (!entry || !device) return true;
  for (int i = 0; i < entry->techniques.Size(); ++i) {
    const EffectTechnique& technique = entry->techniques[i];
    // The name was lower-cased by the tokenizer, hence the comparison without case. The first
    // match supplies both shaders; the stream formats go to the vertex shader only.
    if (!technique.name.EqualsNoCase(name)) continue;
    pass.vertexShader = owner_.LoadEffectShader(*entry, technique, kVertexShader,
                                                declaration.formats, declaration.count);
    pass.pixelShader = owner_.LoadEffectShader(*entry, technique, kPixelShader, nullptr, 0);
    break;
  }
  return true;
}
