// Arbitrary bytes as the host's command line: split at zero bytes into the
// arguments, joined as the host joins them, and read for its options. What
// the options say must be what the line says: each flag is set exactly when
// its name occurs, a "-script" text is the end of the line, and a
// configuration or script-pack name is a piece of the line ending in ".ini"
// or ".pak" with no blank at either end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "editor/HostCommandLine.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string_view View(const String& text) {
  return text.AsChar() ? std::string_view(text.AsChar()) : std::string_view();
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void CheckName(std::string_view line, std::string_view name, std::string_view ending) {
  if (name.empty()) return;
  Check(name.size() >= ending.size() && name.substr(name.size() - ending.size()) == ending);
  Check(!IsBlank(name.front()) && !IsBlank(name.back()));
  Check(line.find(name) != std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  // The program's own name first, as in argv.
  std::vector<std::string> arguments{"VexEditor"};
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] == 0) {
      arguments.push_back(current);
      current.clear();
    } else {
      current += char(bytes[i]);
    }
  }
  arguments.push_back(current);
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());

  const String joined = JoinCommandLine(int(argv.size()), argv.data());
  const std::string_view line = View(joined);
  size_t expected = arguments.size() - 2;  // the blanks between them
  for (size_t i = 1; i < arguments.size(); ++i) expected += arguments[i].size();
  Check(line.size() == expected);

  const HostOptions options = ParseHostCommandLine(joined.AsChar());
  Check(options.dedicated == (line.find("-dedicated") != std::string_view::npos));
  Check(options.start == (line.find("-start") != std::string_view::npos));
  Check(options.script == (line.find("-script") != std::string_view::npos));
  if (options.script) {
    const std::string_view text = View(options.scriptText);
    Check(line.size() >= text.size() && line.substr(line.size() - text.size()) == text);
  } else {
    Check(View(options.scriptText).empty());
  }
  CheckName(line, View(options.cfgFile), ".ini");
  CheckName(line, View(options.scriptPack), ".pak");

  // The raw bytes as one line as well, up to the first zero byte.
  const std::string raw(reinterpret_cast<const char*>(bytes),
                        strnlen(reinterpret_cast<const char*>(bytes), size));
  ParseHostCommandLine(raw.c_str());
  ParseHostCommandLine(nullptr);
  return 0;
}
