#pragma once
// CRangeSlider: the range slider's window over its model
// (editor/controls/RangeSliderModel.h). It draws the arrows, the bar and
// the highlight, drags with the mouse, steps with the arrow keys (it takes
// them inside dialogs) and tells its parent of every change with an
// EVT_RANGE_CHANGED command event: its int is what changed (0 the left
// end, 1 the right end, 2 both), its client data the control.

#include <wx/event.h>
#include <wx/window.h>

#include "editor/controls/RangeSliderModel.h"

wxDECLARE_EVENT(EVT_RANGE_CHANGED, wxCommandEvent);

class CRangeSlider : public wxWindow {
 public:
  CRangeSlider(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxSize(200, 20));
  RangeSliderModel& Model() { return model_; }
  bool AcceptsFocus() const override { return true; }

 private:
  void OnPaint(wxPaintEvent&);
  void OnLeftDown(wxMouseEvent&);
  void OnMotion(wxMouseEvent&);
  void OnLeftUp(wxMouseEvent&);
  void OnKeyDown(wxKeyEvent&);
  void OnCaptureLost(wxMouseCaptureLostEvent&);

  RangeSliderModel model_;
};
