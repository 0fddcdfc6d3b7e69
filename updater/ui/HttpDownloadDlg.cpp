/*
 * Builds the download window and connects it to a DownloadController. The constructor only lays
 * out controls; the transfer starts in OnInitDialog, which reads the public fields once, so later
 * changes to them have no effect. From then on the controller drives the window through the
 * DownloadView overrides, while the cancel and close handlers pass the user's wish back to it.
 * Finish is the last step and sets the dialog's result.
 */
#include "updater/ui/HttpDownloadDlg.h"

#include <wx/activityindicator.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "updater/http/UpdaterTexts.h"
#include "updater/ui/Artwork.h"

using namespace updater;

CHttpDownloadDlg::CHttpDownloadDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, kDialogCaption, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE) {
  // Dialog units follow the font, so the banner's width scales with the text below it.
  const wxSize size = ConvertDialogToPixels(wxSize(228, 145));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxStaticBitmap(this, wxID_ANY, MakeBanner(size.x, 48)), 0, wxEXPAND);

  auto* body = new wxBoxSizer(wxVERTICAL);
  auto* statusRow = new wxBoxSizer(wxHORIZONTAL);
  // With automatic resizing off, a long status is cut with an ellipsis instead of pushing the
  // layout about.
  status_ = new wxStaticText(this, 1001, "", wxDefaultPosition, wxDefaultSize,
                             wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
  animation_ = new wxActivityIndicator(this, 1000);
  statusRow->Add(status_, 1, wxALIGN_CENTER_VERTICAL);
  statusRow->Add(animation_, 0, wxLEFT, 8);
  body->Add(statusRow, 0, wxEXPAND | wxBOTTOM, 6);
  fileLabel_ = new wxStaticText(this, 1002, "", wxDefaultPosition, wxDefaultSize,
                                wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
  body->Add(fileLabel_, 0, wxEXPAND | wxBOTTOM, 6);
  progress_ = new wxGauge(this, 1003, 100);
  body->Add(progress_, 0, wxEXPAND | wxBOTTOM, 8);

  auto* grid = new wxFlexGridSizer(2, 4, 8);
  grid->AddGrowableCol(1);
  grid->Add(new wxStaticText(this, wxID_ANY, "Estimated time left:"));
  timeLeft_ = new wxStaticText(this, 1004, "");
  grid->Add(timeLeft_, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, "Transfer rate:"));
  rate_ = new wxStaticText(this, 1005, "");
  grid->Add(rate_, 1, wxEXPAND);
  body->Add(grid, 0, wxEXPAND | wxBOTTOM, 8);

  cancel_ = new wxButton(this, wxID_CANCEL, "Cancel");
  cancel_->SetDefault();
  body->Add(cancel_, 0, wxALIGN_RIGHT);
  top->Add(body, 1, wxEXPAND | wxALL, 10);
  SetSizerAndFit(top);
  // Fitting gives the smallest size the contents need; the width is raised to size.x if that is
  // larger, the height stays as fitted.
  SetMinSize(wxSize(std::max(size.x, GetSize().x), GetSize().y));
  SetSize(GetMinSize());
  CentreOnScreen();

  Bind(wxEVT_INIT_DIALOG, &CHttpDownloadDlg::OnInitDialog, this);
  // OnCancel does not skip the event, so wxDialog's own cancel handling cannot end the dialog
  // while the transfer still runs.
  Bind(wxEVT_BUTTON, &CHttpDownloadDlg::OnCancel, this, wxID_CANCEL);
  Bind(wxEVT_CLOSE_WINDOW, &CHttpDownloadDlg::OnClose, this);
}

CHttpDownloadDlg::~CHttpDownloadDlg() {
  // Waits for the worker; its queued wake-ups die with this handler.
  controller_.reset();
}

const TransferOutcome& CHttpDownloadDlg::Outcome() const {
  // Static because a reference is returned. Its default result is kConnectFailed, so a dialog that
  // never started does not read as a success.
  static const TransferOutcome none;
  return controller_ ? controller_->Outcome() : none;
}

wxString CHttpDownloadDlg::StatusText() const { return status_->GetLabel(); }
int CHttpDownloadDlg::ProgressValue() const { return progress_->GetValue(); }

void CHttpDownloadDlg::OnInitDialog(wxInitDialogEvent& event) {
  event.Skip();
  // The braces fill TransferRequest by position: url, target, user, password, expectedSize,
  // maxSize. Reordering its string fields would still compile but mix up the values. The wake-up
  // lambda only queues Pump, which then runs from the event loop.
  controller_ = std::make_unique<DownloadController>(
      *this, TransferRequest{address, target, user, password, expectedSize, maxSize},
      DownloadController::Clock(), [this] { CallAfter([this] { controller_->Pump(); }); });
  controller_->Start();
}

void CHttpDownloadDlg::OnCancel(wxCommandEvent&) {
  // The other branch serves a click before the controller exists or after it has finished, when no
  // transfer is left to stop.
  if (controller_ && !controller_->Finished())
    controller_->Cancel();
  else
    EndModal(wxID_CANCEL);
}

void CHttpDownloadDlg::OnClose(wxCloseEvent& event) {
  if (!controller_ || controller_->SafeToClose()) {
    event.Skip();
    return;
  }
  // wxWidgets allows Veto only when CanVeto says so; a close that cannot be refused still requests
  // the abort.
  if (event.CanVeto()) event.Veto();
  controller_->Cancel();
}

void CHttpDownloadDlg::SetStatus(const std::string& text) {
  status_->SetLabel(wxString::FromUTF8(text));
}
void CHttpDownloadDlg::SetFileLabel(const std::string& text) {
  fileLabel_->SetLabel(wxString::FromUTF8(text));
}
void CHttpDownloadDlg::SetCaption(const std::string& text) { SetTitle(wxString::FromUTF8(text)); }
void CHttpDownloadDlg::SetProgressRange(int kilobytes) {
  // BarRange gives 0 for an unknown length or one below 512 bytes, and the gauge needs a positive
  // range.
  progress_->SetRange(std::max(kilobytes, 1));
}
void CHttpDownloadDlg::SetProgress(int kilobytes) {
  // Keeps the value within the gauge's range when more kilobytes arrive than the range allows for.
  progress_->SetValue(std::min(kilobytes, progress_->GetRange()));
}
void CHttpDownloadDlg::SetRate(const std::string& text) {
  rate_->SetLabel(wxString::FromUTF8(text));
}
void CHttpDownloadDlg::SetTimeLeft(const std::string& text) {
  timeLeft_->SetLabel(wxString::FromUTF8(text));
}
void CHttpDownloadDlg::SetAnimation(bool running) {
  if (running)
    animation_->Start();
  else
    animation_->Stop();
}
void CHttpDownloadDlg::DisableCancel() { cancel_->Disable(); }

void CHttpDownloadDlg::Finish(bool ok) {
  // Never ends the modal loop from inside the call that started it.
  CallAfter([this, ok] {
    // Tested when the queued call runs, not when Finish was called. EndModal is valid only inside
    // a modal loop; otherwise just the return code is stored.
    if (IsModal())
      EndModal(ok ? wxID_OK : wxID_CANCEL);
    else
      SetReturnCode(ok ? wxID_OK : wxID_CANCEL);
  });
}
