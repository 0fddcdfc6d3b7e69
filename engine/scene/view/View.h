#pragma once
// View: draws one frame of the world seen by its camera into a window, then
// the HUD's texts, the console and whichever full-screen screen is up.
//
// The graphics device keeps the views and one active view
// (GraphicsDevice::CreateView, SetViewAsActive) through the part of them it
// and the world read, DeviceView (render/graphics/DeviceView.h, with the
// view flags and pass bits); the game's tick renders the active view once
// per game tick (Render). The views GraphicsDevice::CreateView makes are
// this class (MakeView, the factory the engine's wiring installs). The host
// may derive its own view (the engine's hook OurView) and override the two
// window queries to draw into a window of its own; the base view draws into
// its own window when a derived class gave it one, else into the render
// window.
//
// The frame (Render), in order:
//   1. while the world shows: the dynamic cube map (effects link);
//   2. the viewport: clear colour the world's fog colour when its fog is on
//      (else black), near 0.1, far the world's far clip (4096 without a
//      world), sized from the active window, the projection at depth scale
//      1. A window of 0 x 0 draws and presents nothing;
//   3. with a world, unless the world is hidden or the zone is kept: the
//      world's switch zones for the eye, the visibility pass, reflections
//      (effects link; devices above class 1);
//   4. while the world shows, with a world, when BeginFrame succeeds:
//      shadow maps (with the shadows feature), the matrices, the back
//      buffer, depth cleared; the world: the demon or ghost effect when
//      the world asks for one, else the render-to-texture composition when
//      the view has a render target, else the world pass (RenderWorld);
//      fog off; bloom from the screen copy; the walk map (RenderPathfinder), entity boxes
//      (flag 0x8) and zones (flag 0x2); the scripts' "Game_PostRender";
//      with display option 0 the statistics overlay and the line
//      "LUA: <kB in use>/<kB threshold>/<stack top>"; with display option 2
//      the network statistics; the bloom composite; the scoreboard
//      ("Hud._mpStatsDrawFunc()"); the console; EndFrame; Present;
//   5. a queued movie plays modally, then leaves the queue;
//   6. with the main menu up: its movie moves on, "VexMenu:Draw()" runs once
//      per program run, then a frame of the menu (statistics and network
//      statistics as above, the console) is drawn and presented;
//   7. else with the card board or the map screen up: a frame of it.
// So with the world showing and a menu up, the frame is presented twice.
//
// The world pass (RenderWorld) sorts the visible entities by draw
// category (Entity::gunPass, 0 to 8; others are left out) into fixed
// lists and draws them as the table in View.cpp says, each Entity::Draw
// getting the view's flags or-ed with the pass bit. Before it is sorted,
// every visible entity gets its lights for the frame from its world
// (World::LightForFrame: by its light mode). It allocates nothing.
//
// Failures are silent: a failed BeginFrame skips the frame's drawing and
// presenting; a failed screen copy skips what needed it. Main thread only.

#include <cstdint>
#include <vector>

#include "core/base/String.h"
#include "core/math/Matrix.h"
#include "render/device/RenderDevice.h"
#include "render/graphics/DeviceView.h"
#include "scene/view/ViewScene.h"

class Entity;
class GraphicsDevice;
class Window;
class World;

// Render flags of RenderWorld.
enum RenderWorldFlag : int {
  kRenderNoScreenCopy = 1,
  kRenderNoShadows = 2,
  kRenderNoViewModels = 4,
  kRenderNoSky = 8,
  kRenderReflectionPass = 0x100000,
};

// Display options (View::displayOptions).
enum ViewDisplayOption : uint8_t {
  kDisplayStatistics = 1,
  kDisplayNoCameraText = 2,
  kDisplayNetworkStatistics = 4,
};

class View : public DeviceView {
 public:
  static constexpr int kCategories = 9;
  static constexpr uint32_t kConstructedFlags = 0x30011;
  static constexpr uint32_t kInitFlags = 0x21031;

  // Flags 0x30011, display option 1 (statistics), field of view 90, no
  // world, both distances 10.
  View();
  // Its own window goes with it (DeviceView leaves the device's list).
  ~View() override;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // The window the view presents into and sizes its viewport from, and the
  // one to keep in front. The base view: its own window when it has one,
  // else the render window (0 without a graphics device).
  virtual WindowHandle GetActiveWindow();
  virtual WindowHandle GetTopmostWindow();

  // Field of view 90, flags 0x21031, display options 0, the bloom state,
  // the static reflection fog block reset.
  void Init();
  void SetWorld(World* newWorld) { world = newWorld; }
  World* GetWorld() const { return world; }
  // One frame (see the header).
  void Render(float seconds);
  // Queues a movie for the end of the next frame; the argument is taken.
  void PlayMovie(String& fileName);

  ViewScene& GetScene() { return scene; }
  // The world's pass (flags: RenderWorldFlag) over the view's scene, or
  // over another scene's visible list (the effects' reflection, refraction
  // and cube-map pictures, which run their own visibility passes into
  // effectScene).
  void RenderWorld(int renderFlags);
  void RenderWorld(const ViewScene& from, int renderFlags);
  // The graphics device whose list holds the view (set by AddView), else
  // the engine's.
  GraphicsDevice* Graphics() const;

  // The world's vertex shaders' screen constants: registers 4 to 7 the
  // viewport's world-to-screen matrix, transposed; register 8 (27.5, 765.0,
  // 1.0, 0.5).
  static void SetScreenConstants(RenderDevice& device, const Viewport& viewport);

  // The fog block of reflection passes, shared by every view; Init resets
  // it.
  static FogSettings reflectionFog;
  static bool reflectionFogOn;

  Window* ownWindow = nullptr;
  uint8_t displayOptions = kDisplayStatistics;
  World* world = nullptr;
  ViewScene scene;
  // The scene of the effects' own pictures (reflection, refraction, cube
  // faces), so that the frame's visible list survives them.
  ViewScene effectScene;
  Texture* renderTarget = nullptr;
  int composeCount = 0;
  Texture* composeTextures[3] = {nullptr, nullptr, nullptr};
  float composeWeights[3] = {0, 0, 0};
  float bloomState[9] = {};
  bool bloomStateMade = false;
  String statisticsText;
  int lastWindowWidth = 0;
  int lastWindowHeight = 0;
  int reflectionWidth = 0;
  int reflectionHeight = 0;
  String queuedMovie;

 protected:
  // The statistics overlay: builds statisticsText and prints it.
  void RenderHUD();
  void RecalcWindowAspect();
  // Debug drawing through the line renderer: the boxes of the visible
  // entities (flag 0x8) and the zones, portals and anti-portals (flag 0x2).
  void RenderBoxes();
  void RenderZones();
  // The walk map through the visibility link: the second pathfinder's with
  // flag 0x200000, else the first's, with flags 0x400 (waypoints) and
  // 0x800 (floors) as its two options.
  void RenderPathfinder();
  // Step 2 of the frame; false when the window has no area.
  bool SetupViewport();

 private:
  // A category's entities for the frame, as many as the pass lists: the
  // list keeps its room from frame to frame, so that a frame listing no
  // more than one before allocates nothing.
  struct CategoryList {
    int count = 0;
    std::vector<Entity*> entities;
    void Add(Entity* entity) {
      if (count < int(entities.size()))
        entities[size_t(count)] = entity;
      else
        entities.push_back(entity);
      ++count;
    }
  };
  void DrawForward(RenderDevice* device, const CategoryList& list, uint32_t pass);
  void DrawBackward(RenderDevice* device, const CategoryList& list, uint32_t pass);
  void DrawWorldFrame(RenderDevice* device, float seconds);
  void DrawOverlays(RenderDevice* device);
  bool DrawScreenFrame(RenderDevice* device);
  void PrintNetworkStatistics();

  // The view matrix with its rotation transposed (fog-volume planes into
  // camera space), taken at the start of every world pass.
  Matrix cameraRotation;
  CategoryList categories[kCategories];
  // "VexMenu:Draw()" runs once per program run.
  static bool menuDrawn;
};

// A view a graphics device lists, as the scene's View: the device lists only
// views the scene made (its factory, a host's class derived from View).
inline View* AsView(DeviceView* view) { return static_cast<View*>(view); }

class DeviceView;

// The graphics device's views (SetDeviceViewFactory). The engine's wiring installs it
// (system/wiring/EngineWiring.cpp).
DeviceView* MakeView();
