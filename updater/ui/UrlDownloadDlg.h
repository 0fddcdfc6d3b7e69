#pragma once
// CUrlDownloadDlg: the manual downloader. The operator types an address, a
// target file and optional credentials; Download runs one download in
// CHttpDownloadDlg. The about box (CAboutDlg) is reached with the About
// button (GTK windows have no system menu to hang it on).

#include <wx/dialog.h>

class wxTextCtrl;

class CAboutDlg : public wxDialog {
 public:
  explicit CAboutDlg(wxWindow* parent);
};

class CUrlDownloadDlg : public wxDialog {
 public:
  explicit CUrlDownloadDlg(wxWindow* parent);

 private:
  void OnDownload(wxCommandEvent& event);
  void OnAbout(wxCommandEvent& event);

  wxTextCtrl* address_ = nullptr;
  wxTextCtrl* target_ = nullptr;
  wxTextCtrl* user_ = nullptr;
  wxTextCtrl* password_ = nullptr;
};
