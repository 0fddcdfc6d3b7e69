/*
 * Checks how ObjectPackage opens a package file, creates and loads the objects in it, and tracks
 * them in its entries. Two small Object classes register themselves with the factory by name, and
 * the fixture writes package files for them into a folder of its own. Opening reads the table of
 * entries; an object is loaded when GetInstance first asks for it, through the class's Load. The
 * tests also fix who destroys an object, since objects may outlive their package, and how damaged
 * tables and object data are refused.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/files/GFile.h"
#include "core/objects/ObjectPackage.h"
#include "tests/core/objects/ObjectPackageWriter.h"

namespace {

// A persistent test class: the Object part, then one int32 payload.
class TestThing : public Object {
 public:
  // The base class reads the stored name first, which leaves the file at the payload; the order
  // must match ThingData. A short read returns false, and the package then gives no object.
  bool Load(GFile* file) override {
    if (!Object::Load(file)) return false;
    unsigned char bytes[4];
    if (file->Read(bytes, 4) != 4) return false;
    // The bytes are stored lowest first. They are widened to unsigned before shifting, because a
    // byte of 128 or more shifted by 24 would overflow a signed int.
    payload = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                      uint32_t(bytes[3]) << 24);
    return true;
  }
  const char* GetClassName() const override { return "TestThing"; }
  // Starts at -1, a value no test stores, so a payload that was never read cannot pass for a
  // loaded one.
  int32_t payload = -1;
  static FactoryRegistration registration;
};
// Constructed during static initialisation, which pairs the class name in package files with the
// function that creates the object.
FactoryRegistration TestThing::registration("TestThing", CreateObjectOf<TestThing>);

// Inherits Load, so it reads the same data as TestThing and differs in its class name alone. That
// lets tests load one class's data as the other and read payload through a TestThing pointer.
class TestOther : public TestThing {
 public:
  const char* GetClassName() const override { return "TestOther"; }
  static FactoryRegistration registration;
};
FactoryRegistration TestOther::registration("TestOther", CreateObjectOf<TestOther>);

// Builds object data in the order TestThing::Load reads it: the stored name, then the four payload
// bytes.
std::string ThingData(const std::string& name, int32_t payload) {
  std::string data = objpack::StoredName(name);
  objpack::PutInt(data, payload);
  return data;
}

// Package files live in a lower-case folder under the system's temporary
// folder and are removed afterwards.
class ObjectPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep runs and tests that go on at the same time out of each
    // other's folders.
    folder = ::testing::TempDir() + "objpack_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // tolower is undefined for negative values, which a plain char can hold, hence the cast.
    for (char& c : folder) c = char(std::tolower(static_cast<unsigned char>(c)));
    std::filesystem::create_directories(folder);
    folder += "/";
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = folder + name;
    EXPECT_TRUE(objpack::WriteBytes(path, bytes));
    return path;
  }

  std::string WritePackage(const std::string& name, const std::vector<objpack::Item>& items) {
    // The name given to Build differs from the file's own name on purpose: GetName is expected to
    // give the name of the opened file, such as "level.dat", and not "original.dat".
    return Write(name, objpack::Build("original.dat", items));
  }

  std::string folder;
};

TEST_F(ObjectPackageTest, MissingFileGivesAnEmptyPackageNamedByItsPath) {
  const ObjectPackage package((folder + "missing.dat").c_str());
  EXPECT_EQ(package.GetEntryCount(), 0);
  // A package that could not be opened keeps the full path as its name, while an opened one drops
  // the folder.
  EXPECT_STREQ(package.GetName(), (folder + "missing.dat").c_str());
  EXPECT_EQ(package.GetNextNumber(), 1);
}

TEST_F(ObjectPackageTest, OpensTheTableWithoutReadingObjects) {
  const std::string path =
      WritePackage("level.dat", {{"TestThing", "Crate", false, ThingData("Crate", 7)},
                                 {"TestThing", "Barrel", false, ThingData("Barrel", 8)}});
  ObjectPackage package(path.c_str());
  ASSERT_EQ(package.GetEntryCount(), 2);
  EXPECT_STREQ(package.GetName(), "level.dat");
  EXPECT_STREQ(package.GetObjectName(1).AsChar(), "Barrel");
  // The entry is known but its object is still null with no references, so opening has created
  // nothing.
  EXPECT_EQ(package.GetEntry(0).object, nullptr);
  EXPECT_EQ(package.GetEntry(0).referenceCount, 0);
  EXPECT_TRUE(package.GetEntry(0).InThisPackage());
}

TEST_F(ObjectPackageTest, NextNumberFollowsTheLargestNumberedInstance) {
  const std::string path =
      WritePackage("zones.dat", {{"TestThing", "TestThing3", false, ThingData("", 0)},
                                 {"TestThing", "TestThing12", false, ThingData("", 0)},
                                 {"TestOther", "TestOther", false, ThingData("", 0)},
                                 {"TestOther", "TestThing99", false, ThingData("", 0)}});
  ObjectPackage package(path.c_str());
  // TestThing12 has the largest number that follows its own class name, so the next is 13.
  // TestThing99 does not count because its class is TestOther.
  EXPECT_EQ(package.GetNextNumber(), 13);
  // Declared after the package, so the objects are destroyed first, while the package they belong
  // to still exists.
  std::unique_ptr<Object> first(package.CreateObject("TestThing"));
  std::unique_ptr<Object> second(package.CreateObject("TestThing"));
  ASSERT_TRUE(first && second);
  EXPECT_STREQ(first->name.AsChar(), "TestThing13");
  EXPECT_STREQ(second->name.AsChar(), "TestThing14");
  EXPECT_EQ(package.GetEntryCount(), 6);
  EXPECT_EQ(package.GetEntry(4).referenceCount, 1);
  // Offset 0 marks an entry without stored data, as for an object created in memory.
  EXPECT_EQ(package.GetEntry(4).offset, 0);
}

TEST_F(ObjectPackageTest, GetInstanceLoadsOnceAndCountsReferences) {
  const std::string path =
      WritePackage("level.dat", {{"TestThing", "Crate", false, ThingData("Crate", 7)}});
  ObjectPackage package(path.c_str());
  Object* first = package.GetInstance(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(package.GetInstance(0), first);
  // The second call returned the same object and raised the count to 2. The count does not change
  // ownership: a single delete ends the object.
  EXPECT_EQ(package.GetEntry(0).referenceCount, 2);
  EXPECT_STREQ(first->name.AsChar(), "Crate");
  EXPECT_EQ(static_cast<TestThing*>(first)->payload, 7);
  EXPECT_EQ(first->package, &package);
  delete first;
}

TEST_F(ObjectPackageTest, GetInstanceWithAClassNameCreatesThatClass) {
  const std::string path =
      WritePackage("model.zjmdl", {{"TestThing", "Body", false, ThingData("Body", 3)}});
  ObjectPackage package(path.c_str());
  // The class name passed here overrides the TestThing stored in the table; the data is still read
  // from the entry.
  std::unique_ptr<Object> object(package.GetInstance(0, "TestOther"));
  ASSERT_NE(object, nullptr);
  EXPECT_STREQ(object->GetClassName(), "TestOther");
  EXPECT_EQ(static_cast<TestThing*>(object.get())->payload, 3);
}

TEST_F(ObjectPackageTest, LookupByClassAndInstanceName) {
  const std::string path = WritePackage("level.dat", {{"TestThing", "A", false, ThingData("A", 1)},
                                                      {"TestOther", "B", false, ThingData("B", 2)},
                                                      {"TestThing", "Elsewhere", true, ""}});
  ObjectPackage package(path.c_str());
  EXPECT_EQ(package.GetInstance("TestThing", "B"), nullptr) << "the class must match too";
  std::unique_ptr<Object> b(package.GetInstance("TestOther", "B"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(static_cast<TestThing*>(b.get())->payload, 2);
  // The entry matches by class and name, but its data lies in another package, so there is nothing
  // here to load.
  EXPECT_EQ(package.GetInstance("TestThing", "Elsewhere"), nullptr) << "external data";
  EXPECT_FALSE(package.GetEntry(2).InThisPackage());
  EXPECT_EQ(package.GetInstance(3), nullptr) << "index past the entries";
  EXPECT_EQ(package.GetInstance(-1), nullptr);
}

TEST_F(ObjectPackageTest, UnknownClassOrBadObjectDataGivesNull) {
  // Holds a name but no payload, so Object::Load succeeds and the payload read fails.
  std::string cut = objpack::StoredName("Cut");
  const std::string path =
      WritePackage("level.dat", {{"NoSuchClass", "X", false, ThingData("X", 1)},
                                 {"TestThing", "Short", false, cut}});  // payload missing
  ObjectPackage package(path.c_str());
  EXPECT_EQ(package.GetInstance(0), nullptr);
  EXPECT_EQ(package.GetInstance(1), nullptr);
  // A failed load leaves the entry as it was before, with no object and no reference, so no
  // pointer to a half-read object remains.
  EXPECT_EQ(package.GetEntry(1).object, nullptr);
  EXPECT_EQ(package.GetEntry(1).referenceCount, 0);
}

TEST_F(ObjectPackageTest, ObjectsOutliveTheirPackage) {
  const std::string path =
      WritePackage("level.dat", {{"TestThing", "Crate", false, ThingData("Crate", 7)}});
  Object* object;
  {
    ObjectPackage package(path.c_str());
    // Declared outside the block so that the package is destroyed first. The object stays valid,
    // and the caller must delete it.
    object = package.GetInstance(0);
    ASSERT_NE(object, nullptr);
  }
  EXPECT_STREQ(object->name.AsChar(), "Crate");
  delete object;
}

TEST_F(ObjectPackageTest, CreateObjectWithAnExistingName) {
  const std::string path =
      WritePackage("level.dat", {{"TestThing", "Crate", false, ThingData("Crate", 7)}});
  ObjectPackage package(path.c_str());
  package.GetInstance(0);  // the package's object is destroyed by the replacement
  // Reuses the entry of the same class and name instead of adding one. The earlier object is
  // destroyed, so pointers to it must not be used afterwards.
  Object* replacement = package.CreateObject("TestThing", "Crate");
  ASSERT_NE(replacement, nullptr);
  EXPECT_EQ(package.GetEntryCount(), 1);
  EXPECT_EQ(package.GetEntry(0).object, replacement);
  // The replacement no longer refers to the stored data: the entry's offset has gone back to 0.
  EXPECT_EQ(package.GetEntry(0).offset, 0);
  EXPECT_EQ(package.CreateObject("TestOther", "Crate"), nullptr) << "same name, other class";
  EXPECT_EQ(package.CreateObject("NoSuchClass", "New"), nullptr);
  // Neither refused call left an entry behind.
  EXPECT_EQ(package.GetEntryCount(), 1);
  delete replacement;
}

TEST_F(ObjectPackageTest, RemovingAndDeletingObjects) {
  const std::string path =
      WritePackage("level.dat", {{"TestThing", "Stored", false, ThingData("Stored", 1)}});
  ObjectPackage package(path.c_str());
  Object* stored = package.GetInstance(0);
  Object* created = package.CreateObject("TestThing", "Fresh");
  ASSERT_TRUE(stored && created);
  ASSERT_EQ(package.GetEntryCount(), 2);

  // Detaches the object without destroying it: the entry forgets it, and the test has to delete it
  // itself. The entry stays because its data is in the file and can be loaded again.
  stored->RemoveFromPackage();
  EXPECT_EQ(package.GetEntry(0).object, nullptr);
  EXPECT_EQ(package.GetEntryCount(), 2);
  Object* again = package.GetInstance(0);
  ASSERT_NE(again, nullptr);
  // Both objects are alive here, so different addresses prove a second load. Had stored been
  // deleted first, the new object could have received the same address.
  EXPECT_NE(again, stored);
  delete stored;

  package.Delete(again);  // stored data: the entry stays and forgets it
  EXPECT_EQ(package.GetEntryCount(), 2);
  EXPECT_EQ(package.GetEntry(0).object, nullptr);
  package.Delete(created);  // no stored data: the entry goes
  EXPECT_EQ(package.GetEntryCount(), 1);

  Object* other = package.CreateObject("TestThing");
  package.RemoveObject(other);
  // The created object had no stored data, so removing it takes its entry away too.
  EXPECT_EQ(package.GetEntryCount(), 1);
}

TEST(Object, EmptyNameSavesAsFourZeroBytes) {
  const std::string path =
      ::testing::TempDir() + "object_save_" + std::to_string(getpid()) + ".bin";
  {
    TestThing thing;
    GFile file;
    ASSERT_TRUE(file.Open(path.c_str(), "wb"));
    EXPECT_TRUE(thing.Save(&file));
    thing.name = "Ab";
    // Writes 7 bytes: the length 3, which counts the closing zero, then 'A', 'b' and 0. The
    // earlier empty name is a bare length of 0 in 4 bytes, giving 11 in all. TestThing does not
    // override Save, so no payload follows.
    EXPECT_TRUE(thing.Save(&file));
    file.Close();
  }
  std::FILE* raw = std::fopen(path.c_str(), "rb");
  ASSERT_NE(raw, nullptr);
  unsigned char bytes[16] = {};
  // The buffer is larger than the expected 11 bytes, so surplus output would show up in the count.
  EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, raw), 11u);
  std::fclose(raw);
  std::remove(path.c_str());
  const unsigned char expected[11] = {0, 0, 0, 0, 3, 0, 0, 0, 'A', 'b', 0};
  EXPECT_EQ(std::memcmp(bytes, expected, 11), 0);
}

// Hostile tables: each must open as an empty package, never read out of
// bounds (the sanitizer build checks) and never allocate on the file's word.
TEST_F(ObjectPackageTest, HostileTablesOpenAsEmptyPackages) {
  const auto ints = [](std::initializer_list<int32_t> values) {
    std::string out;
    for (int32_t v : values) objpack::PutInt(out, v);
    return out;
  };
  const std::string good = objpack::Build("p.dat", {{"TestThing", "A", false, ThingData("A", 1)}});
  // Rows start with enough valid numbers to reach the field they damage. For the offset past the
  // end, one name of length 0 and one entry come first, and 9999 is the last number read.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"three bytes", std::string("\x01\x00\x00", 3)},
      {"no names", ints({0, 0})},
      {"negative name count", ints({-1, 0})},
      {"name count beyond the file", ints({0x7FFFFFFF, 0})},
      {"name length beyond the file", ints({1, 1000}) + "abc"},
      {"negative name length", ints({1, -5, 0})},
      {"name without its zero", ints({1, 3}) + "abc" + ints({0})},
      {"no entry count", ints({1, 0})},
      {"negative entry count", ints({1, 0, -1})},
      {"entry count beyond the file", ints({1, 0, 1000000})},
      {"class index out of range", ints({1, 0, 1, 1, 5, 0})},
      {"negative instance index", ints({1, 0, 1, 1, 0, -1})},
      {"offset beyond the file", ints({1, 0, 1, 0, 0, 0, 0, 9999})},
      {"negative offset", ints({1, 0, 1, 0, 0, 0, 0, -4})},
      {"entry cut short", ints({1, 0, 1, 0, 0, 0, 0})},
      {"good table cut in half", good.substr(0, good.size() / 2)},
  };
  for (const auto& c : cases) {
    const std::string path = Write("bad.dat", c.bytes);
    ObjectPackage package(path.c_str());
    EXPECT_EQ(package.GetEntryCount(), 0) << c.what;
    // A refused table leaves the package in the same state as a missing file: no entries, and the
    // full path as its name.
    EXPECT_STREQ(package.GetName(), path.c_str()) << c.what;
    EXPECT_EQ(package.GetInstance(0), nullptr) << c.what;
  }
  // The untouched table still opens.
  ObjectPackage package(Write("good.dat", good).c_str());
  EXPECT_EQ(package.GetEntryCount(), 1);
}

TEST_F(ObjectPackageTest, HostileObjectDataFailsItsLoad) {
  const auto ints = [](std::initializer_list<int32_t> values) {
    std::string out;
    for (int32_t v : values) objpack::PutInt(out, v);
    return out;
  };
  const struct {
    const char* what;
    std::string data;
  } cases[] = {
      {"name longer than the file", ints({100000, 1})},
      {"empty name, payload missing", ints({0})},
      {"negative name count, payload missing", ints({-3})},
      {"name without its zero, payload missing", ints({2}) + "ab"},
  };
  for (const auto& c : cases) {
    const std::string path = WritePackage("data.dat", {{"TestThing", "X", false, c.data}});
    ObjectPackage package(path.c_str());
    // The table itself is valid here, unlike in the damaged tables above, so the entry must be
    // present and the failure must come from loading the object.
    ASSERT_EQ(package.GetEntryCount(), 1) << c.what;
    EXPECT_EQ(package.GetInstance(0), nullptr) << c.what;
  }
}

}  // namespace
