// The movie decoder is a module beside the engine, opened with the first
// clip: a program that links the engine loads no FFmpeg library until it
// opens one (every sanitized process of the tests paid a quarter of a
// second at start and exit for FFmpeg and the libraries it brings).
#include <gtest/gtest.h>
#include <link.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/movie/MovieDecoder.h"

namespace {

// The paths of the loaded objects whose file name starts with `prefix`.
std::vector<std::string> LoadedObjects(const std::string& prefix) {
  struct Search {
    std::string prefix;
    std::vector<std::string> found;
  } search{prefix, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& s = *static_cast<Search*>(data);
        const std::string path = info->dlpi_name ? info->dlpi_name : "";
        const size_t slash = path.rfind('/');
        if (path.compare(slash == std::string::npos ? 0 : slash + 1, s.prefix.size(), s.prefix) == 0)
          s.found.push_back(path);
        return 0;
      },
      &search);
  return search.found;
}

TEST(MovieDecoderModule, FfmpegLoadsWithTheFirstClipFromTheModuleBesideTheEngine) {
  // Nothing in this program has opened a clip yet.
  ASSERT_TRUE(LoadedObjects("libavcodec").empty());
  ASSERT_TRUE(LoadedObjects("moviedecoder").empty());

  std::ifstream file(VEX_BIN_DIR "/../Data/movies/intro.avi", std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  ASSERT_FALSE(bytes.empty()) << "Data/movies/intro.avi, written by the build";
  std::string error;
  moviedecode::Clip* clip = moviedecode::Open(bytes.data(), bytes.size(), &error);
  ASSERT_NE(clip, nullptr) << error;
  EXPECT_GT(moviedecode::Info(clip).frameCount, 0);
  std::vector<uint8_t> pixels(size_t(16 * 16 * 4));
  EXPECT_TRUE(moviedecode::DecodeFrame(clip, 0, pixels.data(), 16 * 4, 16, 16, &error)) << error;
  moviedecode::Close(clip);

  const std::vector<std::string> modules = LoadedObjects("moviedecoder");
  ASSERT_EQ(modules.size(), 1u);
  const std::vector<std::string> engines = LoadedObjects("libengine");
  ASSERT_EQ(engines.size(), 1u);
  const auto folder = [](const std::string& path) {
    return std::filesystem::canonical(path).parent_path();
  };
  EXPECT_EQ(folder(modules[0]), folder(engines[0]));
  EXPECT_FALSE(LoadedObjects("libavcodec").empty());

  // Bytes no demuxer takes are refused by the loaded module, with why.
  const uint8_t junk[64] = {1, 2, 3};
  EXPECT_EQ(moviedecode::Open(junk, sizeof junk, &error), nullptr);
  EXPECT_FALSE(error.empty());
  // A null clip is nothing to close or to decode.
  moviedecode::Close(nullptr);
  EXPECT_FALSE(moviedecode::DecodeFrame(nullptr, 0, pixels.data(), 16 * 4, 16, 16, &error));
  EXPECT_EQ(moviedecode::SoundOfFrames(nullptr, 0, 1).frames, 0);
}

}  // namespace
