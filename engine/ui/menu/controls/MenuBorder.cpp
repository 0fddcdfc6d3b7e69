// The framed panel, the tab group, and the HUD's panel factory.
#include "ui/menu/controls/MenuBorder.h"

#include <algorithm>
#include <cmath>

#include "render/device/RenderDevice.h"
#include "ui/hud/HUD.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/controls/ControlSupport.h"
#include "ui/menu/controls/MenuScroller.h"

using namespace menucontrols;

namespace {

// The order must match the Piece enum, since the constructor loads name i into pieces[i]; a new
// piece needs its place in both.
const char* const kPieceNames[MenuItemBorder::kPieces] = {
    "HUD/border/naroznik_lewy_dol",  "HUD/border/naroznik_lewy_gora",
    "HUD/border/naroznik_prawy_dol", "HUD/border/naroznik_prawy_gora",
    "HUD/border/ramka_dolna_srodek", "HUD/border/ramka_gorna_srodek",
    "HUD/border/ramka_lewa",         "HUD/border/ramka_prawa",
    "HUD/border/tlo_paski",          "HUD/border/tlo_paski_ciemne"};

// An area of the body; one of no size is not drawn (a 0 would mean a whole
// tile to the HUD).
void FillArea(Texture* texture, float x, float y, float w, float h) {
  if (w > 0.0f && h > 0.0f) DrawTiles(texture, x, y, w, h);
}

void Corner(Texture* texture, int x, int y) {
  DrawImage(texture, float(x), float(y), float(NaturalWidth(texture)),
            float(NaturalHeight(texture)), 0xFFFFFFFFu);
}

// A vertical edge strip of that height (none for no height).
void EdgeDown(Texture* texture, int x, int y, int h) {
  if (h > 0) DrawTiles(texture, float(x), float(y), 0.0f, float(h));
}

// A horizontal edge strip of that width.
void EdgeAcross(Texture* texture, int x, int y, int w) {
  if (w > 0) DrawTiles(texture, float(x), float(y), float(w), 0.0f);
}

// The HUD's panel: a border of its own.
class BorderPanel final : public HudPanel {
 public:
  void SetSize(int w, int h) override { border.SetSize(w, h); }
  void SetPosition(int x, int y) override { border.SetPosition(x, y); }
  void CalcPosition() override {
    border.UpdateScale();
    border.CalcPosition();
  }
  void Render() override { border.Render(); }

 private:
  MenuItemBorder border;
};

}  // namespace

// Nothing here keeps the panel: the caller gets a plain pointer to a new object, whose border
// loads a set of frame textures for itself.
HudPanel* MakeBorderPanel() { return new BorderPanel; }

MenuItemBorder::MenuItemBorder() {
  // A tab group sets its own type afterwards, as its constructor body runs after this one.
  type = kItemBorder;
  for (int i = 0; i < kPieces; ++i) pieces[i] = LoadMenuTexture(kPieceNames[i]);
}

MenuItemBorder::~MenuItemBorder() { MenuItemBorder::Clear(); }

void MenuItemBorder::Clear() {
  // The loop takes each slot by reference, so that the release works on the array's own pointer
  // and not on a copy.
  for (Texture*& piece : pieces) ReleaseMenuTexture(piece);
  columns.clear();
}

void MenuItemBorder::SetColumnsCount(int n) {
  // Earlier widths are lost even when the count stays the same, so the count has to be set before
  // the widths. A count of -3 gives no columns, 100 gives 64.
  columns.assign(size_t(std::clamp(n, 0, kMaxColumns)), 0);
}

void MenuItemBorder::SetColumnWidth(int index, int w) {
  if (index >= 0 && index < int(columns.size())) columns[size_t(index)] = MenuExtent(w);
}

void MenuItemBorder::PlaceScroller(float unitsLeft) {
  if (!attached) return;
  // The distance is in screen pixels and is turned into layout units, rounded up: 16 at scaleX
  // 1.25 is 12.8, so the scroller moves 13 units left. The test keeps a zero scale from being
  // divided by.
  const int left = scaleX > 0.0f ? int(std::ceil(unitsLeft / scaleX)) : 0;
  attached->SetPosition(panelWidth + layoutX - left, layoutY - 14);
}

void MenuItemBorder::AddScroller(MenuItemScroller* scroller) {
  attached = scroller;
  PlaceScroller(14.0f);
  // Placed 14 units above the panel and 32 taller, the scroller reaches 18 below it. SetSize does
  // not repeat this, so the panel's size should be set before the scroller is added.
  if (attached) attached->SetScrollerHeight(panelHeight + 32);
}

void MenuItemBorder::DrawScroller() {
  if (!attached) return;
  attached->UpdateScale();
  attached->CalcSize();
  attached->CalcPosition();
  // The flag is cleared first, so that it holds only what this frame's check finds.
  attached->SetUnderMouse(false);
  attached->CheckIfUnderMouse();
  attached->Render();
}

// The fixed offsets are pixels and do not grow with the scale. The left edge is left to the
// callers, because the tab group needs it at other heights. Corners come last and cover the ends
// of the strips.
void MenuItemBorder::DrawFrame(int X, int top, int W, int bottom) {
  const int H = bottom - top;
  const int right = NaturalHeight(pieces[kTopRight]);
  // The corner is drawn 5 pixels above the top, so the strip starts exactly where it ends: with a
  // corner 40 high and H 300 it runs from top + 35 for 255 pixels, to 10 above the bottom.
  if (right + 5 < H) EdgeDown(pieces[kRightEdge], X + W - 11, top + right - 5, H - right - 5);
  const int corner = NaturalWidth(pieces[kBottomLeft]);
  EdgeAcross(pieces[kBottomEdge], X + corner - 3, bottom - 11, W - corner - 3);
  EdgeAcross(pieces[kTopEdge], X, top - 7, W);
  Corner(pieces[kBottomLeft], X - 3, bottom - 22);
  Corner(pieces[kTopLeft], X - 3, top - 3);
  Corner(pieces[kTopRight], X + W - 23, top - 5);
  Corner(pieces[kBottomRight], X + W - 24, bottom - 25);
}

void MenuItemBorder::Render() {
  if (!visible) return;
  PlaceScroller(16.0f);
  const int X = pixelX, Y = pixelY, W = PanelW(), H = PanelH();
  const float band = float(header) * scaleY;
  if (header > 0) FillArea(pieces[kDarkStripes], float(X), float(Y), float(W), band);
  // Rounding up starts the body on a whole pixel: a header of 30 at scaleY 1.25 makes a band of
  // 37.5, and the body begins 38 below Y.
  const float bodyY = float(Y) + std::ceil(band);
  const float bodyH = float(H) - band;
  if (columns.empty()) {
    FillArea(pieces[dark ? kDarkStripes : kStripes], float(X), bodyY, float(W), bodyH);
  } else {
    int s = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
      const float w = float(columns[i]) * scaleX;
      const bool last = i + 1 == columns.size();
      // The last column ignores its own width and takes what is left, so the stripes reach the
      // panel's right side. With widths 101 and 50, scaleX 1.25 and W 250, the first fills 126
      // pixels and the second 124.
      FillArea(pieces[i % 2 ? kDarkStripes : kStripes], float(X + s), bodyY,
               last ? float(W - s) : float(int(w)), bodyH);
      if (last) break;
      s = int(w + float(s));
      // The divider starts at Y, not at the body, and so crosses the header band too.
      EdgeDown(pieces[kLeftEdge], X + s - 7, Y, H);
    }
  }
  if (header > 0) EdgeAcross(pieces[kTopEdge], X, int(float(Y) + band - 7.0f), W);
  const int left = NaturalHeight(pieces[kTopLeft]);
  if (left + 3 < H) EdgeDown(pieces[kLeftEdge], X - 7, Y + left - 3, H - left - 3);
  DrawFrame(X, Y, W, Y + H);
  DrawScroller();
}

void MenuItemTabGroup::Render() {
  if (!visible) return;
  PlaceScroller(16.0f);
  const int X = pixelX, Y = pixelY, W = PanelW(), H = PanelH();
  const int t = int(50.0f * scaleY);
  const int w = int(180.0f * scaleX);
  const int b = int(10.0f * scaleY);
  const float band = float(header) * scaleY;
  FillArea(pieces[dark ? kDarkStripes : kStripes], float(X), float(Y + t) + band, float(W),
           float(H) - band - float(t));
  EdgeDown(pieces[kLeftEdge], X - 7, Y + t, H - t);
  // The outline goes round the part below the tabs only; the tabs get their own edges and corners
  // below.
  DrawFrame(X, Y + t, W, Y + H);
  // The tabs: the raised one at full height in the dark stripes.
  const bool leftRaised = align == kAlignLeft;
  const int raisedX = leftRaised ? X : X + w;
  const int lowX = leftRaised ? X + w : X;
  FillArea(pieces[kDarkStripes], float(raisedX), float(Y), float(w), float(t));
  // The low tab starts b further down and is b shorter, so both tabs end at Y + t: at scaleY 1.5,
  // t is 75 and b is 15, which leaves it 60 high.
  FillArea(pieces[kStripes], float(lowX), float(Y + b), float(w), float(t - b));
  EdgeAcross(pieces[kTopEdge], raisedX, Y - 7, w);
  EdgeAcross(pieces[kTopEdge], lowX, Y + b - 7, w);
  EdgeDown(pieces[kLeftEdge], raisedX - 7, Y, t);
  EdgeDown(pieces[kRightEdge], raisedX + w - 11, Y, t);
  // The raised tab already has both side edges, and one of them closes the side the tabs share.
  // The low tab therefore needs only its outer edge and outer corner, on the right here and on the
  // left in the other case.
  if (leftRaised) {
    EdgeDown(pieces[kRightEdge], X + 2 * w - 11, Y + b, t - b);
    Corner(pieces[kTopLeft], X - 3, Y - 3);
    Corner(pieces[kTopRight], X + w - 23, Y - 5);
    Corner(pieces[kTopRight], X + 2 * w - 23, Y + b - 5);
  } else {
    EdgeDown(pieces[kLeftEdge], X - 7, Y + b, t - b);
    Corner(pieces[kTopLeft], X - 3, Y + b - 3);
    Corner(pieces[kTopLeft], X + w - 3, Y - 3);
    Corner(pieces[kTopRight], X + 2 * w - 23, Y - 5);
  }
  DrawScroller();
}

void MenuItemTabGroup::Clear() {
  MenuItemBorder::Clear();
  // The items are only forgotten, not deleted, since the group does not own them.
  members.clear();
}

void MenuItemTabGroup::AddItem(MenuItem* item) {
  for (MenuItem* member : members)
    if (member == item) return;
  members.push_back(item);
}
