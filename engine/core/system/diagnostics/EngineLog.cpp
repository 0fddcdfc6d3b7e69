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
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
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
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

void WriteLogLines(EngineLog& log, const std::string& prefix, const std::string& text,
                   bool terminal) {
  size_t at = 0;
  bool first = true;
  do {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string whole = first ? prefix + line : line;
    if (terminal)
      log.Write(whole);
    else
      log.WriteBesideTerminal(whole);
    first = false;
    at = end + 1;
  } while (at < text.size());
}
