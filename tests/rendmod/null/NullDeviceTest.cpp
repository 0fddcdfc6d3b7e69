// The null renderer module, loaded with dlopen from Bin/ as the engine loads
// it, driven through the RenderDevice contract.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "render/device/RenderDevice.h"
#include "render/image/Image.h"
#include "rendmod/null/NullRenderDevice.h"
#include "tests/support/Bitmap24Reader.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/TempFolder.h"

namespace {

// Drives a renderer that needs no screen and checks what it recorded. A wrapper opens the module
// and finds its exported functions; the fixture makes one device for each test, with the call log
// switched on through the module's shared defaults, and fetches the record behind it. Tests call
// the device through its public interface, then compare the results with the record: log, current
// state, draw snapshots, and the bytes of buffers, textures and back buffer. A device takes frames
// only after Init and then SetMode succeeded, so many tests begin with Open, which does both.
// Devices must be destroyed before the module closes, since their code lives in it.
constexpr const char kModulePath[] = VEX_BIN_DIR "/rendmod_null.so";
constexpr WindowHandle kWindow = 7;

// The module, opened for the length of a test.
class NullModule {
 public:
  // RTLD_NOW resolves the module's symbols here, so an unresolved one fails the load and not a
  // later call. RTLD_LOCAL keeps its symbols out of the lookup of libraries loaded afterwards.
  NullModule() : handle_(dlopen(kModulePath, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) return;
    create = reinterpret_cast<CreateDeviceFunc>(dlsym(handle_, kCreateDeviceExport));
    destroy = reinterpret_cast<DestroyDeviceFunc>(dlsym(handle_, kDestroyDeviceExport));
    recordOf = reinterpret_cast<NullDeviceRecordOfFunc>(dlsym(handle_, kNullDeviceRecordOfExport));
    auto defaultsOf =
        reinterpret_cast<NullDeviceDefaultsFunc>(dlsym(handle_, kNullDeviceDefaultsExport));
    // Points at the configuration inside the module, not at a copy: a write through it reaches the
    // devices made later, and the pointer dies with the module.
    if (defaultsOf) defaults = defaultsOf();
  }
  ~NullModule() {
    // Every function pointer taken from the module, and every device it made, is unusable after
    // this.
    if (handle_) dlclose(handle_);
  }
  // A copy would close the same handle a second time, giving up a reference it never took.
  NullModule(const NullModule&) = delete;
  NullModule& operator=(const NullModule&) = delete;

  // One export that was not found counts as a failed load, so tests need to check only this.
  bool Loaded() const { return handle_ && create && destroy && recordOf && defaults; }

  CreateDeviceFunc create = nullptr;
  DestroyDeviceFunc destroy = nullptr;
  NullDeviceRecordOfFunc recordOf = nullptr;
  NullDeviceConfig* defaults = nullptr;

 private:
  void* handle_;
};

class NullDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module.Loaded()) << dlerror();
    // The call log is for tests: switched on for the devices made here.
    savedLogging = module.defaults->logCalls;
    // Set before create, because a device takes over the defaults at the moment it is made; a
    // later change would not reach it.
    module.defaults->logCalls = true;
    device = module.create();
    ASSERT_NE(device, nullptr);
    null = module.recordOf(device);
  }
  void TearDown() override {
    // The device goes here, while the module is still open: the fixture's members, and with them
    // the module, are destroyed after TearDown.
    if (device) module.destroy(device);
    module.defaults->logCalls = savedLogging;
  }

  // Init and a windowed mode, with the log emptied afterwards.
  void Open(int width = 640, int height = 480) {
    // A failed ASSERT leaves only this helper; the calling test records the failure and runs on.
    ASSERT_TRUE(device->Init(kWindow));
    ASSERT_TRUE(device->SetMode(width, height, false, 0));
    // Without this the entries of Init and SetMode would stand in front of the calls that a test
    // compares.
    null->ClearLog();
  }

  // The colour is 0xAARRGGBB. A width and height of 0 stand for the whole back buffer, which is
  // why most callers pass the colour alone.
  static Viewport ClearingViewport(uint32_t colour, int x = 0, int y = 0, int w = 0, int h = 0) {
    Viewport viewport;
    viewport.clearMask = kClearColor | kClearDepth;
    viewport.clearColor = colour;
    viewport.x = x;
    viewport.y = y;
    viewport.deviceWidth = w;
    viewport.deviceHeight = h;
    return viewport;
  }

  NullModule module;
  RenderDevice* device = nullptr;
  NullDeviceRecord* null = nullptr;
  bool savedLogging = false;
};

TEST_F(NullDeviceTest, ModuleFromBinMakesADeviceWithItsConfiguredData) {
  EXPECT_EQ(device->hwClass, kHwClassFixedFunction);
  ASSERT_GT(device->displayModeCount, 0);
  EXPECT_EQ(device->displayModes[0].width, 640);
  EXPECT_EQ(device->displayModes[0].height, 480);

  // Defaults changed before CreateDevice reach the next device.
  const NullDeviceConfig saved = *module.defaults;
  module.defaults->hwClass = kHwClassNV40;
  module.defaults->caps = kCapsWater;
  module.defaults->displayModes = {{1024, 768, 75, 32}};
  RenderDevice* other = module.create();
  *module.defaults = saved;
  // The defaults have been put back by now, so these values show that the device holds its own
  // copy, the list of display modes included.
  EXPECT_EQ(other->hwClass, kHwClassNV40);
  EXPECT_EQ(other->caps, unsigned(kCapsWater));
  ASSERT_EQ(other->displayModeCount, 1);
  EXPECT_EQ(other->displayModes[0].width, 1024);
  EXPECT_EQ(other->displayModes[0].refreshRate, 75);
  module.destroy(other);
}

TEST_F(NullDeviceTest, AFrameIsLoggedInCallOrderWithTheStateOfEachDraw) {
  Open();
  // Six vertices of 24 bytes without initial data, just enough for the two separate triangles
  // drawn below.
  const int vertices = device->CreateBuffer(nullptr, 262, 6, 24);
  ASSERT_GT(vertices, 0);
  Viewport viewport = ClearingViewport(0xFF102030);
  RenderStateBlock states;
  states.SetDefault2D();
  states.blend = kBlendTranslucent;

  ASSERT_TRUE(device->BeginFrame(&viewport));
  device->SetStreams(&vertices, 1, -1, 0);
  device->SetRenderStates(&states);
  device->SetStageTexture(0, 7);
  device->SetWorldMatrix(&GIdentityMatrix);
  device->Draw(kTriangleList, 0, 2, -1, -1, 0);
  device->SetStageTexture(0, -1);  // after the draw: not in its snapshot
  device->EndFrame();
  device->Present(kWindow);

  // SetStageTexture is logged under SetTextureStages, so that entry appears twice, once on each
  // side of the draw.
  const std::vector<NullOp> expected = {NullOp::CreateBuffer,
                                        NullOp::BeginFrame,
                                        NullOp::SetStreams,
                                        NullOp::SetRenderStates,
                                        NullOp::SetTextureStages,
                                        NullOp::SetWorldMatrix,
                                        NullOp::Draw,
                                        NullOp::SetTextureStages,
                                        NullOp::EndFrame,
                                        NullOp::Present};
  EXPECT_EQ(null->Ops(), expected);
  const NullCall* draw = null->LastCall(NullOp::Draw);
  ASSERT_NE(draw, nullptr);
  // The log keeps arguments in the order of the call: 0 is the primitive kind, 1 the start, 2 the
  // number of primitives.
  EXPECT_EQ(draw->args[0], kTriangleList);
  EXPECT_EQ(draw->args[2], 2);
  // A logged draw carries the index of its snapshot in the draws list; the first draw has 0.
  ASSERT_EQ(draw->draw, 0);
  const NullState& drawn = null->draws[0].state;
  EXPECT_TRUE(drawn.inFrame);
  EXPECT_EQ(drawn.streamCount, 1);
  EXPECT_EQ(drawn.streams[0], vertices);
  EXPECT_EQ(drawn.indexBuffer, -1);
  EXPECT_EQ(drawn.states.blend, kBlendTranslucent);
  EXPECT_EQ(drawn.states.testFlags, kStateColorWrite);
  EXPECT_EQ(drawn.stages[0].texture, 7);
  // The current state, unlike the snapshot, has seen the second SetStageTexture. Its -1 is stored
  // as 0, which stands for no texture.
  EXPECT_EQ(null->state.stages[0].texture, 0);
  EXPECT_EQ(device->stats.drawCalls, 1);
  EXPECT_EQ(device->stats.primitives, 2);
  EXPECT_EQ(null->presents, 1);
  EXPECT_EQ(null->presentedWindow, kWindow);
}

TEST_F(NullDeviceTest, ScreenshotIsA24BitBitmapOfTheBackBuffer) {
  Open(320, 200);
  Viewport whole = ClearingViewport(0xFF336699);
  ASSERT_TRUE(device->BeginFrame(&whole));
  device->EndFrame();
  // A second frame clears only a band at the top left: rows 0-9, columns 0-49.
  Viewport band = ClearingViewport(0xFFFF0000, 0, 0, 50, 10);
  // BeginFrame clears only the viewport's rectangle, so outside the band the first frame's colour
  // must survive.
  ASSERT_TRUE(device->BeginFrame(&band));
  device->EndFrame();

  TempFolder folder;
  const std::string path = folder / "shot0000.bmp";
  ASSERT_TRUE(device->SaveScreenshot(path.c_str()));
  Bitmap bitmap;
  ASSERT_TRUE(Bitmap::Decode(TempFolder::Read(path), bitmap));
  int width = 0, height = 0;
  device->GetBackBufferSize(&width, &height);
  EXPECT_EQ(bitmap.width, width);
  EXPECT_EQ(bitmap.height, height);
  EXPECT_EQ(bitmap.At(0, 0), 0xFF0000u);
  // The band's last pixel, followed by its neighbours to the right and below: 50 columns end at
  // column 49 and 10 rows at row 9, so an edge off by one shows here.
  EXPECT_EQ(bitmap.At(49, 9), 0xFF0000u);
  EXPECT_EQ(bitmap.At(50, 9), 0x336699u);
  EXPECT_EQ(bitmap.At(0, 10), 0x336699u);
  EXPECT_EQ(bitmap.At(319, 199), 0x336699u);

  // A width of 3 pixels needs row padding; a folder that does not exist
  // cannot take the file.
  device->SetMode(3, 2, false, 0);
  // Three pixels of three bytes make 9 bytes, and bitmap rows are filled up to a multiple of four,
  // so each row takes 12.
  const std::string narrow = folder / "narrow.bmp";
  ASSERT_TRUE(device->SaveScreenshot(narrow.c_str()));
  ASSERT_TRUE(Bitmap::Decode(TempFolder::Read(narrow), bitmap));
  EXPECT_EQ(bitmap.width, 3);
  EXPECT_FALSE(device->SaveScreenshot((folder / "missing/shot.bmp").c_str()));
}

TEST_F(NullDeviceTest, NothingIsDrawnToBeforeAModeIsSet) {
  Viewport viewport = ClearingViewport(0);
  EXPECT_FALSE(device->SetMode(640, 480, false, 0));  // before Init
  EXPECT_FALSE(device->BeginFrame(&viewport));
  ASSERT_TRUE(device->Init(kWindow));
  // Init alone is not enough: there is no back buffer until a mode is set.
  EXPECT_FALSE(device->BeginFrame(&viewport));
  EXPECT_FALSE(device->SaveScreenshot("/tmp/never.bmp"));
  // Starting from -1 shows that the call writes zeros and does not merely leave the variables
  // alone.
  int width = -1, height = -1;
  device->GetBackBufferSize(&width, &height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
}

TEST_F(NullDeviceTest, ModesAreCheckedAgainstTheDisplayModesAndSampleLimit) {
  ASSERT_TRUE(device->Init(kWindow));
  struct Case {
    int width, height;
    bool fullScreen;
    int samples;
    bool ok;
  } cases[] = {
      {640, 480, true, 0, true},
      {1000, 1000, true, 0, false},
      {1000, 1000, false, 0, true},
      {640, 480, false, 8, true},
      {640, 480, false, 9, false},
      {640, 480, false, -1, false},
      {0, 480, false, 0, false},
      {640, -1, false, 0, false},
      {kNullMaxSide + 1, 480, false, 0, false},
  };
  // The cases run in order on one device. 1000 x 1000 is not a listed display mode, so it is
  // refused full screen but accepted in a window. Eight samples pass, while 9 and -1 do not, and a
  // side that is zero, negative or above kNullMaxSide is refused.
  for (const Case& c : cases) {
    EXPECT_EQ(device->SetMode(c.width, c.height, c.fullScreen, c.samples), c.ok)
        << c.width << "x" << c.height << " full " << c.fullScreen << " samples " << c.samples;
  }
  // A refused mode leaves the last good one.
  int width = 0, height = 0;
  device->GetBackBufferSize(&width, &height);
  // The last accepted case was 640 x 480 with 8 samples, which replaced the 1000 x 1000 window;
  // the five refusals after it must not have changed the size.
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
}

TEST_F(NullDeviceTest, InjectedFailuresFailOnlyTheirOperation) {
  struct Case {
    const char* name;
    // A pointer to member names the flag to raise, so one loop body serves all the cases.
    bool NullFailures::*flag;
  } cases[] = {{"Init", &NullFailures::init},
               {"SetMode", &NullFailures::setMode},
               {"BeginFrame", &NullFailures::beginFrame},
               {"CopyBackBufferToTexture", &NullFailures::copyBackBuffer}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a device of its own, so no failure or mode carries over from the case before.
    RenderDevice* d = module.create();
    NullDeviceRecord* n = module.recordOf(d);
    NullDeviceConfig config;
    config.fail.*c.flag = true;
    NullConfigure(d, n, config);
    const bool init = d->Init(kWindow);
    // Each step is tried only if the one it needs worked. With setMode failing, for example, init
    // is true while mode, frame and copy are all false, and the expectations below chain in the
    // same way.
    const bool mode = init && d->SetMode(64, 64, false, 0);
    Viewport viewport = ClearingViewport(0);
    const bool frame = mode && d->BeginFrame(&viewport);
    if (frame) d->EndFrame();
    Texture target;
    target.surfaceWidth = target.surfaceHeight = 16;
    d->CreateDeviceTexture(&target);
    // The copy needs a mode but no frame: when beginFrame is the failing operation, it must still
    // succeed.
    const bool copy = mode && d->CopyBackBufferToTexture(&target, kWindow);
    EXPECT_EQ(init, c.flag != &NullFailures::init);
    EXPECT_EQ(mode, init && c.flag != &NullFailures::setMode);
    EXPECT_EQ(frame, mode && c.flag != &NullFailures::beginFrame);
    EXPECT_EQ(copy, mode && c.flag != &NullFailures::copyBackBuffer);
    // Switched off again, the operation works.
    n->config.fail = NullFailures();
    // In three of the four cases the device was initialised already, so this also checks that a
    // second Init succeeds.
    EXPECT_TRUE(d->Init(kWindow));
    EXPECT_TRUE(d->SetMode(64, 64, false, 0));
    module.destroy(d);
  }
}

TEST_F(NullDeviceTest, HandlesArePositiveAndNeverReused) {
  Open();
  const int a = device->CreateBuffer(nullptr, 262, 4, 24);
  const int b = device->CreateBuffer(nullptr, kIndexBuffer16, 6, 0);
  Texture first, second;
  first.surfaceWidth = first.surfaceHeight = 4;
  device->CreateDeviceTexture(&first);
  const int shader = device->LoadShader(kVertexShader, nullptr, 0, nullptr, 0);
  EXPECT_GT(a, 0);
  EXPECT_GT(b, a);
  EXPECT_GT(first.handle, 0);
  EXPECT_GT(shader, 0);

  // One live handle among three that name no buffer; the strays must be passed over without harm
  // to buffer b.
  const int releases[] = {a, 0, -1, 12345};
  device->Release(kReleaseBuffers, releases, 4);
  device->Release(kReleaseTextures, &first.handle, 1);
  EXPECT_EQ(null->Buffer(a), nullptr);
  EXPECT_NE(null->Buffer(b), nullptr);
  EXPECT_EQ(null->TextureOf(first.handle), nullptr);
  // A released handle cannot be locked, even though it was valid a moment ago.
  EXPECT_EQ(device->LockVertexBuffer(a, 0, 0), nullptr);

  const int c = device->CreateBuffer(nullptr, 262, 4, 24);
  device->CreateDeviceTexture(&second);
  // Handles keep rising after a release. An old handle still held somewhere therefore names
  // nothing, and never a newer buffer.
  EXPECT_GT(c, b);
  EXPECT_GT(second.handle, first.handle);
  // Buffers b and c are left; of the textures only the second one.
  EXPECT_EQ(null->LiveBuffers(), 2);
  EXPECT_EQ(null->LiveTextures(), 1);
}

TEST_F(NullDeviceTest, BuffersHoldTheirBytesAndLockOnlyWhatTheyHave) {
  Open();
  const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
  const int index = device->CreateBuffer(indices, kIndexBuffer16, 6, 4);
  const NullBuffer* buffer = null->Buffer(index);
  ASSERT_NE(buffer, nullptr);
  EXPECT_TRUE(buffer->index);
  EXPECT_EQ(buffer->stride, 2);  // 16-bit indices whatever the stride asked
  ASSERT_EQ(buffer->bytes.size(), sizeof(indices));
  EXPECT_EQ(std::memcmp(buffer->bytes.data(), indices, sizeof(indices)), 0);

  const int ring = device->CreateBuffer(nullptr, 262, 8, 24);
  struct Case {
    int first, count;
    bool ok;
  } cases[] = {{0, 0, true},   {0, 8, true},  {7, 1, true},   {7, 2, false},
               {-1, 2, false}, {8, 1, false}, {2, -1, false}, {3, 0, false}};
  // The range must end within the eight vertices: 7 + 1 = 8 fits, 7 + 2 = 9 does not. A count of 0
  // is accepted from vertex 0 but refused from vertex 3.
  for (const Case& c : cases) {
    void* memory = device->LockVertexBuffer(ring, c.first, c.count);
    EXPECT_EQ(memory != nullptr, c.ok) << c.first << "+" << c.count;
    // A buffer left locked would refuse the next lock and spoil the cases that follow.
    if (memory) device->UnlockVertexBuffer(ring);
  }
  // The pointer returned is that of the first vertex asked for, not of the buffer: vertex 2 begins
  // at byte 2 * 24 = 48, where the write is looked for below.
  auto* at = static_cast<uint8_t*>(device->LockVertexBuffer(ring, 2, 1));
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(device->LockVertexBuffer(ring, 0, 0), nullptr);  // already locked
  at[0] = 0xAB;
  device->UnlockVertexBuffer(ring);
  EXPECT_EQ(null->Buffer(ring)->bytes[2 * 24], 0xAB);

  EXPECT_EQ(device->CreateBuffer(nullptr, 262, 0, 24), -1);
  // 2^20 vertices of 2^20 bytes make 2^40 bytes. In 32 bits that product would wrap to 0, so the
  // size has to be checked in a wider type or before multiplying.
  EXPECT_EQ(device->CreateBuffer(nullptr, 262, 1 << 20, 1 << 20), -1);
  EXPECT_GT(device->stats.vertexBufferMemory, 0.0f);
  EXPECT_GT(device->stats.indexBufferMemory, 0.0f);
}

TEST_F(NullDeviceTest, TexturesWithASurfaceSizeHoldPixels) {
  Open(64, 32);
  Texture blank(kTextureImage, kTexBlank32);
  blank.surfaceWidth = 8;
  blank.surfaceHeight = 4;
  device->CreateDeviceTexture(&blank);
  ASSERT_GT(blank.handle, 0);
  // The record was given only a surface size; the device fills in the image size from it.
  EXPECT_EQ(blank.imageWidth, 8);
  EXPECT_EQ(blank.imageHeight, 4);
  int pitch = 0;
  unsigned char* pixels = device->LockTexture(&blank, &pitch);
  ASSERT_NE(pixels, nullptr);
  // Eight texels of four bytes, with no padding between rows.
  EXPECT_EQ(pitch, 32);
  EXPECT_EQ(device->LockTexture(&blank, &pitch), nullptr);  // already locked
  // Three rows of 32 bytes, seven texels of 4 and then 2 for red give byte 126 of 128, since
  // texels are stored blue, green, red, alpha.
  pixels[pitch * 3 + 4 * 7 + 2] = 0x7F;                     // red of the last texel
  device->UnlockTexture(&blank);
  EXPECT_EQ(null->TextureOf(blank.handle)->pixels[3 * 32 + 7 * 4 + 2], 0x7F);

  Texture cube(kTextureNormalCube);
  cube.surfaceWidth = 16;  // only the width is given
  device->CreateDeviceTexture(&cube);
  ASSERT_NE(null->TextureOf(cube.handle), nullptr);
  EXPECT_EQ(null->TextureOf(cube.handle)->faces, 6);
  // A cube's faces are square, so the height is taken from the width.
  EXPECT_EQ(null->TextureOf(cube.handle)->height, 16);

  Texture huge;
  huge.surfaceWidth = huge.surfaceHeight = kNullMaxSide + 1;
  device->CreateDeviceTexture(&huge);
  EXPECT_EQ(huge.handle, -1);
}

// A record holding a copy of the file, as the texture cache makes them.
void GiveFile(Texture& texture, const std::string& file) {
  // The bytes are copied because the strings passed in these tests are temporaries, gone once the
  // call returns.
  texture.fileBytes = static_cast<uint8_t*>(m_malloc_a16(file.size()));
  std::memcpy(texture.fileBytes, file.data(), file.size());
  texture.fileSize = int32_t(file.size());
}

TEST_F(NullDeviceTest, ImageFilesAreDecodedToTheirSizeQualityAndPixels) {
  Open(64, 32);
  testimage::Tga tga;
  tga.width = 256;
  tga.height = 128;
  tga.texels = testimage::Pattern(256, 128);
  Texture picture;
  GiveFile(picture, testimage::TgaFile(tga));
  device->CreateDeviceTexture(&picture);
  ASSERT_GT(picture.handle, 0);
  EXPECT_EQ(picture.imageWidth, 256);
  EXPECT_EQ(picture.imageHeight, 128);
  EXPECT_EQ(picture.naturalWidth, 256);
  int pitch = 0;
  const unsigned char* pixels = device->LockTexture(&picture, &pitch);
  ASSERT_NE(pixels, nullptr);
  // One row is 256 * 4 = 1024 bytes. Equality with the start of the pattern also shows that the
  // picture is not stored upside down.
  EXPECT_EQ(std::memcmp(pixels, tga.texels.data(), 256 * 4), 0);  // the top row
  device->UnlockTexture(&picture);

  // Quality 2 of the record's class: a quarter in each direction, by mips
  // where the file has them, else by halving.
  device->textureQuality[3] = 2;
  Texture sky;
  sky.qualityClass = 3;
  GiveFile(sky, testimage::DxtDdsFile(5, testimage::Pattern(64, 32), 64, 32, 7));
  device->CreateDeviceTexture(&sky);
  // Two halvings take 64 x 32 to 32 x 16 and then to 16 x 8, while the natural width stays that of
  // the file.
  EXPECT_EQ(sky.imageWidth, 16);
  EXPECT_EQ(sky.imageHeight, 8);
  EXPECT_EQ(sky.naturalWidth, 64);
  Texture skyPicture;
  skyPicture.qualityClass = 3;
  GiveFile(skyPicture, testimage::TgaFile(tga));
  device->CreateDeviceTexture(&skyPicture);
  // The same quality on a 256 x 128 picture: 128 x 64, then 64 x 32.
  EXPECT_EQ(skyPicture.imageWidth, 64);
  EXPECT_EQ(skyPicture.imageHeight, 32);

  // A damaged file and a cube map made from a flat image give no texture.
  const int live = null->LiveTextures();
  Texture damaged;
  GiveFile(damaged, testimage::TgaFile(tga).substr(0, 1000));
  device->CreateDeviceTexture(&damaged);
  EXPECT_EQ(damaged.handle, -1);
  // The third logged argument is the decoder's result, which tells a file cut short from the other
  // reasons for a handle of -1.
  EXPECT_EQ(null->LastCall(NullOp::CreateDeviceTexture)->args[2], int(image::Result::kTruncated));
  Texture flatCube(kTextureCube);
  GiveFile(flatCube, testimage::TgaFile(tga));
  device->CreateDeviceTexture(&flatCube);
  EXPECT_EQ(flatCube.handle, -1);
  EXPECT_EQ(null->LiveTextures(), live);
}

// A clear covers its rectangle, clipped to the surface, and nothing else:
// whole rows (one run end to end), parts of rows, rectangles reaching past
// each edge, a single pixel, an empty one.
TEST_F(NullDeviceTest, AClearFillsItsClippedRectangleAndNothingElse) {
  constexpr int kWidth = 7, kHeight = 5;
  // The four bytes of the clear colour all differ, so a swapped channel cannot go unnoticed.
  constexpr uint32_t kBefore = 0xFF000000u, kColour = 0x80112233u;
  Open(kWidth, kHeight);
  struct Case {
    int x, y, w, h;
  } cases[] = {{0, 0, 7, 5},   {0, 1, 7, 3},  {2, 1, 3, 2},    {1, 0, 6, 5}, {-2, -1, 4, 3},
               {5, 3, 10, 10}, {3, 2, 1, 1},  {-9, -9, 30, 30}, {2, 2, 0, 3}, {8, 0, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
    // The whole surface is reset first, so that no case sees what the one before it painted.
    device->SetViewport(0, 0, kWidth, kHeight, 0, 1);
    device->ClearColor(kBefore);
    device->SetViewport(c.x, c.y, c.w, c.h, 0, 1);
    device->ClearColor(kColour);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // No clipping is needed here, as x and y stay on the surface. The case -2,-1 4x3 covers
        // columns 0-1 and rows 0-1; a width of 0 covers nothing, because SetViewport does not take
        // it as the whole surface.
        const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
        const uint32_t want = inside ? kColour : kBefore;
        // Rows lie top first without padding, so pixel x,y starts at byte (y * 7 + x) * 4.
        const uint8_t* pixel = &null->backBuffer[size_t(y * kWidth + x) * 4];
        const uint32_t got = uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 |
                             uint32_t(pixel[2]) << 16 | uint32_t(pixel[3]) << 24;
        ASSERT_EQ(got, want) << "pixel " << x << "," << y;
      }
  }
}

TEST_F(NullDeviceTest, BackBufferCopiesAndRenderTargetClearsLandInTheTexture) {
  Open(4, 2);
  Viewport left = ClearingViewport(0xFF0000FF, 0, 0, 2, 2);
  ASSERT_TRUE(device->BeginFrame(&left));  // blue left half, black right half
  Texture screen;
  screen.surfaceWidth = 2;
  screen.surfaceHeight = 1;
  device->CreateDeviceTexture(&screen);
  // The 4 x 2 back buffer is scaled to the 2 x 1 texture: the first texel comes from the blue half
  // and the second from the other. Copying just the top left corner would make both blue.
  ASSERT_TRUE(device->CopyBackBufferToTexture(&screen, kWindow));
  const std::vector<uint8_t>& copied = null->TextureOf(screen.handle)->pixels;
  // The half that was never cleared reads as zero in all four bytes, alpha included.
  EXPECT_EQ(std::vector<uint8_t>(copied.begin(), copied.end()),
            (std::vector<uint8_t>{0xFF, 0, 0, 0xFF, 0, 0, 0, 0}));

  device->SetRenderTarget(&screen, nullptr, 0);
  device->ClearColor(0x80112233);
  EXPECT_EQ(null->TextureOf(screen.handle)->pixels[0], 0x33);
  // Byte 7 is the alpha of the second texel, so the clear reached the end of the texture and wrote
  // alpha as well.
  EXPECT_EQ(null->TextureOf(screen.handle)->pixels[7], 0x80);
  device->RestoreBackBuffer();
  device->ClearColor(0xFF00FF00);
  EXPECT_EQ(null->backBuffer[1], 0xFF);  // green of the back buffer's first pixel
  device->EndFrame();

  // This record never went through CreateDeviceTexture, so it has no surface to copy into.
  Texture unmade;
  EXPECT_FALSE(device->CopyBackBufferToTexture(&unmade, kWindow));
  EXPECT_FALSE(device->CopyBackBufferToTexture(nullptr, kWindow));
}

TEST_F(NullDeviceTest, StageRecordsWithoutOperationsOnlyBindTheirTexture) {
  Open();
  TextureStage stages[2];
  InitTextureStage(stages[0], 0, 5);
  stages[0].colorOp = kStageOpModulate;
  stages[0].colorArg = kStageArgDiffuse;
  stages[0].alphaOp = kStageOpSelectTexture;
  stages[0].filter = kFilterBilinear;
  InitTextureStage(stages[1], 3, 9);  // unit 3, whatever its index here
  stages[1].colorOp = kStageOpAdd;
  // The 2 counts records, not units: these two go to units 0 and 3.
  device->SetTextureStages(stages, 2);
  EXPECT_EQ(null->state.stages[0].colorOp, kStageOpModulate);
  EXPECT_EQ(null->state.stages[3].colorOp, kStageOpAdd);
  EXPECT_EQ(null->state.stages[3].texture, 9);
  // The second record sits at index 1 of the array, but unit 1 must stay untouched.
  EXPECT_EQ(null->state.stages[1].colorOp, kStageOpUnset);

  // Binding a texture alone replaces only the texture; the operation and filter set before must
  // remain.
  device->SetStageTexture(0, 6);
  EXPECT_EQ(null->state.stages[0].texture, 6);
  EXPECT_EQ(null->state.stages[0].colorOp, kStageOpModulate);
  EXPECT_EQ(null->state.stages[0].filter, kFilterBilinear);

  // Untextured: stage 0 takes the colour constant with no texture, stage 1
  // is off; the alpha operation of stage 0 stays as it was.
  device->SetUntexturedStages();
  EXPECT_EQ(null->state.stages[0].colorOp, kStageOpSelectColor);
  EXPECT_EQ(null->state.stages[0].texture, 0);
  EXPECT_EQ(null->state.stages[0].alphaOp, kStageOpSelectTexture);
  EXPECT_EQ(null->state.stages[1].colorOp, kStageOpDisable);
  const NullCall* call = null->LastCall(NullOp::SetTextureStages);
  ASSERT_NE(call, nullptr);
  // The untextured setup is logged as a SetTextureStages call as well, with its two stages as the
  // count.
  EXPECT_EQ(call->args[0], 2);
}

TEST_F(NullDeviceTest, ShadersNeedCodeExceptTheDevicesOwnVertexShaders) {
  Open();
  const int formats[] = {563, 83};
  const std::string vertex = "vexshader vertex\nvoid main() { vPosition = v0; }\n";
  const std::string pixel = "vexshader pixel 1\nvoid main() { oColor = vDiffuse; }\n";
  auto load = [&](int kind, const std::string& code, const int* declaration, int count) {
    return device->LoadShader(kind, code.data(), int(code.size()), declaration, count);
  };
  // A null code pointer asks for the device's own vertex shader, which still needs its stream
  // formats.
  EXPECT_GT(device->LoadShader(kVertexShader, nullptr, 0, formats, 1), 0);
  EXPECT_GT(load(kPixelShader, pixel, nullptr, 0), 0);
  const int twoStreams = load(kVertexShader, vertex, formats, 2);
  ASSERT_GT(twoStreams, 0);
  EXPECT_EQ(null->Shader(twoStreams)->formats, (std::vector<int>{563, 83}));
  EXPECT_EQ(null->Shader(twoStreams)->code.size(), vertex.size());
  // Pixel shaders have no such built-in version, so null code is refused.
  EXPECT_EQ(device->LoadShader(kPixelShader, nullptr, 0, nullptr, 0), -1);
  EXPECT_EQ(load(3, pixel, nullptr, 0), -1);
  EXPECT_EQ(device->LoadShader(kVertexShader, vertex.data(), 0, nullptr, 0), -1);
  // A count without an array of formats is refused, whether 5 or 1; a count of 0 with no array is
  // accepted elsewhere in these tests.
  EXPECT_EQ(device->LoadShader(kVertexShader, nullptr, 0, nullptr, 5), -1);
  EXPECT_EQ(device->LoadShader(kVertexShader, nullptr, 0, nullptr, 1), -1);
  // Code is read as the OpenGL module reads it: a container of the stage
  // asked for, with a declaration the modules can feed.
  EXPECT_EQ(load(kPixelShader, "text", nullptr, 0), -1);
  EXPECT_EQ(load(kPixelShader, vertex, nullptr, 0), -1) << "a vertex shader as a pixel shader";
  EXPECT_EQ(load(kVertexShader, pixel, formats, 1), -1);
  // Each hexadecimal digit declares one element: 8 + 8 + 1 = 17.
  const int tooMany[3] = {0x44444444, 0x44444444, 0x4};
  EXPECT_EQ(load(kVertexShader, vertex, tooMany, 3), -1) << "17 elements";

  device->SetShader(twoStreams, kVertexShader);
  device->SetShader(0, kPixelShader);
  EXPECT_EQ(null->state.vertexShader, twoStreams);
  // Handle 0 unbinds the shader, and the state keeps that as -1.
  EXPECT_EQ(null->state.pixelShader, -1);

  // Registers outside the file are dropped, the rest kept.
  const float rows[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  device->SetVertexShaderConstants(kNullVertexRegisters - 1, rows, 2);
  device->SetPixelShaderConstants(-1, rows, 2);
  // Only the first of the two rows fits in the last register, so its fourth value is 4; the second
  // row falls past the end.
  EXPECT_EQ(null->state.vertexConstants[kNullVertexRegisters - 1][3], 4.0f);
  // A start below 0 drops more than the row outside: the second row, beginning with 5, would have
  // landed in register 0, which stays 0.
  EXPECT_EQ(null->state.pixelConstants[0][0], 0.0f);

  // The effect text is a header with one technique and one pass, followed by the same two shaders
  // that were loaded singly above.
  const std::string text =
      "vexeffect\n@technique t\n@annotation Material \"base\"\n@pass p\n" + vertex + pixel;
  RenderEffect* effect = device->LoadEffect(0, text.data(), int(text.size()));
  ASSERT_NE(effect, nullptr);
  DynamicArray<EffectTechnique> techniques;
  EXPECT_TRUE(effect->ListTechniques(techniques));
  ASSERT_EQ(techniques.Size(), 1);
  EXPECT_EQ(techniques[0].usable, 1);
  // The handle directly after twoStreams shows that the refused loads, and loading the effect,
  // used up no shader handles.
  EXPECT_EQ(load(kVertexShader,
                 std::string(static_cast<const char*>(techniques[0].passes[0].vertexCode),
                             size_t(techniques[0].passes[0].vertexCodeSize)),
                 formats, 1),
            twoStreams + 1)
      << "an effect's shaders load as shaders";
  String value;
  EXPECT_TRUE(effect->GetStringAnnotation(techniques[0].handle, "Material", value));
  EXPECT_STREQ(value.AsChar(), "base");
  // The caller owns the effect. The pass code and the annotation have been used by now.
  delete effect;
  EXPECT_EQ(device->LoadEffect(0, nullptr, 4), nullptr);
  EXPECT_EQ(device->LoadEffect(0, "text", 4), nullptr);
}

TEST_F(NullDeviceTest, LoggingAndSnapshotsCanBeSwitchedOff) {
  Open();
  Viewport viewport = ClearingViewport(0);
  NullDeviceConfig config = null->config;
  config.snapshotDraws = false;
  NullConfigure(device, null, config);
  ASSERT_TRUE(device->BeginFrame(&viewport));
  device->Draw(kTriangleStrip, 0, 4, -1, -1, 0);
  // The draw is still logged, with -1 in place of a snapshot index.
  EXPECT_EQ(null->LastCall(NullOp::Draw)->draw, -1);
  EXPECT_TRUE(null->draws.empty());

  config.logCalls = false;
  NullConfigure(device, null, config);
  // Emptied after logging went off, so that an entry found below can only come from the calls that
  // follow.
  null->ClearLog();
  device->Draw(kLineList, 0, 3, -1, -1, 0);
  device->EnableFog(true);
  EXPECT_TRUE(null->log.empty());
  EXPECT_TRUE(null->state.fogEnabled);  // the state is kept all the same
  EXPECT_EQ(device->stats.drawCalls, 2);
  // Four from the strip and three from the line list: primitives are added up as passed, whatever
  // their kind.
  EXPECT_EQ(device->stats.primitives, 7);
  device->EndFrame();

  // Counters start again with the next frame; bad kinds draw nothing.
  ASSERT_TRUE(device->BeginFrame(&viewport));
  EXPECT_EQ(device->stats.drawCalls, 0);
  // Neither an unknown kind nor a count of 0 may reach the counters.
  device->Draw(9, 0, 1, -1, -1, 0);
  device->Draw(kTriangleList, 0, 0, -1, -1, 0);
  EXPECT_EQ(device->stats.drawCalls, 0);
  EXPECT_FALSE(device->BeginFrame(&viewport));  // already in a frame
}

// A device made with the module's own defaults, as a game run makes it,
// logs nothing: a long headless run keeps its memory flat.
TEST(NullDeviceGameRunTest, ADeviceWithTheShippedDefaultsKeepsNoLog) {
  // The fixture is not used here because it switches the log on in the module's defaults, and this
  // test needs them untouched.
  NullModule module;
  ASSERT_TRUE(module.Loaded()) << dlerror();
  EXPECT_FALSE(NullDeviceConfig().logCalls);
  RenderDevice* device = module.create();
  ASSERT_NE(device, nullptr);
  NullDeviceRecord* null = module.recordOf(device);
  ASSERT_TRUE(device->Init(kWindow));
  ASSERT_TRUE(device->SetMode(640, 480, false, 0));
  Viewport viewport;
  viewport.clearMask = kClearColor;
  for (int frame = 0; frame < 2000; ++frame) {
    ASSERT_TRUE(device->BeginFrame(&viewport));
    // 2000 frames of 50 draws make 100,000 draws; a log entry and a snapshot for each would pile
    // up over a long run.
    for (int i = 0; i < 50; ++i) device->Draw(kTriangleList, 0, 2, 0, 4, 0);
    device->EndFrame();
    device->Present(kWindow);
  }
  EXPECT_TRUE(null->log.empty());
  EXPECT_TRUE(null->draws.empty());
  EXPECT_EQ(null->presents, 2000) << "the device works all the same";
  module.destroy(device);
}

// The memory figures follow every buffer and texture made and released (a
// handle released twice counts once), whatever else lives beside them.
TEST_F(NullDeviceTest, MemoryStatsFollowWhatIsMadeAndReleased) {
  Open(64, 32);
  constexpr float kMegabyte = 1024.0f * 1024.0f;
  // 8192 bytes, which count towards the total but not towards the buffer figures.
  const float backBuffer = 64.0f * 32.0f * 4.0f;
  const int vertices = device->CreateBuffer(nullptr, 262, 100, 24);
  const int others = device->CreateBuffer(nullptr, 262, 50, 24);
  const int indices = device->CreateBuffer(nullptr, kIndexBuffer16, 30, 2);
  Texture texture;
  texture.surfaceWidth = 8;
  texture.surfaceHeight = 4;
  device->CreateDeviceTexture(&texture);
  const auto release = [this](int kind, int handle) { device->Release(kind, &handle, 1); };
  const struct {
    const char* after;
    std::function<void()> act;
    float vertexBytes, indexBytes, textureBytes;
  } steps[] = {
      {"made", [] {}, 150 * 24, 30 * 2, 8 * 4 * 4},
      {"a vertex buffer released", [&] { release(kReleaseBuffers, vertices); }, 50 * 24, 30 * 2,
       8 * 4 * 4},
      {"released again", [&] { release(kReleaseBuffers, vertices); }, 50 * 24, 30 * 2, 8 * 4 * 4},
      {"the texture and the index buffer released",
       [&] {
         release(kReleaseTextures, texture.handle);
         release(kReleaseBuffers, indices);
       },
       50 * 24, 0, 0},
  };
  // The steps build on each other, so each row gives the figures after all the actions up to it.
  // The first total is 3600 + 60 + 128 + 8192 = 11980 bytes.
  for (const auto& step : steps) {
    step.act();
    EXPECT_FLOAT_EQ(device->stats.vertexBufferMemory, step.vertexBytes / kMegabyte) << step.after;
    EXPECT_FLOAT_EQ(device->stats.indexBufferMemory, step.indexBytes / kMegabyte) << step.after;
    EXPECT_FLOAT_EQ(device->stats.memoryTotal,
                    (step.vertexBytes + step.indexBytes + step.textureBytes + backBuffer) /
                        kMegabyte)
        << step.after;
  }
  device->Release(kReleaseBuffers, &others, 1);
  // Exactly zero, not merely close: adding and subtracting rounded megabytes could leave a small
  // remainder here.
  EXPECT_EQ(device->stats.vertexBufferMemory, 0.0f);
}

TEST_F(NullDeviceTest, ShutdownFreesEverythingAndTheDeviceOpensAgain) {
  Open();
  device->CreateBuffer(nullptr, 262, 4, 24);
  Texture texture;
  texture.surfaceWidth = texture.surfaceHeight = 2;
  device->CreateDeviceTexture(&texture);
  device->Shutdown();
  EXPECT_EQ(null->LiveBuffers(), 0);
  EXPECT_EQ(null->LiveTextures(), 0);
  // The back buffer is gone too, since it is part of this total.
  EXPECT_EQ(device->stats.memoryTotal, 0.0f);
  // Shutdown takes the device back to before Init, so a mode is refused until Init has run again.
  EXPECT_FALSE(device->SetMode(640, 480, false, 0));
  ASSERT_TRUE(device->Init(kWindow));
  EXPECT_TRUE(device->SetMode(640, 480, true, 0));
  EXPECT_GT(device->CreateBuffer(nullptr, 262, 4, 24), 0);
}

}  // namespace
