// The engine's side of the movie decoder: the decoder's functions, called
// through the module moviedecoder.so beside the engine, which is opened the
// first time a clip is (platform/movie/MovieDecoderModule.h). A module that
// cannot be opened, lacks the entry or is of another build leaves every
// Open refused with why; the module stays loaded until the process ends.
#include <string>

#include "platform/modules/SharedLibrary.h"
#include "platform/movie/MovieDecoder.h"
#include "platform/movie/MovieDecoderModule.h"

namespace moviedecode {

namespace {

struct Module {
  const ModuleFunctions* functions = nullptr;
  std::string error;  // why there are none
};

const Module& Loaded() {
  static const Module module = [] {
    Module loaded;
    const std::string folder = modules::FolderOfLibraryAt(reinterpret_cast<const void*>(&Loaded));
    if (folder.empty()) {
      // Never a module from wherever the process happens to be.
      loaded.error = "the movie decoder cannot be found: the engine's folder is unknown";
      return loaded;
    }
    const std::string path = folder + "/" + kModuleFile;
    void* library = modules::OpenLibrary(path.c_str());
    if (!library) {
      loaded.error = "the movie decoder " + path + " cannot be loaded: " + modules::LastLibraryError();
      return loaded;
    }
    const auto entry = reinterpret_cast<ModuleEntry>(modules::FindSymbol(library, kModuleEntry));
    const ModuleFunctions* functions = entry ? entry() : nullptr;
    if (!functions || functions->version != kModuleVersion) {
      loaded.error = "the movie decoder " + path +
                     (functions ? " is of another build" : " has no entry " + std::string(kModuleEntry));
      modules::CloseLibrary(library);
      return loaded;
    }
    loaded.functions = functions;
    return loaded;
  }();
  return module;
}

}  // namespace

Clip* Open(const uint8_t* bytes, size_t size, std::string* error) {
  const Module& module = Loaded();
  if (!module.functions) {
    if (error) *error = module.error;
    return nullptr;
  }
  return module.functions->open(bytes, size, error);
}

// A clip comes only from Open, so the module is there for every clip.
void Close(Clip* clip) {
  if (clip) Loaded().functions->close(clip);
}

const ClipInfo& Info(const Clip* clip) { return Loaded().functions->info(clip); }

bool DecodeFrame(Clip* clip, int frame, uint8_t* out, int pitch, int width, int height,
                 std::string* error) {
  if (!clip) {
    if (error) *error = "no such frame";
    return false;
  }
  return Loaded().functions->decodeFrame(clip, frame, out, pitch, width, height, error);
}

SoundSpan SoundOfFrames(const Clip* clip, int first, int count) {
  return clip ? Loaded().functions->soundOfFrames(clip, first, count) : SoundSpan{};
}

}  // namespace moviedecode
