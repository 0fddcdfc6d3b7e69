// HUD text through the OpenGL module, on Xvfb with Mesa's software
// rasterizer:
//   Text2000           40 lines of 50 glyphs a frame (2,000 glyphs, a colour
//                      code every fifth word) through HUD::Print, which
//                      splits the text at its codes, writes each part's
//                      glyph quads into the ring and draws each part;
//   its baseline       the same glyph quads laid out by a plain loop over
//                      the same text without its codes (each glyph's colour
//                      and the parts the codes split it into known
//                      beforehand), making the same draws as ours: for each
//                      part its own range of a ring locked, filled,
//                      unlocked and drawn. It leaves out setting the
//                      unchanged texture stages and states again before
//                      each part (it sets them once a frame) and the
//                      colour as a state (it goes in the vertices).
// Both sides begin, clear, end and present their frame on the same device,
// a frame of each in turn; before timing, both draw one frame and the
// pictures are compared pixel by pixel (exit 1 when they differ). Times are
// the CPU time of the benchmark's thread, which submits the draws; Mesa
// rasterizes on threads of its own, as it does in a game. Both sides make
// the same draws of the same pixels, so that work is the same on both and
// is left out: counted (LP_NUM_THREADS=0), the clear and the copy of the
// whole window into the picture, alike on both sides, hide what a draw
// costs to submit.

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/VirtualDisplay.h"
#include "core/files/DataPath.h"
#include "platform/sdl/SdlVideo.h"
#include "render/device/RenderModule.h"
#include "render/materials/MaterialSystem.h"
#include "rendmod/gl/GlRenderDevice.h"
#include "system/wiring/EngineWiring.h"
#include "ui/hud/HUD.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("Text2000", 1.2);

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kLines = 40;
constexpr int kWordsPerLine = 10;
constexpr uint32_t kTextColour = 0xFFE0E0E0u;

struct Vertex {
  float x, y, z;
  uint32_t color;
  float u, v;
};

// The text: lines of ten five-letter words, every fifth word after a
// colour code (the code's colour lasts to the word's end).
std::vector<std::string> Lines() {
  std::vector<std::string> lines;
  for (int l = 0; l < kLines; ++l) {
    std::string line;
    for (int w = 0; w < kWordsPerLine; ++w) {
      if (w) line += ' ';
      if (w % 5 == 0) line += std::string("#") + "0489b"[(l + w) % 5];
      for (int c = 0; c < 5; ++c) line += char('a' + (l * 7 + w * 3 + c) % 26);
    }
    lines.push_back(line);
  }
  return lines;
}

// A data folder holding the default font.
struct FontFiles {
  FontFiles() {
    char path[] = "/tmp/vex-bench-hud-XXXXXX";
    if (!mkdtemp(path)) return;
    folder = path;
    std::error_code error;
    std::filesystem::create_directories(folder / "fonts", error);
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                               folder / "fonts" / "arial.ttf", error);
    SetDataFolder((folder.string() + "/").c_str());
  }
  ~FontFiles() {
    SetDataFolder(nullptr);
    std::error_code error;
    if (!folder.empty()) std::filesystem::remove_all(folder, error);
  }
  std::filesystem::path folder;
};

struct Run {
  // Null when ready, else why not.
  const char* Open() {
    window = sdlvideo::CreateWindow("bench_hud", 0, 0, kWidth, kHeight, true, &id);
    if (!window) return "no window (no display)";
    sdlvideo::ShowWindow(window);
    SetRenderModule(VEX_BIN_DIR "/rendmod_gl.so");
    device = LoadRenderDevice(kRenderModuleDevice);
    if (!device || !device->Init(id) || !device->SetMode(kWidth, kHeight, false, 0))
      return "the OpenGL module makes no device here";
    void* module = dlopen(VEX_BIN_DIR "/rendmod_gl.so", RTLD_NOW | RTLD_NOLOAD);
    auto recordOf =
        module ? reinterpret_cast<GlDeviceRecordOfFunc>(dlsym(module, kGlDeviceRecordOfExport))
               : nullptr;
    record = recordOf ? recordOf(device) : nullptr;
    if (module) dlclose(module);
    ScreenVertex::FX = float(kWidth);
    ScreenVertex::FY = float(kHeight);
    materials = std::make_unique<MaterialSystem>(device);
    materials->Init();
    hud = std::make_unique<HUD>();
    if (!record || !hud->Init(device, materials.get())) return "the HUD did not start";
    baselineRing = device->CreateBuffer(nullptr, HUD::kVertexFormat, HUD::kRingVertices, 24);
    if (baselineRing <= 0) return "no buffer for the baseline";
    lines = Lines();
    // Each visible byte's colour, as the codes give it, and the parts HUD
    // draws: a code ends one, and so does the space that ends its colour.
    for (const std::string& line : lines) {
      std::string plain;
      std::vector<uint32_t> colours;
      std::vector<size_t> ends;
      uint32_t colour = kTextColour;
      for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#') {
          if (!plain.empty()) ends.push_back(plain.size());
          const char code = line[++i];
          colour = TextColorTable[code <= '9' ? code - '0' : code - 'a' + 10];
          continue;
        }
        if (line[i] == ' ' && colour != kTextColour) {
          ends.push_back(plain.size());
          colour = kTextColour;
        }
        plain += line[i];
        colours.push_back(colour);
      }
      ends.push_back(plain.size());
      plainLines.push_back(plain);
      plainColours.push_back(colours);
      partEnds.push_back(ends);
    }
    return nullptr;
  }
  ~Run() {
    hud.reset();
    materials.reset();
    if (device) {
      device->Shutdown();
      UnloadRenderDevice(device);
    }
    if (window) sdlvideo::DestroyWindow(window);
    ScreenVertex::FX = ScreenVertex::FY = 0.0f;
  }

  void Begin() {
    Viewport viewport;
    viewport.clearMask = kClearColor;
    viewport.clearColor = 0xFF203040u;
    viewport.Resize(kWidth, kHeight);
    device->BeginFrame(&viewport);
  }
  void End() {
    device->EndFrame();
    device->Present(id);
  }

  void Ours() {
    Begin();
    for (int l = 0; l < kLines; ++l) hud->Print(4, 4 + l * 11, lines[size_t(l)].c_str(), kTextColour);
    End();
  }

  // The same quads: the font's cells, the pen moved by whole advances, one
  // lock, one draw, the colour in the vertices.
  void Baseline() {
    Begin();
    const GFont& font = *hud->GetCurrentFont();
    TextureStage stages[2];
    InitTextureStage(stages[0], 0, font.texture->handle);
    stages[0].colorOp = kStageOpModulate;
    stages[0].colorArg = kStageArgDiffuse;
    stages[0].alphaOp = kStageOpModulate;
    stages[0].alphaArg = kStageArgDiffuse;
    stages[0].filter = kFilterBilinear;
    InitTextureStage(stages[1], 1, 0);
    stages[1].colorOp = kStageOpDisable;
    device->SetTextureStages(stages, 2);
    hud->SetRenderState();
    device->SetStreams(&baselineRing, 1, -1, 0);
    RenderStateBlock states;
    states.SetDefault2D();
    states.blend = kBlendTranslucent;
    device->SetRenderStates(&states);
    const float tw = float(font.textureWidth);
    const float th = float(font.textureHeight);
    int glyphs = 0;
    for (int l = 0; l < kLines; ++l) {
      const std::string& text = plainLines[size_t(l)];
      const std::vector<uint32_t>& colours = plainColours[size_t(l)];
      float penX = 4.0f;
      const float penY = float(4 + l * 11 - font.VertShift());
      size_t i = 0;
      for (const size_t end : partEnds[size_t(l)]) {
        // The part's range of the ring, wrapping as HUD's does.
        const int count = int(end - i) * 6;
        if (ringNext + count > HUD::kRingVertices) ringNext = 0;
        const int first = ringNext;
        ringNext += count;
        auto* out = static_cast<Vertex*>(device->LockVertexBuffer(baselineRing, first, count));
        int drawn = 0;
        for (; i < end; ++i) {
          const GFont::Cell& cell = font.CellOf(uint8_t(text[i]));
          const float w = (cell.u1 - cell.u0) * tw;
          if (text[i] != ' ') {
            const float h = (cell.v1 - cell.v0) * th;
            const float x0 = 2.0f * (penX - 0.5f) / kWidth - 1.0f;
            const float x1 = 2.0f * (penX + w - 0.5f) / kWidth - 1.0f;
            const float y0 = -(2.0f * (penY - 0.5f) / kHeight - 1.0f);
            const float y1 = -(2.0f * (penY + h - 0.5f) / kHeight - 1.0f);
            const uint32_t c = colours[i];
            Vertex* v = out + drawn * 6;
            v[0] = {x0, y1, 0, c, cell.u0, cell.v1};
            v[1] = {x0, y0, 0, c, cell.u0, cell.v0};
            v[2] = {x1, y1, 0, c, cell.u1, cell.v1};
            v[3] = {x1, y0, 0, c, cell.u1, cell.v0};
            v[4] = v[2];
            v[5] = v[1];
            ++drawn;
          }
          penX += float(int(w));
        }
        device->UnlockVertexBuffer(baselineRing);
        if (drawn > 0) device->Draw(kTriangleList, first, drawn * 2, -1, -1, 0);
        glyphs += drawn;
      }
    }
    End();
    drawnGlyphs = glyphs;
  }

  // One frame's picture, and the draws that reached OpenGL in it.
  std::vector<uint8_t> Picture(bool ours, int& draws) {
    record->config.capturePresent = true;
    ours ? Ours() : Baseline();
    record->config.capturePresent = false;
    draws = record->frame.draws;
    return record->presented;
  }

  sdlvideo::NativeWindow* window = nullptr;
  uint32_t id = 0;
  RenderDevice* device = nullptr;
  GlDeviceRecord* record = nullptr;
  std::unique_ptr<MaterialSystem> materials;
  std::unique_ptr<HUD> hud;
  int baselineRing = -1;
  int ringNext = 0;
  int drawnGlyphs = 0;
  std::vector<std::string> lines;
  std::vector<std::string> plainLines;
  std::vector<std::vector<uint32_t>> plainColours;
  std::vector<std::vector<size_t>> partEnds;  // per line, in the plain text
};

constexpr int kWarmUpFrames = 2;

// One device draws both sides' frames in turn, each timed by the CPU time
// of this thread: both see the same load of the machine.
void Text2000(benchmark::State& state) {
  FontFiles files;
  Run run;
  if (const char* error = run.Open()) {
    FailBenchmark(state, error);
    return;
  }
  for (int f = 0; f < kWarmUpFrames; ++f) {
    run.Baseline();
    run.Ours();
  }
  TimeInAlternatingBatches<ThreadCpuClock>(
      state, [&] { run.Baseline(); }, [&] { run.Ours(); });
  state.SetItemsProcessed(state.iterations() * run.drawnGlyphs);
}

BENCHMARK(Text2000)->Name("Text2000/ours")->UseManualTime();

// Both sides' pictures of the same frame, pixel by pixel, made with as
// many draws.
bool SamePictures() {
  FontFiles files;
  Run run;
  if (const char* error = run.Open()) {
    std::printf("pictures not compared: %s\n", error);
    return true;
  }
  int ourDraws = 0, theirDraws = 0;
  const std::vector<uint8_t> ours = run.Picture(true, ourDraws);
  const std::vector<uint8_t> theirs = run.Picture(false, theirDraws);
  size_t differ = 0;
  for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i) differ += ours[i] != theirs[i];
  const bool same = !ours.empty() && ours.size() == theirs.size() && differ == 0;
  std::printf("pictures %s (%d glyphs, %zu bytes differ); draws: ours %d, baseline %d\n",
              same ? "match" : "DIFFER", run.drawnGlyphs, differ, ourDraws, theirDraws);
  return same && ourDraws == theirDraws;
}

}  // namespace

int main(int argc, char** argv) {
  WireEngine();
  RestartOnVirtualDisplay(argc, argv);
  const bool same = SamePictures();
  const int timed = RunBenchmarks(argc, argv,
                                  {"--benchmark_repetitions=5",
                                   "--benchmark_report_aggregates_only=true"});
  return same && timed == 0 ? 0 : 1;
}
