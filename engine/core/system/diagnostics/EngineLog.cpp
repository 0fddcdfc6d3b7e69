#include "core/system/diagnostics/EngineLog.h"

#include <cstdarg>
#include <mutex>

#include "core/system/diagnostics/LogListener.h"

EngineLog GEngineLog;

namespace {
std::mutex& LogMutex() {
  static std::mutex mutex;
  return mutex;
}
LogListener* gListener = nullptr;

void AppendEscaped(std::string& out, unsigned char byte) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

// The length of the well-formed UTF-8 sequence that starts at text[at]
// (Unicode's table of well-formed byte sequences: no overlong forms, no
// surrogates, nothing past U+10FFFF) and ends before end; 0 when none does.
size_t Utf8Sequence(const std::string& text, size_t at, size_t end) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (end - at < length || byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

// Appends what starts at text[i], a byte of 0x80 or more: a well-formed
// UTF-8 sequence as it is, but for the C1 controls (U+0080..U+009F, which
// terminals obey); a C1 control, or a byte of no well-formed sequence
// (escaped alone), as \xHH. The number of bytes taken.
size_t AppendHighBytes(std::string& out, const std::string& text, size_t i, size_t end) {
  size_t n = Utf8Sequence(text, i, end);
  const bool control = n == 2 && static_cast<unsigned char>(text[i]) == 0xC2 &&
                       static_cast<unsigned char>(text[i + 1]) < 0xA0;
  if (n > 0 && !control) {
    out.append(text, i, n);
    return n;
  }
  n = control ? 2 : 1;
  for (size_t k = 0; k < n; ++k) AppendEscaped(out, static_cast<unsigned char>(text[i + k]));
  return n;
}

// The text as the log writes it (see the header): line ends at its end
// dropped, its own line breaks kept with the lines after the first
// indented, everything else that could steer a terminal or is no UTF-8 as
// \xHH.
std::string LogText(const std::string& text) {
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
  std::string out;
  out.reserve(end);
  for (size_t i = 0; i < end;) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || (c == '\r' && i + 1 < end && text[i + 1] == '\n')) {
      i += c == '\r' ? 2 : 1;
      out += "\n  ";
    } else if (c == '\t' || (c >= 0x20 && c < 0x7f)) {
      out += char(c);
      ++i;
    } else if (c >= 0x80) {
      i += AppendHighBytes(out, text, i, end);
    } else {
      AppendEscaped(out, c);
      ++i;
    }
  }
  return out;
}
}  // namespace

// No lock here: the mutex may already be gone at the end of the process.
EngineLog::~EngineLog() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

void EngineLog::Print(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list copy;
  va_copy(copy, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string line;
  if (length > 0) {
    line.resize(size_t(length) + 1);
    std::vsnprintf(line.data(), line.size(), format, arguments);
    line.resize(size_t(length));
  }
  va_end(arguments);
  Write(line);
}

void EngineLog::Write(const std::string& text) { Emit(text, true); }

void EngineLog::WriteBesideTerminal(const std::string& text) { Emit(text, false); }

void EngineLog::Emit(const std::string& text, bool terminal) {
  std::string line = LogText(text);
  std::lock_guard<std::mutex> lock(LogMutex());
  if (capture_) capture_->push_back(line);
  if (gListener && this == &GEngineLog) gListener->LogLine(line);
  line += '\n';
  if (terminal && terminal_) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  }
  if (file_) {
    std::fputs(line.c_str(), file_);
    std::fflush(file_);
  }
}

bool EngineLog::OpenFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(LogMutex());
  if (file_) std::fclose(file_);
  file_ = path.empty() ? nullptr : std::fopen(path.c_str(), "we");
  path_ = file_ ? path : std::string();
  return file_ != nullptr;
}

void EngineLog::CloseFile() {
  std::lock_guard<std::mutex> lock(LogMutex());
  if (file_) std::fclose(file_);
  file_ = nullptr;
  path_.clear();
}

std::string EngineLog::FilePath() const {
  std::lock_guard<std::mutex> lock(LogMutex());
  return path_;
}

void EngineLog::SetTerminal(bool on) {
  std::lock_guard<std::mutex> lock(LogMutex());
  terminal_ = on;
}

void EngineLog::SetCapture(std::vector<std::string>* lines) {
  std::lock_guard<std::mutex> lock(LogMutex());
  capture_ = lines;
}

LogListener* SetLogListener(LogListener* listener) {
  std::lock_guard<std::mutex> lock(LogMutex());
  LogListener* previous = gListener;
  gListener = listener;
  return previous;
}

std::string PrintableText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) {
      i += AppendHighBytes(out, text, i, text.size());
      continue;
    }
    if (byte < 0x20 || byte == 0x7f)
      AppendEscaped(out, byte);
    else
      out += char(byte);
    ++i;
  }
  return out;
}
