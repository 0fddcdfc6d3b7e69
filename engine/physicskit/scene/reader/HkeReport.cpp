/*
 * Collects an import's messages as indented lines and skips the token stream past a block that
 * went wrong. Sections form a stack: opening one only prepares its header, and the first message
 * beneath it writes the open headers still unwritten. Each BeginSection needs its EndSection, or
 * later messages are indented too deep.
 */
#include "physicskit/scene/reader/HkeReport.h"

#include <cstdio>
#include <cstring>

#include "physicskit/scene/reader/HkeTokenReader.h"
#include "platform/physics/KitReport.h"

const std::string& HkeReport::BeginSection(std::string_view title, const char* name) {
  // A closed section's storage serves the next one at its depth: a scene
  // opens a section per body and primitive, and most never print.
  if (depth_ == sections_.size()) sections_.emplace_back();
  Section& section = sections_[depth_];
  section.header.assign(3 * depth_, ' ');
  section.header += title;
  if (name && title.size() + std::strlen(name) <= 190) {
    section.header += " : ";
    section.header += name;
  }
  // The slot may still say true from the section that used it before; left so, this header would
  // never be logged.
  section.printed = false;
  ++depth_;
  return section.header;
}

void HkeReport::AddMessage(std::string_view text) {
  // Outermost first, so a message at depth 2 puts the level 0 header, then the level 1 header,
  // before its own line.
  for (size_t level = 0; level < depth_; ++level) {
    Section& section = sections_[level];
    if (section.printed) continue;
    lines_.push_back(section.header);
    section.printed = true;
  }
  std::string line(3 * depth_, ' ');
  line += text;
  lines_.push_back(std::move(line));
}

bool HkeReport::EndSection() {
  // An unmatched call answers false; decrementing a depth of 0 would wrap the unsigned count.
  if (depth_ == 0) return false;
  const bool printed = sections_[--depth_].printed;
  if (printed && depth_ > 0) sections_[depth_ - 1].printed = true;
  return printed;
}

std::string HkeReport::GetText() const {
  std::string text;
  for (const std::string& line : lines_) {
    text += line;
    text += '\n';
  }
  return text;
}

void HkePrintError(std::string_view text) {
  const std::string line(text);
  KitReport(KitReportKind::Error, "Physics scene", line.c_str(), __FILE__, __LINE__);
}

void HkeReportAndRecover(std::string_view message, HkeTokenReader& reader,
                         const HkeKeyword& endKeyword, HkeReport& report, bool escaped) {
  report.AddMessage(message);
  const HkeToken end(endKeyword, escaped);
  const int jumped = escaped ? reader.SkipToEscaped(end) : reader.SkipTo(end);
  char text[160];
  if (jumped < 0) {
    std::snprintf(text, sizeof text, "Couldn't recover from error: %.*s was not found",
                  int(endKeyword.text.size()), endKeyword.text.data());
    report.AddMessage(text);
    HkePrintError(text);
  } else {
    std::snprintf(text, sizeof text, "%d lines/bytes jumped", jumped);
    report.AddMessage(text);
  }
}
