/*
 * Turns the four text fields of a download form into a TransferRequest and hands it to a callback,
 * which does the actual download. RunManualDownload ties the steps together and builds the request
 * only after both required fields have passed the check.
 */
#include "updater/http/ManualDownload.h"

#include "core/base/MessageSink.h"
#include "updater/http/UpdaterTexts.h"

namespace updater {

int CheckDownloadFields(const ManualDownloadFields& fields) {
  if (fields.address.empty()) {
    ShowMessageBox("Please enter a non-empty URL to download", kProgramTitle, kMsgIconWarning);
    return kFieldAddress;
  }
  if (fields.target.empty()) {
    ShowMessageBox("Please specify a file to download into", kProgramTitle, kMsgIconWarning);
    return kFieldTarget;
  }
  return 0;
}

TransferRequest MakeRequest(const ManualDownloadFields& fields) {
  TransferRequest request;
  request.url = fields.address;
  request.target = fields.target;
  if (!fields.user.empty()) {
    request.user = fields.user;
    request.password = fields.password;
  }
  return request;
}

int RunManualDownload(const ManualDownloadFields& fields,
                      const std::function<bool(const TransferRequest&)>& download) {
  if (const int focus = CheckDownloadFields(fields)) return focus;
  // A false result shows no message here, and the caller gets 0 just as after a success.
  if (download(MakeRequest(fields)))
    ShowMessageBox("File has been downloaded", kProgramTitle, kMsgIconInfo);
  return 0;
}

}  // namespace updater
