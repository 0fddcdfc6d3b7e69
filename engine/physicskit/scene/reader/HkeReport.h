#pragma once
// HkeReport: the message log of one scene import, and the two ways the
// scene reader speaks.
//
// The log is a list of lines in nested sections (WORLD, RIGIDBODY
// COLLECTION, RIGIDBODY, ...). A section's header enters the log only with
// its first message, so only sections that have something to say show:
//
//   WORLD : World_1                 header of level 0, no indentation
//      RIGIDBODY : arm              header of level 1, 3 spaces
//         No primitives found, ...  a message of level 1, 6 spaces
//
// Headers are indented 3 spaces per level, messages one level deeper than
// their section. The report is made empty for an import and kept by the
// caller; nothing is shown unless the caller shows it.
//
// HkePrintError writes one line on the physics kit's error output (the kit's
// report handler, KitReport.h): tokens that are not where the grammar wants
// them. HkeReportAndRecover logs a message and skips the stream past a
// block's end keyword. Neither ever stops an import.

#include <string>
#include <string_view>
#include <vector>

#include "physicskit/scene/reader/HkeHash.h"

class HkeTokenReader;

class HkeReport {
 public:
  // Opens a section titled "title : name" (the title alone without a name,
  // or when the two are longer than 190 bytes); answers its header line
  // (valid until the next section opens).
  const std::string& BeginSection(std::string_view title, const char* name);
  // Logs text in the innermost open section (or at level 0 when none is).
  void AddMessage(std::string_view text);
  // Closes the innermost section; true when it received any message (its
  // own or a nested section's).
  bool EndSection();

  const std::vector<std::string>& GetLines() const { return lines_; }
  // The log as one text, a line each.
  std::string GetText() const;

 private:
  struct Section {
    std::string header;
    bool printed = false;
  };
  std::vector<Section> sections_;  // the open ones are the first depth_
  size_t depth_ = 0;
  std::vector<std::string> lines_;
};

void HkePrintError(std::string_view text);

// Adds message, then skips past endKeyword (its escaped binary form when
// escaped is set) and adds "%d lines/bytes jumped", or, when the stream ends
// first, "Couldn't recover from error: %s was not found" (also printed).
void HkeReportAndRecover(std::string_view message, HkeTokenReader& reader,
                         const HkeKeyword& endKeyword, HkeReport& report, bool escaped);
