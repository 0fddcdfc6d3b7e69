#pragma once
// MenuItem: the base of every control of the menus, and itself the menus'
// text button. An item has a caption that the mouse highlights, a help line
// (description) shown while the mouse is over it, an optional three-piece
// background plate, a hover sound played once per hover, an accept sound
// and an action: a Lua chunk handed to the main menu when the item is
// clicked, which the menu runs once the item has returned (MenuScreen.h).
//
// Units: positions are given on a 1024 x 768 layout screen; sizes and the
// computed draw position are pixels of the view (W x H), with
// sx = W / 1024 and sy = H / 768; every float-to-int conversion truncates.
//
// Layout, per frame (the screen calls UpdateScale, CalcSize, CalcPosition):
// with layout x -1 the align mode places the caption on the screen
// (1 centred, 2 at the menu column's left edge, 3 at its right edge, 4 left
// as it is); with a given layout x it says how the caption hangs on x
// (3 right edge on x, 4 centred on x, else left edge on x).
//
// Input (SendEvent): a left-button press marks the item pressed when it is
// under the mouse and enabled; the release over it consumes the event,
// plays the accept sound and queues the action (an item with an exit movie
// hands its action to the menu's exit movie instead and does not consume
// the release). Events of other kinds or keys leave the item alone.
//
// The item reaches the HUD, the input system, the clock, the sound and the
// main menu through ui/menu/MenuLink.h; each absent one makes its part
// silent (no text, no mouse, no sound). Items are owned by the screen or
// panel that made them and are never copied. Main thread only.

#include <cstdint>

#include "core/base/String.h"

class Texture;

// The largest size, in layout units, an item takes from the scripts (64
// screens across); sizes below 0 are 0. Held there, the sums and products
// of layout and pixels stay far inside int.
constexpr int kMenuMaxExtent = 1 << 16;
inline int MenuExtent(int units) {
  return units < 0 ? 0 : units > kMenuMaxExtent ? kMenuMaxExtent : units;
}

// The kinds of input event a menu receives with a Windows virtual-key code
// (1 the left mouse button, 27 Escape).
enum MenuEvent : int { kMenuPress = 1, kMenuRelease = 2, kMenuHeld = 5 };

enum MenuAlign : int {
  kAlignCentre = 1,
  kAlignLeft = 2,
  kAlignRight = 3,
  kAlignAt = 4,
};

// Background kinds of MenuScreen::SetBackground: only a texture loads.
// 1: a texture; 2: a movie looping behind the page (its frame range the
// one SetMovieLoop gave, else the whole movie).
enum MenuBGType : int { kMenuBGTexture = 1, kMenuBGMovie = 2 };

// The kind number of every menu item (0 and 27 are unused).
enum MenuItemType : int {
  kItemTextButton = 1,
  kItemCheckbox = 2,
  kItemTextButtonEx = 3,
  kItemSlider = 4,
  kItemKeyControl = 5,
  kItemScroller = 6,
  kItemTextEdit = 7,
  kItemSliderImage = 8,
  kItemServerList = 9,
  kItemServerEntry = 10,
  kItemPassword = 11,
  kItemNumEdit = 12,
  kItemList = 13,
  kItemMapTable = 14,
  kItemNumRange = 15,
  kItemLoadSave = 16,
  kItemStaticText = 17,
  kItemImageButton = 18,
  kItemKeyList = 19,
  kItemBorder = 20,
  kItemTabGroup = 21,
  kItemPlayerModel = 22,
  kItemColorPicker = 23,
  kItemCharPicker = 24,
  kItemImageButtonEx = 25,
  kItemWeaponList = 26,
  kItemSimpleKeyConf = 28,
};

class MenuItem {
 public:
  // Descriptions keep at most this many characters (the rest is dropped).
  static constexpr int kMaxDescription = 255;

  MenuItem();
  virtual ~MenuItem();
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;

  // The virtual operations, in the order the item kinds override them.
  virtual void Render();
  virtual void RenderDesc();
  virtual void SetPosition(int x, int y);
  virtual void SetSmallFont(String name, int size);
  virtual void SetBigFont(String name, int size);
  virtual void SetSmallFontTex(String name);
  virtual void SetBigFontTex(String name);
  virtual bool CheckIfUnderMouse();
  virtual void SetColors(unsigned long normal, unsigned long disabled, unsigned long highlighted,
                         unsigned long description);
  virtual void CalcSize();
  virtual void CalcPosition();
  virtual void UpdateScale();
  virtual bool SendEvent(MenuEvent kind, int code, void* data);
  virtual void SetLightOnSound(String name);
  virtual void SetAcceptSound(String name);

  // Plain accessors.
  void SetName(const String& value) { name = value; }
  String GetName() const { return name; }
  void SetText(const String& value) { text = value; }
  String GetText() const { return text; }
  // "\n" written as a backslash and an n becomes a blank and a line break.
  void SetDesc(const String& value);
  String GetDesc() const { return description; }
  void SetDescPos(int x, int y) {
    descX = x;
    descY = y;
  }
  void SetAction(const String& value) { action = value; }
  String GetAction() const { return action; }
  void SetConfigOption(const String& value) { configOption = value; }
  String GetConfigOption() const { return configOption; }
  String GetBigFont() const { return bigFont; }
  int GetBigFontSize() const { return bigFontSize; }
  void SetAlign(MenuAlign value) { align = value; }
  MenuAlign GetAlign() const { return align; }
  int GetPosX() const { return layoutX; }
  int GetPosY() const { return layoutY; }
  int GetPixelX() const { return pixelX; }
  int GetPixelY() const { return pixelY; }
  MenuItemType GetType() const { return type; }
  int GetWidth() const { return width; }
  void SetWidth(int value) { width = value; }
  int GetHeight() const { return height; }
  void SetHeight(int value) { height = value; }
  bool IsPressed() const { return pressed; }
  void PlayExitMovie(int start, int end) {
    exitMovieStart = start;
    exitMovieEnd = end;
  }
  bool PlayExitMovie() const { return exitMovieStart != -1 && exitMovieEnd != -1; }
  int ExitMovieStart() const { return exitMovieStart; }
  int ExitMovieEnd() const { return exitMovieEnd; }
  void SetTransparency(uint8_t value) { transparency = value; }
  uint8_t GetTransparency() const { return transparency; }
  uint32_t GetTextColor() const { return colours[0]; }
  void DrawShadow(bool on) { drawShadow = on; }
  void Enable() { disabled = false; }
  void Disable() { disabled = true; }
  bool IsDisabled() const { return disabled; }
  void SetVisibility(bool on) { visible = on; }
  bool IsVisible() const { return visible; }
  void SetWarning(bool on) { warning = on; }
  bool GetWarning() const { return warning; }
  void SetUnderMouse(bool on) { underMouse = on; }
  bool UnderMouse() const { return underMouse; }
  void ApplyRequired(bool on) { applyRequired = on; }
  bool ApplyRequired() const { return applyRequired; }
  String GetAcceptSound() const { return acceptSound; }
  String GetLightOnSound() const { return lightOnSound; }
  float GetScaleX() const { return scaleX; }
  float GetScaleY() const { return scaleY; }
  double GetHoverTime() const { return hoverTime; }
  bool HasPlate() const { return hasPlate; }
  // The plate's geometry in layout units: left cap x, y, w, h; centre x, y,
  // tile width, h; right cap x, y, w, h; tile count.
  const int* PlateGeometry() const { return plate; }

  // The plate "HUD/blachy_menu/<name>_lewa", "_centrum", "_prawa": each
  // piece released and loaded in turn; a missing piece leaves the item
  // without plate and the later pieces untouched.
  void SetBackground(const String& plateName);
  // The plate's geometry for a strip w layout units wide, centred on the
  // layout screen at the item's layout y.
  void SetBGWidth(int w);
  // The colour with its alpha scaled by the item's transparency.
  uint32_t CalcTransColor(uint32_t colour) const;

 protected:
  virtual void DrawAt(int x, int y, unsigned long colour);
  virtual void DrawBackground();

  // Selects the caption font (big) or the description font (small) on the
  // HUD; false without a HUD.
  bool SelectBigFont() const;
  bool SelectSmallFont() const;

  String name;
  String text;
  String description;
  Texture* plateTextures[3] = {nullptr, nullptr, nullptr};
  int plate[13] = {};
  bool hasPlate = false;
  int layoutX = -1;
  int layoutY = -1;
  int pixelX = 0;
  int pixelY = 0;
  MenuAlign align = kAlignCentre;
  int descX = -1;
  int descY = -1;
  bool disabled = false;
  bool visible = true;
  bool underMouse = false;
  bool pressed = false;
  bool drawShadow = false;
  uint8_t transparency = 255;
  String action;
  bool applyRequired = false;
  String bigFont = "vexfont";
  String smallFont = "vexfont";
  int bigFontSize = 40;
  int smallFontSize = 20;
  String bigFontTexture;
  String smallFontTexture;
  int width = 0;
  int height = 0;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  int exitMovieStart = -1;
  int exitMovieEnd = -1;
  // Normal, disabled, highlighted caption; description.
  uint32_t colours[4] = {0, 0, 0, 0};
  MenuItemType type = kItemTextButton;
  String configOption;
  bool warning = false;
  double hoverTime = 0.0;  // engine seconds; 0 while the mouse is not over it
  String lightOnSound;
  String acceptSound;
  bool lightOnPlayed = false;
};
