#pragma once
// What loading a level asks of the loading screen, which the user interface
// (a floor above the world) draws: whether it is up, its object total grown
// by count with the bar's new step (units a loaded object fills), units of
// progress (it redraws itself at most every 0.02 s), and WORLD.LoadMap's
// showing it. The base class is the screen's absence: it is never up and
// every call does nothing. The engine's wiring installs the user
// interface's (system/wiring/EngineWiring.cpp); tests install recording
// fakes and put the previous link back. Main thread only.

class GraphicsDevice;

class LoadingScreenLink {
 public:
  virtual ~LoadingScreenLink() = default;
  virtual bool IsLoadingScreenActive(GraphicsDevice*) { return false; }
  // Shows the loading screen (its first frame drawn at once, counts from
  // zero) or hides it.
  virtual void ActivateLoadingScreen(GraphicsDevice*, bool /*on*/) {}
  virtual void AddLoadingObjects(GraphicsDevice*, int /*count*/, float /*step*/) {}
  virtual void LoadingProgress(GraphicsDevice*, int /*units*/) {}
};

// The link in use; never null.
LoadingScreenLink& GetLoadingScreenLink();
// Installs a link (null: the absence) and returns the one in use before.
LoadingScreenLink* SetLoadingScreenLink(LoadingScreenLink* link);
