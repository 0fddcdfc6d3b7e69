// Definition files against a plain parse of the same text:
//   ConfigParse/ours  ConfigFile::Parse of n sections of two options each;
//                     baseline: the same lines split by hand into a
//                     std::unordered_map of sections holding vectors of
//                     key/value strings. A ratio that stays flat from 1,000 to
//                     100,000 sections shows the parse grows with the text.
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/objects/ConfigFile.h"

namespace {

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
    Options* current = &sections["<null>"];
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find_first_of("\r\n", start);
      if (end == std::string::npos) end = text.size();
      const std::string_view line(text.data() + start, end - start);
      if (!line.empty() && line[0] == '[') {
        current = &sections[std::string(line.substr(1, line.find(']') - 1))];
      } else if (const size_t equals = line.find('='); equals != std::string_view::npos) {
        current->emplace_back(std::string(line.substr(0, equals)),
                              std::string(line.substr(equals + 1)));
      }
      start = end + 1;
    }
    benchmark::DoNotOptimize(sections.find("Emitter0"));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

BENCHMARK(ConfigParseOurs)->Name("ConfigParse/ours")->Arg(1000)->Arg(100000);
BENCHMARK(ConfigParseBaseline)->Name("ConfigParse/baseline")->Arg(1000)->Arg(100000);

VEX_BENCH_MAIN();
