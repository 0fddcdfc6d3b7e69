/*
 * Runs the updater's windowed mode. RunWithWindows starts wxWidgets, calls OnInit and cleans up,
 * without entering a main event loop: the work is done inside OnInit, where modal dialogs run
 * loops of their own. OnInit leaves its result in exitCode_. Two local adapters link wxWidgets to
 * the rest of the program, DialogDownloader for file downloads and WxMessageSink for message
 * boxes.
 */
#include "updater/ui/UpdaterApp.h"

#include <wx/msgdlg.h>

#include <cstdio>

#include "core/base/MessageSink.h"
#include "updater/http/UpdaterTexts.h"
#include "updater/ui/HttpDownloadDlg.h"
#include "updater/ui/UrlDownloadDlg.h"
#include "updater/update/UpdateProcedure.h"

using namespace updater;

namespace {

class DialogDownloader : public Downloader {
 public:
  bool Download(const std::string& address, const std::string& target,
                int64_t expectedSize, int64_t maxSize) override {
    CHttpDownloadDlg dialog(nullptr);
    dialog.address = address;
    dialog.target = target;
    dialog.expectedSize = expectedSize;
    dialog.maxSize = maxSize;
    const bool ok = dialog.ShowModal() == wxID_OK;
    // An abort leaves the error text empty, so a cancelled download prints nothing here.
    if (!ok && !dialog.ErrorText().empty())
      std::fprintf(stderr, "updater: %s: %s\n", address.c_str(), dialog.ErrorText().c_str());
    return ok;
  }
};

class WxMessageSink : public MessageSink {
 public:
  int Show(const char* text, const char* caption, unsigned flags) override {
    long style = wxOK;
    if (flags & kMsgOkCancel) style = wxOK | wxCANCEL;
    if (flags & kMsgYesNo) style = wxYES_NO;
    // The icon is read as one value under the mask 0x70 and compared whole, not tested bit by bit.
    if ((flags & 0x70) == kMsgIconError)
      style |= wxICON_ERROR;
    else if ((flags & 0x70) == kMsgIconWarning)
      style |= wxICON_WARNING;
    else if ((flags & 0x70) == kMsgIconInfo)
      style |= wxICON_INFORMATION;
    switch (wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), style)) {
      case wxCANCEL:
        return kAnswerCancel;
      case wxYES:
        return kAnswerYes;
      case wxNO:
        return kAnswerNo;
      default:
        return kAnswerOk;
    }
  }
};

}  // namespace

bool CUpdaterApp::OnInit() {
  SetAppDisplayName(kProgramTitle);
  WxMessageSink sink;
  // The sink lives in this stack frame, so the previous one must be put back before returning, or
  // later messages would reach a dead object.
  MessageSink* previous = SetMessageSink(&sink);
  if (options_.downloadDialog) {
    CUrlDownloadDlg dialog(nullptr);
    dialog.ShowModal();
    exitCode_ = 0;
  } else {
    DialogDownloader downloader;
    const UpdateReport report = RunUpdate(options_, downloader, [](const std::string& line) {
      std::fprintf(stderr, "updater: %s\n", line.c_str());
    });
    exitCode_ = report.ExitCode();
  }
  SetMessageSink(previous);
  // False normally means a failed start, but RunWithWindows ignores the result and reads the exit
  // code instead.
  return false;
}

// Returns false only when wxWidgets cannot start, and exitCode is then left untouched.
bool RunWithWindows(const UpdaterOptions& options, const char* programName, int& exitCode) {
  // wx sees only the program's name: the updater's options are not its own.
  int argc = 1;
  char* argv[] = {const_cast<char*>(programName), nullptr};
  auto* app = new CUpdaterApp(options);
  wxApp::SetInstance(app);
  if (!wxEntryStart(argc, argv)) {
    // wxEntryStart deletes the application object on failure.
    return false;
  }
  app->CallOnInit();
  // Read before wxEntryCleanup, which deletes the application object.
  exitCode = app->ExitCode();
  app->OnExit();
  wxEntryCleanup();
  return true;
}
