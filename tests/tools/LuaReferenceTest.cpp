// The Lua reference: docs/lua-reference.md stays in step with what the
// engine registers, every registered function is described beside its
// registration, and the annotation form reads as the reference's header
// says.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tools/luaref/LuaReference.h"

namespace {

// Binary mode leaves line endings as they are on disk, so the comparison with the generated text
// is byte for byte. A file that cannot be opened gives an empty string, and the failure then shows
// up in the caller's checks.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Puts one indented line per entry into a failure message; an empty list gives an empty string.
std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += "  " + line + "\n";
  return out;
}

// The names come from the engine's registrations and the descriptions from scanning the sources;
// Generate joins the two. The committed file is then checked by name, which tells what is missing,
// and as a whole, which catches every other difference.
TEST(LuaReference, EveryRegisteredFunctionIsAnnotatedAndTheCommittedReferenceIsCurrent) {
  const std::vector<luaref::Registered> registered = luaref::EngineRegistrations();
  // With nothing registered the loop below would find nothing missing and pass, so the test stops
  // here.
  ASSERT_FALSE(registered.empty());
  const luaref::Reference reference =
      luaref::Generate(luaref::ScanSources(VEX_SOURCE_DIR), registered, luaref::EngineOrder());
  EXPECT_TRUE(reference.problems.empty())
      << "Registered Lua functions need an annotation above their registration:\n"
      << Lines(reference.problems);

  const std::string committed =
      ReadFile(std::string(VEX_SOURCE_DIR) + "/" + luaref::kReferencePath);
  // Names are collected instead of failing one by one, so a single run lists all that are missing.
  std::vector<std::string> missing;
  for (const luaref::Registered& entry : registered) {
    if (!entry.library) {
      // The bar, backtick and parenthesis tie the match to the start of a table row and to the
      // full name: a row for `SayAll(` does not count for Say.
      if (committed.find("| `" + entry.name + "(") == std::string::npos) missing.push_back(entry.name);
      continue;
    }
    for (const std::string& function : entry.functions) {
      const std::string call = entry.name + "." + function;
      if (committed.find("| `" + call + "(") == std::string::npos) missing.push_back(call);
    }
  }
  EXPECT_TRUE(missing.empty()) << "Registered but missing from " << luaref::kReferencePath
                               << ":\n" << Lines(missing);
  // Comparing inside EXPECT_TRUE prints only the hint below on a mismatch; EXPECT_EQ would print
  // the documents' text as well.
  EXPECT_TRUE(committed == reference.markdown)
      << luaref::kReferencePath << " is not what the registration tables give; write it again "
      << "with: cmake --build --preset test --target lua_reference";
}

// The order of the functions counts: the generated rows are expected to follow it.
luaref::Registered Library(const std::string& name, std::vector<std::string> functions) {
  luaref::Registered entry;
  entry.name = name;
  entry.library = true;
  entry.functions = std::move(functions);
  return entry;
}

// Leaves library and functions at their defaults, so it counts on a default-built Registered
// standing for a global function.
luaref::Registered Global(const std::string& name) {
  luaref::Registered entry;
  entry.name = name;
  return entry;
}

// The table and the line that registers it are in different files, so both go into one scan and
// Generate has to link them through the table's name, kBoxLibrary.
TEST(LuaReference, AnnotationsAreReadBesideTablesAndGlobals) {
  luaref::SourceScan scan;
  luaref::ScanText("engine/x/BoxLibrary.cpp", R"(
// lua library: Boxes of the
// level.
const luaL_Reg kBoxLibrary[] = {
    // lua (id, x = 0, [smooth]) -> ok: Moves the box | far;
    //   false for an unknown id.
    {"Move", Move},
    // lua () -> count, total:
    {"Count", Count},
    {nullptr, nullptr}};
)", scan);
  // Only this text ties the script name BOX to the table; the first one knows nothing but
  // kBoxLibrary.
  luaref::ScanText("engine/system/Interface.cpp", R"(
const ScriptInterfaceEntry kSubsystems[] = {
    // lua (text) -> nothing: Prints the text.
    ScriptGlobal("Say", luaglobal::Say),
    ScriptLibrary("BOX", kBoxLibrary),
};
)", scan);
  EXPECT_TRUE(scan.problems.empty()) << Lines(scan.problems);
  // The last argument is the order of the document. Gone and LATER are in it but not among the
  // registered entries, which must give a note and not a problem.
  const luaref::Reference reference =
      luaref::Generate(scan, {Global("Say"), Library("BOX", {"Move", "Count"})},
                       {"Say", "Gone", "BOX", "LATER"});
  EXPECT_TRUE(reference.problems.empty()) << Lines(reference.problems);
  const std::string& doc = reference.markdown;
  EXPECT_NE(doc.find("| `Say(text)` | nothing | Prints the text. |"), std::string::npos) << doc;
  // A bare bar would end the table cell, so the one in the text must come out escaped. The
  // annotation's two lines are joined by one space.
  EXPECT_NE(doc.find("| `BOX.Move(id, x = 0, [smooth])` | ok | Moves the box \\| far; false for "
                     "an unknown id. |"),
            std::string::npos)
      << doc;
  // An annotation with nothing after its colon is accepted and leaves the description cell empty.
  EXPECT_NE(doc.find("| `BOX.Count()` | count, total |  |"), std::string::npos) << doc;
  EXPECT_NE(doc.find("## BOX\n\nBoxes of the level.\n"), std::string::npos) << doc;
  EXPECT_NE(doc.find("Not registered yet (the subsystems that give them are not built): `Gone`, "
                     "`LATER`."),
            std::string::npos)
      << doc;
  // Registration order, not the order of the sources.
  EXPECT_LT(doc.find("`BOX.Move("), doc.find("`BOX.Count("));
}

TEST(LuaReference, WhatIsMissingIsNamedWithItsPlace) {
  // The source is scanned as engine/a.cpp with lines counted from 1, and problem is a part of the
  // expected message. A malformed or stray annotation is placed at its own line, not at the
  // registration below it.
  struct Case {
    const char* source;
    std::vector<luaref::Registered> registered;
    const char* problem;
  } cases[] = {
      {"const luaL_Reg kT[] = {\n  {\"Bare\", Bare},\n  {nullptr, nullptr}};\n"
       "ScriptLibrary(\"T\", kT)\n",
       {Library("T", {"Bare"})},
       "T.Bare: no annotation above its entry at engine/a.cpp:2"},
      {"  ScriptGlobal(\"Plain\", Plain),\n", {Global("Plain")},
       "Plain: no annotation above its registration at engine/a.cpp:1"},
      {"", {Global("Nowhere")}, "Nowhere: registered, but no ScriptGlobal(\"Nowhere\""},
      {"", {Library("LIB", {"F"})}, "LIB: registered, but no ScriptLibrary(\"LIB\", kTable)"},
      {"ScriptLibrary(\"LIB\", kMissing)\n", {Library("LIB", {"F"})},
       "LIB: its table kMissing (engine/a.cpp:1) was not found"},
      {"const luaL_Reg kT[] = {\n  // lua () -> nothing: a.\n  {\"A\", A},\n  {nullptr, nullptr}};\n"
       "ScriptLibrary(\"T\", kT)\n",
       {Library("T", {"A", "Extra"})},
       "T.Extra: registered, but its table kT (engine/a.cpp:1) has no entry of that name"},
      {"  // lua x, y -> nothing\n  ScriptGlobal(\"G\", G),\n", {Global("G")},
       "engine/a.cpp:1: the annotation does not read"},
      {"  // lua (x) nothing\n  ScriptGlobal(\"G\", G),\n", {Global("G")},
       "engine/a.cpp:1: the annotation does not read"},
      {"  // lua (x) -> nothing: a.\n\n  ScriptGlobal(\"G\", G),\n", {Global("G")},
       "engine/a.cpp:1: an annotation with no registration line right below it"},
  };
  // Each case starts with a fresh scan, so no table or problem carries over. Other problems may be
  // reported beside the expected one.
  for (const Case& c : cases) {
    luaref::SourceScan scan;
    luaref::ScanText("engine/a.cpp", c.source, scan);
    const luaref::Reference reference = luaref::Generate(scan, c.registered, {});
    bool found = false;
    for (const std::string& problem : reference.problems)
      found = found || problem.find(c.problem) != std::string::npos;
    EXPECT_TRUE(found) << "expected \"" << c.problem << "\" among:\n"
                       << Lines(reference.problems) << "for:\n" << c.source;
  }
}

// Two files may each have their own constant table of the same name in C++, but a registration
// gives only the name, so the link would be ambiguous.
TEST(LuaReference, TwoTablesOfOneNameAreRefusedForTheLibraryThatUsesIt) {
  luaref::SourceScan scan;
  const char* table = "const luaL_Reg kSame[] = {\n  // lua () -> nothing: a.\n  {\"A\", A},\n};\n";
  luaref::ScanText("engine/one.cpp", table, scan);
  luaref::ScanText("engine/two.cpp", table, scan);
  luaref::ScanText("engine/i.cpp", "ScriptLibrary(\"S\", kSame)\n", scan);
  const luaref::Reference reference = luaref::Generate(scan, {Library("S", {"A"})}, {});
  // Exactly one problem: the clash must not bring further complaints about the function A. The
  // assert also guards the read of the first element below.
  ASSERT_EQ(reference.problems.size(), 1u) << Lines(reference.problems);
  EXPECT_NE(reference.problems[0].find("more than one table is named kSame (engine/one.cpp, "
                                       "engine/two.cpp)"),
            std::string::npos);
}

}  // namespace
