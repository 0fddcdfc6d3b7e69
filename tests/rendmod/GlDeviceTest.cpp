// The OpenGL module from Bin/, driven through the RenderDevice contract on a
// virtual display: what a draw must put into which pixel, computed here from
// the records (not from the golden images), and how the device behaves at
// its edges: refused requests, bad ranges, the state filter, presenting.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/math/Matrix.h"
#include "render/device/RenderModule.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/image/Image.h"
#include "tests/rendmod/GlTestSupport.h"
#include "tests/support/ImageFiles.h"
#include "tools/scenes/RenderScenes.h"
#include "tools/scenes/SceneKit.h"

// No library this test program opens is ever unloaded: an unloaded
// library's thread-local storage stays listed in the threads' tables, and
// LeakSanitizer's tracer crashes reading it at exit (Mesa, the fonts and
// the sound libraries load and unload libraries of their own). Calls from
// every library reach this definition before the C library's.
extern "C" int dlclose(void*) noexcept { return 0; }

namespace {

// Opaque black, so a pixel that no draw reached reads back as 0. The probes for untouched pixels
// compare with 0u for that reason and would have to change together with this value.
constexpr uint32_t kBackground = 0xFF000000;

// Pictures are compared as 0xRRGGBB, so the alpha byte of a source colour has to go before the
// comparison.
uint32_t RgbOf(uint32_t argb) { return argb & 0xFFFFFF; }

// One channel of a blend: s and d in 0..1.
struct Channels {
  float r, g, b, a;
};

Channels Unpack(uint32_t argb) {
  return {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
          float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f};
}

// Clamps before rounding to the nearest step, as an 8-bit colour buffer stores a blend's result: a
// sum of 1.2 becomes 255 and a difference of -0.1 becomes 0. The expected values can therefore be
// written as plain formulas without limits of their own.
uint32_t Pack(float r, float g, float b) {
  auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return byte(r) << 16 | byte(g) << 8 | byte(b);
}

TEST_F(GlDeviceTest, ReportsTheHardwareClassItIsGivenAndTheDisplaysModes) {
  VEX_ON_VIRTUAL_DISPLAY();
  GlDeviceConfig config;
  config.hwClass = kHwClassR200;
  ASSERT_NO_FATAL_FAILURE(Open(config));
  EXPECT_EQ(device->hwClass, kHwClassR200);
  EXPECT_EQ(device->caps, 0u);
  // An assertion, because the next check indexes the list with the count less one, which an empty
  // list would put at -1.
  ASSERT_GT(device->displayModeCount, 0);  // Xvfb's screen: 1024 x 768
  EXPECT_EQ(device->displayModes[device->displayModeCount - 1].width, 1024);
  EXPECT_FALSE(record->renderer.empty());
  int width = 0, height = 0;
  device->GetBackBufferSize(&width, &height);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
}

// Full screen keeps the display's mode: the window covers the display and
// the picture is drawn at its size, whatever size was asked for, so it is
// neither cropped nor stretched. The display's modes are the sizes the game
// offers for its window.
TEST_F(GlDeviceTest, FullScreenCoversTheDisplayAtItsOwnSize) {
  // The last entry of the mode list is taken as the display's own size, and both sizes asked for
  // must end in it.
  VEX_ON_VIRTUAL_DISPLAY();
  GlDeviceConfig config;
  config.capturePresent = true;
  ASSERT_NO_FATAL_FAILURE(Open(config));
  ASSERT_GT(device->displayModeCount, 0);
  const DisplayMode& screen = device->displayModes[device->displayModeCount - 1];
  // One size is narrower than the screen and one is a pixel wider (1025 on a screen of 1024), so a
  // device that took the request literally would fail in one direction or the other.
  for (const int asked : {640, screen.width + 1}) {
    SCOPED_TRACE(asked);
    ASSERT_TRUE(device->SetMode(asked, 480, true, 0));
    int width = 0, height = 0;
    // The back buffer and the window's client area are checked separately: only when both equal
    // the screen is the picture shown pixel for pixel.
    device->GetBackBufferSize(&width, &height);
    EXPECT_EQ(width, screen.width);
    EXPECT_EQ(height, screen.height);
    int windowWidth = 0, windowHeight = 0;
    sdlvideo::GetClientSize(window, &windowWidth, &windowHeight);
    EXPECT_EQ(windowWidth, screen.width);
    EXPECT_EQ(windowHeight, screen.height);
  }
  // The picture fills the window to its far corner (from the second frame:
  // the driver takes the window's new size at the swap that follows it).
  sdlvideo::ShowWindow(window);
  Viewport viewport;
  viewport.clearColor = 0xFF00C000;
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(device->BeginFrame(&viewport));
    device->EndFrame();
    device->Present(windowId);
  }
  // These two stop the test on a mismatch, because the offsets computed below use the screen's
  // size to index the captured bytes.
  ASSERT_EQ(record->presentedWidth, screen.width);
  ASSERT_EQ(record->presentedHeight, screen.height);
  // The capture holds three bytes a pixel, red first, without padding between rows. On a 1024 x
  // 768 screen the far corner is at (767 * 1024 + 1023) * 3, the last three bytes.
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{screen.width - 1, screen.height - 1}}) {
    const uint8_t* p =
        &record->presented[(size_t(y) * size_t(screen.width) + size_t(x)) * 3];
    EXPECT_EQ(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2], 0x00C000u) << x << ", " << y;
  }

  // A window size the driver cannot draw is refused and leaves full screen
  // as it was.
  SDL_Window* const native = reinterpret_cast<SDL_Window*>(window);
  EXPECT_FALSE(device->SetMode(record->maxTextureSize + 1, 480, false, 0));
  EXPECT_TRUE(SDL_GetWindowFlags(native) & SDL_WINDOW_FULLSCREEN_DESKTOP);

  ASSERT_TRUE(device->SetMode(640, 480, false, 0)) << "and back to a window";
  // In SDL 2 this flag is two bits, the plain full-screen bit among them, so a zero result means
  // that the window is in neither kind of full screen.
  EXPECT_FALSE(SDL_GetWindowFlags(native) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  int width = 0, height = 0;
  device->GetBackBufferSize(&width, &height);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
}

// The class a device reports by default is the settings file's "HWClass",
// by number or by name; anything else is class 6, and the device's
// description (the start-up report's renderer line) says the setting was
// passed over.
TEST_F(GlDeviceTest, TheSettingsFileChoosesTheHardwareClass) {
  // No window or display is needed here: the devices are created, described and destroyed, but not
  // initialised.
  ASSERT_TRUE(module.Loaded()) << module.Error();
  auto describe = module.Find<DeviceDescriptionFunc>(kDeviceDescriptionExport);
  ASSERT_NE(describe, nullptr);
  setenv("VEX_REGISTRY_INI", (folder / "registry.ini").c_str(), 1);
  // A refused value and a missing one both end in class 6, so the class alone cannot tell them
  // apart. The third column does: it holds the text the description must contain, or null where
  // the description must not mention the setting at all.
  const struct {
    const char* value;
    int hwClass;
    const char* said;  // what the description says of the setting
  } cases[] = {{"dword:00000002", 2, nullptr},
               {"sz:\"R200\"", 4, nullptr},
               {"expand_sz:\"tnl\"", 1, nullptr},
               {"dword:00000007", 6, "HWClass 7 is no hardware class: class 6"},
               {"dword:00000000", 6, "HWClass 0 is no hardware class: class 6"},
               {"dword:00000009", 6, "HWClass 9 is no hardware class: class 6"},
               {"sz:\"bogus\"", 6, "HWClass \"bogus\" is no hardware class: class 6"},
               {"sz:\"nv45\"", 6, "HWClass \"nv45\" is no hardware class: class 6"},
               {nullptr, 6, nullptr}};
  for (const auto& c : cases) {
    // The file is written whole for each case, so no value is left over from the case before. The
    // null value writes the section line alone, which tests the default.
    std::string text = "[Software\\Sepulvane\\Vexador]\n";
    if (c.value) text += std::string("HWClass=") + c.value + "\n";
    folder.Write("registry.ini", text);
    // A new device for each case: the class is checked straight after create, so it has to be
    // chosen there, before any Init, and from the file as it is now.
    RenderDevice* made = module.create();
    const char* const name = c.value ? c.value : "(no value)";
    EXPECT_EQ(made->hwClass, c.hwClass) << name;
    const std::string description = describe(made);
    if (c.said)
      EXPECT_NE(description.find(c.said), std::string::npos) << name << ": " << description;
    else
      EXPECT_EQ(description.find("HWClass"), std::string::npos) << name << ": " << description;
    // The device goes back through the module that made it before the next one is created, so one
    // device exists at a time.
    module.destroy(made);
  }
  unsetenv("VEX_REGISTRY_INI");
}

// Takes the path the game takes: the module is named, GraphicsDevice creates the device and sets
// its mode, and one cleared frame is followed into a screenshot file.
TEST_F(GlDeviceTest, TheGraphicsDeviceDrawsThroughTheModuleTheSettingNames) {
  VEX_ON_VIRTUAL_DISPLAY();
  setenv("VEX_REGISTRY_INI", (folder / "registry.ini").c_str(), 1);
  folder.Write("registry.ini", "[Software\\Sepulvane\\Vexador]\nHWClass=sz:\"nv25\"\n");
  SetRenderModule(kGlModulePath);
  {
    // The inner block ends the life of the graphics object, and of the device it holds, before the
    // module choice and the environment are put back below.
    GraphicsDevice graphics;
    ASSERT_EQ(graphics.Init(1, 320, 240, 0), 1) << RenderModuleError();
    RenderDevice* made = graphics.device;
    ASSERT_NE(made, nullptr);
    // The file says nv25, which is not the default class 6, so this value shows that the setting
    // reached a device created through GraphicsDevice too.
    EXPECT_EQ(made->hwClass, kHwClassNV25);
    int width = 0, height = 0;
    made->GetBackBufferSize(&width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    Viewport viewport;
    viewport.clearColor = 0xFF00C000;
    ASSERT_TRUE(made->BeginFrame(&viewport));
    made->EndFrame();
    made->Present(graphics.FullScreenHWND());
    const std::string shot = folder / "graphics.bmp";
    ASSERT_TRUE(made->SaveScreenshot(shot.c_str()));
    Bitmap bitmap;
    ASSERT_TRUE(Bitmap::Decode(TempFolder::Read(shot), bitmap));
    EXPECT_EQ(bitmap.width, 320);
    // The frame was only cleared, so the middle pixel stands for the whole picture. Decoding the
    // saved file checks the screenshot's format along with its colour.
    EXPECT_EQ(bitmap.At(160, 120), 0x00C000u);
  }
  SetRenderModule(nullptr);
  unsetenv("VEX_REGISTRY_INI");
}

// Checks the mapping from quad coordinates to pixels at the edges, where an offset of half a pixel
// or a picture turned upside down would show.
TEST_F(GlDeviceTest, ScreenQuadsCoverExactlyTheirPixelsTopRowFirst) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  SceneKit kit(*device);
  ASSERT_TRUE(kit.Begin(kBackground));
  kit.Flat(0xFFFF0000);
  kit.Quad(10, 20, 30, 40, 0);  // pixels 10..39, 20..59
  kit.Flat(0xFF00FF00);
  // If rows were stored bottom first, this pixel would be found in row 479 and row 0 would read as
  // background.
  kit.Quad(0, 0, 1, 1, 0);  // the top-left pixel
  kit.End();
  const PngImage picture = Picture();
  EXPECT_EQ(Rgb(picture, 0, 0), 0x00FF00u) << "row 0 of the back buffer is the top";
  EXPECT_EQ(Rgb(picture, 1, 0), 0u);
  EXPECT_EQ(Rgb(picture, 0, 1), 0u);
  struct Probe {
    int x, y;
    bool inside;
  };
  // The right and bottom edges are exclusive: x = 10 with width 30 ends before 40, and y = 20 with
  // height 40 ends before 60. The probes take the first and last pixels inside and one pixel
  // beyond each of the four sides.
  const Probe probes[] = {{10, 20, true},  {39, 59, true},  {9, 20, false}, {10, 19, false},
                          {40, 59, false}, {39, 60, false}, {25, 40, true}};
  for (const Probe& p : probes)
    EXPECT_EQ(Rgb(picture, p.x, p.y), p.inside ? 0xFF0000u : 0u) << p.x << ", " << p.y;
}

TEST_F(GlDeviceTest, PointFilteredTexelsLandOnPixelsOneToOne) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  // Red carries the column and green the row, in steps of 4 up to 252, so each of the 64 x 64
  // texels has a colour of its own. Texel (3, 5) is 0xFF0C1455, and a shift by a single texel is
  // seen as a wrong colour.
  auto texel = [](int x, int y) {
    return 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | 0x55;
  };
  SceneKit kit(*device);
  ASSERT_TRUE(kit.Begin(kBackground));
  const int texture = kit.MakeTexture(64, 64, texel)->handle;
  kit.States2D();
  // Point filtering returns one texel unmixed. With linear filtering, a small offset would blend
  // neighbours instead of giving a clear mismatch.
  kit.Stage(0, kStageOpSelectTexture, 0, kStageOpSelectTexture, 0, texture, kFilterPoint,
            kAddressClamp);
  kit.DisableStage(1);
  kit.Quad(100, 50, 64, 64, 0xFFFFFFFF);
  kit.End();
  const PngImage picture = Picture();
  // The mismatches are counted so that a failure prints one number instead of up to 4096 messages.
  int wrong = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) wrong += Rgb(picture, 100 + x, 50 + y) != RgbOf(texel(x, y));
  EXPECT_EQ(wrong, 0);
}

// Draws one quad for each blend mode over a known strip and compares its centre with the formula
// worked out here on fractions.
TEST_F(GlDeviceTest, BlendModesMixSourceAndDestinationAsDocumented) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  // The alpha of 0x80 matters: the desttranslucent and destalpha modes weigh by what the buffer
  // holds, and an alpha of 0 or 1 would make several formulas give the same result.
  const uint32_t destination = 0x80406080;  // written with its alpha
  const uint32_t source = 0x99E08020;
  const Channels d = Unpack(destination), s = Unpack(source);
  // The helpers leave alpha at 0 because Pack takes only the three colour channels.
  auto each = [](const Channels& x, float k) { return Channels{x.r * k, x.g * k, x.b * k, 0}; };
  auto add = [](const Channels& x, const Channels& y) {
    return Pack(x.r + y.r, x.g + y.g, x.b + y.b);
  };
  auto mul = [](const Channels& x, const Channels& y) {
    return Channels{x.r * y.r, x.g * y.g, x.b * y.b, 0};
  };
  const Channels inverse{1 - s.r, 1 - s.g, 1 - s.b, 0};
  // The position in the table is the mode's number, since the loop below passes its index as the
  // blend mode. In mode 1, red is 224 * 0.6 + 64 = 198 (0xC6). Subtracting leaves blue at 32 -
  // 128, which clamps to 0, and adding takes red to 288, which clamps to 255.
  const uint32_t expected[12] = {
      Pack(s.r, s.g, s.b),                    // none
      add(each(s, s.a), d),                   // alpha
      add(s, d),                              // add
      Pack(s.r * d.r, s.g * d.g, s.b * d.b),  // modulate
      add(s, mul(d, inverse)),                // filter
      add(each(s, s.a), each(d, 1 - s.a)),    // translucent
      add(Channels{}, mul(d, inverse)),       // invmodulate
      Pack(s.r - d.r, s.g - d.g, s.b - d.b),  // subtract
      Pack(d.r - s.r, d.g - s.g, d.b - s.b),  // revsubtract
      add(each(s, d.a), each(d, 1 - d.a)),    // desttranslucent
      add(each(s, d.a), d),                   // destalpha
      add(mul(s, d), mul(d, s)),              // modulate2x
  };
  SceneKit kit(*device);
  ASSERT_TRUE(kit.Begin(kBackground));
  // The stage passes on the constant colour of the render states, for colour and for alpha, so the
  // source of each blend is exactly the value handed to States2D.
  kit.Stage(0, kStageOpSelectColor, 0, kStageOpSelectColor, 0);
  kit.DisableStage(1);
  RenderStateBlock background;
  background.SetDefault2D();
  // Alpha has to be written as well as colour, or the buffer would not hold the 0x80 that the
  // modes reading destination alpha are computed with.
  background.testFlags = kStateColorWrite | kStateAlphaWrite;
  background.color = destination;
  device->SetRenderStates(&background);
  kit.Quad(0, 0, 640, 100, 0);
  // The quads are 40 wide at a step of 50, so each lies apart from the next on the strip. The
  // probe at 30 + 50 * mode is the quad's centre: mode 11 covers 560..599 and is read at 580.
  for (int mode = 0; mode < 12; ++mode) {
    kit.States2D(uint8_t(mode), source);
    kit.Quad(10 + 50.0f * float(mode), 10, 40, 80, 0);
  }
  kit.End();
  const PngImage picture = Picture();
  // Near instead of equality, because a driver may round the products and sums of a blend
  // differently from the arithmetic above.
  for (int mode = 0; mode < 12; ++mode)
    EXPECT_TRUE(Near(Rgb(picture, 30 + 50 * mode, 50), expected[mode]))
        << "blend mode " << mode << ": got " << std::hex << Rgb(picture, 30 + 50 * mode, 50)
        << ", expected " << expected[mode];
}

// Each quad runs one stage operation on a known texture colour, vertex colour and constant colour,
// and the pixel must match the same formula computed here.
TEST_F(GlDeviceTest, StageOperationsComputeTheirResults) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  // The three inputs have different alphas (0xC0, 0x40 and 0x60), so an operation that takes its
  // weight from the wrong input gives another colour.
  const uint32_t texel = 0xC0804020, diffuse = 0x40206090, factor = 0x60A0A0A0;
  const Channels t = Unpack(texel), v = Unpack(diffuse), f = Unpack(factor);
  // The weight k belongs to the first colour. For kStageOpBlendDiffuse k is 64/255, so red is 128
  // * 0.251 + 160 * 0.749 = 152.
  auto lerp = [](const Channels& a, const Channels& b, float k) {
    return Pack(a.r * k + b.r * (1 - k), a.g * k + b.g * (1 - k), a.b * k + b.b * (1 - k));
  };
  // The texture is the first operand of the operations that combine two values, and arg names the
  // second. The select operations have one operand, and their rows leave arg at 0.
  struct Case {
    uint8_t op, arg;
    uint32_t expected;
  };
  const Case cases[] = {
      {kStageOpSelectTexture, 0, Pack(t.r, t.g, t.b)},
      {kStageOpSelectDiffuse, 0, Pack(v.r, v.g, v.b)},
      {kStageOpSelectColor, 0, Pack(f.r, f.g, f.b)},
      {kStageOpModulate, kStageArgDiffuse, Pack(t.r * v.r, t.g * v.g, t.b * v.b)},
      {kStageOpModulate2x, kStageArgColor, Pack(2 * t.r * f.r, 2 * t.g * f.g, 2 * t.b * f.b)},
      {kStageOpAdd, kStageArgDiffuse, Pack(t.r + v.r, t.g + v.g, t.b + v.b)},
      {kStageOpAddSigned, kStageArgDiffuse,
       Pack(t.r + v.r - 0.5f, t.g + v.g - 0.5f, t.b + v.b - 0.5f)},
      {kStageOpAddSigned2x, kStageArgColor,
       Pack(2 * (t.r + f.r - 0.5f), 2 * (t.g + f.g - 0.5f), 2 * (t.b + f.b - 0.5f))},
      {kStageOpBlendDiffuse, kStageArgColor, lerp(t, f, v.a)},
      {kStageOpBlendTexture, kStageArgDiffuse, lerp(t, v, t.a)},
      {kStageOpBlendColor, kStageArgDiffuse, lerp(t, v, f.a)},
      {kStageOpBlendPrevious, kStageArgColor, lerp(t, f, v.a)},  // previous at stage 0: diffuse
      {kStageOpModulateAlphaAdd, kStageArgDiffuse,
       Pack(t.r + t.a * v.r, t.g + t.a * v.g, t.b + t.a * v.b)},
      {kStageOpModulate, kStageArgPreviousAlpha, Pack(t.r * v.a, t.g * v.a, t.b * v.a)},
  };
  SceneKit kit(*device);
  ASSERT_TRUE(kit.Begin(kBackground));
  // All texels are alike, so filtering and texture coordinates cannot influence the result and
  // only the operation is measured.
  const int texture = kit.MakeTexture(4, 4, [&](int, int) { return texel; })->handle;
  const int n = int(sizeof(cases) / sizeof(cases[0]));
  // The cases stand in one row, 40 pixels apart. The row has room for 16: index 15 would cover
  // 610..639, and a further case would need a second row.
  for (int i = 0; i < n; ++i) {
    kit.States2D(kBlendNone, factor);
    kit.Stage(0, cases[i].op, cases[i].arg, kStageOpSelectTexture, 0, texture);
    // Stage 0's result has to be the final colour, so the stage after it is switched off for each
    // case.
    kit.DisableStage(1);
    kit.Quad(10 + 40.0f * float(i), 10, 30, 30, diffuse);
  }
  kit.End();
  const PngImage picture = Picture();
  // The signed additions need the tolerance: red is 128 + 32 - 127.5 = 32.5, for which 32 and 33
  // are equally right.
  for (int i = 0; i < n; ++i)
    EXPECT_TRUE(Near(Rgb(picture, 25 + 40 * i, 25), cases[i].expected))
        << "operation " << int(cases[i].op) << " with argument " << int(cases[i].arg) << ": got "
        << std::hex << Rgb(picture, 25 + 40 * i, 25) << ", expected " << cases[i].expected;
}

TEST_F(GlDeviceTest, UntexturedDefaultStagesShowTheVertexColour) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  // A fresh device modulates stage 0's texture with the diffuse colour; with
  // no texture bound that is the vertex colour.
  SceneKit kit(*device);
  ASSERT_TRUE(kit.Begin(kBackground));
  // The test itself sets no texture stage before it draws. A Stage call added here would take away
  // what is being checked.
  kit.States2D();
  kit.Quad(0, 0, 20, 20, 0xFF3366CC);
  kit.End();
  EXPECT_EQ(Rgb(Picture(), 10, 10), 0x3366CCu);
}

// The alpha drawn and the reference are the same step, 128, which is the case where the three
// functions differ by their definition. A comparison of unrounded fractions could let a tiny error
// decide, and equality would then fail.
TEST_F(GlDeviceTest, AlphaTestComparesWholeStepsWithTheReference) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  SceneKit kit(*device);
  ASSERT_TRUE(kit.Begin(kBackground));
  // The constant colour supplies the alpha too, so the value tested is the 0x80 of states.color
  // and not that of the quad's vertices, which is 0.
  kit.Stage(0, kStageOpSelectColor, 0, kStageOpSelectColor, 0);
  kit.DisableStage(1);
  const uint8_t functions[3] = {kCompareGreater, kCompareGreaterEqual, kCompareEqual};
  for (int i = 0; i < 3; ++i) {
    RenderStateBlock states;
    states.SetDefault2D();
    // The assignment replaces the whole set of flags that SetDefault2D left, so just these two are
    // on.
    states.testFlags = kStateColorWrite | kStateAlphaTest;
    states.alphaFunc = functions[i];
    states.alphaRef = 128;
    states.color = 0x80FFFFFF;  // alpha exactly 128
    device->SetRenderStates(&states);
    kit.Quad(10 + 30.0f * float(i), 10, 20, 20, 0);
  }
  kit.End();
  const PngImage picture = Picture();
  EXPECT_EQ(Rgb(picture, 20, 20), 0u) << "128 > 128 fails";
  EXPECT_EQ(Rgb(picture, 50, 20), 0xFFFFFFu) << "128 >= 128 passes";
  EXPECT_EQ(Rgb(picture, 80, 20), 0xFFFFFFu) << "128 == 128 passes";
}

// Red quads under blue fog: the share of each channel in a pixel is directly the share of quad and
// fog. The factor is (end - z) / (end - start), so z = 25 gives 15/30, a half.
TEST_F(GlDeviceTest, LinearFogMixesTheFogColourByCameraDepth) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  SceneKit kit(*device);
  ASSERT_TRUE(kit.Begin(kBackground));
  // An orthographic camera whose camera-space z is the world's z: quads at
  // depth 10 (nothing of the fog) and 25 (half way from 10 to 40).
  Matrix projection;
  // One unit is one pixel and the origin is the middle of the 640 x 480 picture, so a quad at x is
  // found at pixel 320 + x.
  projection.Ortho(-320, 320, -240, 240, -100, 100);
  // Buffer depth becomes z * 0.005, which puts the three quads at 0.05, 0.125 and 0.3. Fog
  // computed from those values instead of the camera's z would miss the expected mixes.
  projection.m[2][2] = 0.005f;  // depth 0..1 for z 0..200, not reversed
  projection.m[3][2] = 0.0f;
  device->SetProjectionMatrix(&projection);
  const RenderStateBlock states;
  device->SetRenderStates(&states);
  kit.Stage(0, kStageOpSelectDiffuse, 0, kStageOpSelectDiffuse, 0);
  kit.DisableStage(1);
  FogSettings fog;
  fog.mode = kFogLinear;
  fog.start = 10;
  fog.end = 40;
  fog.color = 0xFF0000FF;
  device->SetFog(fog);
  device->EnableFog(true);
  // The third depth lies past the fog's end, where the factor would be -0.67 and has to clamp to
  // 0.
  for (float z : {10.0f, 25.0f, 60.0f}) {
    // The depths 10, 25 and 60 give x = -80, -20 and 120. With a width of 30 the quads do not
    // overlap, and their centres are the pixels 255, 315 and 455 read below.
    const float x = (z - 30.0f) * 4.0f;
    const SimpleVertex quad[4] = {{x, -20, z, 0xFFFF0000, 0, 0},
                                  {x, 20, z, 0xFFFF0000, 0, 0},
                                  {x + 30, -20, z, 0xFFFF0000, 0, 0},
                                  {x + 30, 20, z, 0xFFFF0000, 0, 0}};
    kit.Draw(kTriangleStrip, quad, 4);
  }
  kit.End();
  const PngImage picture = Picture();
  EXPECT_TRUE(Near(Rgb(picture, 320 - 80 + 15, 240), 0xFF0000))
      << std::hex << Rgb(picture, 255, 240);
  EXPECT_TRUE(Near(Rgb(picture, 320 - 20 + 15, 240), Pack(0.5f, 0, 0.5f)))
      << std::hex << Rgb(picture, 315, 240);
  EXPECT_TRUE(Near(Rgb(picture, 320 + 120 + 15, 240), 0x0000FF)) << "beyond the end: all fog";
}

TEST_F(GlDeviceTest, ViewportsClipAndRenderTargetsReadBackWhatWasDrawn) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  SceneKit kit(*device);
  ASSERT_TRUE(kit.Begin(kBackground));
  // A viewport clips what reaches past it, and clears only itself.
  device->SetViewport(100, 100, 50, 40, 0, 1);
  device->ClearColor(0xFF00FF00);
  // Quad coordinates count from the viewport's corner, so 0 is pixel 100 of the back buffer. The
  // quad's part from -20 to 0 lies outside the viewport and has to be cut off.
  kit.Screen2D(50, 40);
  kit.Flat(0xFFFF0000);
  kit.Quad(-20, -20, 40, 40, 0);  // pixels 100..119, 100..119 on the back buffer
  device->RestoreBackBuffer();
  // A target: the picture drawn into it comes back through LockTexture, top
  // row first.
  Texture* target = kit.MakeSurface(kTextureTarget20, 32, 16);
  device->SetRenderTarget(target, nullptr, 0);
  // The mapping from pixels to the screen depends on the size drawn to, so it is set again for the
  // target. With the 50 x 40 mapping still in force the quad would not cover 4 x 2 pixels.
  kit.Screen2D(32, 16);
  device->ClearColor(0xFF0000FF);
  kit.Flat(0xFFFFFFFF);
  kit.Quad(0, 0, 4, 2, 0);
  device->RestoreBackBuffer();
  kit.End();
  const PngImage picture = Picture();
  // The viewport covers columns 100..149 and rows 100..139. The probes on either side of those
  // limits show that neither the clear nor the quad went beyond them.
  EXPECT_EQ(Rgb(picture, 99, 99), 0u);
  EXPECT_EQ(Rgb(picture, 100, 100), 0xFF0000u);
  EXPECT_EQ(Rgb(picture, 119, 119), 0xFF0000u);
  EXPECT_EQ(Rgb(picture, 120, 119), 0x00FF00u);
  EXPECT_EQ(Rgb(picture, 149, 139), 0x00FF00u);
  EXPECT_EQ(Rgb(picture, 150, 139), 0u);
  EXPECT_EQ(Rgb(picture, 149, 140), 0u);

  int pitch = 0;
  const unsigned char* pixels = device->LockTexture(target, &pitch);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pitch, 32 * 4);
  auto at = [&](int x, int y) {
    // Texels lie in memory as blue, green, red, alpha, so red is byte 2. Rows are stepped by the
    // pitch the lock reported.
    const unsigned char* p = pixels + y * pitch + x * 4;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  };
  // The quad covers columns 0..3 of rows 0 and 1. Reading its last pixel and the first ones beyond
  // it also catches a target returned bottom row first, where the quad would sit in rows 14 and
  // 15.
  EXPECT_EQ(at(0, 0), 0xFFFFFFu);
  EXPECT_EQ(at(3, 1), 0xFFFFFFu);
  EXPECT_EQ(at(4, 1), 0x0000FFu);
  EXPECT_EQ(at(3, 2), 0x0000FFu);
  EXPECT_EQ(at(31, 15), 0x0000FFu);
  device->UnlockTexture(target);
}

// A texture that keeps a copy of its own (a blank one) locks as the device
// last drew it: copied into from the back buffer, or drawn into as a target;
// an unlock puts back what the lock gave.
TEST_F(GlDeviceTest, BlankTexturesTheDeviceDrewIntoLockAsDrawn) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  SceneKit kit(*device);
  ASSERT_TRUE(kit.Begin(0xFF0080FF));
  Texture* copied = kit.MakeSurface(kTextureImage, 16, 8);
  Texture* drawn = kit.MakeSurface(kTextureImage, 16, 8);
  ASSERT_GT(copied->handle, 0);
  ASSERT_GT(drawn->handle, 0);
  int pitch = 0;
  // This first lock gives the texture a copy in memory from before the draw. The lock after the
  // copy must not hand out that older content.
  ASSERT_NE(device->LockTexture(copied, &pitch), nullptr) << "the copy is made before the draw";
  device->UnlockTexture(copied);
  ASSERT_TRUE(device->CopyBackBufferToTexture(copied, windowId));
  device->SetRenderTarget(drawn, nullptr, 0);
  // A clear alone has to count as drawing into the texture, since no quad follows.
  device->ClearColor(0xFF00FF00);
  device->RestoreBackBuffer();
  kit.End();
  // Returns the first texel and leaves the texture locked, so each call that succeeds needs an
  // UnlockTexture after it. A refused lock gives 0xDEAD, which matches no colour expected here, so
  // the check fails without reading through null.
  auto first = [&](Texture* texture) {
    const unsigned char* p = device->LockTexture(texture, &pitch);
    if (!p) return 0xDEADu;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  };
  EXPECT_EQ(first(copied), 0x0080FFu);
  device->UnlockTexture(copied);
  EXPECT_EQ(first(drawn), 0x00FF00u);
  device->UnlockTexture(drawn);
  EXPECT_EQ(first(copied), 0x0080FFu) << "the unlock kept the copy";
  device->UnlockTexture(copied);
}

// A texture edited twice with a draw between: the draw leaves another unit
// active while the upload unit still holds the edited texture, and the
// second edit must still reach its own texture (it went to the texture the
// draw had bound, a movie's frame landing in a font, or was refused).
TEST_F(GlDeviceTest, EditsAfterADrawReachTheirOwnTexture) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  SceneKit kit(*device);
  ASSERT_TRUE(kit.Begin(0xFF000000));
  Texture* edited = kit.MakeTexture(16, 16, [](int, int) { return 0xFF0000FFu; });
  Texture* drawn = kit.MakeTexture(16, 16, [](int, int) { return 0xFF00FF00u; });
  ASSERT_GT(edited->handle, 0);
  ASSERT_GT(drawn->handle, 0);
  // The colour is copied as one 32-bit value, which on a little-endian machine gives the byte
  // order of a locked texture. An ASSERT inside a lambda leaves just the lambda, so the test would
  // continue after a refused lock.
  auto fill = [&](Texture* texture, uint32_t argb) {
    int pitch = 0;
    unsigned char* pixels = device->LockTexture(texture, &pitch);
    ASSERT_NE(pixels, nullptr);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) std::memcpy(pixels + y * pitch + x * 4, &argb, 4);
    device->UnlockTexture(texture);
  };
  auto textured = [&](Texture* texture, float x) {
    kit.Stage(0, kStageOpSelectTexture, 0, kStageOpSelectTexture, 0, texture->handle);
    kit.DisableStage(1);
    kit.Quad(x, 0, 16, 16, 0xFFFFFFFF);
  };
  kit.Screen2D();
  kit.States2D();
  // This edit writes the blue the texture already has. Its part is to leave the texture bound for
  // uploading before the draw that follows, so the order of these calls is the test.
  fill(edited, 0xFF0000FFu);
  textured(drawn, 0);
  fill(edited, 0xFFFF0000u);
  // The quads stand at 0, 20 and 40, and the probes at 28 and 48 read the last two. The first quad
  // is there for the binding it leaves behind.
  textured(edited, 20);
  textured(drawn, 40);
  kit.End();
  const PngImage picture = Picture();
  EXPECT_EQ(Rgb(picture, 28, 8), 0xFF0000u) << "the second edit reached its texture";
  EXPECT_EQ(Rgb(picture, 48, 8), 0x00FF00u) << "the drawn texture is as it was made";
  // The message is evaluated only when the check fails, which means the list has a first entry to
  // print.
  EXPECT_TRUE(record->messages.empty()) << record->messages.front();
}

// Compares what reached the window with what the back buffer holds: equal under neutral settings,
// and following the formula under others while the back buffer stays as it was.
TEST_F(GlDeviceTest, PresentFlipsThePictureIntoTheWindowWithGammaContrastAndBrightness) {
  VEX_ON_VIRTUAL_DISPLAY();
  GlDeviceConfig config;
  config.capturePresent = true;
  ASSERT_NO_FATAL_FAILURE(Open(config));
  SceneKit kit(*device);
  ASSERT_TRUE(kit.Begin(0xFF404040));
  kit.Flat(0xFFFF0000);
  kit.Quad(0, 0, 10, 10, 0);
  kit.Flat(0xFFC08040);
  kit.Quad(100, 100, 10, 10, 0);
  kit.End();
  auto presented = [&](int x, int y) {
    const uint8_t* p =
        &record->presented[(size_t(y) * size_t(record->presentedWidth) + size_t(x)) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  };
  device->SetContrastGammaAndBrightness(0.5f, 1.0f, 0.5f);
  device->Present(windowId);
  // The size is asserted before the loop, since the captured bytes are indexed for all of 640 x
  // 480.
  ASSERT_EQ(record->presentedWidth, 640);
  ASSERT_EQ(record->presentedHeight, 480);
  const PngImage picture = Picture();
  int differ = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) differ += presented(x, y) != Rgb(picture, x, y);
  EXPECT_EQ(differ, 0) << "the neutral settings show the back buffer as it is, top at the top";
  EXPECT_EQ(presented(5, 5), 0xFF0000u);

  // Gamma 2: c ^ (1 / 2); contrast 0.75: (c - 0.5) * 1.5 + 0.5; brightness
  // 0.6: + 0.1.
  device->SetContrastGammaAndBrightness(0.75f, 2.0f, 0.6f);
  device->Present(windowId);
  // For 0xC08040, red comes to 1.15 and clamps to 255. Green is (0.708 - 0.5) * 1.5 + 0.6 = 0.913,
  // which is 233, and blue is (0.501 - 0.5) * 1.5 + 0.6 = 0.601, which is 153: 0xFFE999 together.
  auto adjust = [](float c) { return (std::sqrt(c) - 0.5f) * 1.5f + 0.5f + 0.1f; };
  const Channels c = Unpack(0xFFC08040);
  EXPECT_TRUE(Near(presented(105, 105), Pack(adjust(c.r), adjust(c.g), adjust(c.b))))
      << std::hex << presented(105, 105);
  EXPECT_EQ(Rgb(Picture(), 105, 105), 0xC08040u) << "screenshots read the back buffer unchanged";
}

// A copy of the back buffer into a texture taller than it, after a small
// target was drawn into (sharing the back buffer's depth): the whole texture
// takes the picture (the depth left attached had cut the copy to the back
// buffer's 480 rows, and the bloom of a frame with shadow maps lost the
// bottom of the screen).
TEST_F(GlDeviceTest, ACopyIntoATallerTextureFillsItAfterASmallTarget) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  SceneKit kit(*device);
  // One flat colour, so stretching 640 x 480 to 512 x 512 cannot change a texel, and any other
  // value means a part that was not written.
  ASSERT_TRUE(kit.Begin(0xFF102030));
  Texture* small = kit.MakeSurface(kTextureTarget20, 64, 64);
  Texture* copy = kit.MakeSurface(kTextureTarget20, 512, 512);
  device->SetRenderTarget(small, nullptr, 0);
  device->ClearColor(0xFFFFFFFF);
  device->RestoreBackBuffer();
  ASSERT_TRUE(device->CopyBackBufferToTexture(copy, windowId));
  kit.End();
  int pitch = 0;
  const unsigned char* pixels = device->LockTexture(copy, &pitch);
  ASSERT_NE(pixels, nullptr);
  // Rows 479 and 480 lie on either side of the back buffer's height, and 0 and 511 are the
  // texture's ends.
  for (const int y : {0, 479, 480, 511}) {
    const unsigned char* p = pixels + y * pitch + 300 * 4;
    EXPECT_EQ(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0], 0x102030u) << "row " << y;
  }
  device->UnlockTexture(copy);
}

TEST_F(GlDeviceTest, MultisampledBackBufferResolvesForScreenshotsAndCopies) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  if (record->maxSamples < 4) GTEST_SKIP() << "the driver has no 4 samples";
  // The skip above comes first because a sample count over the driver's limit is refused, which
  // would fail here for a reason that has nothing to do with resolving.
  ASSERT_TRUE(device->SetMode(640, 480, false, 4));
  SceneKit kit(*device);
  ASSERT_TRUE(kit.Begin(0xFF102030));
  kit.Flat(0xFFFFFF00);
  kit.Quad(50, 50, 100, 100, 0);
  Texture* copy = kit.MakeSurface(kTextureTarget20, 640, 480);
  // The copy is taken before the frame ends, so the samples have to be resolved in the middle of a
  // frame as well as for the screenshot.
  EXPECT_TRUE(device->CopyBackBufferToTexture(copy, windowId));
  kit.End();
  const PngImage picture = Picture();
  EXPECT_EQ(Rgb(picture, 100, 100), 0xFFFF00u);
  EXPECT_EQ(Rgb(picture, 10, 10), 0x102030u);
  int pitch = 0;
  const unsigned char* pixels = device->LockTexture(copy, &pitch);
  ASSERT_NE(pixels, nullptr);
  // The background's red is 0x10, so 0xFF at column 100 of row 100 can only come from the quad,
  // which covers 50..149 in both directions.
  EXPECT_EQ(pixels[100 * pitch + 100 * 4 + 2], 0xFF);  // red of the copied quad
  device->UnlockTexture(copy);
}

TEST_F(GlDeviceTest, NoStateChangeReachesTheDriverTwice) {
  VEX_ON_VIRTUAL_DISPLAY();
  GlDeviceConfig config;
  config.verifyState = true;
  ASSERT_NO_FATAL_FAILURE(Open(config));
  int count = 0;
  const RenderScene* scenes = RenderScenes(&count);
  for (int i = 0; i < count; ++i) {
    scenes[i].draw(*device);
    device->Present(windowId);
    EXPECT_EQ(record->frame.redundantCalls, 0) << scenes[i].name;
    // Without this check a counter that stayed at zero would let the redundancy check pass for
    // nothing.
    EXPECT_GT(record->frame.stateChanges, 0) << scenes[i].name;
  }
  // The same draw again changes nothing at all.
  SceneKit kit(*device);
  ASSERT_TRUE(kit.Begin(kBackground));
  kit.Flat(0xFFFF0000);
  kit.Quad(0, 0, 10, 10, 0);
  // Both counters are read after the first quad, which may still have to set states and build a
  // program. The second quad differs only in its position.
  const int before = record->frame.stateChanges;
  const int programs = record->programsBuilt;
  kit.Quad(20, 0, 10, 10, 0);
  EXPECT_EQ(record->frame.stateChanges, before);
  EXPECT_EQ(record->programsBuilt, programs);
  kit.End();
}

// Three squares share one index buffer. The test first counts the state changes when switching
// between them, then releases buffers and makes new ones to see that no earlier array is picked
// up.
TEST_F(GlDeviceTest, EachVertexBufferDrawsThroughItsOwnArrayAndAReleasedBufferTakesItsArrays) {
  VEX_ON_VIRTUAL_DISPLAY();
  GlDeviceConfig config;
  config.verifyState = true;
  ASSERT_NO_FATAL_FAILURE(Open(config));
  SceneKit kit(*device);
  ASSERT_TRUE(kit.Begin(kBackground));
  kit.States2D();
  device->SetShader(-1, kVertexShader);  // the buffer's own format decides
  // A 10 x 10 pixel square at (x, 0) in one colour, as a buffer of its own.
  const auto square = [&](float x, uint32_t argb) {
    const float left = kit.ScreenX(x), right = kit.ScreenX(x + 10);
    const float top = kit.ScreenY(0), bottom = kit.ScreenY(10);
    // The corners run clockwise from the top left, which the index lists below rely on: 0, 1, 2 is
    // the upper right half and 0, 2, 3 the lower left.
    const SimpleVertex corners[4] = {{left, top, 0, argb, 0, 0},
                                     {right, top, 0, argb, 0, 0},
                                     {right, bottom, 0, argb, 0, 0},
                                     {left, bottom, 0, argb, 0, 0}};
    // The stride of 24 is three floats of position, four bytes of colour and two floats of texture
    // coordinates.
    return kit.MakeBuffer(corners, kFormatSimple, 4, 24);
  };
  const uint16_t both[6] = {0, 1, 2, 0, 2, 3};
  const int indices = kit.MakeBuffer(both, kIndexBuffer16, 6, 2);
  const int red = square(0, 0xFFFF0000), green = square(20, 0xFF00FF00),
            blue = square(40, 0xFF0000FF);
  const auto draw = [&](int vertices, int index, int primitives) {
    device->SetStreams(&vertices, 1, index, 0);
    device->Draw(kTriangleList, 0, primitives, -1, -1, 0);
  };
  for (const int buffer : {red, green, blue}) draw(buffer, indices, 2);
  // Once each has drawn, a change of buffer is the one bind of its array.
  const int before = record->frame.stateChanges;
  // The round starts with blue still bound, so each of the three draws changes the buffer: blue to
  // red, red to green and green to blue.
  for (const int buffer : {red, green, blue}) draw(buffer, indices, 2);
  EXPECT_EQ(record->frame.stateChanges - before, 3);

  // A driver may give a released buffer's name to a new one: a new buffer
  // never draws through an array made for the old one (the vertices drawn
  // would be the old buffer's), nor a new index buffer through an array
  // holding the old one.
  device->Release(kReleaseBuffers, &green, 1);
  // A vertex buffer and an index buffer are both released, so that the yellow square and the new
  // index list can each be given an old name.
  device->Release(kReleaseBuffers, &indices, 1);
  const int yellow = square(60, 0xFFFFFF00);
  // One triangle, the lower left half. Drawing through an array that still held the old list would
  // start with 0, 1, 2 and fill the upper right half instead.
  const uint16_t lowerLeft[3] = {0, 2, 3};
  const int lower = kit.MakeBuffer(lowerLeft, kIndexBuffer16, 3, 2);
  // Wipes the squares of the earlier rounds. The green one is not drawn again, so both of its
  // probes must read 0.
  device->ClearColor(kBackground);
  draw(yellow, lower, 1);
  draw(red, lower, 1);
  draw(blue, lower, 1);
  kit.End();
  EXPECT_EQ(record->frame.skippedDraws, 0);
  EXPECT_EQ(record->frame.redundantCalls, 0);
  const PngImage picture = Picture();
  struct Probe {
    int x, y;
    uint32_t rgb;
  };
  // Two probes for each square: (1, 8) lies in the lower left half and (8, 1) in the upper right.
  // The wrong index list would swap them, and the wrong vertices would change the colour or the
  // place.
  const Probe probes[] = {{61, 8, 0xFFFF00}, {68, 1, 0},   {1, 8, 0xFF0000}, {8, 1, 0},
                          {41, 8, 0x0000FF}, {48, 1, 0},   {21, 8, 0},       {28, 1, 0}};
  for (const Probe& p : probes) EXPECT_EQ(Rgb(picture, p.x, p.y), p.rgb) << p.x << ", " << p.y;
}

TEST_F(GlDeviceTest, FixedFunctionProgramsAreMadeOncePerStateKey) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  const RenderScene* scene = FindRenderScene("stage_operations");
  scene->draw(*device);
  const int built = record->programsBuilt;
  // The lower limit makes sure the scene uses enough different states for the second run to mean
  // something.
  EXPECT_GT(built, 5);
  scene->draw(*device);
  EXPECT_EQ(record->programsBuilt, built);
}

// Goes through the kinds of request that must fail by their return value alone, then repeats two
// of them to see that nothing is reported again, and ends with a frame that shows the device still
// works.
TEST_F(GlDeviceTest, RequestsTheDriverRefusesFailThatCallAndAreReportedOnce) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  // One more than the largest side the driver takes, the smallest size that must be refused. It is
  // used once as a width and once as a height, so both are tested.
  const int side = record->maxTextureSize + 1;
  Texture huge(kTextureTarget20);
  huge.surfaceWidth = side;
  huge.surfaceHeight = 4;
  device->CreateDeviceTexture(&huge);
  EXPECT_EQ(huge.handle, -1);
  Texture again(kTextureImage, kTexBlank32);
  again.surfaceWidth = 4;
  again.surfaceHeight = side;
  device->CreateDeviceTexture(&again);
  EXPECT_EQ(again.handle, -1);
  EXPECT_FALSE(device->SetMode(side, 480, false, 0));
  EXPECT_FALSE(device->SetMode(640, 480, false, record->maxSamples + 1));
  const char code[] = "// GLSL";
  EXPECT_EQ(device->LoadShader(kVertexShader, code, int(sizeof(code)), nullptr, 0), -1);
  EXPECT_EQ(device->LoadShader(kPixelShader, code, int(sizeof(code)), nullptr, 0), -1);
  EXPECT_EQ(device->LoadEffect(0, code, int(sizeof(code))), nullptr);
  // The shader is refused for its vertex format here, not for its code: 0x1000 has no layout,
  // which the test of refused draws relies on too.
  const int unknown = 0x1000;
  EXPECT_EQ(device->LoadShader(kVertexShader, nullptr, 0, &unknown, 1), -1);
  // Each kind of failure is told once, however often it happens.
  const std::vector<std::string> told = record->messages;
  EXPECT_GE(told.size(), 5u);
  device->CreateDeviceTexture(&huge);
  EXPECT_EQ(device->LoadShader(kVertexShader, code, int(sizeof(code)), nullptr, 0), -1);
  // Whole lists are compared, so an added message fails as well as a changed one.
  EXPECT_EQ(record->messages, told);
  // The device still works, in the mode it had.
  SceneKit kit(*device);
  ASSERT_TRUE(kit.Begin(0xFF00FF00));
  kit.End();
  // The far corner of 640 x 480 holds the clear colour, so the refused SetMode calls have not
  // replaced the back buffer.
  EXPECT_EQ(Rgb(Picture(), 639, 479), 0x00FF00u);
}

// The messages that hold a text, each checked to be a single line.
int MessagesWith(const std::vector<std::string>& messages, const char* text) {
  int count = 0;
  for (const std::string& message : messages) {
    // A failure here is recorded and the counting goes on, so the caller still gets a number.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    // Adds one for a message that contains the text, even if it contains it several times.
    count += message.find(text) != std::string::npos;
  }
  return count;
}

TEST_F(GlDeviceTest, ATargetTheDriverCannotCompleteIsRefusedAndDrawingStaysOnTheBackBuffer) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  SceneKit kit(*device);
  Texture* target = kit.MakeSurface(kTextureTarget20, 32, 16);
  ASSERT_GT(target->handle, 0);
  // One good frame first: it leaves the target blue, a known content to compare with after the
  // calls that are refused.
  ASSERT_TRUE(kit.Begin(kBackground));
  device->SetRenderTarget(target, nullptr, 0);
  device->ClearColor(0xFF0000FF);
  device->RestoreBackBuffer();
  kit.End();
  // While the driver finds the target's framebuffer incomplete, the call
  // changes nothing: draws go on into the back buffer with its viewport.
  record->config.fail.targetFramebuffers = true;
  std::vector<std::string> told;
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_TRUE(kit.Begin(kBackground));
    device->SetRenderTarget(target, nullptr, 0);
    kit.Flat(0xFFFF0000);
    // The quad lies far outside 32 x 16, so it would not show here if the refused call had still
    // set the target's viewport.
    kit.Quad(600, 400, 20, 20, 0);
    device->RestoreBackBuffer();
    kit.End();
    EXPECT_EQ(record->frame.draws, 1) << "frame " << frame;
    EXPECT_EQ(Rgb(Picture(), 610, 410), 0xFF0000u) << "frame " << frame;
    // The list is kept after the first frame, and the two later ones must leave it equal.
    if (frame == 0) {
      told = record->messages;
      EXPECT_EQ(MessagesWith(told, "SetRenderTarget"), 1);
    }
    EXPECT_EQ(record->messages, told) << "told once, not once a frame";
  }
  int pitch = 0;
  const unsigned char* pixels = device->LockTexture(target, &pitch);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels[0] | pixels[1] << 8 | pixels[2] << 16, 0x0000FF) << "the target kept its clear";
  device->UnlockTexture(target);
  // The same target takes drawing again once the driver completes it.
  record->config.fail.targetFramebuffers = false;
  ASSERT_TRUE(kit.Begin(kBackground));
  device->SetRenderTarget(target, nullptr, 0);
  // The target is bound again, so the coordinates have to be mapped to its size before the quad is
  // drawn.
  kit.Screen2D(32, 16);
  kit.Flat(0xFFFFFFFF);
  kit.Quad(0, 0, 4, 2, 0);
  device->RestoreBackBuffer();
  kit.End();
  // The white quad went into the target, and Begin cleared the red one of the frame before, so the
  // back buffer is black here.
  EXPECT_EQ(Rgb(Picture(), 610, 410), 0u);
  pixels = device->LockTexture(target, &pitch);
  ASSERT_NE(pixels, nullptr);
  auto at = [&](int x, int y) {
    const unsigned char* p = pixels + y * pitch + x * 4;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  };
  EXPECT_EQ(at(3, 1), 0xFFFFFFu);
  // This blue dates from the clear in the first frame: the texel was not touched by the refused
  // calls nor by the white quad.
  EXPECT_EQ(at(4, 1), 0x0000FFu);
  device->UnlockTexture(target);
  EXPECT_EQ(record->messages, told);
}

// Makes compiling fail and draws the same quad in three frames. Each draw must be skipped and
// counted, but the reason told once; after that, a program for another state has to work.
TEST_F(GlDeviceTest, AProgramTheDriverCannotCompileSkipsItsDrawsAndIsReportedOnce) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  SceneKit kit(*device);
  const int built = record->programsBuilt;
  // Set before the first draw, so that the program this quad needs is first requested while
  // compiling fails.
  record->config.fail.programCompiles = true;
  std::vector<std::string> told;
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_TRUE(kit.Begin(kBackground));
    kit.Flat(0xFFFF0000);
    kit.Quad(10, 10, 20, 20, 0);
    kit.End();
    EXPECT_EQ(record->frame.draws, 0) << "frame " << frame;
    EXPECT_EQ(record->frame.skippedDraws, 1) << "frame " << frame;
    EXPECT_EQ(Rgb(Picture(), 15, 15), 0u) << "frame " << frame;
    if (frame == 0) {
      told = record->messages;
      // The driver's own reason, and the draws it costs.
      EXPECT_EQ(MessagesWith(told, "does not compile"), 1);
      EXPECT_EQ(MessagesWith(told, "#error"), 1);
      EXPECT_EQ(MessagesWith(told, "program could not be made"), 1);
    }
    EXPECT_EQ(record->messages, told) << "told once, not once a frame";
  }
  EXPECT_EQ(record->programsBuilt, built);
  // Programs made later compile; the failed one stays failed and is not
  // tried again.
  record->config.fail.programCompiles = false;
  ASSERT_TRUE(kit.Begin(kBackground));
  kit.Flat(0xFFFF0000);
  // The same states as in the failed frames, so the same program is wanted and the draw is skipped
  // although compiling would work now.
  kit.Quad(10, 10, 20, 20, 0);
  // Selecting the diffuse colour instead of the constant needs another program. That one is built,
  // which accounts for the one draw, the one skip and the one program more in the counts below.
  kit.Stage(0, kStageOpSelectDiffuse, 0, kStageOpSelectDiffuse, 0);
  kit.Quad(100, 100, 20, 20, 0xFF00FF00);
  kit.End();
  EXPECT_EQ(record->frame.draws, 1);
  EXPECT_EQ(record->frame.skippedDraws, 1);
  EXPECT_EQ(record->programsBuilt, built + 1);
  const PngImage picture = Picture();
  EXPECT_EQ(Rgb(picture, 15, 15), 0u);
  EXPECT_EQ(Rgb(picture, 110, 110), 0x00FF00u);
  EXPECT_EQ(record->messages, told);
}

// Each case sets up a draw that would read outside its buffers or cannot be laid out. The device
// must count it as skipped, and a valid draw at the end must still work.
TEST_F(GlDeviceTest, DrawsOutsideTheirBuffersAreRefusedWithoutHarm) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  SceneKit kit(*device);
  ASSERT_TRUE(kit.Begin(kBackground));
  kit.Flat(0xFFFFFFFF);
  const SimpleVertex triangle[3] = {{-1, 1, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}, {-1, -1, 0, 0, 0, 0}};
  const int vertices = kit.MakeBuffer(triangle, kFormatSimple, 3, 24);
  // There are three vertices, 0 to 2, so index 3 is the first that reaches too far.
  const uint16_t reaching[3] = {0, 1, 3};
  const int indices = kit.MakeBuffer(reaching, kIndexBuffer16, 3, 2);
  const uint16_t inside[3] = {0, 1, 2};
  const int fitting = kit.MakeBuffer(inside, kIndexBuffer16, 3, 2);
  // All indices name vertex 0, so only the stream's offset can make this draw invalid.
  const uint16_t first[3] = {0, 0, 0};
  const int firstOnly = kit.MakeBuffer(first, kIndexBuffer16, 3, 2);
  const int odd = kit.MakeBuffer(triangle, 0x1000, 3, 24);
  const int narrow = kit.MakeBuffer(triangle, kFormatTwoSets, 2, 24);
  device->SetShader(-1, kVertexShader);  // the buffer's own format then decides
  struct Case {
    const char* what;
    int stream, index, first, primitives, base;
    int offset = 0;  // of the stream, in bytes
  };
  // The draws are one triangle each, so first vertex 1 needs vertices 1 to 3 of three. Base vertex
  // 1 turns index 2 into 3. The offset 3 * 24 - 16 = 56 leaves 16 of the 72 bytes, less than one
  // vertex of 24.
  const Case cases[] = {
      {"past the vertices", vertices, -1, 1, 1, 0},
      {"a negative first vertex", vertices, -1, -3, 1, 0},
      {"an index past the vertices", vertices, indices, 0, 1, 0},
      {"past the indices", vertices, indices, 1, 1, 0},
      {"a base vertex past the vertices", vertices, fitting, 0, 1, 1},
      {"an offset that leaves less than a vertex", vertices, firstOnly, 0, 1, 0, 3 * 24 - 16},
      {"an offset past the vertices", vertices, -1, 0, 1, 0, 3 * 24 + 1},
      {"an index buffer as the stream", indices, -1, 0, 1, 0},
      {"a format without a layout", odd, -1, 0, 1, 0},
      {"a stride smaller than the format", narrow, -1, 0, 1, 0},
      {"a released buffer", 999, -1, 0, 1, 0},
  };
  int skipped = 0;
  for (const Case& c : cases) {
    device->SetStreams(&c.stream, 1, c.index, c.offset);
    device->Draw(kTriangleList, c.first, c.primitives, -1, -1, c.base);
    // The exact count is compared after each case, so a draw that goes through or is counted twice
    // is reported under its own name.
    EXPECT_EQ(record->frame.skippedDraws, ++skipped) << c.what;
  }
  // A draw from a locked buffer waits for its upload: refused as well.
  device->SetStreams(&vertices, 1, -1, 0);
  ASSERT_NE(device->LockVertexBuffer(vertices, 0, 0), nullptr);
  device->Draw(kTriangleList, 0, 1, -1, -1, 0);
  EXPECT_EQ(record->frame.skippedDraws, ++skipped);
  device->UnlockVertexBuffer(vertices);
  // The streams are not set again: the binding made before the lock has to be usable once the
  // buffer is unlocked.
  device->Draw(kTriangleList, 0, 1, -1, -1, 0);
  EXPECT_EQ(record->frame.skippedDraws, skipped);
  // Of all the draws in this frame, this last one is the one that reached the driver.
  EXPECT_EQ(record->frame.draws, 1);
  kit.End();
  EXPECT_EQ(Rgb(Picture(), 1, 1), 0xFFFFFFu);
}

TEST_F(GlDeviceTest, BuffersKeepTheirBytesAcrossLocksAndUploadTheLockedRange) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  const int buffer = device->CreateBuffer(nullptr, kFormatSimple, 8, 24);
  ASSERT_GT(buffer, 0);
  // A count of 0 locks the whole buffer, here 8 * 24 = 192 bytes. That is below 256, so every byte
  // written gets a value of its own.
  auto* all = static_cast<uint8_t*>(device->LockVertexBuffer(buffer, 0, 0));
  ASSERT_NE(all, nullptr);
  for (int i = 0; i < 8 * 24; ++i) all[i] = uint8_t(i);
  EXPECT_EQ(device->LockVertexBuffer(buffer, 0, 1), nullptr) << "locked twice";
  device->UnlockVertexBuffer(buffer);
  // Vertex 2 starts at byte 2 * 24 = 48. The pointer has to lie inside the memory the first lock
  // gave, so the buffer's copy must not move between locks.
  auto* part = static_cast<uint8_t*>(device->LockVertexBuffer(buffer, 2, 3));
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part[0], uint8_t(48)) << "the copy still holds what was written";
  EXPECT_EQ(part, all + 48);
  device->UnlockVertexBuffer(buffer);
  // 6 + 3 = 9 vertices, one more than the buffer has.
  EXPECT_EQ(device->LockVertexBuffer(buffer, 6, 3), nullptr) << "past the end";
  EXPECT_EQ(device->LockVertexBuffer(buffer, -1, 2), nullptr);
  device->Release(kReleaseBuffers, &buffer, 1);
  EXPECT_EQ(device->LockVertexBuffer(buffer, 0, 0), nullptr);
  // Handles only grow, so a handle kept after its release cannot reach a newer buffer by accident.
  EXPECT_GT(device->CreateBuffer(nullptr, kFormatSimple, 8, 24), buffer)
      << "handles are not reused";
}

// Draws one scene twice, first with the compressed blocks given to the driver and then with the
// device decoding them itself, and compares the two pictures.
TEST_F(GlDeviceTest, DxtTexturesDrawTheSameThroughS3tcAndTheSoftwareFallback) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  if (!record->s3tc) GTEST_SKIP() << "the driver has no S3TC: every DXT texture is decoded already";
  const RenderScene* scene = FindRenderScene("image_files");
  scene->draw(*device);
  const PngImage uploaded = Picture();
  // The first device is closed before the second is opened. The picture keeps its own pixels, so
  // it can still be compared.
  Close();
  GlDeviceConfig software;
  software.softwareDxt = true;
  ASSERT_NO_FATAL_FAILURE(Open(software));
  scene->draw(*device);
  const PngImage decoded = Picture();
  int differ = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) differ += !Near(Rgb(uploaded, x, y), Rgb(decoded, x, y), 3);
  EXPECT_EQ(differ, 0);
}

TEST_F(GlDeviceTest, ImageTexturesTakeTheirQualityAndLockAsTexelsEvenWhenCompressed) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  const std::vector<uint32_t> texels = testimage::Pattern(64, 32);
  const std::string file = testimage::DxtDdsFile(1, texels, 64, 32, 7);
  // Each texture gets its own copy of the file's bytes, so one file can be used for several
  // textures in different quality classes.
  auto make = [&](const std::string& bytes, int qualityClass) {
    auto texture = std::make_unique<Texture>();
    texture->fileBytes = static_cast<uint8_t*>(m_malloc_a16(bytes.size()));
    std::memcpy(texture->fileBytes, bytes.data(), bytes.size());
    texture->fileSize = int32_t(bytes.size());
    texture->qualityClass = qualityClass;
    device->CreateDeviceTexture(texture.get());
    return texture;
  };
  // Has to be set before the textures are made, since they are sized on creation. The index is the
  // quality class and the value the number of halvings: class 2 turns 64 x 32 into 32 x 16, while
  // class 0 stays whole and naturalWidth keeps the file's 64.
  device->textureQuality[2] = 1;  // characters at half size
  const auto full = make(file, 0);
  const auto half = make(file, 2);
  ASSERT_GT(full->handle, 0);
  EXPECT_EQ(full->imageWidth, 64);
  EXPECT_EQ(full->imageHeight, 32);
  EXPECT_EQ(half->imageWidth, 32);
  EXPECT_EQ(half->imageHeight, 16);
  EXPECT_EQ(half->naturalWidth, 64);

  // Locking gives the texels the decoder makes of the file.
  image::Image expected;
  // Decodes the bytes the texture still holds after its creation, so the comparison also needs the
  // device to have left them in place.
  ASSERT_EQ(image::Decode({full->fileBytes, size_t(full->fileSize)}, expected), image::Result::kOk);
  int pitch = 0;
  unsigned char* pixels = device->LockTexture(full.get(), &pitch);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pitch, 64 * 4);
  // One comparison over all rows is possible because the pitch is exactly 64 * 4, with nothing
  // between the rows.
  EXPECT_EQ(std::memcmp(pixels, expected.Surface(0, 0), 64 * 32 * 4), 0);
  // What is written there is drawn from then on.
  for (int i = 0; i < 64 * 32; ++i) std::memcpy(pixels + i * 4, "\x00\x00\xFF\xFF", 4);
  device->UnlockTexture(full.get());
  SceneKit kit(*device);
  ASSERT_TRUE(kit.Begin(kBackground));
  kit.States2D();
  // Trilinear filtering makes the smaller levels matter: a quad of 16 x 8 is a quarter of the size
  // and reads from them, so it turns red only if the unlock renewed those levels and not just the
  // first.
  kit.Stage(0, kStageOpSelectTexture, 0, kStageOpSelectTexture, 0, full->handle, kFilterTrilinear,
            kAddressClamp);
  kit.DisableStage(1);
  kit.Quad(0, 0, 64, 32, 0xFFFFFFFF);
  kit.Quad(100, 0, 16, 8, 0xFFFFFFFF);  // from a smaller level
  kit.End();
  const PngImage picture = Picture();
  EXPECT_EQ(Rgb(picture, 10, 10), 0xFF0000u);
  EXPECT_EQ(Rgb(picture, 105, 5), 0xFF0000u);
}

TEST_F(GlDeviceTest, DamagedImageFilesMakeNoTextureAndAreReportedOnce) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  std::string file = testimage::DxtDdsFile(5, testimage::Pattern(32, 32), 32, 32, 6);
  // Half the file still has its header but not all the data the header promises, so the damage
  // shows only when the surfaces are read.
  file.resize(file.size() / 2);
  Texture first, second;
  // Two textures with the same path and the same damage: both creations must fail, but the list of
  // messages must grow by one alone.
  for (Texture* texture : {&first, &second}) {
    texture->fileBytes = static_cast<uint8_t*>(m_malloc_a16(file.size()));
    std::memcpy(texture->fileBytes, file.data(), file.size());
    texture->fileSize = int32_t(file.size());
    texture->path = "textures/broken.dds";
    device->CreateDeviceTexture(texture);
    EXPECT_EQ(texture->handle, -1);
  }
  ASSERT_EQ(record->messages.size(), 1u);
  EXPECT_NE(record->messages[0].find("textures/broken.dds"), std::string::npos)
      << record->messages[0];
  Texture cube(kTextureCube);  // a plain picture is no cube map
  // This file is complete, so the refusal below comes from the texture's kind and not from damage.
  const std::string flat = testimage::DxtDdsFile(1, testimage::Pattern(8, 8), 8, 8, 1);
  cube.fileBytes = static_cast<uint8_t*>(m_malloc_a16(flat.size()));
  std::memcpy(cube.fileBytes, flat.data(), flat.size());
  cube.fileSize = int32_t(flat.size());
  device->CreateDeviceTexture(&cube);
  EXPECT_EQ(cube.handle, -1);
}

TEST_F(GlDeviceTest, ShutdownFreesEverythingAndInitStartsAgain) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  // A scene is drawn first so that Shutdown has textures, buffers and programs to free.
  FindRenderScene("textured_quads")->draw(*device);
  device->Shutdown();
  Viewport viewport;
  // Calls made between Shutdown and the next Init must fail by their return value and not touch
  // what was freed.
  EXPECT_FALSE(device->BeginFrame(&viewport)) << "no back buffer after Shutdown";
  EXPECT_EQ(device->CreateBuffer(nullptr, kFormatSimple, 4, 24), -1);
  ASSERT_TRUE(device->Init(windowId));
  // Init alone gives no back buffer, so the mode has to be set again before a frame can begin. The
  // size differs from the earlier one.
  ASSERT_TRUE(device->SetMode(320, 240, false, 0));
  // Handles count from 1 again after a new Init, so a handle from before Shutdown must not be
  // kept.
  EXPECT_EQ(device->CreateBuffer(nullptr, kFormatSimple, 4, 24), 1);
  ASSERT_TRUE(device->BeginFrame(&viewport));
  device->EndFrame();
  EXPECT_FALSE(device->Init(0)) << "no window";
}

}  // namespace
