#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/registry/RegistryFile.h"
#include "tests/support/TempFolder.h"

namespace {

using registry::RegistryFile;
using registry::Value;
using registry::ValueType;

Value Parsed(const std::string& line) {
  RegistryFile file;
  file.Parse("[K]\n" + line + "\n");
  return file.Query("K", "V");
}

TEST(RegistryFile, ValueLines) {
  const struct {
    const char* line;
    ValueType type;
    const char* text;
    uint32_t number;
  } cases[] = {
      {"V=dword:00000014", ValueType::kDword, "", 20},
      {"  V = dword:FfFfFfFf  ", ValueType::kDword, "", 0xFFFFFFFF},
      {"V=DWORD:1", ValueType::kDword, "", 1},
      {"V=dword:123456789", ValueType::kNone, "", 0},
      {"V=dword:12 34", ValueType::kNone, "", 0},
      {"V=dword:0x10", ValueType::kNone, "", 0},
      {"V=expand_sz:\"a b\"", ValueType::kExpandString, "a b", 0},
      {"V=sz:\"a\"", ValueType::kString, "a", 0},
      {"V=expand_sz:\"\\\\\\\"\\n\\r\\t\\x41\\xff\"", ValueType::kExpandString, "\\\"\n\r\tA\xff",
       0},
      {"V=expand_sz:\"tail\"junk", ValueType::kNone, "", 0},
      {"V=expand_sz:\"in\"side\"", ValueType::kNone, "", 0},
      {"V=expand_sz:\"\\x4\"", ValueType::kNone, "", 0},
      {"V=expand_sz:\"\\xg0\"", ValueType::kNone, "", 0},
      {"V=expand_sz:\"ends\\\"", ValueType::kNone, "", 0},
      {"V=expand_sz:noquotes", ValueType::kNone, "", 0},
      {"V=binary:00", ValueType::kNone, "", 0},
      {"V", ValueType::kNone, "", 0},
      {"; V=dword:1", ValueType::kNone, "", 0},
  };
  for (const auto& c : cases) {
    const Value value = Parsed(c.line);
    EXPECT_EQ(value.type, c.type) << c.line;
    EXPECT_EQ(value.text, c.text) << c.line;
    EXPECT_EQ(value.number, c.number) << c.line;
  }
}

// What a value's line holds, as written, whether or not it reads as its
// type: reports of a value that cannot be used show it.
TEST(RegistryFile, QueryTextGivesTheDataAsWritten) {
  RegistryFile file;
  file.Parse("[Other]\nRenderModule=expand_sz:\"other.so\"\n"
             "[Software\\Sepulvane\\Vexador]\n  rendermodule =  rendmod_gl.so  \n"
             "RenderModule=sz:\"second.so\"\nEmpty=\n");
  std::string data = "untouched";
  ASSERT_TRUE(file.QueryText("software\\sepulvane\\vexador", "RenderModule", data));
  EXPECT_EQ(data, "rendmod_gl.so");
  EXPECT_EQ(file.Query("Software\\Sepulvane\\Vexador", "RenderModule").type, ValueType::kNone);
  ASSERT_TRUE(file.QueryText("Software\\Sepulvane\\Vexador", "Empty", data));
  EXPECT_EQ(data, "");
  data = "untouched";
  EXPECT_FALSE(file.QueryText("Software\\Sepulvane\\Vexador", "Missing", data));
  EXPECT_FALSE(file.QueryText("Nowhere", "RenderModule", data));
  EXPECT_EQ(data, "untouched");
}

TEST(RegistryFile, EveryByteButZeroRoundTripsThroughAString) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += char(b);
  RegistryFile file;
  Value value;
  value.type = ValueType::kString;
  value.text = all;
  ASSERT_TRUE(file.Set("Key\\Path", "Name", value));
  const std::string text = file.Serialize();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);  // header and value
  RegistryFile again;
  again.Parse(text);
  const Value back = again.Query("key\\path", "NAME");
  EXPECT_EQ(back.type, ValueType::kString);
  EXPECT_EQ(back.text, all);
}

TEST(RegistryFile, SetRefusesWhatTheFormatCannotHold) {
  RegistryFile file;
  Value value;
  value.type = ValueType::kDword;
  for (const char* name : {"", "a=b", "line\nend", "[x", ";x", "#x", " padded"})
    EXPECT_FALSE(file.Set("K", name, value)) << name;
  for (const char* key : {"", "a]b", "line\rend"}) EXPECT_FALSE(file.Set(key, "N", value)) << key;
  EXPECT_FALSE(file.Set("K", "N", Value{}));
  EXPECT_EQ(file.Serialize(), "");
}

TEST(RegistryFile, NewValuesJoinTheirKeyAndNewKeysGoLast) {
  RegistryFile file;
  file.Parse("[A]\nx=dword:1\n\n[B]\ny=dword:2\n");
  Value value;
  value.type = ValueType::kDword;
  value.number = 3;
  ASSERT_TRUE(file.Set("a", "z", value));
  ASSERT_TRUE(file.Set("C", "w", value));
  ASSERT_TRUE(file.Set("B", "Y", value));
  EXPECT_EQ(file.Serialize(),
            "[A]\nx=dword:1\nz=dword:00000003\n\n[B]\nY=dword:00000003\n\n[C]\nw=dword:00000003\n");
}

// A pipe where the settings file should be has no writer: opening it to read
// must not wait for one. It is refused like any file that is not regular,
// and a save leaves it in place.
TEST(RegistryFile, APipeIsRefusedWithoutWaitingForAWriter) {
  TempFolder folder;
  const std::string pipe = folder / "registry.ini";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(20);  // a load that waits for a writer would never end otherwise
        RegistryFile file;
        const bool loaded = file.Load(pipe);
        const bool saved = file.Save(pipe);
        std::_Exit(!loaded && !saved ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
  struct stat st;
  ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
