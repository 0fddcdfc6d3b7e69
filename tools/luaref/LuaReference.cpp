#include "tools/luaref/LuaReference.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace luaref {

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string Where(const std::string& file, int line) { return file + ":" + std::to_string(line); }

void Append(std::string& text, const std::string& more) {
  if (more.empty()) return;
  if (!text.empty()) text += ' ';
  text += more;
}

std::string Cell(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

std::vector<std::string> SourceFiles(const std::string& root) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (const char* folder : {"engine", "editor"}) {
    const fs::path base = fs::path(root) / folder;
    std::error_code error;
    if (!fs::is_directory(base, error)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(base, error))
      if (entry.is_regular_file() && entry.path().extension() == ".cpp")
        files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> out;
  for (const fs::path& path : files) out.push_back(fs::relative(path, root).generic_string());
  return out;
}

std::string ReadSource(const std::string& root, const std::string& file) {
  std::ifstream in(std::filesystem::path(root) / file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

constexpr const char kForm[] = "// lua (arguments) -> results: what it does";

// "(ARGS) -> RESULTS: TEXT" (after "// lua "); false when it does not read
// that way.
bool ParseAnnotation(const std::string& body, Annotation& out) {
  if (body.empty() || body[0] != '(') return false;
  int depth = 0;
  size_t close = std::string::npos;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '(') ++depth;
    if (body[i] == ')' && --depth == 0) {
      close = i;
      break;
    }
  }
  if (close == std::string::npos) return false;
  out.arguments = Trim(body.substr(1, close - 1));
  const std::string rest = Trim(body.substr(close + 1));
  if (!StartsWith(rest, "->")) return false;
  const std::string after = rest.substr(2);
  const size_t colon = after.find(':');
  out.results = Trim(after.substr(0, colon));
  out.text = colon == std::string::npos ? "" : Trim(after.substr(colon + 1));
  return !out.results.empty();
}

// What the comment lines just above a registration said.
struct Pending {
  enum Kind { kNone, kFunction, kLibrary } kind = kNone;
  Annotation annotation;
  std::string description;
  int line = 0;
  bool malformed = false;
};

std::string Anchor(const std::string& heading) {
  std::string out;
  for (const char c : heading) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      out += char(std::tolower(static_cast<unsigned char>(c)));
    else if (c == ' ' || c == '-')
      out += '-';
  }
  return out;
}

const char kHeader[] = R"doc(# The engine's Lua interface

<!-- Written by tools/luaref from the engine's registration tables and the
     annotations beside them; do not edit by hand. To bring it up to date:
     cmake --build --preset test --target lua_reference -->

Every global function and library table the engine gives the game's
scripts, in the order the engine registers them. Each row gives the call
with its arguments, what it returns, and what it does.

How to read the rows:

- Arguments are read by position. An argument shown as `name = value` may be
  left out (or be nil) and then has that value; one in brackets `[name]` may
  be left out. An argument of the wrong type raises Lua's error "bad
  argument #n to `Name' (number expected, got table)" (MDL's functions
  instead do nothing, as its section says); a text holding a number counts
  as that number. Numbers become integers toward zero, and past the integer
  range they stop at its ends. An argument whose default is `true` or
  `false` is false only for `false`: 0 and "" count as true.
- Results are pushed in the order shown; "nothing" means the call returns
  no value. Where a function answers `nil` or zeros without the subsystem
  it needs (no world, camera, device or sound engine yet), its row says so.
- Entities cross into Lua as integer ids, engine objects as light user
  data, vectors as three numbers and quaternions as four (w, x, y, z).
- A name the engine looks up in a folder of its own (an emitter file, a
  model's file or clip, a decal's, billboard's or trail's texture) is
  refused when it leads out of that folder (a `..` step, or a leading `/`
  or `\`; a texture's name also for a `:`); the row says what the call
  does then.
- VexEditor, the host program, puts its own `_ALERT`, `MsgBox`, `Exit` and
  `DoFile` in place of the engine's (their rows describe the host's) and
  adds `GetVexadorVersionString`, `DSConsole_AddMessage`,
  `DSConsole_SetCurrText` and the `EDITOR` table, not listed here.
- Library tables other than CONSOLE are constant (`table.isconstant(CAM)`
  is true): scripts cannot replace or add functions in them.

The engine also changes some of Lua's own functions: `table.setconstant(...,
t)` marks the last argument (a table) constant with everything it refers
to, `table.isconstant(..., v)` tells whether the last argument is constant,
`math.random([m [, n]])` draws from the engine's Mersenne Twister in 32767
steps (seeded at start from the clock, or from `VEX_RANDOM_SEED=<number>`
when set, so a run can be repeated), and `math.randomseed(n)` seeds the
engine's generator of effects (random directions and the like), not
`math.random`'s. `print` writes its line to the engine's log as well, and
`load`, `loadstring`, `loadfile` and `dofile` load source alone (precompiled
chunks are never loaded). It adds `GetCallStackInfo(level = 0)`, the text
"source:line - function" of that call level (1 is the caller; "" for a level
that is not there or has no line). Lua's base, table, io, os, string and
math libraries are open.

## Adding to this reference

Each registration in the engine's code carries one annotation just above
its line, which this reference is written from:

```cpp
// lua library: What the library is for, in a sentence or two.
const luaL_Reg kCameraLibrary[] = {
    // lua (x, y, z) -> nothing: Moves the active camera's eye to the point.
    {"SetPos", SetPos},
    // lua () -> x, y, z: The active camera's eye; zeros without a camera.
    //   Further comment lines up to the entry continue the text.
    {"GetPos", GetPos},
    {nullptr, nullptr}};
```

and in the interface tables (`ScriptGlobal("Name", function)` lines of
engine/core/script/lib/ScriptInterface.cpp and
engine/system/EngineScriptInterface.cpp) the same `// lua (...) -> ...: ...`
line stands above each global function. A new library is registered with
`ScriptLibrary("NAME", kTable)` in EngineScriptInterface.cpp and its name
added to the order list `kOrder` in ScriptInterface.cpp (an entry whose
name is not in that list is never registered); its table's C++ name must
be unique in the engine. Write the arguments as the function
reads them, with the default it uses, and "nothing" when it pushes no
result. The test `LuaReference.*` (tests/tools) fails when a registered
function has no annotation (naming the function, file and line) or when
this file differs from what the tables give; then run the command at the
top of this file and commit the result.
)doc";

}  // namespace

void ScanText(const std::string& file, const std::string& text, SourceScan& scan) {
  static const std::regex kTableStart(R"re(luaL_Reg\s+(\w+)\s*\[\s*\]\s*=\s*\{)re");
  static const std::regex kEntry(R"re(\{\s*"([^"]+)"\s*,)re");
  static const std::regex kGlobal(R"re(ScriptGlobal\(\s*"([^"]+)"\s*,)re");
  static const std::regex kLibrary(R"re(ScriptLibrary\(\s*"([^"]+)"\s*,\s*([\w:]+))re");

  std::istringstream lines(text);
  std::string raw;
  int number = 0;
  Pending pending;
  Table* table = nullptr;
  std::string tableName;

  auto dropPending = [&]() {
    if (pending.kind != Pending::kNone && !pending.malformed)
      scan.problems.push_back(Where(file, pending.line) +
                              ": an annotation with no registration line right below it");
    pending = Pending();
  };

  while (std::getline(lines, raw)) {
    ++number;
    const std::string line = Trim(raw);
    if (StartsWith(line, "// lua library:")) {
      dropPending();
      pending.kind = Pending::kLibrary;
      pending.line = number;
      pending.description = Trim(line.substr(15));
      continue;
    }
    // Any comment that starts "// lua " is meant as an annotation, so one that
    // does not read as one is reported rather than taken for a remark.
    if (StartsWith(line, "// lua ") || line == "// lua") {
      dropPending();
      pending.kind = Pending::kFunction;
      pending.line = number;
      if (!ParseAnnotation(Trim(line.substr(6)), pending.annotation)) {
        pending.malformed = true;
        scan.problems.push_back(Where(file, number) + ": the annotation does not read \"" + kForm +
                                "\"");
      }
      continue;
    }
    if (StartsWith(line, "//")) {
      if (pending.kind == Pending::kFunction)
        Append(pending.annotation.text, Trim(line.substr(2)));
      else if (pending.kind == Pending::kLibrary)
        Append(pending.description, Trim(line.substr(2)));
      continue;
    }

    // Each pattern is tried only on a line holding its first word: the
    // standard library's regex is slow, and most lines hold none.
    std::smatch match;
    const bool tableStart =
        line.find("luaL_Reg") != std::string::npos && std::regex_search(line, match, kTableStart);
    if (tableStart) {
      tableName = match[1];
      scan.tables[tableName].push_back(Table());
      table = &scan.tables[tableName].back();
      table->file = file;
      table->line = number;
      if (pending.kind == Pending::kLibrary) {
        table->description = pending.description;
        pending = Pending();
      }
      dropPending();
    }
    if (table) {
      // Entries may share the table's first line ("= {{"a", A},").
      const std::string rest =
          tableStart ? line.substr(size_t(match.position(0) + match.length(0))) : line;
      auto begin = std::sregex_iterator(rest.begin(), rest.end(), kEntry);
      int entries = 0;
      for (auto it = begin; it != std::sregex_iterator(); ++it, ++entries) {
        Annotation annotation;
        if (entries == 0 && pending.kind == Pending::kFunction && !pending.malformed)
          annotation = pending.annotation, annotation.present = true;
        annotation.file = file;
        annotation.line = number;
        table->functions.emplace((*it)[1].str(), annotation);
      }
      if (entries > 0) pending = Pending();
      if (line.find("};") != std::string::npos) table = nullptr;
      if (entries > 0 || !table) continue;
    }
    if (line.find("ScriptGlobal(") != std::string::npos &&
        std::regex_search(line, match, kGlobal)) {
      Annotation annotation;
      if (pending.kind == Pending::kFunction && !pending.malformed)
        annotation = pending.annotation, annotation.present = true;
      annotation.file = file;
      annotation.line = number;
      scan.globals[match[1]] = annotation;
      pending = Pending();
      continue;
    }
    if (line.find("ScriptLibrary(") != std::string::npos &&
        std::regex_search(line, match, kLibrary)) {
      std::string name = match[2];
      const size_t colons = name.rfind("::");
      if (colons != std::string::npos) name = name.substr(colons + 2);
      scan.libraryTables[match[1]] = name;
      scan.libraryLines[match[1]] = Where(file, number);
    }
    if (!line.empty() || pending.kind != Pending::kNone) dropPending();
  }
  dropPending();
}

SourceScan ScanSources(const std::string& root) {
  SourceScan scan;
  for (const std::string& file : SourceFiles(root)) ScanText(file, ReadSource(root, file), scan);
  return scan;
}

Reference Generate(const SourceScan& scan, const std::vector<Registered>& registered,
                   const std::vector<std::string>& order) {
  Reference out;
  out.problems = scan.problems;
  std::ostringstream doc;
  doc << kHeader;

  std::vector<const Registered*> globals, libraries;
  std::set<std::string> present;
  for (const Registered& entry : registered) {
    (entry.library ? libraries : globals).push_back(&entry);
    present.insert(entry.name);
  }

  // Contents.
  doc << "\n## Contents\n\n";
  doc << "- [Global functions](#global-functions): " << globals.size() << " functions\n";
  for (const Registered* library : libraries)
    doc << "- [" << library->name << "](#" << Anchor(library->name)
        << "): " << library->functions.size()
        << (library->functions.size() == 1 ? " function\n" : " functions\n");
  std::vector<std::string> absent;
  for (const std::string& name : order)
    if (!present.count(name)) absent.push_back(name);
  if (!absent.empty()) {
    doc << "\nNot registered yet (the subsystems that give them are not built): ";
    for (size_t i = 0; i < absent.size(); ++i) doc << (i ? ", " : "") << "`" << absent[i] << "`";
    doc << ".\n";
  }

  auto row = [&](const std::string& call, const Annotation* annotation) {
    if (annotation && annotation->present)
      doc << "| `" << call << "(" << annotation->arguments << ")` | " << Cell(annotation->results)
          << " | " << Cell(annotation->text) << " |\n";
    else
      doc << "| `" << call << "` | | (not described) |\n";
  };
  const char* kTableHead = "| function | results | what it does |\n|---|---|---|\n";

  doc << "\n## Global functions\n\n" << kTableHead;
  for (const Registered* global : globals) {
    const auto found = scan.globals.find(global->name);
    const Annotation* annotation = found == scan.globals.end() ? nullptr : &found->second;
    if (!annotation)
      out.problems.push_back(global->name + ": registered, but no ScriptGlobal(\"" + global->name +
                             "\", ...) line was found under engine/ or editor/");
    else if (!annotation->present)
      out.problems.push_back(global->name + ": no annotation above its registration at " +
                             Where(annotation->file, annotation->line) + " (" + kForm + ")");
    row(global->name, annotation);
  }

  for (const Registered* library : libraries) {
    doc << "\n## " << library->name << "\n\n";
    const Table* table = nullptr;
    const auto mapped = scan.libraryTables.find(library->name);
    if (mapped == scan.libraryTables.end()) {
      out.problems.push_back(library->name + ": registered, but no ScriptLibrary(\"" +
                             library->name + "\", kTable) line was found under engine/ or editor/");
    } else {
      const auto tables = scan.tables.find(mapped->second);
      if (tables == scan.tables.end())
        out.problems.push_back(library->name + ": its table " + mapped->second + " (" +
                               scan.libraryLines.at(library->name) + ") was not found");
      else if (tables->second.size() > 1)
        out.problems.push_back(library->name + ": more than one table is named " + mapped->second +
                               " (" + tables->second[0].file + ", " + tables->second[1].file +
                               "); give the library's table a name of its own");
      else
        table = &tables->second[0];
    }
    if (table && !table->description.empty()) doc << table->description << "\n\n";
    doc << kTableHead;
    for (const std::string& function : library->functions) {
      const Annotation* annotation = nullptr;
      if (table) {
        const auto found = table->functions.find(function);
        if (found != table->functions.end()) annotation = &found->second;
      }
      const std::string call = library->name + "." + function;
      if (table && !annotation)
        out.problems.push_back(call + ": registered, but its table " + mapped->second + " (" +
                               Where(table->file, table->line) + ") has no entry of that name");
      else if (annotation && !annotation->present)
        out.problems.push_back(call + ": no annotation above its entry at " +
                               Where(annotation->file, annotation->line) + " (" + kForm + ")");
      row(call, annotation);
    }
  }
  out.markdown = doc.str();
  return out;
}

}  // namespace luaref
