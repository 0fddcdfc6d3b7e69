/*
 * Maps numeric ids to English patterns and fills in their arguments. FormatText looks a pattern up
 * with Text and passes it to FormatPattern, which builds the result in a single pass. Text hands
 * out string literals, so its pointers stay valid for the whole run and must not be freed. Nothing
 * here keeps state between calls.
 */
#include "updater/http/UpdaterTexts.h"

namespace updater {

const char* Text(int id) {
  switch (id) {
    case kTextFileFromServer:
      return "%1 from %2";
    case kTextConnected:
      return "Connected to %1";
    case kTextResolving:
      return "Resolving name: %1";
    case kTextResolved:
      return "Resolved name to %1";
    case kTextConnecting:
      return "Connecting to %1";
    case kTextRedirecting:
      return "Redirecting to %1";
    case kTextFileInformation:
      return "Getting file information";
    case kTextBadUrl:
      return "An error occurred parsing the url: %s";
    case kTextStartFailed:
      return "An error occurred while attempting to download the file, Error:%1";
    case kTextConnectFailed:
      return "An error occurred connecting to the server, Error:%1";
    case kTextNoResponse:
      return "Failed to receive a valid response from the server";
    case kTextBadStatus:
      return "Failed to receive a valid HTTP response from the server";
    case kTextTransferFailed:
      return "An error occurred while downloading the file, Error:%1";
    case kTextPercentCompleted:
      // The second percent sign is followed by a blank, so it is printed: "42" and "a.dat" give
      // "42% of a.dat Completed".
      return "%1% of %2 Completed";
    case kTextRetrieving:
      return "Retrieving the file";
    case kTextAmountOfTotal:
      return "%1 of %2";
    case kTextSeconds:
      return "%1 sec";
    case kTextMinutes:
      return "%1 min";
    case kTextMinutesSeconds:
      return "%1 min %2 sec";
    case kTextBytes:
      return "%1 Bytes";
    case kTextKilobytes:
      return "%1 KB";
    case kTextMegabytes:
      return "%1 MB";
    case kTextTimeCopied:
      return "%1 (%2 copied)";
    case kTextBytesPerSecond:
      return "%1 Bytes/Sec";
    case kTextKilobytesPerSecond:
      return "%1 KB/Sec";
    case kTextReplaceExisting:
      return "The file '%1' already exists.\nDo you want to replace it?";
    case kTextOpenTargetFailed:
      return "An error occured while opening the file to be downloaded, Error:%1";
    case kTextAborting:
      return "Aborting transfer";
    default:
      // Must not be null, because FormatText converts the result to a string_view, which reads up
      // to the terminating zero.
      return "";
  }
}

std::string FormatPattern(std::string_view pattern, std::string_view first,
                          std::string_view second) {
  std::string out;
  // Enough room when each placeholder occurs at most once; a repeated one may make the string
  // grow.
  out.reserve(pattern.size() + first.size() + second.size());
  for (size_t i = 0; i < pattern.size(); ++i) {
    // The length test keeps a "%" at the very end from reading past the pattern.
    if (pattern[i] == '%' && i + 1 < pattern.size() &&
        (pattern[i + 1] == '1' || pattern[i + 1] == '2')) {
      // Inserted text is not scanned again, so a file name that contains "%2" comes out unchanged.
      out += pattern[i + 1] == '1' ? first : second;
      // Moves onto the digit, which the loop's own increment then passes.
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

std::string FormatText(int id, std::string_view first, std::string_view second) {
  return FormatPattern(Text(id), first, second);
}

}  // namespace updater
