#pragma once
// ObjectPackageCache: the engine's object packages by file name, each opened
// once and kept until the cache goes. The system object makes the cache at
// start-up and frees it, with every package in it, in the shut-down state;
// the world takes the packages of the items it creates from it.
//
// Get opens a package on its first request (a file that is missing or
// fails its checks opens as an empty package, ObjectPackage.h), so it never
// answers null. Names are compared exactly. Main thread only.

#include "core/base/HashMap.h"
#include "core/base/String.h"

class ObjectPackage;

class ObjectPackageCache {
 public:
  ObjectPackageCache() = default;
  // Deletes every package it holds.
  ~ObjectPackageCache();
  ObjectPackageCache(const ObjectPackageCache&) = delete;
  ObjectPackageCache& operator=(const ObjectPackageCache&) = delete;

  // The package cached under the name, else a new one opened from that
  // file and cached.
  ObjectPackage* Get(const String& name);
  int Size() const { return packages.EntryCount(); }

 private:
  HashMap<ObjectPackage*, 64> packages;
};
