#pragma once
// The render scenes: fixed 640 x 480 frames drawn through the RenderDevice
// contract alone. The OpenGL module's golden-image tests render them, the
// same scenes run on the null module must make the same calls and get the
// same answers (so the two modules cannot drift), and the scene viewer
// (tools/sceneview) shows them in a window.
//
// A scene makes what it needs on the device it is given (buffers, shaders,
// textures), draws one frame between BeginFrame and EndFrame (no Present)
// and releases what it made, so scenes run in any order on one device. The
// device must be initialised with a 640 x 480 back buffer; hardware class 1
// is all a scene asks for.
// The scenes of materials (MaterialScenes.h) read the sample game's shaders
// from the data folder (core/files/DataPath.h).

struct RenderScene {
  const char* name;  // also the golden image's file name
  const char* what;  // one line for the viewer and failure messages
  void (*draw)(class RenderDevice& device);
};

constexpr int kSceneWidth = 640;
constexpr int kSceneHeight = 480;

// Every scene, in a fixed order.
const RenderScene* RenderScenes(int* count);
// The scene of that name, or null.
const RenderScene* FindRenderScene(const char* name);
