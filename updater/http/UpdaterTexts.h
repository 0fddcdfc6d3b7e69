#pragma once
// The updater's texts, by the numbers its dialogs have always used, and the
// one way they are filled in: "%1" and "%2" are replaced by the arguments
// (a "%" before any other character stays as it is).
//
// The program's title, "HTML File Downloader " (with its trailing blank), is
// also the agent name of every HTTP request.

#include <string>
#include <string_view>

namespace updater {

inline constexpr const char* kProgramTitle = "HTML File Downloader ";
inline constexpr const char* kDialogCaption = "Riverlark";

enum TextId : int {
  kTextFileFromServer = 102,      // "%1 from %2"
  kTextConnected = 103,           // "Connected to %1"
  kTextResolving = 104,           // "Resolving name: %1"
  kTextResolved = 105,            // "Resolved name to %1"
  kTextConnecting = 106,          // "Connecting to %1"
  kTextRedirecting = 107,         // "Redirecting to %1"
  kTextFileInformation = 108,     // "Getting file information"
  kTextBadUrl = 109,              // "An error occurred parsing the url: %s"
  kTextStartFailed = 110,         // "...attempting to download the file, Error:%1"
  kTextConnectFailed = 111,       // "...connecting to the server, Error:%1"
  kTextNoResponse = 112,          // "Failed to receive a valid response from the server"
  kTextBadStatus = 113,           // "Failed to receive a valid HTTP response from the server"
  kTextTransferFailed = 114,      // "...while downloading the file, Error:%1"
  kTextPercentCompleted = 115,    // "%1% of %2 Completed"
  kTextRetrieving = 116,          // "Retrieving the file"
  kTextAmountOfTotal = 117,       // "%1 of %2"
  kTextSeconds = 118,             // "%1 sec"
  kTextMinutes = 119,             // "%1 min"
  kTextMinutesSeconds = 120,      // "%1 min %2 sec"
  kTextBytes = 121,               // "%1 Bytes"
  kTextKilobytes = 123,           // "%1 KB"
  kTextMegabytes = 125,           // "%1 MB"
  kTextTimeCopied = 127,          // "%1 (%2 copied)"
  kTextBytesPerSecond = 128,      // "%1 Bytes/Sec"
  kTextKilobytesPerSecond = 129,  // "%1 KB/Sec"
  kTextReplaceExisting = 130,     // "The file '%1' already exists..."
  kTextOpenTargetFailed = 131,    // "...opening the file to be downloaded, Error:%1"
  kTextAborting = 132,            // "Aborting transfer"
};

// The text of an id; empty for an unknown one.
const char* Text(int id);

// Text(id) with %1 and %2 filled in.
std::string FormatText(int id, std::string_view first = {}, std::string_view second = {});
std::string FormatPattern(std::string_view pattern, std::string_view first,
                          std::string_view second = {});

}  // namespace updater
