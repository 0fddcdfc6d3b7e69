#include "editor/ui/EditorUi.h"

#include <wx/app.h>
#include <wx/aui/auibook.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/msgdlg.h>
#include <wx/weakref.h>

#include <cstdio>

#include "core/base/MessageSink.h"
#include "editor/game/HostLuaFunctions.h"
#include "editor/game/PlayFromEditor.h"
#include "editor/host/HostShell.h"
#include "editor/host/VexEditorApp.h"
#include "editor/ui/LauncherDialog.h"
#include "editor/ui/MainFrame.h"
#include "editor/ui/OutputWindows.h"

namespace {

// Messages posted to the main window (EDITOR.PostMessage): the message
// number as the event's id, wParam and lParam as its integers.
wxDEFINE_EVENT(EVT_HOST_MESSAGE, wxCommandEvent);

class WxShell : public HostShell {
 public:
  bool CreateMainFrame() override {
    frame = new CMainFrame(scripts, "config.ini");
    frame->Bind(EVT_HOST_MESSAGE, [](wxCommandEvent& event) {
      HandleMainWindowMessage(unsigned(event.GetId()), event.GetInt(), event.GetExtraLong());
    });
    wxTheApp->SetTopWindow(frame);
    return true;
  }
  bool ShowMainFrame() override {
    if (!frame || frame->IsShown()) return false;
    frame->Show();
    return true;
  }
  void PostClose() override {
    closing = true;
    wxTheApp->CallAfter([this] {
      // The frame's close ends the program; a hidden frame's destruction
      // does not end the loop by itself.
      if (frame) frame->Close(true);
      if (launcherWindow) launcherWindow->Hide();
      wxTheApp->ExitMainLoop();
    });
  }
  void PostMainWindowMessage(unsigned message, intptr_t w, intptr_t l) override {
    if (!frame) return;
    auto* event = new wxCommandEvent(EVT_HOST_MESSAGE, int(message));
    event->SetInt(int(w));
    event->SetExtraLong(long(l));
    frame->GetEventHandler()->QueueEvent(event);
  }
  MainFrameState GetMainFrameState() override {
    MainFrameState state;
    if (!frame) return state;
    state.exists = true;
    state.foreground = frame->IsActive();
    state.minimized = frame->IsIconized();
    state.hostsViews = engineInView;
    state.hasActiveChild = frame->Views() && frame->Views()->GetCurrentPage() != nullptr;
    return state;
  }
  ChildView ActiveChildView() override {
    if (!frame || !frame->IsShown()) return {};
    return frame->ActiveViewWindow();
  }
  void SetEngineInView(bool in) override { engineInView = in; }
  bool HasDisplay() override { return true; }
  bool ShowLauncher(CDedicatedServerLauncher& launcher) override {
    auto* dialog = new CDedicatedServerDlg(launcher);
    launcherWindow = dialog;
    wxTheApp->SetTopWindow(dialog);
    GetHostLuaSettings().console = dialog;
    dialog->Show();
    return true;
  }

  EngineFrameScripts scripts;
  wxWeakRef<CMainFrame> frame;
  wxWeakRef<wxDialog> launcherWindow;
  bool engineInView = false;
  // Set once the close is asked for: no more engine passes, and the idle
  // handler stops asking for more idle time (wxGTK keeps calling it
  // without returning to its loop while more is asked and no event waits,
  // so the loop's end would never be seen).
  bool closing = false;
};

// Boxes as wx dialogs, except where no one can answer them: those become
// lines in the log (the default sink). A box shown is logged too, so the
// terminal and the log file keep what it said.
class WxMessageSink : public MessageSink {
 public:
  explicit WxMessageSink(MessageSink* log) : log_(log) {}
  int Show(const char* text, const char* caption, unsigned flags) override {
    const int logged = log_->Show(text, caption, flags);
    if (BoxesGoToTheLog()) return logged;
    long style = wxOK | wxCENTRE;
    const unsigned buttons = flags & 0xF;
    if (buttons == kMsgOkCancel) style = wxOK | wxCANCEL | wxCENTRE;
    if (buttons == kMsgYesNo || buttons == kMsgAbortRetryIgnore)
      style = wxYES_NO | wxCANCEL | wxCENTRE;
    if ((flags & 0x70) == kMsgIconError)
      style |= wxICON_ERROR;
    else if ((flags & 0x70) == kMsgIconWarning)
      style |= wxICON_WARNING;
    else if ((flags & 0x70) == kMsgIconInfo)
      style |= wxICON_INFORMATION;
    if (flags & kMsgTopMost) style |= wxSTAY_ON_TOP;
    if (buttons == kMsgYesNo) style &= ~wxCANCEL;
    wxMessageDialog dialog(nullptr, wxString::FromUTF8(text ? text : ""),
                           wxString::FromUTF8(caption ? caption : ""), style);
    if (buttons == kMsgAbortRetryIgnore) dialog.SetYesNoCancelLabels("&Abort", "&Retry", "&Ignore");
    const int answer = dialog.ShowModal();
    if (buttons == kMsgAbortRetryIgnore)
      return answer == wxID_YES ? kAnswerAbort : answer == wxID_NO ? kAnswerRetry : kAnswerIgnore;
    switch (answer) {
      case wxID_CANCEL:
        return kAnswerCancel;
      case wxID_YES:
        return kAnswerYes;
      case wxID_NO:
        return kAnswerNo;
      default:
        return kAnswerOk;
    }
  }

 private:
  MessageSink* log_;
};

class EditorWxApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

}  // namespace

bool RunWithWindows(CVexEditorApp& host, int argc, char** argv, int& exitCode) {
  // wx sees only the program's name: the host's options are not its own.
  int wxArgc = 1;
  char* wxArgv[] = {argv[0], nullptr};
  auto* app = new EditorWxApp;
  wxApp::SetInstance(app);
  if (!wxEntryStart(wxArgc, wxArgv)) return false;  // deletes the application object
  app->CallOnInit();
  WxShell shell;
  MessageSink* log = SetMessageSink(nullptr);
  WxMessageSink sink(log);
  SetMessageSink(&sink);
  app->Bind(wxEVT_IDLE, [&host, &shell](wxIdleEvent& event) {
    if (!shell.closing && host.OnIdle() && !shell.closing) event.RequestMore();
  });
  if (host.InitInstance(argc, argv, shell)) app->OnRun();
  exitCode = host.ExitInstance();
  SetMessageSink(log);
  if (shell.frame) shell.frame->Destroy();
  if (shell.launcherWindow) {
    if (GetHostLuaSettings().console == static_cast<CDedicatedServerDlg*>(shell.launcherWindow.get()))
      GetHostLuaSettings().console = nullptr;
    shell.launcherWindow->Destroy();
  }
  DestroyToolWindows();
  app->OnExit();
  wxEntryCleanup();
  return true;
}
