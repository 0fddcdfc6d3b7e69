#pragma once
// The Lua reference generator: docs/lua-reference.md is written from the
// engine's registration tables and the annotation written beside each
// registration in the code.
//
// The names and their order come from what the engine registers
// (ScriptInterfaceEntries: every global function and every library table
// with its functions). The words come from the sources: each registration
// line carries a comment just above it,
//
//   // lua (x, y, z [, smooth = false]) -> nothing: Moves the active
//   //   camera's eye to the point; nothing without a camera.
//   {"SetPos", SetPos},
//
//   // lua (text) -> nothing: Shows the text in a message box.
//   ScriptGlobal("MsgBox", luaglobal::MsgBox),
//
// and a library table may carry a description above its definition:
//
//   // lua library: The active view's camera. ...
//   const luaL_Reg kCameraLibrary[] = {
//
// The annotation reads "// lua (ARGUMENTS) -> RESULTS: WHAT IT DOES": the
// arguments as the function reads them by position (optional ones with
// their default, "name = 0", or in brackets), the results it pushes
// ("nothing" when none), then one or more sentences; comment lines that
// follow, up to the registration line, continue the text. A library's Lua
// name is found through its ScriptLibrary("NAME", kTable) line, so table
// names are unique across the engine.
//
// Sources are read as text: engine/ and editor/ (*.cpp). Nothing here
// compiles or runs them.

#include <map>
#include <string>
#include <vector>

namespace luaref {

// One registered name, in registration order.
struct Registered {
  std::string name;
  bool library = false;
  std::vector<std::string> functions;  // a library's, in table order
};

struct Annotation {
  bool present = false;  // false: the registration has no annotation
  std::string arguments;
  std::string results;
  std::string text;
  std::string file;  // of the registration line
  int line = 0;
};

struct Table {
  std::string file;
  int line = 0;
  std::string description;
  std::map<std::string, Annotation> functions;
};

struct SourceScan {
  std::map<std::string, Annotation> globals;         // ScriptGlobal("name", ...)
  std::map<std::string, std::vector<Table>> tables;  // by C++ name
  std::map<std::string, std::string> libraryTables;  // "CAM" -> "kCameraLibrary"
  std::map<std::string, std::string> libraryLines;   // "CAM" -> "file:line"
  std::vector<std::string> problems;                 // malformed annotations
};

// Reads one source text into the scan; `file` names it in messages.
void ScanText(const std::string& file, const std::string& text, SourceScan& scan);
// Reads every *.cpp under root/engine and root/editor, in path order. Paths
// in messages are relative to root.
SourceScan ScanSources(const std::string& root);

struct Reference {
  std::string markdown;
  // One line each: a registered name without an annotation (with the file
  // and line to add it at), a library whose table cannot be found, a
  // malformed annotation. The reference is still written, with "(not
  // described)" in the place of what is missing.
  std::vector<std::string> problems;
};

// `order` is the whole documented list of names (ScriptInterfaceOrder):
// names in it that nothing registers are listed as not there yet.
Reference Generate(const SourceScan& scan, const std::vector<Registered>& registered,
                   const std::vector<std::string>& order);

// The engine's own registrations and documented order (links the engine).
std::vector<Registered> EngineRegistrations();
std::vector<std::string> EngineOrder();

// Shared by the generators: the *.cpp files under root/engine and
// root/editor (relative to root, in path order) and one file's text; blanks
// trimmed; "file:line"; text appended after a blank; a markdown table cell.
std::vector<std::string> SourceFiles(const std::string& root);
std::string ReadSource(const std::string& root, const std::string& file);
std::string Trim(const std::string& text);
std::string Where(const std::string& file, int line);
void Append(std::string& text, const std::string& more);
std::string Cell(const std::string& text);

// The reference's place in the repository.
inline constexpr const char kReferencePath[] = "docs/lua-reference.md";

}  // namespace luaref
