#include "core/objects/ObjectPackageCache.h"

#include "core/objects/ObjectPackage.h"

ObjectPackageCache::~ObjectPackageCache() {
  // Nothing is ever removed, so every entry holds a package.
  for (int i = 0; i < packages.EntryCount(); ++i) delete packages.EntryAt(i).value;
}

ObjectPackage* ObjectPackageCache::Get(const String& name) {
  if (ObjectPackage* cached = packages.GetValue(name)) return cached;
  ObjectPackage* package = new ObjectPackage(name);
  *packages.Insert(name) = package;
  return package;
}
