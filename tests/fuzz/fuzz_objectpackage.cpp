// Arbitrary bytes as an object package file: the table is opened, then every
// entry is loaded (as the stored class and as another), named and looked up.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/files/GFile.h"
#include "core/objects/ObjectPackage.h"
#include "tests/fuzz/FuzzScratch.h"

namespace {

// Reads the Object part and a counted payload, as typical classes do.
class FuzzThing : public Object {
 public:
  bool Load(GFile* file) override {
    if (!Object::Load(file)) return false;
    unsigned char bytes[4];
    return file->Read(bytes, 4) == 4;
  }
  const char* GetClassName() const override { return "fuzzthing"; }
};

FactoryRegistration registerThing("fuzzthing", CreateObjectOf<FuzzThing>);

// The package is read through the file manager, so each input goes to a
// file in the process's scratch folder.
const std::string& PackagePath() {
  static const std::string path = fuzzscratch::Path("package.dat");
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::FILE* file = std::fopen(PackagePath().c_str(), "wb");
  if (!file) return 0;
  std::fwrite(bytes, 1, size, file);
  std::fclose(file);

  ObjectPackage package(PackagePath().c_str());
  // Every object handed out is taken back from the package and destroyed at
  // once, so each lives in at most one entry and none leaks.
  const auto drop = [&package](Object* object) {
    if (!object) return;
    package.RemoveInstance(object);
    delete object;
  };
  for (int i = 0; i < package.GetEntryCount(); ++i) {
    const String name = package.GetObjectName(i);
    drop(package.GetInstance(i, "fuzzthing"));
    if (Object* stored = package.GetInstance(i)) package.Delete(stored);
    drop(package.GetInstance("fuzzthing", name.AsChar()));
  }
  package.RemoveObject(package.CreateObject("fuzzthing"));
  const ObjectPackage copy(package);
  copy.GetName();
  return 0;
}
