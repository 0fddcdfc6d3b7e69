#pragma once
// CHttpDownloadDlg: the modal dialog in which one file is downloaded, with
// the connection state, a progress bar, the percentage in the caption, the
// rate, the time left and a Cancel button.
//
// The dialog is a view over DownloadController: the transfer runs on the
// controller's worker thread, which asks for updates through CallAfter, so
// every control changes on the GUI thread only. Cancel (or closing the
// window) only requests the abort; the dialog ends when the worker has
// finished, with wxID_OK only when the whole file arrived.

#include <wx/dialog.h>

#include <memory>
#include <string>

#include "updater/http/DownloadController.h"

class wxActivityIndicator;
class wxButton;
class wxGauge;
class wxStaticText;

class CHttpDownloadDlg : public wxDialog, public updater::DownloadView {
 public:
  explicit CHttpDownloadDlg(wxWindow* parent);
  ~CHttpDownloadDlg() override;

  // Set by the caller before ShowModal.
  std::string address;
  std::string target;
  std::string user;  // empty: no credentials
  std::string password;
  int64_t expectedSize = -1;
  int64_t maxSize = -1;

  // Valid once the dialog has ended.
  const updater::TransferOutcome& Outcome() const;
  std::string ErrorText() const { return Outcome().error; }

  // The controls' texts, for tests.
  wxString StatusText() const;
  int ProgressValue() const;

 private:
  void OnInitDialog(wxInitDialogEvent& event);
  void OnCancel(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);

  void SetStatus(const std::string& text) override;
  void SetFileLabel(const std::string& text) override;
  void SetCaption(const std::string& text) override;
  void SetProgressRange(int kilobytes) override;
  void SetProgress(int kilobytes) override;
  void SetRate(const std::string& text) override;
  void SetTimeLeft(const std::string& text) override;
  void SetAnimation(bool running) override;
  void DisableCancel() override;
  void Finish(bool ok) override;

  std::unique_ptr<updater::DownloadController> controller_;
  wxStaticText* status_ = nullptr;
  wxStaticText* fileLabel_ = nullptr;
  wxGauge* progress_ = nullptr;
  wxStaticText* timeLeft_ = nullptr;
  wxStaticText* rate_ = nullptr;
  wxActivityIndicator* animation_ = nullptr;
  wxButton* cancel_ = nullptr;
};
