/*
 * Paints two pictures into memory bitmaps through a wxMemoryDC. In both, the bitmap has to be
 * released from its device context before it is used elsewhere.
 */
#include "updater/ui/Artwork.h"

#include <wx/dcmemory.h>
#include <wx/font.h>

#include "updater/http/UpdaterTexts.h"

namespace updater {

wxIcon MakeAppIcon() {
  wxBitmap bitmap(32, 32);
  {
    // The inner block ends the device context's life, and so releases the bitmap before
    // CopyFromBitmap reads it.
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxColour(32, 64, 112)));
    dc.Clear();
    // A down arrow over a bar: "fetch".
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(240, 200, 64)));
    dc.DrawRectangle(12, 4, 8, 12);
    // The head spans x 6 to 26, centred on 16 like the shaft above.
    const wxPoint arrow[3] = {{6, 16}, {26, 16}, {16, 26}};
    dc.DrawPolygon(3, arrow);
    dc.DrawRectangle(6, 27, 20, 3);
  }
  wxIcon icon;
  icon.CopyFromBitmap(bitmap);
  return icon;
}

wxBitmap MakeBanner(int width, int height) {
  wxBitmap bitmap(width, height);
  wxMemoryDC dc(bitmap);
  dc.GradientFillLinear(wxRect(0, 0, width, height), wxColour(24, 48, 96), wxColour(96, 144, 200));
  dc.SetTextForeground(*wxWHITE);
  dc.SetFont(wxFont(wxFontInfo(14).Bold()));
  const wxSize text = dc.GetTextExtent(kDialogCaption);
  dc.DrawText(kDialogCaption, 12, (height - text.y) / 2);
  // Here the context is still alive at the return, so the bitmap is released by hand.
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

}  // namespace updater
