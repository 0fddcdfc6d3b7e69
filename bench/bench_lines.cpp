// The line renderer on the null device built into this program, its call
// log off:
//   Lines10000/ours          10,000 segments through LineRender::DrawLine,
//                            each set up, written into the ring and drawn
//   Lines10000/baseline      a plain loop issuing the same device calls and
//                            filling the same vertices
//   Wireframe10000/ours      10,002 edges (3,334 triangles) through
//                            LineRender::DrawWireframe, drawn in whole-ring
//                            batches
//   Wireframe10000/baseline  a plain loop filling the same batches
// Before timing, each pair draws once with the call log on; the logs (every
// call with its arguments) and the ring's bytes must be the same (exit 1
// when not).

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/base/DynamicArray.h"
#include "core/math/VertexTypes.h"
#include "render/lines/LineRender.h"
#include "rendmod/null/NullRenderDevice.h"
#include "system/wiring/EngineWiring.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("Lines10000", 1.2);
VEX_BENCH_GOAL("Wireframe10000", 1.2);

namespace {

constexpr int kLines = 10000;
constexpr int kTriangles = 3334;

const Matrix kIdentity = render_detail::kIdentity;

// Holds one device with its line renderer and one open frame: the constructor begins the frame and
// the destructor ends it, so the passes run in between draw into that same frame. Each benchmark
// and each side of Same builds its own Setup, and no ring position or log is shared between them.
struct Setup {
  explicit Setup(bool logCalls) {
    device = CreateDevice();
    record = NullDeviceRecordOf(device);
    // The settings are copied, two fields are changed and the copy is handed back before Init, so
    // the device's other settings stay as they were.
    NullDeviceConfig config = record->config;
    // Draws are not snapshotted even when calls are logged; Same judges the vertices by the ring's
    // bytes after the pass.
    config.snapshotDraws = false;
    config.logCalls = logCalls;
    NullConfigure(device, record, config);
    device->Init(1);
    device->SetMode(640, 480, false, 0);
    lines.device = device;
    lines.buffer = device->CreateBuffer(nullptr, LineRender::kVertexFormat,
                                        LineRender::kRingVertices, LineRender::kVertexBytes);
    for (int i = 0; i < kLines; ++i) {
      // Start points form a grid of 100 by 100. Segment 250 has a = 50 and b = 2, so it runs from
      // (50, 0, 2) to (50.5, 1.02, 1.5).
      const float a = float(i % 100), b = float(i / 100);
      from.push_back(Vector(a, 0.0f, b));
      to.push_back(Vector(a + 0.5f, 1.0f + 0.01f * b, b - 0.5f));
      // The product wraps at 32 bits and the shift leaves 24 of them, so the alpha byte stays FF.
      // Segment 1 gets 0x9E3779B1 >> 8 = 0x9E3779, hence the colour 0xFF9E3779.
      colours.push_back(0xFF000000u | uint32_t(i * 2654435761u >> 8));
    }
    // Triangles share no vertices: each takes three consecutive entries, which is how the baseline
    // walks the mesh.
    mesh.Resize(kTriangles * 3);
    for (int i = 0; i < mesh.Size(); ++i) {
      mesh[i].position = Vector(float(i % 97), float(i % 13) * 0.5f, float(i / 97));
      mesh[i].normal = Vector(0, 1, 0);
    }
    placement = kIdentity;
    // Makes the placement differ from kIdentity, so the matrix set for the mesh and the one set
    // back after it are different values.
    placement.m[3][0] = 2.0f;
    Viewport viewport;
    device->BeginFrame(&viewport);
  }
  ~Setup() {
    device->EndFrame();
    device->Shutdown();
    DestroyDevice(device);
  }

  // What LineRender::SetState issues without a graphics device around it.
  void CommonState() {
    // Order and repetition matter here, because Same compares the two logs entry by entry; a call
    // merged or moved would count as a difference.
    device->SetUntexturedStages();
    TextureStage stage;
    InitTextureStage(stage, 0, -1);
    device->SetTextureStages(&stage, 1);
    InitTextureStage(stage, 1, -1);
    device->SetTextureStages(&stage, 1);
    device->SetStreams(&lines.buffer, 1, -1, 0);
    device->SetShader(-1, kVertexShader);
    device->SetShader(-1, kPixelShader);
  }
  void States(uint8_t testFlags, uint8_t blend, uint32_t colour) {
    RenderStateBlock states;
    states.testFlags = testFlags;
    states.blend = blend;
    states.cull = kCullCounterClockwise;
    states.color = colour;
    device->SetRenderStates(&states);
  }
  // Advances the caller's pointer by one vertex of three floats, so successive calls fill vertices
  // back to back. The colour is not part of the vertex; it travels in the render states.
  static void Put(float*& out, const Vector& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out += 3;
  }

  void LinesOurs() {
    for (int i = 0; i < kLines; ++i) lines.DrawLine(from[size_t(i)], to[size_t(i)], colours[size_t(i)], true);
  }
  void LinesBaseline() {
    // The cursor is taken from the renderer and written back after the loop, so the ring position
    // carries over from one pass to the next.
    int cursor = lines.cursor;
    for (int i = 0; i < kLines; ++i) {
      CommonState();
      device->SetWorldMatrix(&kIdentity);
      States(kStateDepthTest | kStateDepthWrite | kStateColorWrite, kBlendNone, colours[size_t(i)]);
      int start = cursor;
      cursor += 2;
      // A segment may end exactly at the ring's end, but one that would pass it starts again at
      // vertex 0. With a ring of 1,000 vertices, cursor 998 gives start 998 and cursor 1,000; the
      // next segment gets start 0 and cursor 2.
      if (cursor > LineRender::kRingVertices) {
        start = 0;
        cursor = 2;
      }
      float* out = static_cast<float*>(device->LockVertexBuffer(lines.buffer, start, 2));
      Put(out, from[size_t(i)]);
      Put(out, to[size_t(i)]);
      device->UnlockVertexBuffer(lines.buffer);
      device->Draw(kLineList, start, 1, -1, -1, 0);
    }
    lines.cursor = cursor;
  }

  void WireframeOurs() { lines.DrawWireframe(mesh, placement, 0xFF40C040u); }
  void WireframeBaseline() {
    CommonState();
    // CommonState has already made this call; the repeat belongs to the sequence that is compared
    // with DrawWireframe's.
    device->SetUntexturedStages();
    States(kStateDepthTest | kStateColorWrite, kBlendAdd, 0xFF40C040u);
    device->SetWorldMatrix(&placement);
    float* ring = static_cast<float*>(device->LockVertexBuffer(lines.buffer, 0, 0));
    int count = 0;
    for (int i = 0; i + 2 < mesh.Size(); i += 3) {
      // The batch is drawn before a triangle that would fill the ring exactly, not only before one
      // that would overflow it. With a ring of 600 vertices, a count of 594 triggers the draw of
      // 297 lines.
      if (count + 6 >= LineRender::kRingVertices) {
        device->UnlockVertexBuffer(lines.buffer);
        device->Draw(kLineList, 0, count / 2, -1, -1, 0);
        ring = static_cast<float*>(device->LockVertexBuffer(lines.buffer, 0, 0));
        count = 0;
      }
      float* out = ring + count * 3;
      const Vector& a = mesh[i].position;
      const Vector& b = mesh[i + 1].position;
      const Vector& c = mesh[i + 2].position;
      Put(out, a);
      Put(out, b);
      Put(out, b);
      Put(out, c);
      Put(out, c);
      Put(out, a);
      count += 6;
    }
    device->UnlockVertexBuffer(lines.buffer);
    // A flush in the loop is followed by the triangle that caused it, so the count is zero here
    // only when the mesh holds no whole triangle.
    if (count > 0) device->Draw(kLineList, 0, count / 2, -1, -1, 0);
    device->SetWorldMatrix(&kIdentity);
  }

  RenderDevice* device = nullptr;
  // Obtained from the device and read by Same for the log and the buffers, so it is used only
  // while the Setup is alive.
  NullDeviceRecord* record = nullptr;
  LineRender lines;
  std::vector<Vector> from, to;
  std::vector<uint32_t> colours;
  DynamicArray<MeshVertex> mesh;
  Matrix placement;
};

void LinesOurs(benchmark::State& state) {
  // Built outside the timed loop with the log off, so neither the device's creation nor the
  // logging weighs on the result.
  Setup setup(false);
  for (auto _ : state) setup.LinesOurs();
  state.SetItemsProcessed(state.iterations() * kLines);
}
void LinesBaseline(benchmark::State& state) {
  Setup setup(false);
  for (auto _ : state) setup.LinesBaseline();
  state.SetItemsProcessed(state.iterations() * kLines);
}
void WireframeOurs(benchmark::State& state) {
  Setup setup(false);
  for (auto _ : state) setup.WireframeOurs();
  // Counts edges, three per triangle: 3,334 * 3 = 10,002 per pass.
  state.SetItemsProcessed(state.iterations() * kTriangles * 3);
}
void WireframeBaseline(benchmark::State& state) {
  Setup setup(false);
  for (auto _ : state) setup.WireframeBaseline();
  state.SetItemsProcessed(state.iterations() * kTriangles * 3);
}

BENCHMARK(LinesOurs)->Name("Lines10000/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(LinesBaseline)->Name("Lines10000/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(WireframeOurs)->Name("Wireframe10000/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(WireframeBaseline)->Name("Wireframe10000/baseline")->Unit(benchmark::kMicrosecond);

bool SameCall(const NullCall& a, const NullCall& b) {
  // Arguments are compared byte by byte, so floats must match exactly: 0.0 and -0.0 count as
  // different.
  return a.op == b.op && a.result == b.result && std::memcmp(a.args, b.args, sizeof(a.args)) == 0 &&
         std::memcmp(a.floats, b.floats, sizeof(a.floats)) == 0;
}

// One pass of each side with the log on: the same calls and the same ring.
bool Same(const char* name, void (Setup::*ours)(), void (Setup::*baseline)()) {
  Setup a(true), b(true);
  // Drops the calls logged while the Setup was built, leaving just those of the pass.
  a.record->ClearLog();
  b.record->ClearLog();
  (a.*ours)();
  (b.*baseline)();
  // Comparing the sizes first also keeps the loop from indexing past the end of the second log.
  bool same = a.record->log.size() == b.record->log.size();
  for (size_t i = 0; same && i < a.record->log.size(); ++i)
    same = SameCall(a.record->log[i], b.record->log[i]);
  // The buffer handle is one higher than its index in the record's list.
  const NullBuffer& ringA = a.record->buffers[size_t(a.lines.buffer) - 1];
  const NullBuffer& ringB = b.record->buffers[size_t(b.lines.buffer) - 1];
  same = same && ringA.bytes == ringB.bytes;
  std::printf("%s: %s (%zu calls)\n", name, same ? "same calls and vertices" : "DIFFERENT",
              a.record->log.size());
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  WireEngine();
  benchmark::Initialize(&argc, argv);
  // The single & evaluates both sides, so the second pair is still checked and printed when the
  // first one differs.
  const bool same = Same("Lines10000", &Setup::LinesOurs, &Setup::LinesBaseline) &
                    Same("Wireframe10000", &Setup::WireframeOurs, &Setup::WireframeBaseline);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The benchmarks run even after a mismatch; the exit code is 0 only when both pairs matched and
  // BenchmarksPassed agrees.
  return same && BenchmarksPassed() ? 0 : 1;
}
