// The console's printing as it grows: one GameConsole::AddLine of a text of
// n units, on a HUD over the null renderer module from Bin/ with the fonts
// of Debian's DejaVu package (the console keeps its last 100 lines), and
// one GameConsole::AddMPMessage of it (the message lines CONSOLE.Print and
// CONSOLE.AddMessage add too; the last 4 are kept):
//   ConsoleText/growth/<n>      one line of n characters with no line
//                               break, wrapped at the console's width
//   ConsoleLines/growth/<n>     n short lines (20 characters each) joined
//                               by line breaks
//   MessageText/growth/<n>      ConsoleText's text as message lines
//   MessageLines/growth/<n>     ConsoleLines' text as message lines
// Each curve is printed as its time per unit at the largest size over that
// at the smallest (1.00x: printing grows with its text). Each text is
// checked to end as the console's last line (its last message line).

#include <fstream>
#include <sstream>
#include <string>

#include "bench/BenchRatio.h"
#include "core/files/DataPath.h"
#include "core/math/VertexTypes.h"
#include "render/materials/MaterialSystem.h"
#include "tests/support/NullRenderModule.h"
#include "tests/support/TempFolder.h"
#include "ui/console/GameConsole.h"
#include "ui/hud/HUD.h"

// Goals (BenchRatio.h).
// Printing grows with its text.
VEX_BENCH_GOAL("ConsoleText growth", 1.3);
VEX_BENCH_GOAL("ConsoleLines growth", 1.3);
VEX_BENCH_GOAL("MessageText growth", 1.3);
VEX_BENCH_GOAL("MessageLines growth", 1.3);

namespace {

std::string ReadWhole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The HUD as the engine makes it, its fonts in a data folder of its own.
struct ConsoleSetup {
  TempFolder scratch;
  NullRenderModule null;
  MaterialSystem materials{null.device};
  HUD hud;
  bool ready = false;

  ConsoleSetup() {
    if (!null.Loaded()) return;
    ScreenVertex::FX = 1024.0f;
    ScreenVertex::FY = 768.0f;
    SetDataFolder((scratch.Path() + "/data/").c_str());
    const std::string sans = ReadWhole("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const std::string mono = ReadWhole("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf");
    if (sans.empty() || mono.empty()) return;
    scratch.Write("data/fonts/arial.ttf", sans);
    scratch.Write("data/fonts/courbd.ttf", mono);
    materials.Init();
    ready = hud.Init(null.device, &materials) == 1;
  }
  ~ConsoleSetup() {
    SetDataFolder(nullptr);
    ScreenVertex::FX = 0.0f;
    ScreenVertex::FY = 0.0f;
  }
};

// Letters and spaces, as printed text runs.
std::string Words(size_t length, size_t seed) {
  std::string text(length, ' ');
  for (size_t i = 0; i < length; ++i)
    if ((i + seed) % 7 != 6) text[i] = char('a' + (i * 13 + seed) % 26);
  return text;
}

// The console's output lines (AddLine), or its message lines (AddMPMessage).
enum class Into { kOutput, kMessages };

// The last line the console keeps of what it was given.
const std::string* LastKept(GameConsole& console, Into into) {
  if (into == Into::kOutput)
    return console.GetOutput().empty() ? nullptr : &console.GetOutput().back();
  return console.GetMessages().empty() ? nullptr : &console.GetMessages().back().text;
}

void Print(benchmark::State& state, Into into, const std::string& text,
           const std::string& lastLine) {
  ConsoleSetup setup;
  if (!setup.ready) return FailBenchmark(state, "the HUD could not start");
  GameConsole& console = setup.hud.Console();
  for (auto _ : state) {
    console.Clear();
    if (into == Into::kOutput)
      console.AddLine(text.c_str(), GameConsole::kConsoleColour);
    else
      console.AddMPMessage(text.c_str(), 0xFFFFFFFFu);
  }
  const std::string* last = LastKept(console, into);
  if (!last || !text.ends_with(*last) || (!lastLine.empty() && *last != lastLine))
    FailBenchmark(state, "the text did not end as the console's last line");
  state.counters["lines_kept"] =
      double(into == Into::kOutput ? console.GetOutput().size() : console.GetMessages().size());
}

// The text of n short lines, and its last line.
std::string Lines(int64_t n, std::string& last) {
  std::string text;
  for (int64_t i = 0; i < n; ++i) {
    last = Words(20, size_t(i));
    text += last;
    if (i + 1 < n) text += '\n';
  }
  return text;
}

void Text(benchmark::State& state, Into into) {
  Print(state, into, Words(size_t(state.range(0)), 0), "");
}

void ManyLines(benchmark::State& state, Into into) {
  std::string last;
  const std::string text = Lines(state.range(0), last);
  Print(state, into, text, last);
}

void ConsoleText(benchmark::State& state) { Text(state, Into::kOutput); }
void ConsoleLines(benchmark::State& state) { ManyLines(state, Into::kOutput); }
void MessageText(benchmark::State& state) { Text(state, Into::kMessages); }
void MessageLines(benchmark::State& state) { ManyLines(state, Into::kMessages); }

}  // namespace

BENCHMARK(ConsoleText)
    ->Name("ConsoleText/growth")
    ->Arg(10000)->Arg(40000)->Arg(160000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ConsoleLines)
    ->Name("ConsoleLines/growth")
    ->Arg(625)->Arg(2500)->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(MessageText)
    ->Name("MessageText/growth")
    ->Arg(10000)->Arg(40000)->Arg(160000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(MessageLines)
    ->Name("MessageLines/growth")
    ->Arg(625)->Arg(2500)->Arg(10000)
    ->Unit(benchmark::kMillisecond);

VEX_BENCH_MAIN()
