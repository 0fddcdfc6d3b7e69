// The engine's object-package writer: what it writes the package reader
// opens, entry for entry, byte for byte the layout the test-side builder
// makes of the same objects.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/files/GFile.h"
#include "core/objects/ObjectPackage.h"
#include "core/objects/ObjectPackageWriter.h"
#include "tests/core/objects/ObjectPackageWriter.h"
#include "tests/support/TempFolder.h"

namespace {

// The Object part, then one int32 payload.
class WrittenThing : public Object {
 public:
  // Object::Load takes the stored name first, so the payload is read from right behind it. A base
  // load that fails, or fewer than four bytes left, makes the whole load false.
  bool Load(GFile* file) override {
    return Object::Load(file) && file->Read(&payload, 4) == 4;
  }
  bool Save(GFile* file) override {
    return Object::Save(file) && file->Write(&payload, 4) == 4;
  }
  const char* GetClassName() const override { return "WrittenThing"; }
  int32_t payload = 0;
  static FactoryRegistration registration;
};
FactoryRegistration WrittenThing::registration("WrittenThing", CreateObjectOf<WrittenThing>);

// The bytes one WrittenThing should save, put together without its Save: "first" with 11 gives 4 +
// 6 + 4 = 14 bytes, an empty name with -7 gives 4 + 4 = 8.
std::string Stored(const std::string& name, int32_t payload) {
  std::string data = objpack::StoredName(name);
  objpack::PutInt(data, payload);
  return data;
}

TEST(ObjectPackageWriterTest, WhatItWritesTheReaderOpensEntryForEntry) {
  TempFolder folder;
  WrittenThing first, second;
  first.name = "first";
  first.payload = 11;
  second.payload = -7;  // an empty Object name
  ObjectPackageWriter writer("pkg");
  ASSERT_TRUE(writer.Add(first, "first"));
  ASSERT_TRUE(writer.Add(second, "second"));
  EXPECT_FALSE(writer.Add(first, "")) << "an entry needs an instance name";
  EXPECT_EQ(writer.EntryCount(), 2);
  const std::string path = folder.Path() + "/things.dat";
  ASSERT_TRUE(writer.WriteFile(path.c_str()));

  // The names are pkg, WrittenThing, first and second, the class name stored once for both
  // entries. They and the entry count take 54 bytes and each entry 20, so the first object's bytes
  // begin at 94 and the second's at 94 + 14 = 108.
  EXPECT_EQ(TempFolder::Read(path),
            objpack::Build("pkg", {{"WrittenThing", "first", false, Stored("first", 11)},
                                   {"WrittenThing", "second", false, Stored("", -7)}}));

  ObjectPackage package(path.c_str());
  ASSERT_EQ(package.GetEntryCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_STREQ(package.GetEntryClassName(i).AsChar(), "WrittenThing");
    auto* thing = dynamic_cast<WrittenThing*>(package.GetInstance(i));
    ASSERT_NE(thing, nullptr) << i;
    EXPECT_EQ(thing->payload, i == 0 ? 11 : -7);
    package.RemoveInstance(thing);
    delete thing;
  }
  // Entry 1 was saved with an empty Object name, so this text has to come from the entry's
  // instance name.
  EXPECT_STREQ(package.GetObjectName(1).AsChar(), "second");
}

TEST(ObjectPackageWriterTest, AnEmptyPackageIsItsNameAlone) {
  GMemFile file;
  file.OpenGrowable("empty", "", nullptr);
  ASSERT_TRUE(ObjectPackageWriter("").Write(file));
  // Three int32 values are expected, 12 bytes: one name, its length 0, and no entries.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetPtr()), size_t(file.GetSize())),
            objpack::Build("", {}));
}

}  // namespace
