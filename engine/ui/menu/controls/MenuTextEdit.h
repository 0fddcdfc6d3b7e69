#pragma once
// MenuItemTextEdit: the one-line text field of the menus. A click on it
// starts editing (any other field being edited is confirmed first); while
// editing it takes keys from the page: Home, End, Left, Right, Backspace,
// Delete, Return (confirm) and the printable keys, and keeps a byte cursor
// that rests after colour codes ('#' and one hexadecimal digit), never
// between '#' and its digit. Typed characters take the current colour
// (SetCurrColor, set by the colour picker): the text is recomposed with the
// codes needed so that the characters around keep theirs. A click that is
// on none of the page's "ColorPicker", "CharPicker", "OKButton" and
// "BackButton" ends editing without writing, when all four or none of
// them exist. Return (OnEnter) plays "menu/menu/key-set", ends editing and,
// for an item with a config option, stores the text in Cfg[option] and
// runs Cfg:Save(), through the Lua C API (the text never becomes Lua
// source).
//
// The text holds at most kMaxText bytes (a key that would pass it is
// ignored) and, with a max length, that many visible characters.
//
// MenuItemPassword shows one '*' per byte (at most 254); nothing logs its
// text. MenuItemNumEdit takes the digits only and turns an empty value into
// "0" on Return.

#include <string>

#include "ui/menu/MenuItem.h"

class MenuItemTextEdit : public MenuItem {
 public:
  static constexpr int kMaxText = 1023;
  static constexpr int kMaxStars = 254;

  MenuItemTextEdit() { type = kItemTextEdit; }

  void Render() override;
  void CalcSize() override;
  bool SendEvent(MenuEvent kind, int code, void* data) override;

  String GetEditText() const { return String(edit.c_str()); }
  // Stores the text (cut to kMaxText bytes) with the cursor at its end.
  void SetEditText(const String& value);
  String GetEnterAction() const { return enterAction; }
  void SetEnterAction(const String& value) { enterAction = value; }
  void SetMaxLength(int value) { maxLength = value; }
  int GetMaxLength() const { return maxLength; }
  bool IsInEditMode() const { return editMode; }
  // Colour numbers outside 0-15 are ignored.
  void SetCurrColor(int colour);
  int GetCurrColor() const { return currentColour; }
  int GetCursor() const { return cursor; }
  // Places the cursor (kept inside the text, never inside a code).
  void SetCursor(int position) {
    cursor = position;
    Tidy();
  }
  // Characters shown: a code ('#' and the byte after it) counts 0.
  int GetTextLength() const;
  void FindUnderCursorColor();
  int GetUnderCursorColor() const { return underCursorColour; }

  // The start of the text, after a leading colour code.
  void OnHome() { cursor = edit.size() >= 2 && edit[0] == '#' ? 2 : 0; }
  void OnEnd() { cursor = int(edit.size()); }
  void OnCursorLeft();
  void OnCursorRight();
  void OnBackspace();
  void OnDelete();
  void OnEnter();
  // With a config option: Cfg[option] = the text, then Cfg:Save(), the
  // text handed over as a value.
  void StoreInConfig() const;
  // Types the key (translated by the input system) or, untranslated, the
  // character itself; '#' and anything outside 0x20-0x7F is ignored.
  void OnPrintable(unsigned char key, bool translate);

 protected:
  // A key press while editing: true when the field took it.
  virtual bool OnKey(int code);
  // Starts or ends editing on a left-button release.
  void OnRelease();
  // One of the page's picker and dialogue buttons is under the mouse; the
  // count of those that exist.
  bool HelperUnderMouse(int* present) const;
  void PrintShadowed(int x, int y, const char* text, uint32_t colour) const;
  // Drops a lone '#' at the end and keeps the cursor inside the text.
  void Tidy();

  bool editMode = false;
  std::string edit;
  int maxLength = 0;
  String enterAction;
  int cursor = 0;
  int currentColour = 0;
  int underCursorColour = 0;
};

class MenuItemPassword : public MenuItemTextEdit {
 public:
  MenuItemPassword() { type = kItemPassword; }
  void Render() override;
};

class MenuItemNumEdit : public MenuItemTextEdit {
 public:
  MenuItemNumEdit() { type = kItemNumEdit; }

 protected:
  bool OnKey(int code) override;
};
