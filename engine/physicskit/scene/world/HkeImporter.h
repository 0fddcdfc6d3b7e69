#pragma once
// HkeImporter: reads a physics scene file (".hke", text or binary encoding)
// into an HkeWorld over the caller's kit world.
//
//   KitRef<KitWorld> kitWorld = kit.CreateWorld(desc);
//   HkeWorld scene(*kitWorld);
//   HkeReport report;
//   HkeImporter::ImportFile(GFileMan, "../data/models/arm.hke", scene, report);
//   ... scene.CountRigidBodies(), scene.GetRigidBody(i) ...
//
// The file is read whole into memory and handed to an HkeTokenReader. A file
// that cannot be opened or is empty imports nothing (false). Anything else
// imports: bad content is reported (HkeReport, the kit's error output) and
// skipped, and the import ends with what it could read. Whatever ends an
// import before its END_WORLD says why in the report (the kit's error
// output may be silenced).

#include <cstdint>
#include <span>

class GFileManager;
class HkeReport;
class HkeWorld;

class HkeImporter {
 public:
  // False, with the world untouched (and a line in the report), when bytes
  // is empty.
  static bool Import(std::span<const uint8_t> bytes, HkeWorld& world, HkeReport& report);
  static bool ImportFile(GFileManager& files, const char* path, HkeWorld& world, HkeReport& report);
};
