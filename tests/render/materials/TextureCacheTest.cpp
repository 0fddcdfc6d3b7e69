// The texture cache over the null renderer module: files written by our
// image writers into a scratch data folder, looked up, keyed, counted,
// freed, reloaded, replaced, animated and listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/EngineRand.h"
#include "core/files/DataPath.h"
#include "render/materials/MaterialSystem.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/NullRenderModule.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace testimage;

// Gives the bytes of a TGA file with a seeded pattern. The tests choose a different size for each
// file, so the width of a loaded texture tells which file it came from.
std::string Picture(int width, int height, uint32_t seed = 1) {
  Tga tga;
  tga.width = width;
  tga.height = height;
  tga.texels = Pattern(width, height, seed);
  return TgaFile(tga);
}

// The cache is given a function, not a string, so a test can change the level after Init() and the
// next lookup sees it. The variable outlives each fixture, which is why SetUp() resets it.
const char* gLevel = "";
const char* CurrentLevel() { return gLevel; }

// Gives each test a scratch data folder, a null device that records its textures, and a cache
// initialised over both. The tests compare Live() before and after an operation to see that no
// device texture is left behind or freed too early.
class TextureCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(null.Loaded()) << RenderModuleError();
    SetDataFolder((scratch.Path() + "/data/").c_str());
    // These files must exist, and the data folder must be set, before Init() runs, because Init()
    // loads the built-in textures from textures/special/.
    scratch.Write("data/textures/special/notex.tga", Picture(8, 8));
    // The bytes are a TGA image under a .bmp name. The built-in is still expected to load, so the
    // content need not match the extension.
    scratch.Write("data/textures/special/white.bmp", Picture(4, 4));
    gLevel = "";
    materials.SetLevelNameSource(CurrentLevel);
    materials.Init();
    notex = materials.GetBuiltIn(MaterialSystem::kNoTex);
  }
  // The data folder is set through a free function and would outlast the fixture, so it is reset
  // before the scratch folder goes away.
  void TearDown() override { SetDataFolder(nullptr); }

  void Put(const std::string& relative, const std::string& bytes) {
    scratch.Write("data/textures/" + relative, bytes);
  }
  // The device's live textures.
  int Live() const { return null.record->LiveTextures(); }

  // The order of these members matters. The cache is built from null.device, so the module comes
  // first, and since members are destroyed in reverse order the cache goes while its device still
  // exists.
  TempFolder scratch;
  NullRenderModule null;
  MaterialSystem materials{null.device};
  Texture* notex = nullptr;
};

TEST_F(TextureCacheTest, BuiltInsComeFromTheSpecialFolderOrStandWithoutAFile) {
  ASSERT_NE(notex, nullptr);
  EXPECT_GT(notex->handle, 0);
  EXPECT_EQ(notex->imageWidth, 8);
  EXPECT_EQ(notex->flags, 0x4003u);
  EXPECT_GT(materials.GetBuiltIn(MaterialSystem::kWhite)->handle, 0) << "found as .bmp";
  // A handle of -1 marks a record that exists but has no device texture, while 0 is what a freed
  // record holds. Code that wants to know whether there is something to draw has to test for a
  // handle above zero.
  EXPECT_EQ(materials.GetBuiltIn(MaterialSystem::kGray)->handle, -1) << "no file: no texture";
  EXPECT_EQ(materials.FindTexture("gray"), materials.GetBuiltIn(MaterialSystem::kGray));
  // atten and the others are ordinary textures: missing, they are notex.
  EXPECT_EQ(materials.GetBuiltIn(MaterialSystem::kAtten), notex);

  const Texture* cube = materials.GetBuiltIn(MaterialSystem::kNormCube);
  EXPECT_EQ(cube->kind, kTextureNormalCube);
  ASSERT_NE(null.TextureOf(cube->handle), nullptr);
  EXPECT_EQ(null.TextureOf(cube->handle)->faces, 6);
  EXPECT_EQ(null.TextureOf(cube->handle)->height, 128);

  const Texture* warp = materials.GetBuiltIn(MaterialSystem::kWarp);
  EXPECT_EQ(warp->flags, 0x4800u);
  // 16 by 16 texels of four bytes make the 1024 bytes, and the loop below visits the 256 texels
  // one at a time.
  ASSERT_EQ(warp->fileSize, 1024);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(warp->fileBytes[4 * i], 255) << "blue";
    EXPECT_EQ(warp->fileBytes[4 * i + 3], 0) << "alpha";
  }
  EXPECT_EQ(null.TextureOf(warp->handle)->width, 16);
  EXPECT_EQ(std::memcmp(null.TextureOf(warp->handle)->pixels.data(), warp->fileBytes, 1024), 0);
}

TEST_F(TextureCacheTest, NamesAreKeyedWithoutExtensionsAndCase) {
  Put("walls/brick.tga", Picture(16, 8));
  Put("a.tga", Picture(4, 4));
  // Both spellings reduce to the key "walls/brick", so the second call returns the first record
  // and only adds a reference.
  Texture* first = materials.CreateTexture("Walls/Brick.TGA", 0, 0);
  Texture* second = materials.CreateTexture("walls/brick", 0, 0);
  ASSERT_NE(first, notex);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->references, 2);
  EXPECT_EQ(first->imageWidth, 16);
  EXPECT_EQ(materials.FindTexture("WALLS/BRICK"), first);
  // FindTexture() ignores case but does not strip an extension, unlike CreateTexture(). A caller
  // has to pass the bare key.
  EXPECT_EQ(materials.FindTexture("walls/brick.tga"), nullptr) << "found by key only";

  // Only A-Z change case, also in long names and beside other bytes.
  Put("\xc3\x9c"
      "ber_long_name_az_az_09.tga",
      Picture(2, 2));
  Texture* unicode = materials.CreateTexture(
      "\xc3\x9c"
      "ber_LONG_Name_AZ_az_09",
      0, 0);
  ASSERT_NE(unicode, notex);
  EXPECT_EQ(materials.FindTexture("\xc3\x9c"
                                  "BER_LONG_NAME_AZ_AZ_09"),
            unicode);
  // The upper-case and lower-case forms of this letter differ in their second byte, 0x9c against
  // 0xbc. The cache leaves bytes outside A-Z alone, so the two stay different keys; a locale-aware
  // conversion would merge them.
  EXPECT_EQ(materials.FindTexture("\xc3\xbc"
                                  "ber_long_name_az_az_09"),
            nullptr);

  // Both endings go, ".TGA" and ".b", which leaves the key "a" and so finds a.tga.
  Texture* twice = materials.CreateTexture("A.b.TGA", 0, 0);
  EXPECT_NE(twice, notex);
  EXPECT_EQ(materials.FindTexture("a"), twice);
}

TEST_F(TextureCacheTest, LookupTriesTheFoldersAndExtensionsInOrder) {
  // The four files have widths 2, 4, 8 and 16, so each check below can tell which candidate won
  // the lookup.
  Put("models/skin.bmp", Picture(2, 2));
  Put("items/skin.tga", Picture(4, 4));
  Put("skin.tga", Picture(8, 8));
  Put("skin.dds", DxtDdsFile(1, Pattern(16, 16), 16, 16, 1));
  // There is no weapons/ folder at all; the answer comes from the fallback folders, searched with
  // the base name "skin".
  EXPECT_TRUE(materials.IsTextureOnDisk("weapons/skin"));
  EXPECT_EQ(materials.CreateTexture("skin", 0, 0)->imageWidth, 16) << ".dds before .tga";
  EXPECT_EQ(materials.CreateTexture("weapons/skin", 0, 0)->imageWidth, 4) << "items/ by base name";
  std::remove((scratch / "data/textures/items/skin.tga").c_str());
  // A third name is needed here: "weapons/skin" already has a loaded record, so asking for it
  // again would return that one without a new search.
  EXPECT_EQ(materials.CreateTexture("other/skin", 0, 0)->imageWidth, 2) << "then models/";

  // The level's folder only while a level is loaded.
  Put("levels/e1m1/sky.tga", Picture(32, 32));
  EXPECT_EQ(materials.CreateTexture("sky", 0, 0), notex);
  // The failed request above left no record behind, so the same name is searched again once the
  // level is known.
  gLevel = "e1m1";
  EXPECT_EQ(materials.CreateTexture("sky", 0, 0)->imageWidth, 32);
}

TEST_F(TextureCacheTest, NamesNeverLeaveTheDataFolder) {
  scratch.Write("outside/secret.tga", Picture(4, 4));
  // This file lies in the data folder but above textures/, exactly where "../secret" and
  // "sub/../../secret" would lead. Like the one in outside/, it really exists, so a refusal below
  // is due to the name and not to a missing file.
  scratch.Write("data/secret.tga", Picture(4, 4));
  const int live = Live();
  for (const char* name : {"../../outside/secret", "..\\..\\outside\\secret", "../secret",
                           "/etc/passwd", "sub/../../secret"}) {
    EXPECT_EQ(materials.CreateTexture(name, 0, 0), notex) << name;
    EXPECT_FALSE(materials.IsTextureOnDisk(name)) << name;
  }
  // The level name becomes part of a path too. From data/textures/levels/, three steps up reach
  // the scratch folder, so joining this name unchecked would find outside/secret.tga.
  gLevel = "../../../outside";
  EXPECT_EQ(materials.CreateTexture("secret", 0, 0), notex);
  EXPECT_EQ(Live(), live);
}

TEST_F(TextureCacheTest, MissingAndDamagedFilesGiveNotexAndKeepNothing) {
  // Notex handed out for a failed request is not counted as a reference, so the number must be the
  // same after all the failures below.
  const int notexReferences = notex->references;
  const int live = Live();
  EXPECT_EQ(materials.CreateTexture("nowhere", 0, 0), notex);
  // 200 bytes hold the whole TGA header but only a small part of the 64 by 64 texels, so the
  // damage shows only when the image data is read.
  Put("broken.tga", Picture(64, 64).substr(0, 200));
  Put("empty.tga", "");
  EXPECT_EQ(materials.CreateTexture("broken", 0, 0), notex);
  EXPECT_EQ(materials.CreateTexture("empty", 0, 0), notex);
  // A failed first load leaves no record under its name, and a later request starts with a fresh
  // search.
  EXPECT_EQ(materials.FindTexture("broken"), nullptr);
  EXPECT_EQ(notex->references, notexReferences);
  EXPECT_EQ(Live(), live);
  // Releasing notex never frees it.
  materials.ReleaseTexture(notex, false);
  EXPECT_GT(notex->handle, 0);
  // A null pointer must be accepted even with a forced release. The call has no result to check;
  // returning at all is the test.
  materials.ReleaseTexture(nullptr, true);
}

TEST_F(TextureCacheTest, ReleasingToZeroFreesUntilTheNextCreateLoadsItAgain) {
  Put("crate.tga", Picture(8, 4));
  Texture* crate = materials.CreateTexture("crate", 0x2, 1);
  // A request for a loaded texture adds a reference and nothing more. The zero flags and quality
  // class passed here do not replace the 0x2 and 1 of the first call, as the checks below show.
  materials.CreateTexture("crate", 0, 0);
  const int handle = crate->handle;
  EXPECT_EQ(crate->qualityClass, 1);
  EXPECT_EQ(crate->flags & 0x2, 0x2u);
  materials.ReleaseTexture(crate, false);
  EXPECT_EQ(crate->handle, handle) << "one reference left";
  materials.ReleaseTexture(crate, false);
  EXPECT_EQ(crate->handle, 0);
  EXPECT_EQ(crate->fileBytes, nullptr);
  EXPECT_EQ(null.TextureOf(handle), nullptr) << "the device texture went back";
  // Since the record outlives its device texture, a pointer kept by a caller still points to the
  // same record after a reload. Only the handle changes.
  EXPECT_EQ(materials.FindTexture("crate"), crate) << "the record stays in the map";

  EXPECT_EQ(materials.CreateTexture("crate", 0, 0), crate);
  EXPECT_GT(crate->handle, 0);
  EXPECT_EQ(crate->references, 1);

  // A resident texture survives zero references, but not a forced release.
  Put("hud.tga", Picture(4, 4));
  Texture* hud = materials.CreateTexture("hud", kTexResident, 0);
  materials.ReleaseTexture(hud, false);
  EXPECT_GT(hud->handle, 0);
  materials.CreateTexture("hud", 0, 0);
  materials.ReleaseTexture(hud, true);
  EXPECT_EQ(hud->handle, 0);
}

TEST_F(TextureCacheTest, FramesUnderscoreZeroToFiveAnimateAtTheirFpsOnTheClock) {
  // Frame i is 4 + i texels wide, so the width of the device texture in use names the frame.
  for (int i = 0; i < 6; ++i)
    Put("fx/lava_fps12_0" + std::to_string(i) + ".tga", Picture(4 + i, 4, uint32_t(i)));
  Put("fx/lava_fps12_07.tga", Picture(4, 4));  // after a gap: not a frame
  Texture* lava = materials.CreateTexture("fx/lava_fps12_00", 0, 0);
  ASSERT_NE(lava, notex);
  EXPECT_EQ(lava->frameCount, 6);
  EXPECT_EQ(lava->flags & 0x2008u, 0x2008u);
  EXPECT_EQ(lava->animationMode, 1);
  EXPECT_EQ(lava->framesPerSecond, 12.0f);
  EXPECT_EQ(lava->handle, lava->frameHandles[0]);
  EXPECT_EQ(materials.AnimatedCount(), 1);
  // The steps add up on the clock to 0.05, 0.15, 0.35 and 0.65 seconds. At 12 frames a second that
  // is frame 0, 1 and 4, and then 7, which wraps to 1 of 6.
  for (float step : {0.05f, 0.1f, 0.2f, 0.3f}) {
    materials.Tick(step);
    const int frame = int(12 * materials.GetClock()) % 6;
    EXPECT_EQ(lava->handle, lava->frameHandles[frame]) << materials.GetClock();
    EXPECT_EQ(null.TextureOf(lava->handle)->width, 4 + frame);
  }

  // Freed, the sequence leaves the animated list and loads again whole.
  materials.ReleaseTexture(lava, false);
  EXPECT_EQ(materials.AnimatedCount(), 0);
  // Only the sequence bit survives the release. It makes the next request read the numbered frames
  // again instead of a single image.
  EXPECT_EQ(lava->flags, kTexSequence);
  EXPECT_EQ(materials.CreateTexture("fx/lava_fps12_00", 0, 0), lava);
  EXPECT_EQ(lava->frameCount, 6);

  // No frame at all: kept like a missing cube map.
  Texture* none = materials.CreateTexture("fx/smoke_00", 0, 0);
  // A sequence without frames gets its own counted record with handle -1, whereas a missing plain
  // image gives notex and no record.
  EXPECT_NE(none, notex);
  EXPECT_EQ(none->handle, -1);
  EXPECT_TRUE(none->flags & kTexNoFile);
  EXPECT_EQ(none->references, 1);
}

// The bits the cache keeps for itself (no file, blank, sequence) are never
// taken from a caller: a plain image asked for with one of them loads,
// frees and loads again as a plain image, its device texture going back
// each time (0x2000 once marked it a sequence for good, and every cycle
// left one device texture behind).
TEST_F(TextureCacheTest, CallerFlagsNeverSetTheCachesOwnBits) {
  Put("plain.tga", Picture(4, 4));
  const int live = Live();
  // The last case of the list passes all of these bits together with kTexHint2, to show that the
  // filter removes the cache's bits and lets the caller's hint through.
  const uint32_t own = kTexNoFile | kTexBlank32 | kTexBlank | kTexSequence;
  for (uint32_t flags : {uint32_t(kTexSequence), uint32_t(kTexNoFile), uint32_t(kTexBlank32),
                         uint32_t(kTexBlank), own | kTexHint2}) {
    // Repeating the cycle lets a leak add up: one device texture left behind would make the count
    // wrong from the next cycle on.
    for (int cycle = 0; cycle < 10; ++cycle) {
      Texture* plain = materials.CreateTexture("plain", flags, 0);
      ASSERT_NE(plain, notex) << std::hex << flags;
      EXPECT_GT(plain->handle, 0) << std::hex << flags;
      EXPECT_EQ(plain->flags & own, 0u) << std::hex << flags;
      EXPECT_EQ(plain->flags & kTexHint2, flags & kTexHint2);
      EXPECT_EQ(Live(), live + 1) << std::hex << flags << ", cycle " << cycle;
      materials.ReleaseTexture(plain, false);
      EXPECT_EQ(Live(), live) << std::hex << flags << ", cycle " << cycle;
    }
  }
  Texture* blank = materials.CreateEmptyTexture("page", 8, 8, 32, kTexSequence | kTexNoFile);
  // The caller's two bits are dropped, and the cache adds its own mark for a blank 32-bit texture.
  EXPECT_EQ(blank->flags & own, kTexBlank32);
  EXPECT_GT(blank->handle, 0);
}

// A record that keeps the sequence bit but has no frames (a freed sequence
// whose key is taken again by a blank texture) holds one device texture,
// which goes back when it is freed.
TEST_F(TextureCacheTest, ASequenceRecordWithoutFramesReleasesItsOneTexture) {
  Put("fx/glow_00.tga", Picture(4, 4));
  Put("fx/glow_01.tga", Picture(4, 4));
  const int live = Live();
  Texture* glow = materials.CreateTexture("fx/glow_00", 0, 0);
  ASSERT_EQ(glow->frameCount, 2);
  EXPECT_EQ(Live(), live + 2);
  materials.ReleaseTexture(glow, false);
  EXPECT_EQ(Live(), live);
  // The freed record is reused because the key is the same, so a pointer from the time it was a
  // sequence now refers to a blank texture.
  EXPECT_EQ(materials.CreateEmptyTexture("fx/glow_00", 8, 8, 32, 0), glow);
  EXPECT_EQ(glow->frameCount, 0);
  EXPECT_EQ(Live(), live + 1);
  // The release has to go by the frame count, not by the sequence bit. With no frames the one
  // device texture is in the record's handle, and walking the frame handles alone would leave it
  // on the device.
  materials.ReleaseTexture(glow, false);
  EXPECT_EQ(Live(), live);
}

TEST_F(TextureCacheTest, AnimatingATextureWithoutFramesOrWithOddRatesStaysInRange) {
  Put("plain.tga", Picture(4, 4));
  Texture* plain = materials.CreateTexture("plain", 0, 0);
  const int handle = plain->handle;
  // A plain image can be put on the animated list although it has no frames. Tick() must then
  // leave it alone, since a remainder by a frame count of zero is undefined.
  materials.SetTextureAnimAdvance("PLAIN", 2.0f);
  EXPECT_EQ(materials.AnimatedCount(), 1);
  materials.Tick(1.0f);  // no frames: nothing to pick
  EXPECT_EQ(plain->handle, handle);
  materials.SetTextureAnimNone("plain");
  EXPECT_EQ(plain->animationMode, 0);
  EXPECT_EQ(materials.AnimatedCount(), 0);

  for (int i = 0; i < 3; ++i) Put("seq_0" + std::to_string(i) + ".tga", Picture(4, 4));
  Texture* seq = materials.CreateTexture("seq_00", 0, 0);
  // A negative rate in the name plays the frames backwards.
  for (int i = 0; i < 3; ++i) Put("back_fps-4_0" + std::to_string(i) + ".tga", Picture(4, 4));
  Texture* back = materials.CreateTexture("back_fps-4_00", 0, 0);
  EXPECT_EQ(back->framesPerSecond, -4.0f);
  materials.Tick(0.25f);  // the clock is now 1.25: frame -5, that is 1 of 3
  EXPECT_EQ(materials.GetClock(), 1.25f);
  // The remainder in C++ keeps the sign: -5 % 3 is -2. One frame count has to be added to get
  // index 1; without that the index would fall in front of the array.
  EXPECT_EQ(back->handle, back->frameHandles[1]);

  // With the clock at 12346.75 the first rate gives a large negative frame number. The second
  // gives one far beyond the range of int, where a plain conversion is undefined. The test does
  // not ask for a certain frame, only for one of the three.
  for (float rate : {-7.0f, 1e30f}) {
    materials.SetTextureAnimAdvance("seq_00", rate);
    materials.Tick(12345.5f);
    bool known = false;
    for (int i = 0; i < 3; ++i) known |= seq->handle == seq->frameHandles[i];
    EXPECT_TRUE(known) << rate;
  }
}

// A freed record whose file has gone or been damaged since gives notex and
// keeps nothing of it; the next request looks the file up and reads it
// again, so a file that comes back loads into the same record.
TEST_F(TextureCacheTest, AFreedRecordWhoseFileWentIsTriedAgainAtEachRequest) {
  Put("crate.tga", Picture(8, 4));
  Texture* crate = materials.CreateTexture("crate", 0, 0);
  materials.ReleaseTexture(crate, false);
  std::remove((scratch / "data/textures/crate.tga").c_str());
  EXPECT_EQ(materials.CreateTexture("crate", 0, 0), notex);
  // The handle stays at 0, the freed state, instead of -1, and so the next request tries the file
  // again.
  EXPECT_EQ(crate->handle, 0) << "not marked as failed for good";
  Put("crate.tga", Picture(8, 4).substr(0, 30));
  EXPECT_EQ(materials.CreateTexture("crate", 0, 0), notex) << "damaged";
  EXPECT_EQ(crate->fileBytes, nullptr) << "the damaged bytes are not kept";
  // The new width of 16 proves that the file was read again and that nothing was taken from the
  // first load.
  Put("crate.tga", Picture(16, 4));
  Texture* again = materials.CreateTexture("crate", 0, 0);
  EXPECT_EQ(again, crate);
  EXPECT_EQ(crate->imageWidth, 16);
  // The two failed requests in between added no reference; only the one that succeeded counts.
  EXPECT_EQ(crate->references, 1);
}

TEST_F(TextureCacheTest, ReplaceAndReloadSwapFilesOnlyForGoodOnes) {
  Put("door.tga", Picture(8, 8));
  Put("door_open.tga", Picture(16, 16));
  Put("door_broken.tga", Picture(64, 64).substr(0, 300));
  Texture* door = materials.CreateTexture("door", 0, 0);
  // A replacement is for a texture that already has a record, and the new file must load before
  // the old image is given up. In each failing case the result is null and the caller's texture
  // keeps its picture.
  EXPECT_EQ(materials.ReplaceTexture("door", "nowhere"), nullptr);
  EXPECT_EQ(door->imageWidth, 8);
  EXPECT_EQ(materials.ReplaceTexture("door", "door_broken"), nullptr);
  EXPECT_EQ(door->imageWidth, 8) << "a damaged file leaves the texture as it was";
  EXPECT_GT(door->handle, 0);
  // The target name ignores case and the file name may carry its extension. The record, its key
  // and its address stay the same; only the image changes.
  EXPECT_EQ(materials.ReplaceTexture("DOOR", "door_open.tga"), door);
  EXPECT_EQ(door->imageWidth, 16);
  EXPECT_EQ(materials.ReplaceTexture("unknown", "door_open"), nullptr);

  // Reloading reads the files again: a changed one shows, a vanished or
  // damaged one keeps what was read before.
  Put("door_open.tga", Picture(32, 32));
  Put("wall.tga", Picture(4, 4));
  Texture* wall = materials.CreateTexture("wall", 0, 0);
  std::remove((scratch / "data/textures/wall.tga").c_str());
  Texture* glyphs = materials.CreateEmptyTexture("font_page", 16, 16, 32, kTexGlyphPage);
  const int glyphHandle = glyphs->handle;
  // The door is now read from door_open.tga, because a replacement lasts through a reload, so its
  // width becomes 32. The wall has lost its file and keeps the image and bytes it had.
  EXPECT_EQ(materials.ReloadTextures(), 1);
  EXPECT_EQ(door->imageWidth, 32);
  EXPECT_EQ(wall->imageWidth, 4);
  EXPECT_NE(wall->fileBytes, nullptr);
  EXPECT_EQ(glyphs->handle, glyphHandle) << "glyph pages are not reloaded";
}

TEST_F(TextureCacheTest, QualityChangesRemakeImagesButNotBlankTextures) {
  Put("arch.tga", Picture(64, 32));
  Texture* arch = materials.CreateTexture("arch", 0, 0);
  // The key is cut at the dot here as well, which is why the texture is found as "movie" below.
  Texture* blank = materials.CreateEmptyTexture("movie.frame", 32, 32, 32, kTexMovieFrame);
  EXPECT_EQ(blank->flags, 0x10802u);
  EXPECT_EQ(blank->fileSize, 32 * 32 * 4);
  EXPECT_EQ(materials.FindTexture("movie"), blank);
  const int blankHandle = blank->handle;
  // Quality 1 halves both sides, 64 by 32 to 32 by 16, for a texture created with quality class 0.
  // Nothing changes until SetTextureLOD() is called.
  null.device->textureQuality[0] = 1;
  EXPECT_EQ(materials.SetTextureLOD(), 1);
  EXPECT_EQ(arch->imageWidth, 32);
  EXPECT_EQ(arch->imageHeight, 16);
  // A blank texture has no file it could be made from again, so it must keep its device texture
  // when the quality changes.
  EXPECT_EQ(blank->handle, blankHandle);
  EXPECT_EQ(materials.CreateEmptyTexture("depth", 8, 8, 16, 0)->flags, 0x1002u);
}

TEST_F(TextureCacheTest, CubeMapsAreKeptAndCountedEvenWithoutAFile) {
  Dds cube;
  cube.width = cube.height = 4;
  cube.cube = true;
  // Six faces of 4 by 4 texels with four bytes each, 384 bytes in all.
  cube.surfaces = std::string(6 * 4 * 4 * 4, '\x40');
  Put("env/sky.dds", DdsFile(cube));
  Put("env/flat.tga", Picture(4, 4));
  Texture* sky = materials.CreateCubeMap("env/sky.dds", 0, 3);
  EXPECT_EQ(sky->kind, kTextureCube);
  EXPECT_GT(sky->handle, 0);
  EXPECT_EQ(null.TextureOf(sky->handle)->faces, 6);
  // One name has no file, the other has a file that is an ordinary image and no cube map. Both end
  // in the same state.
  for (const char* name : {"env/missing", "env/flat"}) {
    Texture* failed = materials.CreateCubeMap(name, 0, 0);
    EXPECT_NE(failed, notex) << name;
    EXPECT_EQ(failed->handle, -1) << name;
    EXPECT_TRUE(failed->flags & kTexNoFile) << name;
    // The failed record is found again and counted, so the requests for a cube map must be matched
    // by releases even when it has no picture.
    EXPECT_EQ(materials.CreateCubeMap(name, 0, 0), failed);
    EXPECT_EQ(failed->references, 2) << name;
  }
}

TEST_F(TextureCacheTest, ADeviceChangeMakesEveryHeldTextureAgain) {
  Put("crate.tga", Picture(8, 4));
  for (int i = 0; i < 3; ++i)
    Put("fx/fire_fps10_0" + std::to_string(i) + ".tga", Picture(4 + i, 4, uint32_t(i)));
  Texture* crate = materials.CreateTexture("crate", 0, 0);
  Texture* fire = materials.CreateTexture("fx/fire_fps10_00", 0, 0);
  Texture* normcube = materials.GetBuiltIn(MaterialSystem::kNormCube);
  ASSERT_EQ(fire->frameCount, 3);
  ASSERT_GT(normcube->handle, 0);

  // The device textures go back to the old device, which is still there.
  materials.ForgetDevice();
  EXPECT_EQ(Live(), 0);
  EXPECT_EQ(materials.AnimatedCount(), 0);

  materials.SetDevice(null.device);
  EXPECT_NE(null.TextureOf(crate->handle), nullptr);
  EXPECT_EQ(crate->imageWidth, 8);
  ASSERT_NE(null.TextureOf(normcube->handle), nullptr) << "built without a file";
  EXPECT_EQ(null.TextureOf(normcube->handle)->faces, 6);
  // A sequence someone holds reads its frames again and animates on.
  ASSERT_EQ(fire->frameCount, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(null.TextureOf(fire->frameHandles[i])->width, 4 + i);
  // Making the texture again is not a new request, so the holder's single reference stays as it
  // was and one release still frees it.
  EXPECT_EQ(fire->references, 1);
  EXPECT_EQ(materials.AnimatedCount(), 1);
  // This is the first tick, so the clock reads 0.15, and at 10 frames a second 1.5 is cut to frame
  // 1.
  materials.Tick(0.15f);
  EXPECT_EQ(fire->handle, fire->frameHandles[1]);
}

TEST_F(TextureCacheTest, EnumerationListsOnlyTexturesWithADeviceTexture) {
  Put("listed.tga", Picture(4, 4));
  Texture* listed = materials.CreateTexture("listed", 0, 0);
  // 8 by 4 texels of four bytes give the 128 expected in its line below.
  materials.CreateEmptyTexture("page", 8, 4, 32, 0);
  DynamicArray<String> lines;
  materials.EnumerateTextures(lines);
  std::vector<std::string> text;
  for (int i = 0; i < lines.Size(); ++i) text.push_back(lines[i].AsChar());
  // For an image from a file the line shows 0x0 and the size of the file's bytes; only the blank
  // texture shows its real dimensions.
  const std::string listedLine = "listed - 0x0 (" + std::to_string(listed->fileSize) + ")";
  EXPECT_NE(std::find(text.begin(), text.end(), listedLine), text.end());
  EXPECT_NE(std::find(text.begin(), text.end(), "page - 8x4 (128)"), text.end());
  EXPECT_NE(
      std::find(text.begin(), text.end(), "notex - 0x0 (" + std::to_string(notex->fileSize) + ")"),
      text.end());
  EXPECT_EQ(std::find(text.begin(), text.end(), "gray - 0x0 (0)"), text.end()) << "handle -1";

  materials.ReleaseTexture(listed, false);
  lines.Clear();
  materials.EnumerateTextures(lines);
  // The released record is still in the map, but its handle is 0, so it is no longer listed.
  for (int i = 0; i < lines.Size(); ++i) EXPECT_STRNE(lines[i].AsChar(), listedLine.c_str());
}

TEST_F(TextureCacheTest, OnlyTheCachesOwnRecordsCountAsTextures) {
  Put("real.tga", Picture(4, 4));
  Texture* real = materials.CreateTexture("real", 0, 0);
  EXPECT_TRUE(materials.IsTexture(real));
  EXPECT_TRUE(materials.IsTexture(notex));
  Texture stranger;
  EXPECT_FALSE(materials.IsTexture(&stranger));
  // This address does not belong to the program, so IsTexture() may only compare the pointer with
  // its own records. Reading through it to check a field would crash.
  EXPECT_FALSE(materials.IsTexture(reinterpret_cast<void*>(uintptr_t(12345))));
  EXPECT_FALSE(materials.IsTexture(nullptr));
}

}  // namespace
