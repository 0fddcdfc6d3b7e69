#pragma once
// The controls page's key items.
//
// MenuItemKeyControl: one row of the key table: an action's caption and
// the names of its primary and alternate keys in columns of 300 units.
// A left click on a key column starts capturing that key (the
// "menu/menu/key-select" sound; a click elsewhere on the row, or Escape,
// cancels); the next key (or mouse button or wheel) released is bound: the
// scripts' Cfg_ClearKeyBinding(English name) is called, every other row
// holding the key lets go of it (MenuScreen::ClearKeyConfig), the row shows
// it, and the input system's UI and chat bindings of the key are cleared.
// Row 0 is the table's header; the other rows show only while their index
// lies in the page's window of rows (pixel y -1 hides a row).
//
// MenuItemKeyList: a list whose rows are not drawn (the panel behind the
// key rows).
//
// MenuItemSimpleKeyConf: one key shown as the caption (chat keys and the
// like). A left click makes it wait for a key (one waits at a time);
// mouse buttons and the wheel are then ignored, Escape gives up, and any
// other key becomes its key: taken from another simple key setting that
// held it, bound as chat message key (index - 1) when it has a message
// index, unbound from any game action and UI slot, and
// Cfg_ClearKeyBinding(English name) called. It takes every release while
// waiting.
//
// Key names come from the input system (shown name, English name); "None"
// is shown as TXT.None of the scripts when they give one.

#include "ui/menu/controls/MenuList.h"

class MenuItemKeyControl : public MenuItemList {
 public:
  enum Capture : int { kIdle = 0, kPrimary = 1, kAlternate = 2 };

  MenuItemKeyControl();

  void Render() override;
  void CalcSize() override;
  void CalcPosition() override;
  bool SendEvent(MenuEvent kind, int code, void* data) override;

  void SetSettings(const String& first, const String& second) {
    settings[0] = first;
    settings[1] = second;
  }
  String GetSetting(int i) const { return i == 0 || i == 1 ? settings[i] : String(); }
  void SetPrimary(const String& shown, const String& english) {
    primary = shown;
    primaryEng = english;
  }
  void SetAlternate(const String& shown, const String& english) {
    alternate = shown;
    alternateEng = english;
  }
  String GetPrimaryKey() const { return primary; }
  String GetPrimaryKeyEng() const { return primaryEng; }
  String GetAlternateKey() const { return alternate; }
  String GetAlternateKeyEng() const { return alternateEng; }
  void SetKeyItemIndex(int index) { keyItemIndex = index; }
  int GetKeyItemIndex() const { return keyItemIndex; }
  int GetCaptureState() const { return capture; }
  // The text shown for "None".
  static String NoneText();

 private:
  int ColumnWidth() const { return int(300.0f * scaleX); }
  int ColumnUnderMouse() const;

  String settings[2];
  String primary = "None";
  String alternate = "None";
  String primaryEng = "None";
  String alternateEng = "None";
  int keyItemIndex = 0;
  int capture = kIdle;
};

class MenuItemKeyList : public MenuItemList {
 public:
  explicit MenuItemKeyList(bool header = false) : MenuItemList(header) { type = kItemKeyList; }
  void DrawElem(MenuListItem*, int, int, bool) override {}
};

class MenuItemSimpleKeyConf : public MenuItem {
 public:
  MenuItemSimpleKeyConf() { type = kItemSimpleKeyConf; }
  ~MenuItemSimpleKeyConf() override;

  void Render() override;
  bool SendEvent(MenuEvent kind, int code, void* data) override;
  void SetColors(unsigned long normal, unsigned long disabled, unsigned long highlighted,
                 unsigned long description) override;

  // Both names, or (for either empty) no key: the "none" text and "None".
  void SetKey(const String& shown, const String& english);
  String GetKeyName() const { return keyName; }
  String GetKeyNameEng() const { return keyNameEng; }
  void SetMessageIndex(int index) { messageIndex = index; }
  int GetMessageIndex() const { return messageIndex; }
  bool IsWaiting() const { return waiting; }
  // Whether some simple key setting waits for a key.
  static bool AnyWaiting();

 private:
  void StopWaiting();

  bool waiting = false;
  String keyName;
  String keyNameEng;
  int messageIndex = 0;
  uint32_t normalColour = 0;
  uint32_t highlightColour = 0;
};
