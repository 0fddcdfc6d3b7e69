// movietool: writes the sample game's movies from a plain-text list, so that
// no video is kept in the sources.
//
//   movietool <list.txt> <Data folder>
//
// Each line of the list (blank lines and lines from '#' on are skipped):
//   movie <name> <width> <height> <frames> <frames per second> [tone <hertz>]
//       Data/movies/<name>: MPEG-4 video in an AVI file
//       (platform/movie/MovieWriter.h); the name is a plain file name. Each
//       frame shows its own number as eight black or white bars over a
//       band of turning colours. Silent, or with "tone": a sine of that
//       many hertz (1 to 20000) for the clip's length, 16-bit mono PCM at
//       22050 Hz.
// Subtitle files sit beside them in data/movies/ as text.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/movie/MovieWriter.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: movietool <list.txt> <Data folder>\n");
    return 2;
  }
  std::ifstream list(argv[1]);
  if (!list) {
    std::fprintf(stderr, "movietool: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string data = argv[2];
  mkdir(data.c_str(), 0777);
  mkdir((data + "/movies").c_str(), 0777);
  std::string line;
  int number = 0, written = 0;
  while (std::getline(list, line)) {
    ++number;
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string kind, name;
    moviewrite::ClipSpec spec;
    if (!(words >> kind)) continue;
    words >> name >> spec.width >> spec.height >> spec.frameCount >> spec.framesPerSecond;
    const bool plain = !name.empty() && name.find('/') == std::string::npos && name != "." &&
                       name != "..";
    const bool parsed = bool(words);
    std::string extra;
    bool toneOk = true;
    if (parsed && words >> extra)
      toneOk = extra == "tone" && words >> spec.toneHertz && spec.toneHertz >= 1 &&
               spec.toneHertz <= 20000 && !(words >> extra);
    if (kind != "movie" || !parsed || !toneOk || !plain || spec.width > 1920 || spec.height > 1080 ||
        spec.frameCount > 10000 || spec.framesPerSecond > 120) {
      std::fprintf(stderr, "movietool: %s:%d: not a movie line\n", argv[1], number);
      return 1;
    }
    spec.keyInterval = spec.framesPerSecond;
    const std::string path = data + "/movies/" + name;
    const int width = spec.width, height = spec.height;
    std::string error;
    const bool ok = moviewrite::WriteClip(
        path, spec,
        [&](int frame, uint8_t* pixels) {
          moviewrite::PaintNumberedFrame(frame, width, height, pixels);
        },
        &error);
    if (!ok) {
      std::fprintf(stderr, "movietool: cannot write %s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
    ++written;
  }
  std::printf("movietool: %d movies written\n", written);
  return 0;
}
