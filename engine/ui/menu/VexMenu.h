#pragma once
// VexMenu: the game's main menu. Its MenuScreen part is the page the menu
// scripts build; around it the menu as a whole: opening and closing (the
// game paused and its picture hidden while it is open, the mouse handed
// from the system cursor to the menu's own and back), the start-up logo of
// the first menu frames, the menu sounds (one-shot sounds and one
// remembered looping sound), the sounds of the game paused and their room
// saved around the menu, and the loading screen, a member.
//
// Opening (Activate(true)): the mouse's lock and visibility are saved and
// switched off, the cursor "HUD/kursor" is loaded when there is none, and
// "Game:ApplySettings(); VexMenu:ActivateScreen(MainMenu)" then
// "VexMenu:OpenMenu()" run. Closing: the cursor goes, the saved visibility
// and lock come back (the mouse centred when it was locked), the view shows
// the world again, the game is unpaused ("Game.Paused = false"),
// "VexMenu:CloseMenu()" runs and the page is emptied. Opening while open
// saves the menu's own mouse state, which the next close restores. The
// repeats and the release of a key that was down as the menu opened are
// not handed to the page: that keystroke began in the game (Escape opening
// the menu would otherwise close it again as it comes up).
//
// The start-up logo: on the first menu frame "HUD/startup_logo_onyx" (with
// Cfg.OnyxEdition), "HUD/startup_logo_grix" with its sound (the expansion
// installed) or "HUD/startup_logo" with its sound covers the view; it ends
// after 12 s, or after 1 s while Escape is held, and a missing logo ends it
// at once. A logo frame draws nothing else.
//
// The credits (ShowCredits, Credits.cpp) are modal: three movies and the
// credits text rolling over them until their movie ends or a key is
// released.
//
// The graphics device holds the one VexMenu (ui/hud/HudLink.h MenuOf); the
// input system hands it key and button events in the main menu's slot while
// it is open. Main thread only; never copied.

#include <bitset>

#include "ui/menu/LoadingScreen.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/MenuScreen.h"

class VexMenu : public MenuScreen {
 public:
  static constexpr double kSplashSeconds = 12.0;
  static constexpr double kSplashEscapeSeconds = 1.0;

  VexMenu() = default;
  ~VexMenu() override;

  // Empties the page and lets the cursor go.
  void Clear();
  bool Active() const { return active; }
  void ShowMouse(bool show) { showMouse = show; }
  bool MouseShown() const { return showMouse; }
  void EnableSplash(bool on) { splash = on; }
  bool SplashOn() const { return splash; }
  bool InGame() const { return inGame; }
  void SetInGame(bool on) { inGame = on; }

  // The page's delivery while open; false (not taken) while closed.
  bool SendEvent(MenuEvent kind, int code, void* data);
  void Activate(bool open);
  void Render();

  // The cursor image (flags | 10) with its hot spot; the placeholder of a
  // missing image leaves the menu without cursor.
  void SetMouseTexture(int hotX, int hotY, const String& name, unsigned long flags);
  const Texture* GetCursor() const { return cursor; }

  // "../Data/Sounds/<name>.wav" as a 2D sound outside saved games at full
  // volume and normal speed; looping: remembered for StopSound (while one
  // is remembered another looping request is refused).
  void PlayMenuSound(const char* name, bool loop);
  void StopSound();
  int GetLoopingSound() const { return loopingSound; }
  // The game's sounds as one pause level, with the room saved; and back.
  void PauseSounds();
  void ResumeSounds();
  void ResetRoomType();
  int GetPausedSoundLevel() const { return pausedSoundLevel; }
  // Modal credits; see the header and Credits.cpp.
  void ShowCredits(bool expansion);

  LoadingScreen& GetLoadingScreen() { return loadingScreen; }

 private:
  bool RenderSplash();

  LoadingScreen loadingScreen;
  bool inGame = false;
  int pausedSoundLevel = -1;
  bool active = false;
  bool showMouse = false;
  int hotX = 0;
  int hotY = 0;
  Texture* cursor = nullptr;
  int savedRoomType = 0;
  float savedRoom2D = 0.0f;
  float savedRoom3D = 0.0f;
  int loopingSound = -1;
  bool splash = true;
  Texture* logo = nullptr;
  double splashStart = 0.0;
  ScreenMouse mouse;
  // Keys held down as the menu opened: their release ends a keystroke made
  // in the game (the Escape that opened the menu), not one of the menu's.
  std::bitset<256> heldAtOpen;
};
