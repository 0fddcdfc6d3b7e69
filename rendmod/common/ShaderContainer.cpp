/*
 * Turns the text of single-shader files and effect files into checked in-memory parts; no GLSL is
 * compiled here. Both parsers walk the text line by line as views into the caller's bytes and copy
 * out only what they keep. The effect parser hands each embedded shader to the single-shader
 * parser, so both kinds of file obey the same header rules. A parsed effect then answers queries
 * by handles that count techniques from 1. Separate helpers decode packed vertex stream formats
 * into elements with byte offsets.
 */
#include "rendmod/common/ShaderContainer.h"

#include <cstring>
#include <memory>
#include <string_view>

namespace {

// Containers larger than this are refused (an int holds every size below).
constexpr size_t kMaxContainerBytes = 16u * 1024u * 1024u;

// The line starting at `at`: its text without "\r\n" and where the next
// line starts.
std::string_view LineAt(std::string_view text, size_t at, size_t* next) {
  // Without a "\n" the line runs to the end of the text and the next start is text.size(), which
  // is what ends the callers' loops.
  const size_t end = text.find('\n', at);
  const size_t stop = end == std::string_view::npos ? text.size() : end;
  *next = end == std::string_view::npos ? text.size() : end + 1;
  std::string_view line = text.substr(at, stop - at);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Splits off the first word of text (blank-separated); text keeps the rest.
std::string_view Word(std::string_view& text) {
  // Trimming both before and after the cut lets callers test text.empty() to learn whether
  // anything follows. From " vertex  1 " the word is "vertex" and text becomes "1"; from blanks
  // alone the word is empty.
  text = Trim(text);
  size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  const std::string_view word = text.substr(0, end);
  text.remove_prefix(end);
  text = Trim(text);
  return word;
}

bool ValidName(std::string_view name) {
  return !name.empty() && name.size() <= ContainerEffect::kMaxName;
}

// The first line of a shader: its stage; false when it is none.
bool ShaderHeader(std::string_view line, ShaderStage& stage) {
  // The line is a copy of the view, so eating its words leaves the caller's text alone. "vexshader
  // pixel 1" passes, while "vexshader pixel 2" and "vexshader pixel 1 x" fail.
  if (Word(line) != "vexshader") return false;
  const std::string_view which = Word(line);
  if (which == "vertex")
    stage = ShaderStage::kVertex;
  else if (which == "pixel")
    stage = ShaderStage::kPixel;
  else
    return false;
  const std::string_view version = Word(line);
  return (version.empty() || version == "1") && line.empty();
}

// Looks at the raw line, so the mark must be in the first column: an indented "@pass" stays part
// of a shader's body. The check after nine characters keeps a word such as "vexshaders" from
// ending a section.
bool StartsSection(std::string_view line) {
  return (!line.empty() && line[0] == '@') ||
         (line.substr(0, 9) == "vexshader" && (line.size() == 9 || IsBlank(line[9])));
}

}  // namespace

// On failure out.stage may already be changed, but source and firstLine are written only after
// every check has passed.
bool ParseShaderContainer(const void* bytes, size_t size, ShaderSource& out, std::string& error) {
  if (!bytes || size == 0) {
    error = "the shader is empty";
    return false;
  }
  if (size > kMaxContainerBytes) {
    error = "the shader is larger than " + std::to_string(kMaxContainerBytes) + " bytes";
    return false;
  }
  const std::string_view text(static_cast<const char*>(bytes), size);
  // Refused up front, as code that takes the source as a C string would stop at the zero and
  // compile only part of it.
  if (text.find('\0') != std::string_view::npos) {
    error = "the shader holds a zero byte";
    return false;
  }
  size_t next = 0;
  if (!ShaderHeader(LineAt(text, 0, &next), out.stage)) {
    error = "the shader does not start with \"vexshader vertex\" or \"vexshader pixel\"";
    return false;
  }
  const std::string_view source = text.substr(next);
  if (Trim(source).find_first_not_of("\r\n") == std::string_view::npos) {
    error = "the shader has no source";
    return false;
  }
  out.source.assign(source);
  // The header takes exactly one line, so the body begins on the second.
  out.firstLine = 2;
  return true;
}

int StreamElementSize(int type) {
  static const int kSizes[16] = {0, 4, 8, 12, 16, 4, 4, 4, 8, 4, 8, 4, 8, 4, 4, 4};
  // The range test also covers negative types, so a bad code gives 0 and never reads outside the
  // table.
  return type >= 0 && type < 16 ? kSizes[type] : 0;
}

// Elements are appended stream by stream, and their position in out is the attribute number. The
// format 0x253 gives type 3 at offset 0, type 5 at 12 and type 2 at 16. When this returns false,
// out may hold the elements decoded so far.
bool DecodeDeclaration(const int* formats, int count, std::vector<StreamElement>& out) {
  out.clear();
  if (count < 0 || count > kMaxDeclarationStreams || (count > 0 && !formats)) return false;
  for (int stream = 0; stream < count; ++stream) {
    // Unsigned, so that the shift for the eighth element brings in zeros even when the top bit is
    // set.
    const uint32_t code = uint32_t(formats[stream]);
    int offset = 0;
    for (int i = 0; i < 8; ++i) {
      const int type = int((code >> (4 * i)) & 0xF);
      // A zero ends this stream only; the next stream is still decoded, with offsets from 0 again.
      if (type == 0) break;
      // Four streams of eight elements could give 32, so the limit is checked before each one is
      // added.
      if (int(out.size()) >= kMaxStreamElements) return false;
      out.push_back({stream, type, offset});
      offset += StreamElementSize(type);
    }
  }
  return true;
}

// The last matching element decides, which relies on the rising offsets DecodeDeclaration
// produces. For 0x253 that is 16 + 8 = 24 bytes; a stream without elements gives 0.
int StreamVertexSize(const std::vector<StreamElement>& elements, int stream) {
  int size = 0;
  for (const StreamElement& element : elements)
    if (element.stream == stream) size = element.offset + StreamElementSize(element.type);
  return size;
}

// ---------------------------------------------------------------------------
// Effects.

ContainerEffect* ContainerEffect::Parse(const void* bytes, size_t size, std::string& error) {
  if (!bytes || size == 0 || size > kMaxContainerBytes) {
    error = size ? "the effect is too large" : "the effect is empty";
    return nullptr;
  }
  // Held by the unique_ptr until the end, so each failing return below frees the half-built
  // effect.
  auto effect = std::make_unique<ContainerEffect>();
  const std::string_view text(static_cast<const char*>(bytes), size);
  if (text.find('\0') != std::string_view::npos) {
    error = "the effect holds a zero byte";
    return nullptr;
  }
  size_t at = 0;
  std::string_view header = LineAt(text, 0, &at);
  if (Word(header) != "vexeffect" || (!header.empty() && header != "1")) {
    error = "the effect does not start with \"vexeffect\"";
    return nullptr;
  }
  int lineNumber = 1;
  // Reads lineNumber by reference, so the message names the line the parser has reached at the
  // time of the call.
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(lineNumber) + ": " + why;
    return nullptr;
  };
  while (at < text.size()) {
    const size_t start = at;
    // The position is passed by value and also written through the pointer: the line is cut at the
    // old one, and at then stands on the following line.
    std::string_view line = LineAt(text, at, &at);
    ++lineNumber;
    if (Trim(line).empty() || Trim(line).substr(0, 2) == "//") continue;
    std::string_view rest = line;
    const std::string_view directive = Word(rest);
    if (directive == "@technique") {
      const std::string_view name = Word(rest);
      if (!ValidName(name) || !rest.empty()) return fail("a technique needs one name");
      if (int(effect->techniques_.size()) >= kMaxTechniques) return fail("too many techniques");
      effect->techniques_.push_back({std::string(name), {}, {}});
    } else if (directive == "@annotation") {
      if (effect->techniques_.empty()) return fail("an annotation outside a technique");
      Technique& technique = effect->techniques_.back();
      // Annotations belong to the technique as a whole, so they must all come before its first
      // pass.
      if (!technique.passes.empty()) return fail("an annotation after a pass");
      const std::string_view key = Word(rest);
      std::string_view value = rest;
      // Removes one pair of quotes only, so blanks inside them survive and "" gives an empty
      // value. The length limit below counts what is left.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      if (!ValidName(key) || value.size() > kMaxValue) return fail("a malformed annotation");
      if (int(technique.annotations.size()) >= kMaxAnnotations) return fail("too many annotations");
      technique.annotations.emplace_back(std::string(key), std::string(value));
    } else if (directive == "@pass") {
      if (effect->techniques_.empty()) return fail("a pass outside a technique");
      Technique& technique = effect->techniques_.back();
      const std::string_view name = Word(rest);
      // Unlike a technique, a pass may go without a name, so ValidName, which refuses empty ones,
      // is not used.
      if (name.size() > kMaxName || !rest.empty()) return fail("a malformed pass");
      if (int(technique.passes.size()) >= kEffectMaxPasses) return fail("too many passes");
      technique.passes.push_back({std::string(name), {}, {}});
    } else if (directive == "vexshader") {
      if (effect->techniques_.empty() || effect->techniques_.back().passes.empty())
        return fail("a shader outside a pass");
      const int bodyLine = lineNumber + 1;
      // The section runs to the next directive or shader.
      size_t end = at;
      // Counts the body's lines while skipping them, so that lineNumber is right again when the
      // outer loop goes on after the shader.
      while (end < text.size()) {
        size_t after = 0;
        if (StartsSection(LineAt(text, end, &after))) break;
        end = after;
        ++lineNumber;
      }
      ShaderSource shader;
      std::string why;
      // Checks the slice from its header to the section's end. Only the stage is taken from the
      // result; the stored code is put together below from the original text.
      if (!ParseShaderContainer(text.data() + start, end - start, shader, why)) return fail(why);
      Pass& pass = effect->techniques_.back().passes.back();
      Section& section = shader.stage == ShaderStage::kVertex ? pass.vertex : pass.pixel;
      // Empty code can stand for "no shader" because stored code has at least its header line.
      // This refuses a second shader of one stage and a vertex shader after the pixel shader.
      if (!section.code.empty() || (shader.stage == ShaderStage::kVertex && !pass.pixel.code.empty()))
        return fail("a pass holds one vertex shader, then one pixel shader");
      // The text from start to at includes the header's line end, so "#line" begins a line of its
      // own. A header without a line end has no body and was refused above.
      section.code.assign(text.substr(start, at - start));
      section.code += "#line " + std::to_string(bodyLine) + "\n";
      section.code.append(text.substr(at, end - at));
      at = end;
    } else {
      return fail("\"" + std::string(directive) + "\" is no part of an effect");
    }
  }
  // From here the caller owns the effect.
  return effect.release();
}

// Appends to techniques without clearing it. The code pointers lead into this effect's own
// strings, so the records must not be used after the effect is gone.
bool ContainerEffect::ListTechniques(DynamicArray<EffectTechnique>& techniques) {
  for (size_t t = 0; t < techniques_.size(); ++t) {
    const Technique& technique = techniques_[t];
    EffectTechnique record;
    record.name = String(technique.name.c_str(), int(technique.name.size()));
    record.usable = technique.passes.empty() ? 0 : 1;
    // Handles start at 1; GetStringAnnotation takes them in this form and subtracts the 1.
    record.handle = int(t) + 1;
    for (size_t p = 0; p < technique.passes.size() && p < size_t(kEffectMaxPasses); ++p) {
      const Pass& pass = technique.passes[p];
      EffectPassCode& code = record.passes[p];
      code.name = String(pass.name.c_str(), int(pass.name.size()));
      if (!pass.vertex.code.empty()) {
        code.vertexCode = pass.vertex.code.data();
        code.vertexCodeSize = int(pass.vertex.code.size());
      }
      if (!pass.pixel.code.empty()) {
        code.pixelCode = pass.pixel.code.data();
        code.pixelCodeSize = int(pass.pixel.code.size());
      }
    }
    techniques.Add(record);
  }
  return true;
}

// Keys must match exactly, and the first of several equal keys wins. When this returns false,
// value is left as it was.
bool ContainerEffect::GetStringAnnotation(int technique, const char* name, String& value) {
  if (technique < 1 || technique > int(techniques_.size()) || !name) return false;
  for (const auto& [key, text] : techniques_[size_t(technique) - 1].annotations)
    if (key == name) {
      value = String(text.c_str(), int(text.size()));
      return true;
    }
  return false;
}
