#pragma once
// MenuItemMapTable: the map rotation of the server set-up page. Two lists
// side by side, the maps this machine has ("Available") and the maps the
// server will play ("OnServer", in rotation order), with six buttons
// between them: Add, Remove, Up, Down, AddAll and RemoveAll. A double
// click on an available map adds it; one on a server map removes it.
//
// The available maps are the level folders under "../Data/Levels/" named
// "dm*" or "ctf*" (the base game's seven deathmatch levels only when its
// content is installed; names beginning with "_" never; names longer than
// 255 characters never, as no level loads from such a folder), kept to
// those that begin with the game mode's prefix: "DMORV_" for
// "Quillmoor", "CTF_" for "Capture The Flag", "DM_" for any other mode.
// A map leaving the available list leaves the rotation too. Both lists
// refuse a second row of the same text, so a map is in the rotation once.
//
// Fonts, colours and the greatest height given to the table go on to both
// lists and (fonts and colours) to the buttons; the frame behind the
// buttons keeps its own. The table draws no rows of its own.
//
// Main thread only.

#include <memory>

#include "ui/menu/controls/MenuList.h"

class MenuItemBorder;

class MenuItemMapTable : public MenuItemList {
 public:
  static constexpr int kLongestLevelName = 255;
  enum Button : int { kAdd, kRemove, kUp, kDown, kAddAll, kRemoveAll, kButtons };

  MenuItemMapTable();
  ~MenuItemMapTable() override;

  void Render() override;
  void SetPosition(int x, int y) override;
  void SetSmallFont(String name, int size) override;
  void SetBigFont(String name, int size) override;
  void SetColors(unsigned long normal, unsigned long disabled, unsigned long highlighted,
                 unsigned long description) override;
  bool SendEvent(MenuEvent kind, int code, void* data) override;
  void SetMaxHeight(int h) override;

  // Adds the level folders found to the available list (not emptied first).
  void FillMapList();
  // Refills the available list for the game mode and drops the maps of
  // other modes from both lists.
  void Update(const String& mode);
  // The first available row and the first server row of that text go.
  void RemoveMap(const String& name);
  // Nothing for null.
  void AddMapToServer(const MenuListItem* row);
  void AddAllMapsToServer();
  void RemoveMapFromServer(int index);
  void RemoveAllMapsFromServer();
  // The map the rotation starts with; "" for none.
  String GetSelectedMap() const;
  MenuItemList* GetServerMapList() const { return server.get(); }
  MenuItemList* GetAvailableMapList() const { return available.get(); }
  MenuItem* GetButton(Button which) const { return buttons[which].get(); }
  MenuItemBorder* GetFrame() const { return frame.get(); }
  String GetMode() const { return mode; }

 private:
  void AddFolders(const char* pattern, bool skipBaseMaps);

  std::unique_ptr<MenuItemList> available;
  std::unique_ptr<MenuItemList> server;
  std::unique_ptr<MenuItem> buttons[kButtons];
  std::unique_ptr<MenuItemBorder> frame;
  String mode;
};
