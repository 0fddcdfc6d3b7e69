#pragma once
// The updater's pictures, drawn at run time so the program needs no image
// files: the application icon and the download dialog's banner.

#include <wx/bitmap.h>
#include <wx/icon.h>

namespace updater {

wxIcon MakeAppIcon();
wxBitmap MakeBanner(int width, int height);

}  // namespace updater
