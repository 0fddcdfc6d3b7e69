#pragma once
// OpenALFedStream: one fed stream of OpenALSoundLibrary (SoundLibrary.h says
// what a fed stream does): an OpenAL source playing a queue of buffers, one
// for each call that hands samples in. Buffers the source has played are
// taken off and reused by the next call, so the buffers in use stay about
// as many as the caller keeps queued ahead.
//
// Main thread only (the feeder thread never touches fed streams); the
// OpenAL context must be current. The destructor frees the OpenAL objects.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class OpenALFedStream {
 public:
  OpenALFedStream() = default;
  OpenALFedStream(const OpenALFedStream&) = delete;
  OpenALFedStream& operator=(const OpenALFedStream&) = delete;
  ~OpenALFedStream();

  // False with error set when OpenAL gives no source.
  bool Open(int rate, int channels, std::string& error);
  bool Queue(const int16_t* samples, int frames);
  void Pause(bool pause);
  void Flush();
  int64_t FramesQueued();
  void SetVolume(float level);

 private:
  struct Queued {
    unsigned buffer = 0;
    int frames = 0;
  };
  // Takes the played buffers off the source, into the spare ones.
  void Unqueue();

  unsigned source_ = 0;
  int rate_ = 0;
  int channels_ = 0;
  bool paused_ = true;
  std::deque<Queued> queued_;
  std::vector<unsigned> spare_;
};
