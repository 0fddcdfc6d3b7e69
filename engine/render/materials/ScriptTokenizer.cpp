/*
 * Cuts script text into lower-cased words and single delimiters, and turns words into the integer
 * codes of small tables. SetText copies the text and resets the scan; NextToken then moves
 * position on and leaves its result in token, delimiter and hasWord, while tokenStart and
 * previousDelimiter let Unread step back one token. The Parse functions without an argument take
 * their word from the virtual NextToken, so WordTokenizer can feed them a word set beforehand. The
 * static ones map a word the caller already holds.
 */
#include "render/materials/ScriptTokenizer.h"

#include <cstring>

namespace {

bool IsDelimiter(char c) {
  switch (c) {
    case '(':
    case ')':
    case ',':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
      return true;
    default:
      return false;
  }
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

}  // namespace

void ScriptTokenizer::SetText(const char* bytes, int size) {
  const int length = bytes && size > 0 ? int(strnlen(bytes, size_t(size))) : 0;
  text.Resize(length + 1);
  if (length > 0) std::memcpy(text.Elements(), bytes, size_t(length));
  text[length] = 0;
  position = tokenStart = 0;
  previousDelimiter = delimiter = 0;
  token[0] = 0;
  tokenLength = 0;
  inQuotes = false;
  hasWord = false;
  overflowed = false;
}

// Keeps the terminated word in token but sets tokenLength to 0, so the next NextToken writes from
// the start of the buffer while Token() still answers this word.
void ScriptTokenizer::Finish() {
  token[tokenLength] = 0;
  for (int i = 0; i < tokenLength; ++i) token[i] = Lower(token[i]);
  tokenLength = 0;
  hasWord = true;
}

int ScriptTokenizer::NextToken() {
  previousDelimiter = delimiter;
  tokenStart = position;
  delimiter = 0;
  hasWord = false;
  if (overflowed) return 0;
  const int length = text.Size() > 0 ? text.Size() - 1 : 0;
  while (position < length) {
    const char c = text[position++];
    if (c == '"') {
      if (inQuotes) {
        inQuotes = false;
        break;
      }
      inQuotes = true;
      continue;
    }
    if (!inQuotes) {
      if (c == '/' && position < length && text[position] == '/') {
        // A word runs straight into the comment: hand it out first and step back onto the first
        // slash, so the next call meets "//" again and skips it.
        if (tokenLength > 0) {
          Finish();
          --position;
          return 1;
        }
        while (position < length && text[position] != '\n') ++position;
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        if (tokenLength > 0) {
          Finish();
          return 1;
        }
        continue;
      }
      if (IsDelimiter(c)) {
        delimiter = c;
        // With a word pending, position goes back onto the delimiter, which the next call returns
        // alone. "tile[" gives the word tile with '[' as its delimiter, then '[' with hasWord
        // false.
        if (tokenLength > 0) {
          Finish();
          --position;
        }
        return 1;
      }
    }
    // The 257th character still fits, and token keeps one more place for the zero; the 258th sets
    // overflowed, after which NextToken answers 0 until SetText.
    if (tokenLength >= kMaxToken) {
      // Refused whole: a cut word would run into the next token.
      overflowed = true;
      tokenLength = 0;
      token[0] = 0;
      return 0;
    }
    token[tokenLength++] = c;
  }
  if (tokenLength > 0) {
    Finish();
    return 1;
  }
  return 0;
}

// Goes back one token only: a second call in a row changes nothing more. token and hasWord keep
// what was read, so a caller can still ask HasWord() after the step back.
void ScriptTokenizer::Unread() {
  position = tokenStart;
  delimiter = previousDelimiter;
}

int ScriptTokenizer::Line() const {
  int line = 1;
  for (int i = 0; i < tokenStart && i < text.Size(); ++i)
    if (text[i] == '\n') ++line;
  return line;
}

// ---------------------------------------------------------------- words

int ScriptTokenizer::Lookup(const Word* table, int count, const char* word) {
  for (int i = 0; i < count; ++i)
    if (std::strcmp(table[i].text, word) == 0) return table[i].value;
  return -1;
}

// The cases of -1 differ in what is left: at the end nothing was read, a lone delimiter is put
// back, and an unknown word stays consumed with hasWord true, so that the caller can Unread it.
template <int N>
int ScriptTokenizer::ParseWord(const Word (&table)[N]) {
  if (!NextToken()) return -1;
  if (!hasWord) {
    Unread();
    return -1;
  }
  return Lookup(table, N, token);
}

int ScriptTokenizer::ParseBlendMode() {
  static const Word kTable[] = {
      {"none", 0},        {"alpha", 1},           {"add", 2},         {"modulate", 3},
      {"filter", 4},      {"translucent", 5},     {"invmodulate", 6}, {"subtract", 7},
      {"revsubtract", 8}, {"desttranslucent", 9}, {"destalpha", 10},  {"modulate2x", 11}};
  return ParseWord(kTable);
}

int ScriptTokenizer::ParseCompare() {
  static const Word kTable[] = {{"never", 0},        {"less", 1},    {"equal", 2},
                                {"lessequal", 3},    {"greater", 4}, {"notequal", 5},
                                {"greaterequal", 6}, {"always", 7}};
  return ParseWord(kTable);
}

int ScriptTokenizer::ParseStencilOp() {
  static const Word kTable[] = {{"keep", 0},    {"zero", 1},   {"replace", 2}, {"incrsat", 3},
                                {"decrsat", 4}, {"invert", 5}, {"incr", 6},    {"decr", 7}};
  return ParseWord(kTable);
}

int ScriptTokenizer::ParseCull() {
  static const Word kTable[] = {{"none", 0}, {"ccw", 1}, {"cw", 2}};
  return ParseWord(kTable);
}

int ScriptTokenizer::ParseFill() {
  static const Word kTable[] = {{"solid", 0}, {"lines", 1}, {"points", 2}};
  return ParseWord(kTable);
}

int ScriptTokenizer::ParseTexOp() {
  static const Word kTable[] = {
      {"modulate", 5},          {"modulate2x", 6},       {"add", 7},
      {"addsigned", 8},         {"addsigned2x", 9},      {"blenddiffuse", 10},
      {"blendtexture", 11},     {"blendcolor", 12},      {"blendprevious", 13},
      {"modulatealphaadd", 14}, {"previousmodulate", 15}};
  return ParseWord(kTable);
}

int ScriptTokenizer::ParseTexArg() {
  static const Word kTable[] = {
      {"previous", 1}, {"diffuse", 2}, {"color", 3}, {"texture", 4}, {"previous_ar", 5}};
  return ParseWord(kTable);
}

int ScriptTokenizer::ParseTexGen(const char* word) {
  static const Word kTable[] = {
      {"position", 64}, {"normal", 32}, {"reflect", 128}, {"worldspace", 8}, {"worldorient", 16}};
  return word ? Lookup(kTable, 5, word) : -1;
}

int ScriptTokenizer::ParseAddress(const char* word) {
  static const Word kTable[] = {{"wrap", 1}, {"clamp", 2}, {"mirror", 3}};
  return word ? Lookup(kTable, 3, word) : -1;
}

int ScriptTokenizer::ParseFilter(const char* word) {
  static const Word kTable[] = {{"point", 1}, {"bilinear_nomips", 2}, {"bilinear", 3}};
  return word ? Lookup(kTable, 3, word) : -1;
}

// Finish sets hasWord, so the table functions accept the word, and since NextToken here reads
// nothing they can map it repeatedly. Null leaves an empty word, which no table has, so they
// answer -1.
void WordTokenizer::SetWord(const char* word) {
  tokenLength = 0;
  if (word)
    while (tokenLength < kMaxToken && word[tokenLength]) {
      token[tokenLength] = word[tokenLength];
      ++tokenLength;
    }
  Finish();
}

// Stream format words: character i of the word (at most eight) gives the
// four bits at 4 x i, '1' to '4' that many floats, 'c' or 'C' a packed
// colour (5). Where the character at position 2 is none of these, the rest
// of the word from there names a packed type for bits 8 to 11 and the word
// ends:
//
//   "ub4" 6   "s2" 7   "s4" 8   "s2n" 9   "s4n" 10   "us2n" 11   "us4n" 12
//   "ub4n" 13   "ud3" 14   "d3n" 15   anything else 0
//
// Any other character ends the word. "ntu" is 0x233 (three floats, three
// floats, two floats) and "tu2" 0x224.
int ParseStreamFormat(const char* word) {
  if (!word) return 0;
  if (std::strcmp(word, "ntu") == 0) return 0x233;
  if (std::strcmp(word, "tu2") == 0) return 0x224;
  static const char* const kPacked[] = {"ub4",  "s2",   "s4",   "s2n", "s4n",
                                        "us2n", "us4n", "ub4n", "ud3", "d3n"};
  int code = 0;
  for (int i = 0; i < 8 && word[i]; ++i) {
    const char c = word[i];
    int bits = 0;
    if (c >= '1' && c <= '4')
      bits = c - '0';
    else if (c == 'c' || c == 'C')
      bits = 5;
    if (bits) {
      // "32" gives 3 | 2 << 4 = 0x23. Eight characters fill 32 bits, and as the largest value is 5
      // the sign bit stays clear.
      code |= bits << (4 * i);
      continue;
    }
    // "33ub4n" has given 0x33 by now; ub4n is entry 7, so 13 goes to bits 8 to 11 and the code is
    // 0xD33.
    if (i == 2)
      for (int k = 0; k < 10; ++k)
        if (std::strcmp(word + 2, kPacked[k]) == 0) code |= (6 + k) << 8;
    break;
  }
  return code;
}
