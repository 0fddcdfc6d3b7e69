/*
 * Closes zip handles of either kind and puts result codes into words. CloseZip only chooses
 * between the reader's and the writer's close, which do the work. DescribeZipResult first replaces
 * code 1 by the writer's last result, then looks up the text and copies as much as fits.
 */
#include "updater/zip/ZipHandle.h"

#include <cstring>

#include "updater/zip/ZipReader.h"
#include "updater/zip/ZipWriter.h"

namespace updater {
namespace {

// Returns string literals, so the pointer stays valid. An unlisted code gets a general text
// instead of null, which DescribeZipResult relies on when it measures the result.
const char* ResultText(uint32_t code) {
  switch (code) {
    case kZipOk:
      return "Success";
    case kZipNoDuplicate:
      return "Culdn't duplicate handle";
    case kZipNoFile:
      return "Couldn't create/open file";
    case kZipNoAlloc:
      return "Failed to allocate memory";
    case kZipWrite:
      return "Error writing to file";
    case kZipNotFound:
      return "File not found in the zipfile";
    case kZipMore:
      return "Still more data to unzip";
    case kZipCorrupt:
      return "Zipfile is corrupt or not a zipfile";
    case kZipRead:
      return "Error reading file";
    case kZipArguments:
      return "Caller: faulty arguments";
    case kZipNotMemory:
      return "Caller: can only get memory of a memory zipfile";
    case kZipMemorySize:
      return "Caller: not enough space allocated for memory zipfile";
    case kZipFailed:
      return "Caller: there was a previous error";
    case kZipEnded:
      return "Caller: additions to the zip have already been ended";
    case kZipMissize:
      return "Zip-bug: the anticipated size turned out wrong";
    case kZipPartialUnzip:
      return "Caller: the file had already been partially unzipped";
    case kZipMode:
      return "Caller: mixing creation and opening of zip";
    case kZipNotInitialised:
      return "Zip-bug: internal initialisation not completed";
    case kZipSeek:
      return "Zip-bug: trying to seek the unseekable";
    case kZipNoChange:
      return "Zip-bug: tried to change mind, but not allowed";
    case kZipFlate:
      return "Zip-bug: an internal error during flation";
    default:
      return "unknown zip result code";
  }
}

}  // namespace

// Any kind other than kZipReading goes to the writer's close, so a new kind would need its own
// branch here.
uint32_t CloseZip(ZipHandle* handle) {
  if (!handle || handle->kind == kZipReading) return ZipReader::Close(handle);
  return ZipWriter::Close(handle);
}

uint32_t DescribeZipResult(uint32_t code, char* buffer, uint32_t length) {
  const char* text = ResultText(code == 1 ? ZipWriter::LastResult() : code);
  const uint32_t size = uint32_t(std::strlen(text));
  if (buffer && length > 0) {
    // One byte is kept for the terminator: "Success" with a length of 5 is copied as "Succ" and 7
    // is returned. A result not below length therefore tells the caller that the text was cut, and
    // a call without a buffer just measures it.
    const uint32_t copy = size < length ? size : length - 1;
    std::memcpy(buffer, text, copy);
    buffer[copy] = '\0';
  }
  return size;
}

}  // namespace updater
