// The view's frame over a world of n entities (500, 2,000 and 8,000), on the
// null renderer module from Bin/ with its call log and draw snapshots off:
//   Frame/ours/<n>      View::Render: the viewport, the visibility pass
//                       (each entity's box against the frustum), the
//                       category lists, the fog and shader constants, the
//                       entities' draws by category, the overlays and the
//                       present
//   its baseline        the same frame from plain records of the entities
//                       (box, world matrix and category, packed in one
//                       array in the world's order): each box tested
//                       against the viewport's frustum, the visible ones
//                       sorted near to far by squared distance from the
//                       eye (std::sort), each one's camera depth taken,
//                       then sorted into per-category lists, and the lists drawn with the
//                       same device calls, passes and projections as the
//                       view's. It leaves out what each entity does for
//                       itself in the frame (its volume update, its lights
//                       for the frame) and the visibility stamps.
// The entities are of the base kind, spread in a grid 2 m apart around the
// camera, five columns to every four rows whatever their number (about
// half behind it), in categories 1 to 3; each draws itself as a
// world matrix and one draw call. Before timing, both sides draw one frame
// with the call log on and must make the same calls, drawing the same
// entities in the same order (exit 1 when not). The two sides then draw
// frames in turn, each timed by the CPU time of the benchmark's thread, so
// a busy neighbour on the machine weighs on both alike and its time slices
// on neither. The ratio at each size has the goal: the view's walk keeps
// its ratio as the world grows.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/NullViewBench.h"
#include "rendmod/null/NullRenderDevice.h"
#include "scene/view/View.h"
#include "system/wiring/EngineWiring.h"
#include "world/World.h"
#include "world/entities/Entity.h"

// Goals (BenchRatio.h): at every size.
VEX_BENCH_GOAL("Frame", 1.3);

namespace {

constexpr int kSizes[] = {500, 2000, 8000};

std::vector<Entity*>* gDrawOrder = nullptr;

// An entity that draws: its world matrix and twelve triangles.
class DrawingEntity : public Entity {
 public:
  void Draw(RenderDevice* device, int) override {
    if (gDrawOrder) gDrawOrder->push_back(this);
    device->SetWorldMatrix(&worldMatrix);
    device->Draw(kTriangleList, 0, 12, -1, -1, 0);
  }
};

struct Setup {
  explicit Setup(int entities) {
    if (!null.ready) return;
    view = null.view;
    world = null.world;
    record = null.record;
    // A grid of boxes 2 m apart around the camera at the origin, which
    // looks toward -z: about half lie behind it or beside the frustum.
    const int columns = int(std::lround(std::sqrt(1.25 * entities)));
    const int rows = (entities + columns - 1) / columns;
    for (int i = 0; i < entities; ++i) {
      auto* entity = new DrawingEntity;
      const float x = float(i % columns - columns / 2) * 2.0f;
      const float z = float(i / columns - rows / 2) * 2.0f;
      entity->worldBox = BoundingBox(Vector(x - 0.5f, -0.5f, z - 0.5f), Vector(x + 0.5f, 0.5f, z + 0.5f));
      entity->worldMatrix.m[3][0] = x;
      entity->worldMatrix.m[3][2] = z;
      entity->gunPass = 1 + i % 3;
      world->AddEntity(entity);
    }
    for (Entity* entity = world->FirstEntity(); entity; entity = entity->NextInWorld())
      plain.push_back({entity->worldBox, entity->worldMatrix, entity->gunPass});
    visible.reserve(plain.size());
    for (std::vector<const PlainEntity*>& list : categories) list.reserve(plain.size());
    ready = true;
  }
  void Log(bool on) { null.Log(on); }

  void Ours() { view->Render(0.016f); }

  // The frame from the plain records: culled, listed by category, drawn
  // as the view draws its lists (category 1 in two passes forward; 2 and 3
  // forward then backward, with the depth-scaled projection).
  void Baseline() {
    RenderDevice* device = null.Device();
    Viewport& viewport = view->GetViewport();
    if (!BeginPlainViewFrame(device, viewport, fog9)) return;
    visible.clear();
    for (const PlainEntity& entity : plain) {
      const Vector centre = entity.box.GetCenter();
      if (viewport.frustum.BoxTest(centre, entity.box.GetHalfSize()) == 0) continue;
      const Vector offset = centre - viewport.eye;
      visible.push_back({&entity, offset.Dot(offset), 0.0f});
    }
    std::sort(visible.begin(), visible.end(),
              [](const Visible& a, const Visible& b) { return a.distance < b.distance; });
    const Matrix& camera = viewport.view;
    const Vector n(camera.m[0][2], camera.m[1][2], camera.m[2][2]);
    for (Visible& v : visible) {
      const BoundingBox& box = v.entity->box;
      const Vector corner(n.x >= 0.0f ? box.min.x : box.max.x,
                          n.y >= 0.0f ? box.min.y : box.max.y,
                          n.z >= 0.0f ? box.min.z : box.max.z);
      v.cameraDepth = n.Dot(corner) + camera.m[3][2];
    }
    for (std::vector<const PlainEntity*>& list : categories) list.clear();
    for (const Visible& v : visible)
      if (v.entity->category >= 0 && v.entity->category < int(categories.size()))
        categories[size_t(v.entity->category)].push_back(v.entity);
    auto draw = [device, this](const PlainEntity* entity) {
      if (drawn) drawn->push_back(&entity->matrix);
      device->SetWorldMatrix(&entity->matrix);
      device->Draw(kTriangleList, 0, 12, -1, -1, 0);
    };
    auto forward = [&](int category) {
      for (const PlainEntity* entity : categories[size_t(category)]) draw(entity);
    };
    auto backward = [&](int category) {
      const std::vector<const PlainEntity*>& list = categories[size_t(category)];
      for (auto it = list.rbegin(); it != list.rend(); ++it) draw(*it);
    };
    forward(1);
    forward(1);
    FinishPlainViewFrame(device, viewport, view->GetActiveWindow(), [&] {
      for (int category = 2; category <= 3; ++category) {
        forward(category);
        backward(category);
      }
    });
  }

  struct PlainEntity {
    BoundingBox box;
    Matrix matrix;
    int category;
  };
  struct Visible {
    const PlainEntity* entity;
    float distance;  // squared
    float cameraDepth;
  };
  std::vector<PlainEntity> plain;
  std::vector<Visible> visible;
  std::array<std::vector<const PlainEntity*>, 4> categories;
  // When set, the world matrices the baseline draws with, in order.
  std::vector<const Matrix*>* drawn = nullptr;

  NullModuleView null;
  View* view = nullptr;
  World* world = nullptr;
  NullDeviceRecord* record = nullptr;
  bool ready = false;
  // Taken from one frame of ours: the fog register.
  float fog9[4] = {};
};

// One frame of ours with the log on: the order of the entities' draws and
// the fog register the baseline sets alike.
std::vector<Entity*> LearnFrame(Setup& setup) {
  std::vector<Entity*> order;
  setup.Log(true);
  setup.record->ClearLog();
  gDrawOrder = &order;
  setup.Ours();
  gDrawOrder = nullptr;
  setup.Log(false);
  PlainFogRegister(setup.record->log, setup.fog9);
  return order;
}

// An iteration draws one frame of each side, both timed by the CPU time of
// the benchmark's thread: the benchmark's time is ours, the counter
// "baseline" the baseline's over the same stretch.
void Frame(benchmark::State& state) {
  const int entities = int(state.range(0));
  Setup setup(entities);
  if (!setup.ready) {
    FailBenchmark(state, "no null module or graphics device");
    return;
  }
  LearnFrame(setup);
  TimeInAlternatingBatches<ThreadCpuClock>(
      state, [&setup] { setup.Baseline(); }, [&setup] { setup.Ours(); });
  state.SetItemsProcessed(state.iterations() * entities);
}

BENCHMARK(Frame)->Name("Frame/ours")->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->UseManualTime();

bool SameCalls(int entities) {
  Setup setup(entities);
  if (!setup.ready) {
    std::printf("calls not compared: no null module or graphics device\n");
    return true;
  }
  const std::vector<Entity*> order = LearnFrame(setup);
  const std::vector<NullCall> ours = setup.record->log;
  setup.Log(true);
  setup.record->ClearLog();
  std::vector<const Matrix*> drawn;
  setup.drawn = &drawn;
  setup.Baseline();
  setup.drawn = nullptr;
  const std::vector<NullCall> theirs = setup.record->log;
  setup.Log(false);
  size_t differ = ours.size() == theirs.size() ? 0 : 1;
  // The log holds no matrices: the entities drawn are compared by their
  // world matrices, draw by draw, up to the order of those at the same
  // distance from the eye (each side sorts its own way).
  const Vector eye = setup.view->GetViewport().eye;
  auto distance = [&eye](const Matrix& m) {
    const Vector offset = Vector(m.m[3][0], m.m[3][1], m.m[3][2]) - eye;
    return offset.Dot(offset);
  };
  auto sameDraws = [&] {
    if (drawn.size() != order.size()) return false;
    std::vector<std::array<float, 3>> ourPlaces, theirPlaces;
    for (size_t i = 0; i < order.size(); ++i) {
      const Matrix& m = order[i]->worldMatrix;
      if (distance(m) != distance(*drawn[i])) return false;
      ourPlaces.push_back({m.m[3][0], m.m[3][1], m.m[3][2]});
      theirPlaces.push_back({drawn[i]->m[3][0], drawn[i]->m[3][1], drawn[i]->m[3][2]});
    }
    std::sort(ourPlaces.begin(), ourPlaces.end());
    std::sort(theirPlaces.begin(), theirPlaces.end());
    return ourPlaces == theirPlaces;
  };
  if (!sameDraws()) {
    std::printf("the baseline drew other entities or in another order (%zu draws against %zu)\n",
                drawn.size(), order.size());
    ++differ;
  }
  if (differ && ours.size() != theirs.size()) {
    std::printf("ours %zu calls, the baseline %zu; ours end:", ours.size(), theirs.size());
    for (size_t i = ours.size() > 6 ? ours.size() - 6 : 0; i < ours.size(); ++i)
      std::printf(" %s", NullOpName(ours[i].op));
    std::printf("\n");
  }
  std::printf("frame of %d: %zu calls, %zu entity draws, %s\n", entities, ours.size(),
              order.size(), differ ? "DIFFERENT calls" : "the same calls");
  return differ == 0;
}

}  // namespace

int main(int argc, char** argv) {
  WireEngine();
  benchmark::Initialize(&argc, argv);
  bool same = true;
  for (int entities : kSizes) same = SameCalls(entities) && same;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return same && BenchmarksPassed() ? 0 : 1;
}
