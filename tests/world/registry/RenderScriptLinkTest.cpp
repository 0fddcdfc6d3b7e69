// The link through which the world's entities and the script libraries ask
// the running engine about drawing: the engine's answers by default (the
// scene installs them when the engine loads), a test's link over them, the
// base answers without either.
#include <gtest/gtest.h>

#include "world/registry/RenderScriptLink.h"

namespace {

struct QuietLink : RenderScriptLink {
  MaterialSystem* GetMaterialSystem() override { return nullptr; }
  Camera* GetActiveCamera() override { return nullptr; }
  Viewport* GetActiveViewport() override { return nullptr; }
};

// Takes the default link away for the scope, then puts it back.
struct WithoutDefault {
  WithoutDefault() : saved(SetDefaultRenderScriptLink(nullptr)) {}
  ~WithoutDefault() { SetDefaultRenderScriptLink(saved); }
  RenderScriptLink* saved;
};

TEST(RenderScriptLinkTest, AnInstalledLinkStandsOverTheEnginesUntilNullPutsThemBack) {
  RenderScriptLink* engine = GetRenderScriptLink();
  QuietLink first, second;
  EXPECT_EQ(SetRenderScriptLink(&first), nullptr) << "nothing installed over the default";
  EXPECT_EQ(GetRenderScriptLink(), &first);
  EXPECT_EQ(SetRenderScriptLink(&second), &first);
  EXPECT_EQ(GetRenderScriptLink(), &second);
  EXPECT_EQ(SetRenderScriptLink(nullptr), &second);
  EXPECT_EQ(GetRenderScriptLink(), engine);
}

TEST(RenderScriptLinkTest, WithoutTheEnginesAnswersTheBaseAnswersNothing) {
  RenderScriptLink* engine = GetRenderScriptLink();
  {
    WithoutDefault absent;
    EXPECT_EQ(absent.saved, engine) << "the scene installed the engine's answers at load";
    RenderScriptLink* base = GetRenderScriptLink();
    ASSERT_NE(base, nullptr);
    EXPECT_NE(base, engine);
    EXPECT_EQ(base->GetMaterialSystem(), nullptr);
    EXPECT_EQ(base->GetActiveCamera(), nullptr);
    EXPECT_EQ(base->GetActiveViewport(), nullptr);
    EXPECT_EQ(base->GetGraphicsDevice(), nullptr);
    EXPECT_EQ(base->GetInputSystem(), nullptr);
    EXPECT_EQ(base->FramesPerSecond(), 0);
    // A test's link still stands over the base.
    QuietLink mine;
    SetRenderScriptLink(&mine);
    EXPECT_EQ(GetRenderScriptLink(), &mine);
    SetRenderScriptLink(nullptr);
    EXPECT_EQ(GetRenderScriptLink(), base);
  }
  EXPECT_EQ(GetRenderScriptLink(), engine);
}

}  // namespace
