#pragma once
// MenuItemLoadSave: the list of the load and save pages: one row per save
// slot (the caption "empty" marks a free slot) with four columns, a tag
// coloured over the name of automatic (grey), checkpoint and quick (red)
// saves, the tags being TXT.Menu.AutoPrefix, CheckptPrefix and QuickPrefix
// of the scripts (a bracketed word), and the page's "LoadButton",
// "SaveButton" and "DeleteButton" enabled as the selected row allows:
// Save for any row while saving is allowed, Load and Delete for a used
// slot; all three disabled without a selection. The list owns each row's
// SaveSlotInfo.

#include "ui/menu/controls/MenuList.h"

// The texts of a save-game row's four columns.
struct SaveSlotInfo {
  String columns[4];
};

class MenuItemLoadSave : public MenuItemList {
 public:
  explicit MenuItemLoadSave(bool header = false);
  ~MenuItemLoadSave() override;

  void CalcSize() override;
  void DrawElem(MenuListItem* row, int x, int y, bool header) override;
  // Rows hold their SaveSlotInfo: removing a row deletes it.
  bool RemoveItem(int index) override;
  // A row with empty columns (the data given is not kept: the list's rows
  // carry only records it owns).
  bool AddItem(const String& text, void* data) override;

  // A row of that caption with its four columns; false (nothing kept) for
  // a caption the list has already.
  bool AddSlot(const String& text, const String& c1, const String& c2, const String& c3,
               const String& c4);
  // The columns of a row; null outside the rows.
  const SaveSlotInfo* GetSlot(int index) const;
  void SetAllowSave(bool on) { allowSave = on; }
  bool GetAllowSave() const { return allowSave; }

 private:
  bool allowSave = true;
  String prefixes[3];  // automatic, checkpoint, quick
};
