#pragma once
// Movies over the main menu's test bed (tests/ui/menu/MenuFixture.h: the
// HUD on the null renderer, a clock the test moves, the engine's Lua
// state): known clips written at test time through the movie tool's
// writer, whose frames show their own numbers, and the frame texture's
// pixels as the null device keeps them.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/movie/MovieWriter.h"
#include "render/device/RenderDevice.h"
#include "tests/ui/menu/MenuFixture.h"
#include "ui/movie/Movie.h"

namespace movietest {

class MovieTest : public menutest::MenuTest {
 public:
  // A clip of numbered frames under data/movies/<name>; its full path.
  std::string WriteClip(const std::string& name, int width, int height, int frames, int fps,
                        int keyInterval = 8) {
    scratch.MakeFolders("data/movies");
    const std::string path = scratch / ("data/movies/" + name);
    moviewrite::ClipSpec spec;
    spec.width = width;
    spec.height = height;
    spec.frameCount = frames;
    spec.framesPerSecond = fps;
    spec.keyInterval = keyInterval;
    std::string error;
    EXPECT_TRUE(moviewrite::WriteClip(
        path, spec,
        [&](int frame, uint8_t* pixels) {
          moviewrite::PaintNumberedFrame(frame, width, height, pixels);
        },
        &error))
        << error;
    return path;
  }

  // A clip of numbered frames with a 440 Hz tone (MovieWriter.h) under
  // data/movies/<name>; its full path.
  std::string WriteToneClip(const std::string& name, int rate, int channels, int frames = 24,
                            int fps = 24) {
    moviewrite::ClipSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.frameCount = frames;
    spec.framesPerSecond = fps;
    spec.toneHertz = 440;
    spec.sampleRate = rate;
    spec.soundChannels = channels;
    scratch.MakeFolders("data/movies");
    const std::string path = scratch / ("data/movies/" + name);
    std::string error;
    EXPECT_TRUE(moviewrite::WriteClip(
        path, spec,
        [&](int frame, uint8_t* pixels) {
          moviewrite::PaintNumberedFrame(frame, spec.width, spec.height, pixels);
        },
        &error))
        << error;
    return path;
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // The number the movie's texture shows now (-1: unreadable).
  int Shown(const Movie& movie) const {
    const Texture* texture = movie.GetTexture();
    const NullTexture* made = texture ? null.record->TextureOf(texture->handle) : nullptr;
    if (!made || made->pixels.empty()) return -2;
    return moviewrite::ReadFrameNumber(made->pixels.data(), movie.GetPictureWidth(),
                                       movie.GetPictureHeight(), made->width * 4);
  }

  // Updates the movie in steps of `step` seconds until it stops or `limit`
  // seconds have passed; returns the frames it showed, with their times.
  struct Shot {
    int number;
    double time;
  };
  std::vector<Shot> PlayOut(Movie& movie, double step, double limit) {
    std::vector<Shot> shots;
    const double start = Now();
    while (movie.IsPlaying() && Now() - start < limit) {
      if (movie.Update()) shots.push_back({Shown(movie), Now() - start});
      Advance(step);
    }
    return shots;
  }
};

}  // namespace movietest
