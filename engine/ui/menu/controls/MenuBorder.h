#pragma once
// MenuItemBorder: the framed, striped panel behind groups of menu items:
// behind every list, as a decoration of its own (MenuScreen::AddBorder), and
// as the panel of the console and HUD::DrawBorder (through the HUD's panel
// factory, which this file installs). Its body may be split into columns of
// alternating light and dark stripes under a dark header band; an attached
// scroller (not owned) is kept at its right edge and drawn with it.
//
// MenuItemTabGroup: a border whose top carries two tabs, the left one raised
// for align 2, the right one otherwise.
//
// Sizes are layout units of the 1024 x 768 screen; the panel draws at the
// item's pixel position. Neither item reacts to input. The frame textures
// ("HUD/border/...") are loaded by the constructor; a missing one is not
// drawn.

#include <vector>

#include "ui/menu/MenuItem.h"

class MenuItemScroller;

class MenuItemBorder : public MenuItem {
 public:
  enum Piece : int {
    kBottomLeft,
    kTopLeft,
    kBottomRight,
    kTopRight,
    kBottomEdge,
    kTopEdge,
    kLeftEdge,
    kRightEdge,
    kStripes,
    kDarkStripes,
    kPieces
  };

  // The most columns a border is split into.
  static constexpr int kMaxColumns = 64;

  MenuItemBorder();
  ~MenuItemBorder() override;

  void Render() override;
  // Gives the textures back and forgets the columns.
  virtual void Clear();

  // Sizes are held to 0 .. kMenuMaxExtent.
  void SetSize(int w, int h) {
    panelWidth = MenuExtent(w);
    panelHeight = MenuExtent(h);
  }
  int GetPanelWidth() const { return panelWidth; }
  int GetPanelHeight() const { return panelHeight; }
  void SetHeader(int h) { header = MenuExtent(h); }
  int GetHeader() const { return header; }
  void SetDark(bool on) { dark = on; }
  bool GetDark() const { return dark; }
  // n columns of width 0 (none for n <= 0, at most kMaxColumns).
  void SetColumnsCount(int n);
  int GetColumnsCount() const { return int(columns.size()); }
  // Ignored for an index outside the columns.
  void SetColumnWidth(int index, int w);
  // Remembers the scroller and places it at the right edge.
  void AddScroller(MenuItemScroller* scroller);
  void RemoveScroller() { attached = nullptr; }
  MenuItemScroller* GetScroller() const { return attached; }
  Texture* GetPiece(Piece piece) const { return pieces[piece]; }

 protected:
  // Pixel size of the panel.
  int PanelW() const { return int(float(panelWidth) * scaleX); }
  int PanelH() const { return int(float(panelHeight) * scaleY); }
  // Keeps the scroller at the right edge (units left of it).
  void PlaceScroller(float unitsLeft);
  void DrawScroller();
  // The outline pieces (edges, corners) around a body from y0 down.
  void DrawFrame(int X, int top, int W, int bottom);

  MenuItemScroller* attached = nullptr;
  Texture* pieces[kPieces] = {};
  int panelWidth = 0;
  int panelHeight = 0;
  std::vector<int> columns;
  int header = 0;
  bool dark = false;
};

class MenuItemTabGroup : public MenuItemBorder {
 public:
  MenuItemTabGroup() { type = kItemTabGroup; }
  void Render() override;
  void Clear() override;
  // Appends the item unless it is there already (not owned; nothing reads
  // the members).
  void AddItem(MenuItem* item);
  int MemberCount() const { return int(members.size()); }
  void Activate(bool) {}
  bool IsActive() const { return active; }

 private:
  bool active = false;
  std::vector<MenuItem*> members;
};

class HudPanel;

// The HUD's panels drawn as menu borders (SetHudPanelFactory). The engine's wiring installs it
// (system/wiring/EngineWiring.cpp).
HudPanel* MakeBorderPanel();
