#pragma once
// The manual download dialog's logic (ui/UrlDownloadDlg), without the
// window: the check of its fields, and one download through the download
// dialog with the messages the operator sees. Message boxes go through the
// engine's MessageSink.

#include <functional>
#include <string>

#include "updater/http/HttpTransfer.h"

namespace updater {

// Control ids of the fields, as the dialog numbers them.
enum ManualDownloadField : int {
  kFieldAddress = 1006,
  kFieldTarget = 1007,
  kFieldUser = 1008,
  kFieldPassword = 1009
};

struct ManualDownloadFields {
  std::string address;
  std::string target;
  std::string user;
  std::string password;
};

// 0 when the fields can be used; otherwise the field to focus, after a
// message box saying what is missing.
int CheckDownloadFields(const ManualDownloadFields& fields);

// The request the fields make: credentials only with a user name, and then
// both, even with an empty password.
TransferRequest MakeRequest(const ManualDownloadFields& fields);

// Checks the fields, shows the download (download returns true for OK) and
// says "File has been downloaded" on success. Returns the field to focus
// when the fields were refused (the download is then never shown), else 0.
int RunManualDownload(const ManualDownloadFields& fields,
                      const std::function<bool(const TransferRequest&)>& download);

}  // namespace updater
