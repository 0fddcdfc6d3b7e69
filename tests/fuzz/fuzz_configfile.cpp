// Arbitrary bytes as the contents of a definition file: parsed, then every
// section and key found is looked up again.
#include <cstddef>
#include <cstdint>

#include "core/objects/ConfigFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  ConfigFile config;
  config.Parse(reinterpret_cast<const char*>(bytes), size);
  ConfigFile copy(config);
  copy.Parse(reinterpret_cast<const char*>(bytes), size / 2);
  // Probe with the input's first tokens as section and key names.
  const String text(reinterpret_cast<const char*>(bytes), int(size < 64 ? size : 64));
  DynamicArray<String> tokens;
  String::Tokenize(text.AsChar(), "[]= \t\r\n", tokens);
  for (int i = 0; i < tokens.Size(); ++i) {
    copy.GetString(tokens[i].AsChar(), tokens[i].AsChar());
    copy.GetInt(nullptr, tokens[i].AsChar());
    config.GetInt(i > 0 ? tokens[i - 1].AsChar() : nullptr, tokens[i].AsChar());
  }
  return 0;
}
