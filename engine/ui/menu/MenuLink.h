#pragma once
// What the menus reach of the rest of the engine, in one place, so that a
// menu works (and is tested) with any of these missing:
//
//   the HUD          the running engine's (ui/hud/HudLink.h), or a test's
//   the input system the input engine link's (mouse, keys, cursor)
//   the clock        SystemDriver::GetTickCount of the link's driver, in
//                    seconds (a steady clock without a link)
//   the textures     the current material system; its "notex" placeholder
//                    counts as no texture
//   the view size    the viewport drawn last (HUD::ViewWidth/ViewHeight)
//   the main menu    the one the graphics device holds, or a test's
//
// Main thread only.

#include <cstdint>

#include "core/base/String.h"

class HUD;
class InputSystem;
class MaterialSystem;
class Texture;
class VexMenu;

HUD* MenuHud();
InputSystem* MenuInput();
double MenuNow();
MaterialSystem* MenuMaterials();
int MenuViewWidth();
int MenuViewHeight();

// The texture with one more reference (flags | 10); null when there is no
// material system or the file gives the placeholder.
Texture* LoadMenuTexture(const char* name, uint32_t flags = 0);
// Gives the reference back (while the material system exists) and nulls
// the pointer.
void ReleaseMenuTexture(Texture*& texture);
// A texture the HUD may draw: present and without flag bit 0.
bool IsUsableTexture(const Texture* texture);

// The main menu: the installed one, else the running engine's graphics
// device's; null when there is none.
VexMenu* GetMainMenu();
// Installs a main menu (not owned; null brings the engine's back) and
// returns the one installed before.
VexMenu* SetMainMenu(VexMenu* menu);

// The mouse as a full-screen screen (the main menu, the card board) finds
// and leaves it: the screen takes the mouse from the game (unlocked, the
// system cursor hidden) while it is open and gives back what it found.
struct ScreenMouse {
  // The first call ever notes the mouse's state (a screen closed before it
  // ever opened gives that back).
  void NoteFirst(InputSystem* input);
  // Notes the state and releases the mouse.
  void Take(InputSystem* input);
  // The noted state again (the mouse centred when it was locked).
  void GiveBack(InputSystem* input);

  bool noted = false;
  bool locked = false;
  bool visible = false;
};

// What a full-screen screen (the card board, the level map) does last as it
// closes: the active view draws the world again, and the game and its
// scripts are no longer paused.
void GiveBackTheGame();

// Calls the scripts' global function of that name without arguments, when
// they define one (a hook the scripts leave out is skipped, not an error).
void CallMenuHook(const char* function);

// Text of a String for C calls ("" for an empty one).
inline const char* MenuText(const String& text) { return text.AsChar() ? text.AsChar() : ""; }
