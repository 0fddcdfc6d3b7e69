#pragma once
// What the menu controls share: the mouse, the menu sounds, texture sizes
// and drawing, and calls into the menu scripts' VexMenu table. Each part is
// silent when what it needs (input system, main menu, HUD) is absent.

#include <cstdint>

#include "core/base/String.h"
#include "input/system/InputSystem.h"

class Texture;

namespace menucontrols {

// The mouse in view pixels; (0, 0) without an input system.
POINT Mouse();
// The left edge of the menu's centred column in view pixels.
float ColumnLeft(float scaleX);
// Where an item whose layout x is -1 goes by its align mode: `centred` for
// align 1, the column's left edge moved by `leftShift` for align 2, its
// right edge less the item's width moved by `rightShift` for align 3, and
// `keep` for any other mode.
int AlignedX(int align, int centred, int width, float leftShift, float rightShift, float scaleX,
             int keep);
// A one-shot menu sound through the main menu; StopSound stops its
// looping one.
void PlaySound(const char* name);
void StopSound();
// A texture's natural size in pixels; 0 without one.
int NaturalWidth(const Texture* texture);
int NaturalHeight(const Texture* texture);
// Draws a usable texture over the rectangle; an unusable one is skipped.
void DrawImage(Texture* texture, float x, float y, float w, float h, uint32_t colour,
               float u0 = 0.0f, float v0 = 0.0f, float u1 = 1.0f, float v1 = 1.0f);
// Tiles a usable texture (HUD::DrawTiles); an unusable one is skipped.
void DrawTiles(Texture* texture, float x, float y, float w, float h, bool scaled = false);
// TXT[section][key] of the scripts when it is a text, else "".
String MenuTxt(const char* section, const char* key);
// Calls VexMenu:<method>(text[, number]) with the values as arguments
// (never as Lua text), protected: a missing VexMenu table or method, or an
// error in it, goes to the script-error report and the menu goes on.
void CallMenuMethod(const char* method, const String& text);
void CallMenuMethod(const char* method, const String& text, int number);

}  // namespace menucontrols
