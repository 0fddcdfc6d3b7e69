#pragma once
// RenderWindow: the game's full-screen window, class "ZJRender3D", title
// "Vexador", made and owned by GraphicsDevice. Its message filter keeps the
// window's state word (0 minimised or being sized, 1 normal, 2 closed),
// remembers whether the program is active, asks the engine to quit when the
// window is closed, and swallows what would let the player move, size or
// leave the game window by accident (system commands, the context menu,
// frame hit tests).
//
// Closing the window does not destroy it: the engine quits and
// GraphicsDevice destroys it at teardown. Main thread only.

#include "core/system/window/Window.h"

class RenderWindow : public Window {
 public:
  // What closing the window asks of the engine (its quit bit); the engine's
  // system object installs it. Without one, closing only marks the window.
  using QuitLink = void (*)();
  static QuitLink SetQuitLink(QuitLink link);

  ~RenderWindow() override;

  // The message filter: a non-zero result is the window procedure's answer,
  // 0 lets the default processing run.
  LResult HandleMessages(WindowHandle window, unsigned message, WParam w, LParam l) override;

  // Destroys the window, also after a close marked it closed.
  void Close();

  // The w of the last WM_ACTIVATEAPP: 1 while the program is active.
  int lastActivation = 0;
};
