#pragma once
// The main window's message 0x89FB (kEditorPlayMessage), which the scripts
// post through EDITOR.PostMessage: with wParam 1 the host plays the level
// the scripts named in Lua Lev._Name (the level map's crystal does this);
// any other wParam, and every other message, does nothing.
//
// Playing is the frame's Play (editor/frame/FrameCommands.h; the frame's
// own commands while it exists, so its level flags follow), in order: the active view draws no world behind the screens
// (its hidden-world flag); the engine switches to single player (nothing
// changes when it is in it already); the world forgets its map's name; the
// level is reloaded: the loading screen shows and "Game:LoadLevel" is
// called with the name as a Lua string (never pasted into Lua text); the
// level starts: one physics step of 0.001 s and "Game:OnPlay(true)"; then
// "Game:SwitchPlayerToPhysics(true)", and the engine's timer is reset, so
// the time the load took is no frame's step.
//
// A message is handled after the pass that posted it (the shells queue it
// on the main window), never inside the script that posted it. Without an
// engine or a game nothing happens; without a graphics device, the view's
// flag and the loading screen are skipped.

#include <cstdint>

void HandleMainWindowMessage(unsigned message, intptr_t w, intptr_t l);
