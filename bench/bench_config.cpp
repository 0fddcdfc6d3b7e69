// Definition files against a plain parse of the same text:
//   ConfigParse/ours  ConfigFile::Parse of n sections of two options each;
//                     baseline: the same lines split by hand into a
//                     std::unordered_map of sections holding vectors of
//                     key/value strings. A ratio that stays flat from 1,000 to
//                     100,000 sections shows the parse grows with the text.
//   RegistryLoad/ours  a settings file loaded (RegistryFile::Load) and the
//                     engine's twelve values read from it, as at every
//                     start; baseline: the file read whole and split by hand
//                     into a std::unordered_map of lower-cased keys holding
//                     maps of lower-cased names to their data, then the
//                     twelve looked up. Files: 16 MiB of empty lines (0, the
//                     largest the reader takes) and 20,000 keys of ten values
//                     each (1).
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/objects/ConfigFile.h"
#include "platform/registry/RegistryFile.h"
#include "tests/support/TempFolder.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("ConfigParse", 2);
VEX_BENCH_GOAL("RegistryLoad", 1.3);

namespace {

// Each section is a header, two options and an empty line, all ended by CR LF, so the text grows
// in step with n. Section 0 reads [Emitter0], Texture = Particles/Smoke0.dds, Lifetime = 2.5.
std::string Sections(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    const std::string number = std::to_string(i);
    text += "[Emitter" + number + "]\r\nTexture = Particles/Smoke" + number +
            ".dds\r\nLifetime = 2.5\r\n\r\n";
  }
  return text;
}

void ConfigParseOurs(benchmark::State& state) {
  // Built before the timed loop, so only parsing and one look-up are measured.
  const std::string text = Sections(int(state.range(0)));
  for (auto _ : state) {
    ConfigFile config;
    config.Parse(text.data(), text.size());
    benchmark::DoNotOptimize(config.GetString("emitter0", "texture"));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void ConfigParseBaseline(benchmark::State& state) {
  const std::string text = Sections(int(state.range(0)));
  using Options = std::vector<std::pair<std::string, std::string>>;
  for (auto _ : state) {
    std::unordered_map<std::string, Options> sections;
    // Options standing before the first header would land here. The pointer stays good while
    // sections are added, since a rehash of an unordered_map does not move its elements.
    Options* current = &sections["<null>"];
    size_t start = 0;
    while (start < text.size()) {
      // Stops at either character, so a CR LF pair yields one extra empty line between them, which
      // matches neither branch below.
      size_t end = text.find_first_of("\r\n", start);
      if (end == std::string::npos) end = text.size();
      const std::string_view line(text.data() + start, end - start);
      if (!line.empty() && line[0] == '[') {
        // For [Emitter0] the bracket is found at 9, so 8 characters from position 1 give Emitter0.
        // A header seen twice goes on filling the same vector.
        current = &sections[std::string(line.substr(1, line.find(']') - 1))];
      } else if (const size_t equals = line.find('='); equals != std::string_view::npos) {
        // Nothing is trimmed here: the key keeps the space before the equals sign and the value
        // the one after it.
        current->emplace_back(std::string(line.substr(0, equals)),
                              std::string(line.substr(equals + 1)));
      }
      start = end + 1;
    }
    // Names keep their case on this side, so the look-up must spell the section as the text does.
    benchmark::DoNotOptimize(sections.find("Emitter0"));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

const char* const kRegistryNames[] = {"EXEpath",   "PlayerName", "LastHostName", "LastPassword",
                                      "LastPort",  "IsPublic",   "ServerMode",   "FragsLimit",
                                      "LastMap",   "SingleB",    "MultiB",       "MultiB2"};
const char kRegistryKey[] = "Software\\Sepulvane\\Vexador";

// Writes the file on the first request for its kind and hands out the same path afterwards, so
// both sides load identical bytes. The kind indexes a two-element array and must be 0 or 1.
const std::string& RegistryFixture(int kind) {
  static TempFolder folder;
  static std::string paths[2];
  std::string& path = paths[kind];
  if (!path.empty()) return path;
  std::string text;
  if (kind == 0) {
    // The 64 bytes held back leave room for the key appended below, which takes 56, so the file
    // ends 8 bytes short of 16 MiB.
    text.assign((16u << 20) - 64, '\n');
  } else {
    for (int key = 0; key < 20000; ++key) {
      text += "[Software\\Other\\Key" + std::to_string(key) + "]\n";
      for (int value = 0; value < 10; ++value)
        text += "Value" + std::to_string(value) + "=expand_sz:\"some text\"\n";
    }
  }
  // The key asked for comes last, behind all the filler, and holds PlayerName alone, so the other
  // eleven names find nothing in it.
  text += std::string("[") + kRegistryKey + "]\nPlayerName=expand_sz:\"Ann\"\n";
  path = folder / ("registry" + std::to_string(kind) + ".ini");
  // The temporary stream closes at the end of this statement, so the file is written out before
  // its path is returned.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Changes ASCII letters only, whatever the locale; other bytes pass through.
std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
  return out;
}

// Returns a view into the caller's characters, valid only as long as they are. A carriage return
// is dropped at the back only, which takes care of CR LF lines split at the line feed.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

void RegistryLoadOurs(benchmark::State& state) {
  const std::string& path = RegistryFixture(int(state.range(0)));
  for (auto _ : state) {
    registry::RegistryFile file;
    if (!file.Load(path)) FailBenchmark(state, "not loaded");
    std::string player;
    for (const char* name : kRegistryNames) {
      const registry::Value value = file.Query(kRegistryKey, name);
      // The first expandable string in the order of the names wins, which with this fixture is
      // PlayerName.
      if (value.type == registry::ValueType::kExpandString && player.empty()) player = value.text;
    }
    if (player != "Ann") FailBenchmark(state, "the player name was not found");
  }
}

void RegistryLoadBaseline(benchmark::State& state) {
  const std::string& path = RegistryFixture(int(state.range(0)));
  using Values = std::unordered_map<std::string, std::string>;
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    const std::string text = read.str();
    std::unordered_map<std::string, Values> keys;
    // Stays null until the first header, and value lines met before that are dropped.
    Values* current = nullptr;
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string_view line = Trimmed(std::string_view(text).substr(start, end - start));
      start = end + 1;
      // The length test comes first because front and back need a non-empty view, and it keeps
      // size minus 2 from wrapping.
      if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        current = &keys[LowerCase(Trimmed(line.substr(1, line.size() - 2)))];
      } else if (const size_t equals = line.find('=');
                 current && equals != std::string_view::npos && line[0] != ';') {
        // The first of two equal names within a key is kept, since emplace does not overwrite.
        current->emplace(LowerCase(Trimmed(line.substr(0, equals))),
                         std::string(Trimmed(line.substr(equals + 1))));
      }
    }
    std::string player;
    const Values& ours = keys[LowerCase(kRegistryKey)];
    for (const char* name : kRegistryNames) {
      const auto found = ours.find(LowerCase(name));
      // The prefix is 11 characters long with its opening quote. For Ann the data has 15, so 15 -
      // 12 = 3 characters from position 11 leave out the closing quote too.
      if (found != ours.end() && player.empty() && found->second.rfind("expand_sz:\"", 0) == 0)
        player = found->second.substr(11, found->second.size() - 12);
    }
    if (player != "Ann") FailBenchmark(state, "the player name was not found");
  }
}

}  // namespace

// The argument is the fixture's kind: 0 for the empty lines, 1 for the many keys.
BENCHMARK(RegistryLoadOurs)
    ->Name("RegistryLoad/ours")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RegistryLoadBaseline)
    ->Name("RegistryLoad/baseline")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ConfigParseOurs)->Name("ConfigParse/ours")->Arg(1000)->Arg(100000);
BENCHMARK(ConfigParseBaseline)->Name("ConfigParse/baseline")->Arg(1000)->Arg(100000);

VEX_BENCH_MAIN();
