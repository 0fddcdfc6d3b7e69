/*
 * Lays out two fixed dialogs with sizers and connects the manual one to RunManualDownload. A press
 * of Download copies the four text fields as UTF-8 and hands them over with a callback that shows
 * the transfer dialog. The number that comes back is a control's id, which decides where the
 * keyboard focus goes. The typed text lives only in the text controls, so the dialog stays open
 * for another try.
 */
#include "updater/ui/UrlDownloadDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "updater/http/ManualDownload.h"
#include "updater/http/UpdaterTexts.h"
#include "updater/ui/Artwork.h"
#include "updater/ui/HttpDownloadDlg.h"

using namespace updater;

namespace {
constexpr int kDownloadButton = 1005;
}

CAboutDlg::CAboutDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "About updater") {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  wxBitmap icon;
  icon.CopyFromIcon(MakeAppIcon());
  row->Add(new wxStaticBitmap(this, wxID_ANY, icon), 0, wxALL, 10);
  auto* lines = new wxBoxSizer(wxVERTICAL);
  lines->Add(new wxStaticText(this, wxID_ANY, "updater Version 1.0"), 0, wxBOTTOM, 6);
  lines->Add(new wxStaticText(this, wxID_ANY, "Brings the game's data files up to date."));
  row->Add(lines, 1, wxALL, 10);
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  row->Add(ok, 0, wxALL, 10);
  SetSizerAndFit(row);
}

CUrlDownloadDlg::CUrlDownloadDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, kProgramTitle) {
  SetIcon(MakeAppIcon());
  auto* grid = new wxFlexGridSizer(2, 6, 8);
  grid->AddGrowableCol(1);
  // Adds a label and its text box as one pair, which fills one row of the two-column grid. The id
  // given here is what OnDownload later searches for, so it must stay the one RunManualDownload
  // reports.
  auto field = [&](int id, const char* label, long style) {
    grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    auto* edit = new wxTextCtrl(this, id, "", wxDefaultPosition, wxSize(280, -1), style);
    grid->Add(edit, 1, wxEXPAND);
    return edit;
  };
  address_ = field(kFieldAddress, "URL to Download:", 0);
  target_ = field(kFieldTarget, "File to download into:", 0);
  user_ = field(kFieldUser, "Username:", 0);
  password_ = field(kFieldPassword, "Password:", wxTE_PASSWORD);

  auto* buttons = new wxBoxSizer(wxVERTICAL);
  buttons->Add(new wxButton(this, kDownloadButton, "Download"), 0, wxEXPAND | wxBOTTOM, 4);
  auto* ok = new wxButton(this, wxID_OK, "OK");
  // Enter presses OK, not Download. OK and Cancel have no handler here because wxDialog closes
  // itself for these two stock ids.
  ok->SetDefault();
  buttons->Add(ok, 0, wxEXPAND | wxBOTTOM, 4);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxEXPAND | wxBOTTOM, 4);
  buttons->Add(new wxButton(this, wxID_ABOUT, "About..."), 0, wxEXPAND);

  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(grid, 1, wxEXPAND | wxALL, 10);
  top->Add(buttons, 0, wxALL, 10);
  SetSizerAndFit(top);

  Bind(wxEVT_BUTTON, &CUrlDownloadDlg::OnDownload, this, kDownloadButton);
  Bind(wxEVT_BUTTON, &CUrlDownloadDlg::OnAbout, this, wxID_ABOUT);
}

void CUrlDownloadDlg::OnDownload(wxCommandEvent&) {
  const ManualDownloadFields fields{
      address_->GetValue().utf8_string(), target_->GetValue().utf8_string(),
      user_->GetValue().utf8_string(), password_->GetValue().utf8_string()};
  // The callback may run while this dialog is still modal, so the transfer dialog is its child and
  // lives only for that call. Any result other than wxID_OK counts as a failed transfer.
  const int focus = RunManualDownload(fields, [this](const TransferRequest& request) {
    CHttpDownloadDlg download(this);
    download.address = request.url;
    download.target = request.target;
    download.user = request.user;
    download.password = request.password;
    return download.ShowModal() == wxID_OK;
  });
  // Zero means no field needs attention and the focus stays where it is.
  if (focus != 0)
    if (wxWindow* field = FindWindow(focus)) field->SetFocus();
}

void CUrlDownloadDlg::OnAbout(wxCommandEvent&) {
  CAboutDlg about(this);
  about.ShowModal();
}
