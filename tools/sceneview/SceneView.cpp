// sceneview: shows the render scenes in a window through a renderer module,
// one after another, until the window is closed.
//
//   sceneview [--module FILE] [--scene NAME] [--seconds S] [--frames N]
//
//   --module   the renderer module: a file name in Bin/ or a path
//              (default rendmod_gl.so)
//   --scene    show only this scene (default: every scene in turn)
//   --seconds  how long each scene stays (default 2)
//   --frames   stop after this many frames (default: run until closed)
//
// It prints each scene's name as it comes up, and exits with status 1 when
// the module or its device cannot be had. The scenes of materials read the
// sample game's shaders from the Data/ folder beside Bin/.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/files/DataPath.h"
#include "platform/files/DiskFiles.h"
#include "platform/sdl/SdlVideo.h"
#include "render/device/RenderModule.h"
#include "system/wiring/EngineWiring.h"
#include "tools/scenes/RenderScenes.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: sceneview [--module FILE] [--scene NAME] [--seconds S] [--frames N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  WireEngine();
  std::string module = "rendmod_gl.so";
  const char* only = nullptr;
  double seconds = 2.0;
  long frames = -1;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (!std::strcmp(argv[i], "--module") && hasValue)
      module = argv[++i];
    else if (!std::strcmp(argv[i], "--scene") && hasValue)
      only = argv[++i];
    else if (!std::strcmp(argv[i], "--seconds") && hasValue)
      seconds = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--frames") && hasValue)
      frames = std::atol(argv[++i]);
    else
      return Usage();
  }
  int count = 0;
  const RenderScene* scenes = RenderScenes(&count);
  if (only && !FindRenderScene(only)) {
    std::fprintf(stderr, "sceneview: there is no scene \"%s\"; the scenes are:\n", only);
    for (int i = 0; i < count; ++i)
      std::fprintf(stderr, "  %s: %s\n", scenes[i].name, scenes[i].what);
    return 2;
  }

  uint32_t windowId = 0;
  sdlvideo::NativeWindow* window = sdlvideo::CreateWindow("Vexador scenes", 100, 100, kSceneWidth,
                                                          kSceneHeight, true, &windowId);
  if (!window) {
    std::fprintf(stderr, "sceneview: no window: %s\n", sdlvideo::LastError());
    return 1;
  }
  const std::string program = disk::ExecutablePath();
  SetDataFolder((program.substr(0, program.rfind('/') + 1) + "../Data/").c_str());
  SetRenderModule(module.c_str());
  RenderDevice* device = LoadRenderDevice(kRenderModuleDevice);
  if (!device || !device->Init(windowId) || !device->SetMode(kSceneWidth, kSceneHeight, false, 0)) {
    std::fprintf(stderr, "sceneview: no device from %s: %s\n", RenderModulePath().AsChar(),
                 device ? "Init or SetMode failed (see above)" : RenderModuleError());
    if (device) device->Shutdown();
    UnloadRenderDevice(device);
    sdlvideo::DestroyWindow(window);
    return 1;
  }
  device->SetContrastGammaAndBrightness(0.5f, 1.0f, 0.5f);
  sdlvideo::ShowWindow(window);

  using Clock = std::chrono::steady_clock;
  int index = only ? int(FindRenderScene(only) - scenes) : 0;
  Clock::time_point shown = Clock::now();
  std::printf("%s: %s\n", scenes[index].name, scenes[index].what);
  std::fflush(stdout);
  for (long frame = 0; frames < 0 || frame < frames; ++frame) {
    bool closed = false;
    for (sdlvideo::WindowEvent event; sdlvideo::PollEvent(event);)
      closed |=
          event.kind == sdlvideo::WindowEvent::kClose || event.kind == sdlvideo::WindowEvent::kQuit;
    if (closed) break;
    if (!only && Clock::now() - shown > std::chrono::duration<double>(seconds)) {
      index = (index + 1) % count;
      shown = Clock::now();
      std::printf("%s: %s\n", scenes[index].name, scenes[index].what);
      std::fflush(stdout);
    }
    scenes[index].draw(*device);
    device->Present(windowId);
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  device->Shutdown();
  UnloadRenderDevice(device);
  sdlvideo::DestroyWindow(window);
  return 0;
}
