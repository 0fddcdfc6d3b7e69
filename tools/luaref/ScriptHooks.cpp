#include "tools/luaref/ScriptHooks.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>
#include <sstream>
#include <string_view>

namespace luaref {
namespace {

// The code with every comment blanked (newlines kept, so offsets keep their
// lines); string and character literals stay as they are.
std::string WithoutComments(const std::string& text) {
  std::string out = text;
  enum { kCode, kLine, kBlock, kString, kChar } state = kCode;
  for (size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    const char next = i + 1 < out.size() ? out[i + 1] : '\0';
    switch (state) {
      case kCode:
        if (c == '/' && next == '/')
          state = kLine;
        else if (c == '/' && next == '*')
          state = kBlock;
        else if (c == '"')
          state = kString;
        else if (c == '\'')
          state = kChar;
        if (state == kLine || state == kBlock) out[i] = ' ';
        break;
      case kLine:
        if (c == '\n')
          state = kCode;
        else
          out[i] = ' ';
        break;
      case kBlock:
        if (c == '*' && next == '/') {
          out[i] = out[i + 1] = ' ';
          ++i;
          state = kCode;
        } else if (c != '\n') {
          out[i] = ' ';
        }
        break;
      case kString:
      case kChar:
        if (c == '\\')
          ++i;
        else if ((state == kString && c == '"') || (state == kChar && c == '\''))
          state = kCode;
        else if (c == '\n')
          state = kCode;  // an unclosed literal ends with its line
        break;
    }
  }
  return out;
}

// The text of adjacent C string literals ("a" "b"), escapes undone.
std::string LiteralText(const std::string& literals) {
  std::string out;
  bool inside = false;
  for (size_t i = 0; i < literals.size(); ++i) {
    const char c = literals[i];
    if (!inside) {
      if (c == '"') inside = true;
      continue;
    }
    if (c == '"') {
      inside = false;
    } else if (c == '\\' && i + 1 < literals.size()) {
      const char e = literals[++i];
      out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
    } else {
      out += c;
    }
  }
  return out;
}

// Lua text with its quoted strings blanked.
std::string WithoutLuaStrings(const std::string& lua) {
  std::string out;
  char quote = 0;
  for (size_t i = 0; i < lua.size(); ++i) {
    const char c = lua[i];
    if (quote) {
      if (c == '\\')
        ++i;
      else if (c == quote)
        quote = 0;
      out += ' ';
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      out += ' ';
      continue;
    }
    out += c;
  }
  return out;
}

std::string WithoutBlanks(const std::string& text) {
  std::string out;
  for (const char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

std::string Root(const std::string& name) { return name.substr(0, name.find_first_of(".:[")); }

bool IsLuaKeyword(const std::string& word) {
  static const std::set<std::string> kKeywords = {
      "and", "break",    "do",     "else", "elseif", "end",   "false",
      "for", "function", "if",     "in",   "local",  "nil",   "not",
      "or",  "repeat",   "return", "then", "true",   "until", "while"};
  return kKeywords.count(word) > 0;
}

struct UseFinder {
  const std::string& file;
  const std::set<std::string>& registered;
  HookScan& scan;

  void Add(const std::string& kind, const std::string& name, int line) {
    if (name.empty() || registered.count(Root(name))) return;
    scan.uses.emplace(kind + " " + name, Where(file, line));
  }

  // The calls and the writes of a piece of Lua text.
  void AddLua(const std::string& lua, int line) {
    const std::string code = WithoutLuaStrings(lua);
    static const std::regex kCall(R"(([A-Za-z_]\w*(?:\s*[.:]\s*[A-Za-z_]\w*)*)\s*\()");
    for (std::sregex_iterator it(code.begin(), code.end(), kCall), end; it != end; ++it) {
      const std::string name = WithoutBlanks((*it)[1].str());
      if (IsLuaKeyword(name)) continue;
      // "x.y(" after a dot or colon of a longer chain is that chain's.
      const size_t at = size_t(it->position(0));
      if (at > 0 && (code[at - 1] == '.' || code[at - 1] == ':')) continue;
      Add("calls", name, line);
    }
    static const std::regex kWrite(
        R"(([A-Za-z_]\w*(?:\.[A-Za-z_]\w*)+)\s*(?:\[[^\]]*\])?\s*=([^=]|$))");
    for (std::sregex_iterator it(code.begin(), code.end(), kWrite), end; it != end; ++it)
      Add("writes", (*it)[1].str(), line);
    // A global set on its own: at the start of the text or of a statement.
    static const std::regex kGlobalWrite(
        R"((?:^|[;\n]|\bthen\b|\bdo\b)\s*([A-Za-z_]\w*)\s*=([^=]|$))");
    for (std::sregex_iterator it(code.begin(), code.end(), kGlobalWrite), end; it != end; ++it)
      if (!IsLuaKeyword((*it)[1].str())) Add("writes", (*it)[1].str(), line);
  }
};

int LineAt(const std::string& text, size_t offset) {
  return 1 + int(std::count(text.begin(), text.begin() + std::ptrdiff_t(offset), '\n'));
}

// The C string literal whose opening quote is at `at`, as the pattern
// "(?:[^"\\\n]|\\.)*" reads it, scanned by hand: the standard library's
// regex recurses once a character, and a literal of some 20,000 characters
// overflowed the stack.
struct Literal {
  bool closed;  // its closing quote was found before its line ended
  size_t end;   // one past the closing quote, or where the line ended it
};

// A literal that opens at a later quote before `end` of one not closed is
// not closed either: every quote there was escaped in this reading, which
// goes on from it as that literal would. So a search for the next literal
// may go on from `end`.
Literal ReadLiteral(const std::string& code, size_t at) {
  for (size_t i = at + 1; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') return {true, i + 1};
    if (c == '\n') return {false, i};
    if (c == '\\') {
      if (i + 1 == code.size() || code[i + 1] == '\n' || code[i + 1] == '\r') return {false, i};
      ++i;
    }
  }
  return {false, code.size()};
}

// Calls visit(match, offset) for each match of the pattern in the code, as
// std::sregex_iterator would find them, for a pattern whose every match
// starts with one of `starts`. The pattern is tried only where one of them
// stands: tried at every place of a whole source, as the iterator does,
// the standard library's regex took nearly all of the scan's time. The
// visitor returns where the text it takes ends (the match's end, or further
// when it reads on by hand), or npos to refuse the match.
template <class Visit>
void ForEachMatch(const std::string& code, const std::regex& pattern,
                  std::initializer_list<std::string_view> starts, Visit visit) {
  std::vector<size_t> places;
  for (const std::string_view start : starts)
    for (size_t at = code.find(start); at != std::string::npos; at = code.find(start, at + 1))
      places.push_back(at);
  std::sort(places.begin(), places.end());
  places.erase(std::unique(places.begin(), places.end()), places.end());
  size_t from = 0;  // where the last match ended: matches do not overlap
  for (const size_t at : places) {
    if (at < from) continue;
    // Only at this place, seeing the character before it (for \b).
    const auto flags =
        at > 0 ? std::regex_constants::match_continuous | std::regex_constants::match_prev_avail
               : std::regex_constants::match_continuous;
    std::smatch match;
    if (!std::regex_search(code.begin() + std::ptrdiff_t(at), code.end(), match, pattern, flags))
      continue;
    const size_t end = visit(match, at);
    if (end != std::string::npos) from = end;
  }
}

const std::regex& AnnotationForm() {
  static const std::regex kForm(
      R"(^//\s*script (calls|writes|reads|message) ([A-Za-z_][\w]*(?:[.:][A-Za-z_]\w*)*(?:\[\w*\])?)(\(([^)]*)\))?(, required)?: (.*)$)");
  return kForm;
}

}  // namespace

std::vector<std::string> RegisteredRoots(const std::vector<Registered>& registered) {
  std::vector<std::string> out = {
      // Lua's own globals the engine's texts use.
      "_G",     "assert", "collectgarbage", "coroutine", "dofile",  "error",  "getmetatable",
      "io",     "ipairs", "loadstring",     "math",      "next",    "os",     "pairs",
      "pcall",  "print",  "rawget",         "rawset",    "require", "select", "setmetatable",
      "string", "table",  "tonumber",       "tostring",  "type",    "unpack", "xpcall"};
  for (const Registered& entry : registered) out.push_back(entry.name);
  return out;
}

void ScanHookText(const std::string& file, const std::string& text,
                  const std::vector<std::string>& registered, HookScan& scan) {
  // The annotations, line by line.
  std::istringstream lines(text);
  std::string raw;
  int number = 0;
  Hook* open = nullptr;
  while (std::getline(lines, raw)) {
    ++number;
    const std::string line = Trim(raw);
    std::smatch match;
    static const std::regex kAnnotationStart(R"(^// script (calls|writes|reads|message) )");
    if (line.rfind("// script ", 0) == 0 && std::regex_search(line, kAnnotationStart)) {
      // The name and its arguments may run on over the next comment lines.
      std::string joined = line;
      std::streampos resume = lines.tellg();
      int extra = 0;
      for (std::string more; !std::regex_match(joined, match, AnnotationForm()) && extra < 3 &&
                             std::getline(lines, more) && Trim(more).rfind("//", 0) == 0;) {
        joined += " " + Trim(Trim(more).substr(2));
        ++extra;
      }
      if (std::regex_match(joined, match, AnnotationForm())) {
        number += extra;
      } else {
        lines.clear();
        lines.seekg(resume);
      }
      if (!match.size() || !std::regex_match(joined, match, AnnotationForm())) {
        scan.problems.push_back(Where(file, number) + ": an annotation reads \"// script KIND " +
                                "NAME[(ARGUMENTS)][, required]: WHAT\": " + line);
        open = nullptr;
        continue;
      }
      Hook hook;
      hook.kind = match[1].str();
      hook.name = match[2].str();
      if (hook.name.size() > 2 && hook.name.compare(hook.name.size() - 1, 1, "]") == 0)
        hook.name = hook.name.substr(0, hook.name.find('['));
      hook.hasArguments = match[3].matched;
      hook.arguments = Trim(match[4].str());
      hook.required = match[5].matched;
      hook.text = Trim(match[6].str());
      hook.file = file;
      hook.line = number - extra;
      scan.hooks.push_back(hook);
      open = &scan.hooks.back();
      continue;
    }
    if (open && line.rfind("//", 0) == 0) {
      Append(open->text, Trim(line.substr(2)));
      continue;
    }
    open = nullptr;
  }

  // The uses, in the code without its comments.
  const std::set<std::string> roots(registered.begin(), registered.end());
  UseFinder finder{file, roots, scan};
  const std::string code = WithoutComments(text);
  static const std::regex kHanded(
      R"(\b(Call|CallScript|CallGlobal|CallForInteger|CallMenuHook|CallIfDefined|CallGame|CallMenuMethod|PushMethod|QueueMessage|DoString|Run|lua_getglobal\s*\(\s*\w+\s*,)\s*\(?\s*(?:std::string\s*\(\s*)?(?="))");
  std::string& literals = scan.literals[file];
  for (size_t at = code.find('"'); at != std::string::npos;) {
    const Literal literal = ReadLiteral(code, at);
    if (literal.closed) literals += LiteralText(code.substr(at, literal.end - at)) + '\n';
    at = code.find('"', literal.end);
  }
  static const std::regex kName(R"([A-Za-z_]\w*(?:[.:][A-Za-z_]\w*)*)");
  // The call's word, then its adjacent literals ("a" "b"), read by hand.
  const auto handed = [&](const std::smatch& match, size_t at) {
    const size_t first = at + size_t(match.length(0));
    size_t end = first;
    while (end < code.size() && code[end] == '"') {
      const Literal literal = ReadLiteral(code, end);
      if (!literal.closed) break;
      end = literal.end;
      while (end < code.size() && std::isspace(static_cast<unsigned char>(code[end]))) ++end;
    }
    if (end == first) return std::string::npos;
    std::string call = match[1].str();
    if (call.rfind("lua_getglobal", 0) == 0) call = "lua_getglobal";
    const std::string literal = LiteralText(code.substr(first, end - first));
    const int line = LineAt(code, at);
    if (call == "DoString" || call == "Run") {
      finder.AddLua(literal, line);
    } else if (call == "QueueMessage") {
      scan.uses.emplace("message " + literal, Where(file, line));
      scan.uses.emplace("calls Game_GetMsg", Where(file, line));
    } else if (call == "CallGame") {
      finder.Add("calls", "Game:" + literal, line);
    } else if (call == "CallMenuMethod" || call == "PushMethod") {
      finder.Add("calls", "VexMenu:" + literal, line);
    } else if (call == "lua_getglobal") {
      finder.Add("reads", literal, line);
    } else if (std::regex_match(literal, kName)) {
      finder.Add("calls", literal, line);
    }
    return end;
  };
  ForEachMatch(code, kHanded,
               {"Call", "PushMethod", "QueueMessage", "DoString", "Run", "lua_getglobal"}, handed);
  static const std::regex kGlobalField(
      R"(lua_getfield\s*\(\s*\w+\s*,\s*LUA_GLOBALSINDEX\s*,\s*"(\w+)\")");
  ForEachMatch(code, kGlobalField, {"lua_getfield"}, [&](const std::smatch& match, size_t at) {
    finder.Add("reads", match[1].str(), LineAt(code, at));
    return at + size_t(match.length(0));
  });
  static const std::regex kSetField(
      R"re(ScriptSetField\s*\(\s*\w+\s*,\s*"(\w+)"\s*,\s*(?:"(\w+)")?)re");
  ForEachMatch(code, kSetField, {"ScriptSetField"}, [&](const std::smatch& match, size_t at) {
    const std::string name =
        match[1].str() + (match[2].matched ? "." + match[2].str() : std::string());
    finder.Add("writes", name, LineAt(code, at));
    return at + size_t(match.length(0));
  });
  static const std::regex kGlobals(
      R"re(Globals\(\)\s*\[\s*"(\w+)"\s*\](?:\s*\[\s*"(\w+)"\s*\])?)re");
  ForEachMatch(code, kGlobals, {"Globals()"}, [&](const std::smatch& match, size_t at) {
    const std::string name =
        match[1].str() + (match[2].matched ? "." + match[2].str() : std::string());
    finder.Add("reads", name, LineAt(code, at));
    return at + size_t(match.length(0));
  });
}

HookScan ScanHookSources(const std::string& root, const std::vector<std::string>& registered) {
  HookScan scan;
  for (const std::string& file : SourceFiles(root))
    ScanHookText(file, ReadSource(root, file), registered, scan);
  return scan;
}

namespace {

// Whether the annotation covers the use ("kind name"): the same name, or
// for a read, a field of the global it names.
bool Covers(const Hook& hook, const std::string& use) {
  const std::string key = hook.kind + " " + hook.name;
  if (use == key) return true;
  // A function looked up before it is called is that call's.
  if (hook.kind == "calls" && use == "reads " + hook.name) return true;
  return hook.kind == "reads" && use.rfind(key + ".", 0) == 0;
}

const char kHeader[] = R"doc(# What the engine calls in the game's scripts

<!-- Written by tools/luaref from the "// script ..." annotations in the
     code; do not edit by hand. To bring it up to date:
     cmake --build --preset test --target lua_reference -->

This file is written by `tools/luaref` from annotations beside the code
that calls, writes or reads each name (`cmake --build --preset test
--target lua_reference` writes it again); do not edit it by hand. The
other direction, every function the engine gives the scripts, is
[lua-reference.md](lua-reference.md); how a game's scripts are laid out
and started is [game-scripts.md](game-scripts.md).

The host runs `Data/lscripts/main/tweak.lua`, `main/cfg.lua`,
`main/definitions.lua` and then `Data/lscripts/loader.lua` (the game's entry
point, which loads the rest), sets `CfgFile` and runs `Cfg:Load();
Tweak:Load()`, then starts the engine, which calls the names below.

"Required" says the engine's call fails without it, in one of two ways.
A global function the engine calls directly (`Game_Tick`, `Game_Tick2`,
`Game_GC`, `Game_Render`, `Game_PostRender`, the `Hud_On...` functions,
`Cfg_ClearKeyBinding` ...) ends the run at its first call: the box
`[LUA CRITICAL ERROR]` (on a terminal, a line) says "the engine called
<name>, which the scripts do not define", the log ends with `Fatal: ...`,
the program ends with status 1 and nothing is written to
`script_error.log`. A method the engine runs as a line of Lua
(`VexMenu:Draw()`, `Game:ApplySettings()`,
`SaveGame:AfterLoadEntities()` ...) is a script error instead: a box (on a terminal, a
line), the log's `[Script Error]` and `script_error.log`, each time it is
called, whose trace says `stack traceback (the engine called
SaveGame:AfterLoadEntities, which the scripts do not define):`, and the
game goes on. The other names are used only when the
game defines them.

)doc";

const char kFooter[] = R"doc(
## Keeping this list true

Each name is described once, above one place in `engine/` or `editor/`
that uses it:

```
// script calls Game_Tick(seconds), required: Each game tick, ...
// script writes Game.SwitchFire[n]: ...
// script reads Lev._Name: ...
// script message EXPLOSION(entity, x, y, z, ...): ...
```

The uses are found in the code (the names in strings handed to the script
host and the globals looked up by name), and the test
`ScriptHooks.EveryNameTheEngineUsesIsDescribedAndTheCommittedListIsCurrent`
(tests/tools) fails when a use has no annotation, an annotation names
nothing the code uses, or this file is not what the annotations give.
)doc";

}  // namespace

HookReference GenerateHooks(const HookScan& scan) {
  HookReference out;
  out.problems = scan.problems;
  std::map<std::string, const Hook*> byKey;
  for (const Hook& hook : scan.hooks) {
    const std::string key = hook.kind + " " + hook.name;
    const auto [place, added] = byKey.emplace(key, &hook);
    if (!added)
      out.problems.push_back(Where(hook.file, hook.line) + ": " + key +
                             " is described already at " +
                             Where(place->second->file, place->second->line));
  }
  // Plain references, not structured bindings: clang 14 does not let a
  // lambda capture a structured binding.
  for (const auto& entry : scan.uses) {
    const std::string& use = entry.first;
    const bool covered = std::any_of(scan.hooks.begin(), scan.hooks.end(),
                                     [&](const Hook& hook) { return Covers(hook, use); });
    if (!covered)
      out.problems.push_back(entry.second + ": the engine " + use +
                             " with no \"// script ...\" annotation describing it");
  }
  for (const auto& entry : byKey) {
    const std::string& key = entry.first;
    const Hook* hook = entry.second;
    // Used where the scan found it, or named in a string of its own file
    // (a text put together before it is handed over).
    const auto literals = scan.literals.find(hook->file);
    const std::string bare = hook->name.substr(hook->name.find_last_of(".:") + 1);
    const bool used =
        std::any_of(scan.uses.begin(), scan.uses.end(),
                    [&](const auto& use) { return Covers(*hook, use.first); }) ||
        (literals != scan.literals.end() && literals->second.find(bare) != std::string::npos);
    if (!used)
      out.problems.push_back(Where(hook->file, hook->line) + ": " + key +
                             " is described, but the code does not use it");
  }

  std::ostringstream md;
  md << kHeader;
  struct Section {
    const char* kind;
    const char* heading;
    const char* columns;
  };
  const Section kSections[] = {
      {"calls", "Functions the engine calls",
       "| Name | Arguments | Required | When, and what it does | Where |\n|---|---|---|---|---|\n"},
      {"message", "Messages to `Game_GetMsg`",
       "| Message | Values after the message | Required | When, and what it says | Where "
       "|\n|---|---|---|---|---|\n"},
      {"writes", "Fields the engine writes",
       "| Field | | | When, and what it holds | Where |\n|---|---|---|---|---|\n"},
      {"reads", "Globals the engine reads",
       "| Global | | | What the engine reads there | Where |\n|---|---|---|---|---|\n"},
  };
  for (const Section& section : kSections) {
    md << "## " << section.heading << "\n\n" << section.columns;
    for (const auto& [key, hook] : byKey) {
      if (hook->kind != section.kind) continue;
      const bool call = hook->kind == "calls";
      md << "| `" << hook->name << (call ? "`" : "`") << " | "
         << (hook->hasArguments ? "`" + Cell(hook->arguments.empty() ? "()" : hook->arguments) + "`"
                                : std::string())
         << " | " << (hook->required ? "yes" : (call || hook->kind == "message" ? "no" : ""))
         << " | " << Cell(hook->text) << " | " << hook->file << " |\n";
    }
    md << "\n";
  }
  std::string markdown = md.str();
  markdown.pop_back();
  out.markdown = markdown + kFooter;
  return out;
}

}  // namespace luaref
