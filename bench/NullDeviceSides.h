#pragma once
// What the benchmarks that draw on the null device built into their
// program share: the device (its call log and draw snapshots off until a
// side's log is wanted), the pair of sides registered over a fresh set-up
// each, one frame of each side's calls for the agreement check, and the
// colour channel packing their hand-written baselines use.
//
// A Setup is made with the log switch (Setup(bool logCalls)) and has Ours()
// and Baseline(), each one frame of its side, and a NullBenchDevice member
// named `null`. Both sides live in one set-up: ours and the baseline each
// keep their own particles and ring.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/math/VertexTypes.h"
#include "rendmod/null/NullRenderDevice.h"

struct NullBenchDevice {
  NullBenchDevice() : device(CreateDevice()), record(NullDeviceRecordOf(device)) {
    record->config.snapshotDraws = record->config.logCalls = false;
    device->Init(1);
    device->SetMode(640, 480, false, 0);
  }
  ~NullBenchDevice() {
    device->Shutdown();
    DestroyDevice(device);
  }
  NullBenchDevice(const NullBenchDevice&) = delete;
  NullBenchDevice& operator=(const NullBenchDevice&) = delete;

  RenderDevice* const device;
  NullDeviceRecord* const record;
};

// A colour channel of 0..1 as a byte: times 255, truncated, held to 0..255.
inline uint32_t BenchChannel(float value) {
  const int32_t byte = vertex_detail::Trunc(value * 255.0f);
  return uint32_t(byte < 0 ? 0 : byte > 255 ? 255 : byte);
}

// Registers "<name>/ours", timing frames of both sides over one set-up
// (ours, with the log off) in alternating batches by the CPU time of the
// benchmark's thread (BenchRatio.h), items per frame as given.
template <class Setup>
void RegisterSides(const std::string& name, int64_t itemsPerFrame) {
  benchmark::RegisterBenchmark((name + "/ours").c_str(), [itemsPerFrame](benchmark::State& state) {
    Setup setup(false);
    TimeInAlternatingBatches<ThreadCpuClock>(
        state, [&setup] { setup.Baseline(); }, [&setup] { setup.Ours(); });
    state.SetItemsProcessed(state.iterations() * itemsPerFrame);
  })->UseManualTime();
}

// The calls one frame of each side logs, on a set-up with the log on (both
// sides on the same set-up, ours first).
template <class Setup>
struct SideCalls {
  explicit SideCalls(Setup& setup) {
    NullDeviceRecord& record = *setup.null.record;
    record.ClearLog();
    setup.Ours();
    ours = record.log;
    record.ClearLog();
    setup.Baseline();
    baseline = record.log;
  }
  std::vector<NullCall> ours, baseline;
};
