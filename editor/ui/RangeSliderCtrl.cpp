/*
 * Paints a two-ended slider and passes mouse and key input to the model, which supplies the
 * geometry and the tracking state. The hooks set in the constructor turn the model's redraw
 * requests into Refresh and its change notices into events queued for the parent. A drag runs from
 * ButtonDown through MouseMove to ButtonUp, with the mouse captured while the model tracks.
 */
#include "editor/ui/RangeSliderCtrl.h"

#include <wx/dcbuffer.h>
#include <wx/renderer.h>
#include <wx/settings.h>

wxDEFINE_EVENT(EVT_RANGE_CHANGED, wxCommandEvent);

namespace {

// Right and bottom are exclusive: left 10 and right 30 give a width of 20, whose GetRight() is 29.
wxRect ToRect(const SliderRect& r) { return wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

}  // namespace

CRangeSlider::CRangeSlider(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxWANTS_CHARS) {
  // wxAutoBufferedPaintDC needs this style; OnPaint must then cover the whole client area itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  model_.redraw = [this] { Refresh(); };
  model_.changed = [this](int what) {
    wxCommandEvent event(EVT_RANGE_CHANGED, GetId());
    event.SetInt(what);
    event.SetEventObject(this);
    event.SetClientData(this);
    // The event is copied into a queue and handled after the model's call has returned, so a
    // handler that reads the model sees its values at that later time.
    if (GetParent()) GetParent()->GetEventHandler()->AddPendingEvent(event);
  };
  Bind(wxEVT_PAINT, &CRangeSlider::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CRangeSlider::OnLeftDown, this);
  Bind(wxEVT_MOTION, &CRangeSlider::OnMotion, this);
  Bind(wxEVT_LEFT_UP, &CRangeSlider::OnLeftUp, this);
  Bind(wxEVT_KEY_DOWN, &CRangeSlider::OnKeyDown, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CRangeSlider::OnCaptureLost, this);
  // The focus rectangle depends on HasFocus(), so both focus changes repaint; Skip leaves the
  // default focus handling in place.
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) { Refresh(); e.Skip(); });
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { Refresh(); e.Skip(); });
}

void CRangeSlider::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  // The layout must follow the present client size before any rectangle or Px() value is read
  // below.
  model_.Layout(size.x, size.y);
  dc.SetBrush(*wxGREY_BRUSH);
  dc.SetPen(*wxBLACK_PEN);
  dc.DrawRectangle(0, 0, size.x, size.y);

  const bool horizontal = model_.Horizontal();
  const int thickness = horizontal ? size.y : size.x;
  const int arrow = model_.ArrowSize();
  // Swaps the axes for a vertical slider, so the triangles are worked out once, along and across
  // the track.
  auto point = [horizontal](int along, int across) {
    return horizontal ? wxPoint(along, across) : wxPoint(across, along);
  };
  const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
  const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
  auto drawArrow = [&](const SliderRect& rect, const SliderRect& hit, bool pressed, int start,
                       bool pointsForward) {
    dc.SetBrush(wxBrush(face));
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawRectangle(ToRect(rect));
    if (!pressed) {
      const wxRect h = ToRect(hit);
      dc.SetPen(wxPen(light));
      dc.DrawLine(h.GetLeft(), h.GetBottom(), h.GetLeft(), h.GetTop());
      dc.DrawLine(h.GetLeft(), h.GetTop(), h.GetRight(), h.GetTop());
      dc.SetPen(wxPen(shadow));
      dc.DrawLine(h.GetRight(), h.GetTop(), h.GetRight(), h.GetBottom());
      dc.DrawLine(h.GetRight(), h.GetBottom(), h.GetLeft(), h.GetBottom());
    }
    wxPoint triangle[3];
    // With start 0, arrow 12 and thickness 18, the forward triangle is (4,6), (4,12), (8,9) on a
    // horizontal slider.
    if (pointsForward) {
      triangle[0] = point(start + arrow / 3, thickness / 3);
      triangle[1] = point(start + arrow / 3, 2 * thickness / 3);
      triangle[2] = point(start + 2 * arrow / 3, thickness / 2);
    } else {
      triangle[0] = point(start + 2 * arrow / 3, thickness / 3);
      triangle[1] = point(start + 2 * arrow / 3, 2 * thickness / 3);
      triangle[2] = point(start + arrow / 3, thickness / 2);
    }
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawPolygon(3, triangle);
  };
  const bool tracking = model_.Tracking();
  drawArrow(model_.LeftArrowRect(), model_.LeftArrowHit(),
            tracking && model_.TrackedPart() == kLeftArrow, model_.Px(model_.Left()), true);
  // Starting one arrow size further on keeps the two arrows side by side when both ends have the
  // same value.
  drawArrow(model_.RightArrowRect(), model_.RightArrowHit(),
            tracking && model_.TrackedPart() == kRightArrow, model_.Px(model_.Right()) + arrow,
            false);
  const wxRect bar = ToRect(model_.BarRect());
  dc.SetBrush(*wxWHITE_BRUSH);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(bar);
  SliderRect highlight;
  if (model_.HighlightRect(highlight)) {
    dc.SetBrush(wxBrush(wxColour(0xFF, 0xFF, 0x96)));
    dc.DrawRectangle(ToRect(highlight));
  }
  if (HasFocus()) {
    wxRect focus = bar;
    focus.Deflate(3);
    // A bar 6 pixels or less in either direction has nothing left after the deflation.
    if (focus.width > 0 && focus.height > 0) wxRendererNative::Get().DrawFocusRect(this, dc, focus);
  }
}

void CRangeSlider::OnLeftDown(wxMouseEvent& event) {
  SetFocus();
  const bool before = model_.Tracking();
  model_.ButtonDown(event.GetX(), event.GetY());
  // Captures only when this press began the tracking, so the drag goes on outside the window.
  if (!before && model_.Tracking() && !HasCapture()) CaptureMouse();
  event.Skip();
}

void CRangeSlider::OnMotion(wxMouseEvent& event) {
  // The button test keeps a move without the left button held from dragging an end.
  if (model_.Tracking() && event.LeftIsDown()) model_.MouseMove(event.GetX(), event.GetY());
}

void CRangeSlider::OnLeftUp(wxMouseEvent&) {
  if (!model_.Tracking()) return;
  model_.ButtonUp();
  if (HasCapture()) ReleaseMouse();
}

// wxWidgets requires a capturing window to handle this event. The capture is already gone, so only
// the model's drag is ended.
void CRangeSlider::OnCaptureLost(wxMouseCaptureLostEvent&) { model_.ButtonUp(); }

void CRangeSlider::OnKeyDown(wxKeyEvent& event) {
  RangeSliderKey key;
  switch (event.GetKeyCode()) {
    case WXK_LEFT:
      key = kKeyLeft;
      break;
    case WXK_RIGHT:
      key = kKeyRight;
      break;
    case WXK_UP:
      key = kKeyUp;
      break;
    case WXK_DOWN:
      key = kKeyDown;
      break;
    default:
      // Other keys go on to the default handling; the arrows stop here.
      event.Skip();
      return;
  }
  model_.KeyDown(key, event.ShiftDown(), event.ControlDown());
}
