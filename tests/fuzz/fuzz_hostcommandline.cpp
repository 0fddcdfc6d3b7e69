// Arbitrary bytes as the host's command line: split at zero bytes into the
// arguments and read for the host's options and the engine's line. What
// the options say must be what the arguments say: each flag is set exactly
// when an argument is its name, a "-script" text is the end of the line,
// and a configuration or script-pack name ends in ".ini" or ".pak" with no
// blank at either end. The engine's line, read back by the engine's own
// reader, gives every argument as one token (in double quotes when it holds
// a blank or is empty), or is refused when an argument holds a double quote.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/DynamicArray.h"
#include "editor/host/HostCommandLine.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string_view View(const String& text) {
  return text.AsChar() ? std::string_view(text.AsChar()) : std::string_view();
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void CheckName(std::string_view name, std::string_view ending) {
  if (name.empty()) return;
  Check(name.size() >= ending.size() && name.substr(name.size() - ending.size()) == ending);
  Check(!IsBlank(name.front()) && !IsBlank(name.back()));
}

bool Has(const std::vector<std::string>& arguments, const char* option) {
  for (size_t i = 1; i < arguments.size(); ++i)
    if (arguments[i] == option) return true;
  return false;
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
  const int argc = int(argv.size());

  const HostOptions options = ParseHostArguments(argc, argv.data());
  Check(options.dedicated == Has(arguments, "-dedicated"));
  Check(options.start == Has(arguments, "-start"));
  Check(options.script == Has(arguments, "-script"));
  if (!options.script) Check(View(options.scriptText).empty());
  CheckName(View(options.cfgFile), ".ini");
  CheckName(View(options.scriptPack), ".pak");

  String line, refused;
  bool quoted = false;
  for (size_t i = 1; i < arguments.size(); ++i) quoted |= arguments[i].find('"') != std::string::npos;
  const bool written = EngineCommandLine(argc, argv.data(), line, refused);
  Check(written == !quoted);
  if (written) {
    DynamicArray<String> tokens;
    String::TokenizeWithLiteral(line.AsChar(), " ", tokens, '"');
    Check(size_t(tokens.Size()) == arguments.size() - 1);
    for (size_t i = 1; i < arguments.size(); ++i) {
      const std::string& argument = arguments[i];
      const bool blank = argument.empty() || argument.find(' ') != std::string::npos;
      Check(View(tokens[int(i - 1)]) == (blank ? "\"" + argument + "\"" : argument));
    }
  }
  ParseHostArguments(0, nullptr);
  return 0;
}
