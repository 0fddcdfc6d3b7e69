#pragma once
// The seams of the view's frame (scene/view/View.h): what a frame draws of
// the subsystems that live beside the view and are built elsewhere. The
// frame calls them in its documented order; each base class is the
// subsystem's absence (it draws nothing and answers "no"), so a frame runs
// with every one of them missing. A subsystem that lands derives its seam
// and installs it with SetFrameSeams at start-up (or makes it the default in
// FrameSeams.cpp); tests install recording fakes through the same call.
//
//   FrameUiSeam        the HUD's text, the console (by default the HUD's own,
//                      ui/hud/HudLink.h), the full-screen screens
//                      (main menu, card board, map screen) and the
//                      multiplayer scoreboard (the user interface)
//   FrameEffectsSeam   sky, the dynamic cube map, reflections and
//                      refraction, shadow maps, bloom, the ghost and demon
//                      effects, render-to-texture composition, fog volumes
//                      and the modal movie player (the renderer's effects;
//                      the player itself is the user interface's):
//                      by default RendererEffects
//                      (scene/screenfx/RendererEffects.h)
//   VisibilitySeam     the visible list of the scene: by default the view's
//                      SceneRender (scene/visibility/SceneVisibility.h);
//                      the base class lists the placed entities whose boxes
//                      meet the view's frustum (ViewScene.h); and the
//                      walk map of the world's pathfinders
//   FrameInfoSeam      what the statistics overlay reads of the network,
//                      sound and pathfinding subsystems: by default the
//                      engine's network device and sound engine
//
// Every call gets the graphics device or the view it is for; none keeps
// them. Main thread only, between the frame's own device calls.

#include <cstdint>

#include "core/base/String.h"

class Entity;
class GraphicsDevice;
class RenderDevice;
class View;
class ViewScene;

// The full-screen screens a frame may show instead of the world.
enum class FrameScreen : int { None = 0, Menu = 1, MagicBoard = 2, MapSelect = 3 };

class FrameUiSeam {
 public:
  virtual ~FrameUiSeam() = default;
  // The screen that is up, in the frame's order of looking: the main menu,
  // else the card board, else the map screen; None when none is.
  virtual FrameScreen ActiveScreen(GraphicsDevice&) { return FrameScreen::None; }
  // Before a frame of the main menu: its background movie moves on.
  virtual void UpdateMenu(GraphicsDevice&) {}
  // Draws the screen between the frame's BeginFrame and EndFrame. The menu
  // counts as drawing from here until EndScreen.
  virtual void DrawScreen(GraphicsDevice&, FrameScreen) {}
  // After the console of a screen's frame: the menu's drawing marks go.
  virtual void EndScreen(GraphicsDevice&) {}
  // The console, last of every frame before EndFrame.
  virtual void DrawConsole(GraphicsDevice&) {}
  // True while a HUD exists (the texts below reach the screen only then).
  virtual bool HasHud(GraphicsDevice&) { return false; }
  // Prints text at pixel (x, y) of the screen in the HUD font of that name
  // and size (an empty name: the HUD's font 0), colour 0xAARRGGBB, at scale
  // 1.0; '\n' starts a new line.
  virtual void Print(GraphicsDevice&, const char* /*font*/, int /*size*/, float /*x*/,
                     float /*y*/, uint32_t /*argb*/, const char* /*text*/) {}
  // True while the HUD shows the multiplayer scoreboard (the frame then
  // runs "Hud._mpStatsDrawFunc()").
  virtual bool ScoreboardShown(GraphicsDevice&) { return false; }
};

// The passes of the world's frame that belong to the renderer's effects.
// Render flags are those of View::RenderWorld; pass flags those handed to
// Entity::Draw (the view's flags with a pass bit).
class FrameEffectsSeam {
 public:
  virtual ~FrameEffectsSeam() = default;
  // Before the frame, while the world shows: the dynamic cube map.
  virtual void RenderCubemap(View&) {}
  // The visibility pass found reflecting or refracting meshes; the device
  // is above class 1. The view restores its viewport afterwards.
  virtual void RenderReflections(View&) {}
  // With the shadows feature on, before the world.
  virtual void RenderShadowMaps(View&) {}
  // The world's sky around the camera (category 1, between its passes).
  // By default the view's world draws its own sky (world/sky/Sky.h).
  virtual void DrawSky(View& view);
  // Drawn instead of the world's pass when the world's switch is on;
  // screenParts false on class-1 devices.
  virtual void DemonEffect(View&, bool /*super*/, bool /*screenParts*/) {}
  virtual void GhostEffect(View&, bool /*screenParts*/) {}
  // The world into the view's render target and the composition of the
  // view's compose textures; false when it did not run (the world is then
  // drawn plainly).
  virtual bool RenderToTextureAndCompose(View&) { return false; }
  // Bloom from the world's screen copy, and later its composite over the
  // window's size.
  virtual void Bloom(View&) {}
  virtual void BloomComposite(View&, int /*width*/, int /*height*/) {}
  // Shadow receivers: the meshes' shadows after categories 2 and 3.
  virtual void DrawShadows(View&) {}
  // Fog volumes (category 5, entities of kind 7): whether the volume is
  // listed for this frame (its box reaches nearer than its fog distance),
  // its fog distance and colour, its drawing (back pass, the entities
  // inside it that are visible this frame with the pass flags, front pass)
  // and, after all volumes, the emptying of every volume's inside lists.
  // By default the world's volumes (world/lighting/Volume.h) draw
  // themselves: a volume is listed unless the nearest corner of its box
  // lies deeper in the view than its depth; the entities inside it are
  // those it listed this frame that the visibility pass listed too.
  virtual bool ListFogVolume(View& view, Entity& volume);
  virtual float FogVolumeDistance(Entity& volume);
  virtual uint32_t FogVolumeColour(Entity& volume);
  virtual void DrawFogVolume(View& view, Entity& volume, int passFlags);
  virtual void ClearFogVolumes(View& view);
  // Plays a movie modally inside the frame (the int is handed on to the
  // player). By default the installed modal movie player's (below); nothing
  // while none is installed.
  virtual void PlayMovieModal(const String& file, int n);
};

class VisibilitySeam {
 public:
  virtual ~VisibilitySeam() = default;
  // Fills the scene's visible list for the view's viewport (usePortals:
  // view flag 0x1; skipAntiPortals: view flag 0x400000, anti-portal
  // occlusion off). The base class lists the placed entities whose world
  // boxes meet the view's frustum, in world order.
  virtual void Occlude(View& view, ViewScene& scene, bool usePortals, bool skipAntiPortals);
  // True when the last pass listed reflecting or refracting meshes.
  virtual bool FoundReflections(View&) { return false; }
  // The walk map of one of the world's pathfinders (second: view flag
  // 0x200000; the options, waypoints and floors: view flags 0x400 and
  // 0x800). By default the view's world draws the chosen pathfinder
  // through the graphics device's line renderer.
  virtual void RenderPathfinder(View& view, bool second, bool option1, bool option2);
};

class FrameInfoSeam {
 public:
  virtual ~FrameInfoSeam() = default;
  // The network statistics text; false without a network device.
  virtual bool NetworkStats(String& /*text*/) { return false; }
  // Bytes sent and received; false without a network device.
  virtual bool ByteCounts(int& /*sent*/, int& /*received*/) { return false; }
  // The sound engine's counts (2D, 3D, streams, then playing 2D, 3D,
  // streams); false without a sound engine.
  virtual bool SoundCounts(int /*counts*/[6]) { return false; }
};

struct FrameSeams {
  FrameUiSeam* ui = nullptr;
  FrameEffectsSeam* effects = nullptr;
  VisibilitySeam* visibility = nullptr;
  FrameInfoSeam* info = nullptr;
};

// The seams in use; no member is ever null.
const FrameSeams& GetFrameSeams();
// Installs seams (not owned); a null member installs that seam's default.
// Returns the seams in use before, for the caller to put back.
FrameSeams SetFrameSeams(const FrameSeams& seams);
// The modal movie player: plays the file full screen and returns when it
// ends (true when it played). The user interface's, a floor above the
// view, is installed by the engine's wiring; null takes it away.
using ModalMoviePlayer = bool (*)(const String& file, int n);
void SetModalMoviePlayer(ModalMoviePlayer player);

// The default user-interface seam (not owned; null: the base class): the
// HUD's, a floor above the view, which the engine's wiring installs. A
// frame whose ui seam was the default takes it.
void SetDefaultFrameUiSeam(FrameUiSeam* seam);
