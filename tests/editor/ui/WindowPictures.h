#pragma once
// Windows of the editor on the virtual display: a wx application for the
// test's body (Display), pictures of a window taken from the screen and
// compared with their references in tests/editor/ui/golden/ (the pictures
// taken are written beside the test program, to look at when one differs).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/PictureDifference.h"

namespace window_pictures {

// Top-level windows go at once, so the next picture does not show them.
inline void Close(wxWindow* window) {
  window->Hide();
  delete window;
}

inline void Settle() {
  for (int i = 0; i < 30; ++i) {
    wxTheApp->Yield(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
}

inline wxImage Photograph(wxWindow* window) {
  Settle();
  const wxRect rect = window->GetScreenRect();
  wxScreenDC screen;
  wxBitmap shot(rect.GetSize());
  {
    wxMemoryDC memory(shot);
    memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
  }
  return shot.ConvertToImage();
}

inline void Compare(const wxImage& shot, const std::string& name) {
  ASSERT_TRUE(shot.IsOk());
  const std::string taken = std::string(VEX_BIN_DIR "/../tests/") + name + ".png";
  shot.SaveFile(taken, wxBITMAP_TYPE_PNG);
  wxImage reference;
  wxLogNull quiet;
  ASSERT_TRUE(reference.LoadFile(std::string(VEX_SOURCE_DIR "/tests/editor/ui/golden/") + name +
                                     ".png",
                                 wxBITMAP_TYPE_PNG))
      << "the picture taken is " << taken;
  EXPECT_LT(PictureDifference(shot, reference), 0.01) << "the picture taken is " << taken;
}

// A wxWidgets assertion fails the test where it happened instead of opening
// a box that no one answers (the test would wait for its time-out).
inline void FailOnAssert(const wxString& file, int line, const wxString& function,
                         const wxString& condition, const wxString& message) {
  ADD_FAILURE_AT(file.utf8_str().data(), line)
      << "wxWidgets asserted " << condition.utf8_str().data() << " in "
      << function.utf8_str().data() << ": " << message.utf8_str().data();
}

struct Display {
  Display() {
    setenv("NO_AT_BRIDGE", "1", 1);
    wxApp::SetInstance(new wxApp);
    ok = wxEntryStart(argc, argv);
    wxSetAssertHandler(FailOnAssert);
    // Messages go to the terminal, never to a box no one answers.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxInitAllImageHandlers();
  }
  ~Display() { wxEntryCleanup(); }
  int argc = 1;
  char name[8] = "shots";
  char* argv[2] = {name, nullptr};
  bool ok = false;
};

}  // namespace window_pictures

using window_pictures::Close;
using window_pictures::Compare;
using window_pictures::Display;
using window_pictures::Photograph;
using window_pictures::Settle;
