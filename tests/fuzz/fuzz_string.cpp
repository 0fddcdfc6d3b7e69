// Arbitrary text through the String operations that take outside text:
// tokenising, path helpers, comparisons and hashing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/CRC.h"
#include "core/base/HashMap.h"
#include "core/base/String.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  // The input has no terminator of its own, so the std::string supplies one; going through c_str()
  // ends the tested text at the first zero byte.
  const String s(text.c_str());

  DynamicArray<String> tokens;
  String::Tokenize(s.AsChar(), " ,\t", tokens);
  String::TokenizeWithLiteral(s.AsChar(), " ,", tokens, '"');

  HashMap<int> map;
  for (int i = 0; i < tokens.Size(); ++i) *map.Insert(tokens[i]) = i;
  // Repeated tokens at even indexes ask for the same key again: a, b, a removes "a" twice.
  for (int i = 0; i < tokens.Size(); i += 2) map.Remove(tokens[i]);

  String::BaseName(s);
  String::GetPath(s);
  String::StripExtension(s);
  String::GetExtension(s);
  // Arguments stay within 0 to 6 and 0 to 4, yet can reach the text's end: size 3 gives SubStr(3,
  // 3).
  s.SubStr(int(size % 7), int(size % 5));
  s.LowerCase().EqualsNoCase(s);
  String::Sprintf("%s|%d", s.AsChar(), s.Len());
  GetStringCRC(s.AsChar());
  return 0;
}
