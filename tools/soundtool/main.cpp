// soundtool: writes the sample game's sounds from a plain-text list, so that
// no recorded sound is kept in the sources.
//
//   soundtool <list.txt> <Data folder>
//
// Each line of the list (blank lines and lines from '#' on are skipped):
//   sound <name> <frequency Hz> <seconds> [amplitude 0-1]
//       Data/sounds/<name>.wav, 16-bit mono 44.1 kHz (a name may hold
//       folders, "menu/click": they are made; never "..", nor a leading or
//       doubled '/');
//   music <name> <frequency Hz> <seconds> [amplitude 0-1]
//       Data/music/<name>.mp3, stereo 44.1 kHz, MPEG layer III (a 16-bit
//       wave under that name where libsndfile cannot write MPEG).
// A tone fades in and out over 10 ms so that it starts and ends without a
// click; music rises a fifth in every other second.
#include <sndfile.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;

bool Write(const std::string& path, bool music, double frequency, double seconds,
           double amplitude) {
  const int channels = music ? 2 : 1;
  const long frames = long(seconds * kRate);
  std::vector<float> samples(size_t(frames) * channels);
  double phase = 0;
  for (long f = 0; f < frames; ++f) {
    const double t = double(f) / kRate;
    const double step = music && (long(t) % 2) ? frequency * 1.5 : frequency;
    phase += 2 * M_PI * step / kRate;
    const double edge = std::min(1.0, std::min(t, seconds - t) / 0.01);
    const float v = float(amplitude * edge * std::sin(phase));
    for (int c = 0; c < channels; ++c) samples[size_t(f * channels + c)] = v;
  }
  SF_INFO info = {};
  info.samplerate = kRate;
  info.channels = channels;
  SNDFILE* file = nullptr;
  if (music) {
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    file = sf_open(path.c_str(), SFM_WRITE, &info);
  }
  if (!file) {
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    file = sf_open(path.c_str(), SFM_WRITE, &info);
  }
  if (!file) return false;
  const bool ok = sf_writef_float(file, samples.data(), frames) == frames;
  return sf_close(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: soundtool <list.txt> <Data folder>\n");
    return 2;
  }
  std::ifstream list(argv[1]);
  if (!list) {
    std::fprintf(stderr, "soundtool: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string data = argv[2];
  mkdir(data.c_str(), 0777);
  mkdir((data + "/sounds").c_str(), 0777);
  mkdir((data + "/music").c_str(), 0777);
  std::string line;
  int number = 0, written = 0;
  while (std::getline(list, line)) {
    ++number;
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string kind, name;
    double frequency = 0, seconds = 0, amplitude = 0.5;
    if (!(words >> kind)) continue;
    words >> name >> frequency >> seconds;
    if (!(words >> amplitude)) amplitude = 0.5;
    const bool known = kind == "sound" || kind == "music";
    const bool folders = kind == "sound" && !name.empty() && name.find("..") == std::string::npos &&
                         name.front() != '/' && name.back() != '/' &&
                         name.find("//") == std::string::npos;
    if (!known || name.empty() || (name.find('/') != std::string::npos && !folders) ||
        !(frequency > 0) ||
        !(seconds > 0) || seconds > 600 || !(amplitude > 0) || amplitude > 1) {
      std::fprintf(stderr, "soundtool: %s:%d: not a sound line\n", argv[1], number);
      return 1;
    }
    const bool music = kind == "music";
    const std::string path =
        data + (music ? "/music/" + name + ".mp3" : "/sounds/" + name + ".wav");
    for (size_t at = path.find('/', data.size() + 8); at != std::string::npos;
         at = path.find('/', at + 1))
      mkdir(path.substr(0, at).c_str(), 0777);
    if (!Write(path, music, frequency, seconds, amplitude)) {
      std::fprintf(stderr, "soundtool: cannot write %s\n", path.c_str());
      return 1;
    }
    ++written;
  }
  std::printf("soundtool: %d sounds written\n", written);
  return 0;
}
