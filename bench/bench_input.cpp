// The input system's pass beside the least work its events ask for:
//   Pass/ours      64 device events (32 presses, 32 releases of 40 bound
//                  keys, two sets taking turns) queued and one Tick: the
//                  statuses, the action bits, the dispatch to the (empty)
//                  receiver slots and the fire keys
//   Pass/baseline  the same pass written plainly: a scancode-to-action
//                  table, the presses setting their actions' bits, the fire
//                  bits from the keys held before the pass, the releases
//                  clearing theirs; its bits must equal ours after every
//                  pass of a warm-up run (checked before timing)
// Both report "allocs", the heap allocations per iteration (C++ and Lua
// alike: this program counts every malloc, calloc and realloc of the
// process); a steady pass makes none.
#include <cstddef>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/HeapCounter.h"
#include "core/script/Script.h"
#include "input/device/DIInputSystem.h"
#include "tests/support/FakeInputDevice.h"

namespace {

constexpr WindowHandle kWindow = 1;
constexpr int kBoundKeys = 40;
constexpr int kKeysPerSet = 32;
// The actions the keys are bound to, in turn.
constexpr int kActions[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 24, 25, 26, 27, 28, 30, 31};

// Forty letters, digits and F keys bound to the actions that set bits
// (fire and movement among them; no weapon keys, whose presses run Lua).
std::vector<int> BoundScancodes() {
  std::vector<int> scancodes;
  for (int usage = 4; scancodes.size() < size_t(kBoundKeys); ++usage)
    if (KeyCodeFromScancode(usage) > 0) scancodes.push_back(usage);
  return scancodes;
}

// The 64 events of a pass: the presses of one set and the releases of the
// other.
std::vector<InputDeviceEvent> PassEvents(const std::vector<int>& scancodes, int pass) {
  std::vector<InputDeviceEvent> events;
  const int down = pass % 2 ? 8 : 0, up = pass % 2 ? 0 : 8;
  for (int i = 0; i < kKeysPerSet; ++i) {
    InputDeviceEvent event;
    event.kind = InputDeviceEvent::kKey;
    event.window = kWindow;
    event.down = true;
    event.code = scancodes[size_t(down + i)];
    events.push_back(event);
    event.down = false;
    event.code = scancodes[size_t(up + i)];
    events.push_back(event);
  }
  return events;
}

void CountAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs"] = double(HeapAllocations() - before) / double(state.iterations());
}

void Pass_ours(benchmark::State& state) {
  Script script;
  script.Init();
  FakeInputDevice device;
  device.focusWindow = kWindow;
  DIInputSystem input(kWindow, device, script);
  const std::vector<int> scancodes = BoundScancodes();
  for (int i = 0; i < kBoundKeys; ++i)
    input.BindKey(kActions[i % 16], KeyCodeFromScancode(scancodes[size_t(i)]), String());
  const std::vector<InputDeviceEvent> passes[2] = {PassEvents(scancodes, 0),
                                                   PassEvents(scancodes, 1)};
  // Warm up: the lists reach their size.
  for (int pass = 0; pass < 4; ++pass) {
    for (const InputDeviceEvent& event : passes[pass % 2]) device.events.Push(event);
    input.Tick();
  }

  int pass = 0;
  const uint64_t before = HeapAllocations();
  for (auto _ : state) {
    for (const InputDeviceEvent& event : passes[pass++ % 2]) device.events.Push(event);
    input.Tick();
    benchmark::DoNotOptimize(input.GetActionStatus());
  }
  CountAllocations(state, before);
}

// The action bits of a pass, worked out plainly from the events.
struct PlainPass {
  int actionOf[512] = {};  // by scancode
  bool held[512] = {};     // keys down when the pass began
  unsigned long status = 0;

  static unsigned long Bit(int action) { return 1ul << action; }

  void Run(const std::vector<InputDeviceEvent>& events) {
    status &= ~(Bit(kActionNextWeapon) | Bit(kActionPreviousWeapon));
    for (const InputDeviceEvent& event : events) {
      const int action = actionOf[event.code];
      if (event.down && action != kActionNone && action != kActionFire &&
          action != kActionAlternativeFire)
        status |= Bit(action);
    }
    status &= ~(Bit(kActionFire) | Bit(kActionAlternativeFire));
    if (!(status & Bit(kActionFireBestWeapon1)))
      for (int code = 0; code < 512; ++code)
        if (held[code] && (actionOf[code] == kActionFire || actionOf[code] == kActionAlternativeFire))
          status |= Bit(actionOf[code]);
    for (const InputDeviceEvent& event : events) {
      const int action = actionOf[event.code];
      if (!event.down && action != kActionFire && action != kActionAlternativeFire)
        status &= ~Bit(action);
    }
    for (const InputDeviceEvent& event : events) held[event.code] = event.down;
  }
};

PlainPass MakePlainPass(const std::vector<int>& scancodes) {
  PlainPass plain;
  for (int i = 0; i < kBoundKeys; ++i) plain.actionOf[scancodes[size_t(i)]] = kActions[i % 16];
  return plain;
}

void Pass_baseline(benchmark::State& state) {
  const std::vector<int> scancodes = BoundScancodes();
  const std::vector<InputDeviceEvent> passes[2] = {PassEvents(scancodes, 0),
                                                   PassEvents(scancodes, 1)};
  // The same bits as ours, pass after pass.
  {
    Script script;
    script.Init();
    FakeInputDevice device;
    device.focusWindow = kWindow;
    DIInputSystem input(kWindow, device, script);
    for (int i = 0; i < kBoundKeys; ++i)
      input.BindKey(kActions[i % 16], KeyCodeFromScancode(scancodes[size_t(i)]), String());
    PlainPass plain = MakePlainPass(scancodes);
    for (int pass = 0; pass < 8; ++pass) {
      for (const InputDeviceEvent& event : passes[pass % 2]) device.events.Push(event);
      input.Tick();
      plain.Run(passes[pass % 2]);
      if (plain.status != input.GetActionStatus()) {
        FailBenchmark(state, "the plain pass sets other bits than ours");
        return;
      }
    }
  }
  PlainPass plain = MakePlainPass(scancodes);
  int pass = 0;
  const uint64_t before = HeapAllocations();
  for (auto _ : state) {
    plain.Run(passes[pass++ % 2]);
    benchmark::DoNotOptimize(plain.status);
    benchmark::ClobberMemory();
  }
  CountAllocations(state, before);
}

}  // namespace

BENCHMARK(Pass_baseline)->Name("Pass/baseline");
BENCHMARK(Pass_ours)->Name("Pass/ours");

VEX_BENCH_MAIN()
