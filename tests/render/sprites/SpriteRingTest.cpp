// The sprite ring over the null renderer module: where each request
// starts, wrapping to the ring's start, refusals that move nothing, and
// the ring going with its device.
#include <gtest/gtest.h>

#include "render/sprites/SpriteRing.h"
#include "tests/support/NullRenderModule.h"

namespace {

TEST(SpriteRing, RequestsFollowEachOtherAndWrapWhenTheRestIsTooShort) {
  NullRenderModule module;
  ASSERT_TRUE(module.Loaded());
  SpriteRing ring;
  EXPECT_EQ(ring.Take(6), nullptr);  // no device yet
  ASSERT_TRUE(ring.Init(module.device));
  const CpuBuffer* buffer = module.record->Buffer(ring.Buffer());
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->format, SpriteRing::kVertexFormat);
  EXPECT_EQ(buffer->count, SpriteRing::kRingVertices);
  EXPECT_EQ(buffer->stride, SpriteRing::kVertexBytes);

  const struct {
    int n;
    bool taken;
    int start;  // after the request
  } steps[] = {
      {6, true, 0},      {6, true, 6},         {4084, true, 12},  // exactly to the end
      {1, true, 0},                                              // nothing left: from 0
      {4000, true, 1},   {96, true, 0},                          // 95 left: from 0
      {0, false, 0},     {-3, false, 0},       {4097, false, 0},  // refused, nothing moves
      {4096, true, 0},   {6, true, 0},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.n);
    SimpleVertex* out = ring.Take(step.n);
    EXPECT_EQ(out != nullptr, step.taken);
    EXPECT_EQ(ring.Start(), step.start);
    if (!out) continue;
    EXPECT_EQ(buffer->lockFirst, step.start);
    EXPECT_EQ(buffer->lockCount, step.n);
    ring.Unlock();
  }

  const int handle = ring.Buffer();
  ring.RenderCleanup();
  EXPECT_EQ(module.record->Buffer(handle), nullptr);
  EXPECT_EQ(ring.Take(6), nullptr);
}

}  // namespace
