#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of the heap's live bytes.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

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

// A settings file as large as the reader takes, of nothing but line ends:
// it is held as its bytes once (not a string per line), reads as empty and
// writes back unchanged. Measured with the sanitizer's count of the heap's
// live bytes, which the test build always has.
TEST(RegistryFile, AFileAtTheSizeLimitCostsItsBytesOnce) {
#if defined(__SANITIZE_ADDRESS__)
  TempFolder folder;
  const std::string path = folder / "registry.ini";
  constexpr size_t kSize = 16u << 20;
  std::ofstream(path, std::ios::binary) << std::string(kSize, '\n');
  const size_t before = __sanitizer_get_current_allocated_bytes();
  {
    RegistryFile file;
    ASSERT_TRUE(file.Load(path));
    const size_t held = __sanitizer_get_current_allocated_bytes() - before;
    EXPECT_LT(held, kSize + kSize / 4) << held << " bytes held for a file of " << kSize;
    EXPECT_EQ(file.Query("Software\\Sepulvane\\Vexador", "PlayerName").type, ValueType::kNone);
    EXPECT_TRUE(file.Save(path));
  }
  EXPECT_TRUE(TempFolder::Read(path) == std::string(kSize, '\n'));
#else
  GTEST_SKIP() << "needs the sanitizer's heap count";
#endif
}

// A save never writes what the next load would refuse: contents past 16 MiB
// leave the old file and say why.
TEST(RegistryFile, ContentsPastTheReadLimitAreNotSaved) {
  TempFolder folder;
  const std::string path = folder.Write("registry.ini", "[K]\nOld=dword:1\n");
  RegistryFile file;
  ASSERT_TRUE(file.Load(path));
  Value value;
  value.type = ValueType::kExpandString;
  value.text = std::string((16u << 20) - 10, 'n');
  ASSERT_TRUE(file.Set("K", "Name", value));
  EXPECT_FALSE(file.Save(path));
  EXPECT_EQ(file.Error(), "it would be larger than 16 MiB");
  EXPECT_TRUE(TempFolder::Read(path) == "[K]\nOld=dword:1\n");

  // Just below the limit it is written, and reads back.
  value.text.resize((16u << 20) - 64);
  ASSERT_TRUE(file.Set("K", "Name", value));
  ASSERT_TRUE(file.Save(path));
  RegistryFile again;
  ASSERT_TRUE(again.Load(path));
  EXPECT_EQ(again.Query("k", "name").text.size(), value.text.size());

  // A file past the limit is refused at load, and says why.
  std::ofstream(path, std::ios::app) << std::string(1 << 10, ';');
  EXPECT_FALSE(again.Load(path));
  EXPECT_EQ(again.Error(), "larger than 16 MiB");
}

// Edits keep the text and its index in step: values replaced with longer
// and shorter lines, added to a key that appears twice, and a new key.
TEST(RegistryFile, EditsKeepEveryOtherLineInPlace) {
  RegistryFile file;
  file.Parse("; top\nloose=dword:9\n[A]\nx=dword:1\n; note\n[B]\r\ny=sz:\"b\"\n[a]\n\nlast");
  Value value;
  value.type = ValueType::kExpandString;
  value.text = "a much longer value than before";
  ASSERT_TRUE(file.Set("A", "X", value));
  value.text = "s";
  ASSERT_TRUE(file.Set("b", "y", value));
  ASSERT_TRUE(file.Set("A", "z", value));
  ASSERT_TRUE(file.Set("C", "w", value));
  EXPECT_EQ(file.Serialize(),
            "; top\nloose=dword:9\n[A]\nX=expand_sz:\"a much longer value than before\"\n"
            "z=expand_sz:\"s\"\n; note\n[B]\r\ny=expand_sz:\"s\"\n[a]\n\nlast\n\n[C]\n"
            "w=expand_sz:\"s\"\n");
  EXPECT_EQ(file.Query("a", "x").text, "a much longer value than before");
  EXPECT_EQ(file.Query("A", "Z").text, "s");
  EXPECT_EQ(file.Query("B", "y").text, "s");
  EXPECT_EQ(file.Query("c", "W").text, "s");
  EXPECT_EQ(file.Query("A", "loose").type, ValueType::kNone);
}

}  // namespace
