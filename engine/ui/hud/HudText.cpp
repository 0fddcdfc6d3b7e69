// HUD text: colour markup, the plain glyph writer, the rectangle print,
// measuring, and the string operations on marked-up text.
#include <string_view>

#include "ui/hud/HUD.h"

namespace {

// The colour a code character selects, or the colour in force when it
// selects none (or codes do not apply to that colour).
uint32_t CodeColour(char code, uint32_t colour, bool multiColor) {
  // Black text ignores its codes and stays black, whatever its alpha. Otherwise the table entry
  // replaces the whole colour, alpha included; '#a' picks entry 10 and '#f' entry 15, while an
  // upper-case letter selects nothing.
  if (!multiColor || (colour & 0x00FFFFFFu) == 0) return colour;
  if (code >= '0' && code <= '9') return TextColorTable[code - '0'];
  if (code >= 'a' && code <= 'f') return TextColorTable[code - 'a' + 10];
  return colour;
}

// A white glyph vertex: the colour comes from the state block.
void Put(ScreenVertex& v, float x, float y, float u, float t) {
  v.x = x;
  v.y = y;
  v.z = 0.0f;
  v.color = 0xFFFFFFFFu;
  v.u = u;
  v.v = t;
}

// Searches [from, length) without looking for a terminator, so it works on pieces of a longer
// text; from equal to length gives npos.
size_t Find(const char* text, size_t from, size_t length, char c) {
  for (size_t i = from; i < length; ++i)
    if (text[i] == c) return i;
  return std::string_view::npos;
}

}  // namespace

// Widths are in unscaled font pixels. The result is the widest line, not the sum.
int HUD::LineWidth(const char* text, size_t length) const {
  if (!currentFont || !text) return 0;
  int widest = 0;
  int line = 0;
  for (size_t i = 0; i < length; ++i) {
    const auto c = uint8_t(text[i]);
    if (c == '\n') {
      if (line > widest) widest = line;
      line = 0;
      continue;
    }
    // The code character is skipped unread, so a line break right after '#' does not end the line
    // here.
    if (c == '#' && i + 1 < length) {
      ++i;
      continue;
    }
    if (c < 32) continue;
    line += currentFont->Advance(c);
  }
  // The last line has no break to close it, so it is compared here.
  return line > widest ? line : widest;
}

int HUD::GetTextWidth(const char* text) const {
  return text ? LineWidth(text, std::char_traits<char>::length(text)) : 0;
}

int HUD::GetTextHeight() const { return currentFont ? currentFont->asciiLineHeight : 0; }

int HUD::GetTextHeight(const char* text) const {
  if (!currentFont) return 0;
  // A null or empty text still counts as one line; "a\nb" counts two.
  int lines = 1;
  for (const char* p = text; p && *p; ++p) lines += *p == '\n';
  return lines * currentFont->asciiLineHeight;
}

void HUD::Print(int x, int y, const char* text, uint32_t colour, bool scaleToScreen, float scale,
                int screenWidth, int screenHeight) {
  if (!currentFont || !text) return;
  float sx = scale;
  float sy = scale;
  if (scaleToScreen) {
    // The scale is relative to a 1266 x 876 screen: a screenWidth of 633 halves it across.
    sx = float(screenWidth) * scale / 1266.0f;
    sy = float(screenHeight) * scale / 876.0f;
  }
  // The font's vertical shift is taken off here once; PrintMarked and PrintPlain expect a y that
  // already has it.
  PrintMarked(x, y - currentFont->VertShift(), text, std::char_traits<char>::length(text), colour,
              sx, sy);
}

// Markup: a code's colour lasts to the next space after it; the text from
// that space on is drawn in the colour this part began with.
void HUD::PrintMarked(int x, int y, const char* text, size_t length, uint32_t colour, float sx,
                      float sy) {
  // Example: "#1Hi there #2x" splits into "#1Hi", with "Hi" in entry 1, and " there #2x", where "
  // there " is in the base colour and "x" in entry 2.
  size_t start = 0;
  for (;;) {
    const size_t hash = Find(text, start, length, '#');
    if (hash == std::string_view::npos) {
      PrintPlain(x, y, text + start, length - start, colour, sx, sy);
      return;
    }
    // The search starts after the '#', so spaces before the first code stay in this part and do
    // not end it.
    const size_t space = Find(text, hash + 1, length, ' ');
    const size_t end = space == std::string_view::npos ? length : space;
    // [start, end): codes in it change the colour up to its end.
    int penX = x;
    uint32_t partColour = colour;
    size_t from = start;
    for (;;) {
      const size_t code = Find(text, from, end, '#');
      if (code == std::string_view::npos) {
        PrintPlain(penX, y, text + from, end - from, partColour, sx, sy);
        break;
      }
      PrintPlain(penX, y, text + from, code - from, partColour, sx, sy);
      penX += LineWidth(text + from, code - from);
      if (code + 1 >= end) {
        // A '#' that ends the text ends the drawing; one before a space
        // ends this part.
        if (end == length) return;
        break;
      }
      partColour = CodeColour(text[code + 1], partColour, multiColor);
      // Both characters are skipped even when the code selects no colour. The check above keeps
      // from at or below end, so the unsigned end - from cannot wrap.
      from = code + 2;
    }
    if (end == length) return;
    x += LineWidth(text + start, end - start);
    // The next part begins on the space itself, which is drawn there in the base colour. As end
    // lies past the '#', every round moves forward.
    start = end;
  }
}

void HUD::PrintPlain(int x, int y, const char* text, size_t length, uint32_t colour, float sx,
                     float sy) {
  // PrintMarked passes empty pieces, for instance before a code that opens a part; they leave here
  // before any device state is set.
  if (!currentFont || !device || length == 0) return;
  const GFont& font = *currentFont;
  TextureStage stages[2];
  InitTextureStage(stages[0], 0, 0);
  stages[0].colorOp = kStageOpModulate;
  stages[0].colorArg = kStageArgColor;
  stages[0].alphaOp = kStageOpModulate;
  stages[0].alphaArg = kStageArgColor;
  stages[0].filter = kFilterBilinear;
  InitTextureStage(stages[1], 1, 0);
  stages[1].colorOp = kStageOpDisable;
  device->SetTextureStages(stages, 2);
  device->SetStageTexture(0, font.texture ? font.texture->handle : 0);
  SetRenderState();
  SetStates(kBlendTranslucent, colour);

  const float fx = float(ViewWidth());
  const float fy = float(ViewHeight());
  // Cells hold texture fractions, so the texture size turns them into pixels: 0.25 to 0.375 of a
  // 256-wide texture is 32 pixels at scale 1.
  const float cellScaleX = float(font.textureWidth) * sx;
  const float cellScaleY = float(font.textureHeight) * sy;
  float penX = float(x);
  float penY = float(y);
  size_t at = 0;
  while (at < length) {
    const size_t chunk = length - at < size_t(kChunkGlyphs) ? length - at : size_t(kChunkGlyphs);
    // Only the chunk's own vertices are taken: the device uploads the whole
    // range locked, and a part of a few glyphs between colour codes would
    // otherwise send a full chunk's worth.
    ScreenVertex* out = TakeVertices(int(chunk) * 6);
    // Without vertices the rest of the text is dropped; chunks already drawn stay.
    if (!out) return;
    int glyphs = 0;
    for (size_t i = at; i < at + chunk; ++i) {
      const auto c = uint8_t(text[i]);
      if (c == '\n') {
        penX = float(x);
        penY += float(font.asciiLineHeight);
        continue;
      }
      if (c < 32) continue;
      const GFont::Cell& cell = font.CellOf(c);
      const float w = (cell.u1 - cell.u0) * cellScaleX;
      if (c != ' ') {
        const float h = (cell.v1 - cell.v0) * cellScaleY;
        // Pixels become clip space, moved by half a pixel: in a view 1024 wide, 0.5 maps to -1 and
        // 512.5 to 0. The vertical results are negated because clip space points up.
        const float left = 2.0f * (penX - 0.5f) / fx - 1.0f;
        const float right = 2.0f * (penX + w - 0.5f) / fx - 1.0f;
        const float top = -(2.0f * (penY - 0.5f) / fy - 1.0f);
        const float bottom = -(2.0f * (penY + h - 0.5f) / fy - 1.0f);
        ScreenVertex* v = out + glyphs * 6;
        Put(v[0], left, bottom, cell.u0, cell.v1);
        Put(v[1], left, top, cell.u0, cell.v0);
        Put(v[2], right, bottom, cell.u1, cell.v1);
        Put(v[3], right, top, cell.u1, cell.v0);
        // The second triangle reuses two corners, in an order that keeps the winding of the first.
        v[4] = v[2];
        v[5] = v[1];
        ++glyphs;
      }
      // The pen moves by whole pixels, so a width of 7.6 advances 7. A space has no quad but still
      // advances.
      penX += float(int(w));
    }
    device->UnlockVertexBuffer(vertexBuffer);
    // Spaces and control characters take room in the chunk but write no vertices, so only the
    // glyphs written are drawn.
    if (glyphs > 0) device->Draw(kTriangleList, firstVertex, 2 * glyphs, -1, -1, 0);
    at += chunk;
  }
}

void HUD::Print(const RECT& rect, const char* text, uint32_t colour, bool scaleToScreen,
                float scale, int screenWidth, int screenHeight) {
  if (!currentFont || !text) return;
  const float W = float(ViewWidth());
  const float H = float(ViewHeight());
  // The rectangle is in 1024 x 768 layout units: a left of 512 becomes 640 in a view 1280 wide.
  const int left = int(float(rect.left) * W / 1024.0f);
  const int top = int(float(rect.top) * H / 768.0f);
  const int width = int(float(rect.right - rect.left) * W / 1024.0f);
  const int height = int(float(rect.bottom - rect.top) * H / 768.0f);
  const int lineHeight = GetTextHeight();
  const int textWidth = GetTextWidth(text);
  // Text narrower than the box is centred in one Print; anything else is laid out word by word
  // from the left edge.
  if (textWidth < width) {
    Print(left + (width - textWidth) / 2, top + (height - lineHeight) / 2, text, colour,
          scaleToScreen, scale, screenWidth, screenHeight);
    return;
  }
  const std::string_view all(text);
  const int spaceWidth = GetTextWidth(" ");
  int remaining = width;
  int penY = top;
  std::string word;
  auto place = [&](std::string_view piece) {
    word.assign(piece);
    const int w = LineWidth(word.data(), word.size());
    // Example with a width of 100 and a space of 5: words of 40 and 50 go at offsets 0 and 45,
    // leaving 0, so a word of 30 starts the next line and leaves 65.
    if (w < remaining) {
      Print(left + (width - remaining), penY, word.c_str(), colour, scaleToScreen, scale,
            screenWidth, screenHeight);
      remaining -= w + spaceWidth;
    } else {
      penY += lineHeight;
      Print(left, penY, word.c_str(), colour, scaleToScreen, scale, screenWidth, screenHeight);
      remaining = width - w - spaceWidth;
    }
  };
  size_t wordStart = 0;
  for (;;) {
    const size_t space = all.find(' ', wordStart);
    const size_t lineBreak = all.find('\n', wordStart);
    if (lineBreak != std::string_view::npos && lineBreak < space) {
      // Text before a line break inside a word is still drawn; the words
      // after it start a new line.
      if (lineBreak > wordStart) place(all.substr(wordStart, lineBreak - wordStart));
      wordStart = lineBreak + 1;
      // No width is below 0, so the next piece must start a new line.
      remaining = 0;
    }
    const size_t end = space == std::string_view::npos ? all.size() : space;
    place(all.substr(wordStart, end - wordStart));
    if (space == std::string_view::npos) return;
    wordStart = space + 1;
  }
}

// Drops each '#' with whatever follows it, colour code or not: "#1Hi" gives "Hi". Null text gives
// an empty string.
String HUD::StripColorInfo(const String& text) {
  const char* p = text.AsChar();
  std::string out;
  for (size_t i = 0, n = p ? std::char_traits<char>::length(p) : 0; i < n; ++i) {
    if (p[i] == '#') {
      ++i;
      continue;
    }
    out += p[i];
  }
  return String(out.c_str(), int(out.size()));
}

String HUD::ColorSubstr(const String& text, int count) {
  const char* p = text.AsChar();
  const size_t n = p ? std::char_traits<char>::length(p) : 0;
  std::string out;
  int visible = 0;
  size_t i = 0;
  while (i < n) {
    if (p[i] == '#') {
      out += p[i++];
      if (i >= n) break;
      out += p[i++];
      if (i >= n) break;
    }
    out += p[i++];
    // The test comes after the copy, so count + 1 characters are kept: "#1abc" with count 1 gives
    // "#1ab", and a count of 0 or less still keeps one.
    if (++visible > count) break;
  }
  return String(out.c_str(), int(out.size()));
}

String PrepareString(const String& text) {
  const char* p = text.AsChar();
  std::string out(p ? p : "");
  for (size_t i = 0; i + 1 < out.size(); ++i)
    if (out[i] == '\\' && out[i + 1] == 'n') {
      // Two characters replace two, so the length holds. The space also ends a colour code's reach
      // before the break.
      out[i] = ' ';
      out[i + 1] = '\n';
      ++i;
    }
  return String(out.c_str(), int(out.size()));
}
