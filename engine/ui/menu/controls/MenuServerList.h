#pragma once
// MenuItemServerList: the multiplayer server browser of the main menu. One
// row per server found (name, map, players, game type, ping, address)
// under a header row whose column labels sort the list when clicked; below
// it a line with the counts of servers and players and a status text, and
// a field for typing an address by hand ("ManualIP", kept in
// Cfg.ManualIP). It works with three items the menu scripts put on the
// same page, found by name: "Join" and "Spectate" (enabled while a server
// or the typed address is chosen) and "AddToFavorites" (shown then); a
// double click on a chosen row (within a second) runs "Join"'s action.
// Without any of the three the list takes no input at all.
//
// Searches (RefreshServerList) go through a ServerBrowser
// (net/query/ServerBrowser.h): the internet list finds nothing (there is
// no master server) and says so; the local network is searched on the
// game ports 3455 to 3465; a favourites list runs the scripts'
// VexMenu:AddFavorites(), which adds each favourite with AddServerToList.
// The browser gets its time slice once per drawn frame. A search's end
// sets the status text and "RefreshStop" back to a Refresh button.
//
// Rows hold what a server answered, cut to their columns: a name of more
// than 20 characters keeps 20 (then " (v<version>)" when it reports one)
// and names, maps and game types keep at most 30; game types are shown
// abbreviated ("Team Deathmatch" as "Team DM", ...); each text is drawn
// within its column's width, one the font draws wider cut with "..". A
// server that does not answer, or that is the engine's own running server
// (while the network device serves: its address, or 127.0.0.1, and its
// port), is not listed; a menu whose engine serves nothing lists every
// server it finds.
//
// Sorting: a click on the header sorts by the column under the mouse,
// ascending on a new column and reversing on the same one; after each
// search the rows are sorted again by the current column in the current
// direction. The direction is one flag for the whole program.
//
// MenuItemServerEntry: one row of the list (the header is row 0,
// disabled). The menu screen keeps a copy of the chosen server
// (MenuScreen::SetSelectedServer), which JoinServer connects to.
//
// Main thread only.

#include <memory>
#include <vector>

#include "ui/menu/controls/MenuList.h"

struct BrowsedServer;
class MenuItemBorder;
class MenuItemTextEdit;
class ServerBrowser;

class MenuItemServerEntry : public MenuItem {
 public:
  MenuItemServerEntry() { type = kItemServerEntry; }

  void Render() override;
  // False while the row is outside the window (not drawn).
  bool CheckIfUnderMouse() override;
  void CalcSize() override;
  void CalcPosition() override;

  void SetMap(const String& value) { map = value; }
  void SetPlayers(const String& value) { players = value; }
  void SetGameType(const String& value) { gameType = value; }
  void SetPing(const String& value) { ping = value; }
  void SetAddress(const String& value) { address = value; }
  String GetMap() const { return map; }
  String GetPlayers() const { return players; }
  String GetGameType() const { return gameType; }
  String GetPing() const { return ping; }
  String GetAddress() const { return address; }

  uint16_t port = 0;
  int index = 0;
  int window = 0;
  // Header only: the column under the mouse, -1 none.
  int hoverColumn = 0;
  bool selected = false;
  BrowsedServer* server = nullptr;  // the browser's; not owned
  // The players this row counted into the list's total.
  int playersCounted = 0;

 protected:
  void DrawAt(int x, int y, unsigned long colour) override;

 private:
  String map;
  String players;
  String gameType;
  String ping;
  String address;
};

class MenuItemServerList : public MenuItemList {
 public:
  static constexpr int kManualAddress = 255;
  static constexpr uint16_t kDefaultPort = 3455;
  static constexpr uint16_t kLastLanPort = 3465;
  static constexpr int kMaxName = 20;
  static constexpr int kMaxColumn = 30;
  // The players column's numbers come from the servers' answers: they are
  // held to what a server can hold (client numbers are a byte, 255 meaning
  // none), so no answer can overflow the players total.
  static constexpr int kMostPlayers = 255;

  MenuItemServerList(bool lan, bool favourites);
  ~MenuItemServerList() override;

  void Render() override;
  bool CheckIfUnderMouse() override { return false; }
  void CalcSize() override;
  void CalcPosition() override;
  bool SendEvent(MenuEvent kind, int code, void* data) override;
  void SetMaxHeight(int h) override;

  // The typed address (its text before the first ':') while it is chosen,
  // else the chosen row's address; "" when nothing is chosen.
  String GetSelectedServerIP() const;
  // The typed address's number after the first ':' (3455 without one)
  // while it is chosen, else the chosen row's port; 0 when nothing is.
  uint16_t GetSelectedServerPort() const;
  BrowsedServer* GetSelectedServer() const;
  int FindServerRow(const BrowsedServer* server) const;

  // Browsing.
  void RefreshServerList();
  void StopServerList(bool finish);
  void AddServerToList(const String& address, int port);
  void SortServerList(int column, bool keepDirection);
  void UpdateFinished();
  void ReleaseBrowser();
  void AddServer(BrowsedServer* server);
  void SetServerRow(BrowsedServer* server, const String& name, const String& map, int players,
                    int maxPlayers, const String& gameType, int ping, const String& address,
                    uint16_t port);
  static void OnBrowserEvent(ServerBrowser& browser, int event, BrowsedServer* server,
                             void* list);

  // Whether a server at that address text and game port is the engine's
  // own running server.
  static bool IsOwnServer(const String& address, uint16_t port);
  // The game type as the list shows it.
  static String ShortGameType(const String& gameType);
  // The process-wide sort direction.
  static bool SortAscending();
  static void SetSortAscending(bool on);

  int ServerRowCount() const { return int(entries.size()); }
  MenuItemServerEntry* ServerRow(int index) const;
  ServerBrowser* GetBrowser() const { return browser.get(); }
  int GetPlayersTotal() const { return playersTotal; }
  int GetSelectedIndex() const { return selectedIndex; }
  int GetSortColumn() const { return sortColumn; }
  String GetStatusText() const { return statusText; }
  bool IsLan() const { return lan; }
  bool IsFavourites() const { return favourites; }
  MenuItemTextEdit* GetManualAddress() const { return manualAddress.get(); }
  MenuItemBorder* GetInfoPanel() const { return infoPanel.get(); }
  const int* ColumnEdges() const { return columnEdges; }

  void DrawInfo();
  void DrawManualAddress();

 private:
  // Deletes the data rows (the header stays) and zeroes the players total.
  void DropDataRows();
  void ApplyStyle(MenuItemServerEntry& row) const;
  void SaveManualAddress();

  int playersTotal = 0;
  bool lan = false;
  bool favourites = false;
  std::unique_ptr<ServerBrowser> browser;
  std::vector<std::unique_ptr<MenuItemServerEntry>> entries;
  int selectedIndex = -1;
  int sortColumn = 0;
  String statusText;
  int columnEdges[6] = {};
  std::unique_ptr<MenuItemTextEdit> manualAddress;
  std::unique_ptr<MenuItemBorder> infoPanel;
  double clickTime = 0.0;
};
