/*
 * Loads a scene file whole into memory and runs the world's import over it. Failures to open or
 * read end before the world is touched, each with a line in the report.
 */
#include "physicskit/scene/world/HkeImporter.h"

#include <vector>

#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "physicskit/scene/reader/HkeReport.h"
#include "physicskit/scene/reader/HkeTokenReader.h"
#include "physicskit/scene/world/HkeWorld.h"

bool HkeImporter::Import(std::span<const uint8_t> bytes, HkeWorld& world, HkeReport& report) {
  if (bytes.empty()) {
    report.AddMessage("The scene file is empty; nothing was imported.");
    return false;
  }
  HkeTokenReader reader(bytes);
  world.Import(reader, report);
  // True means the import ran, not that the content was sound; problems found on the way do not
  // change the result.
  return true;
}

bool HkeImporter::ImportFile(GFileManager& files, const char* path, HkeWorld& world,
                             HkeReport& report) {
  GFile* file = files.CreateFileReader(path, "rb");
  if (!file) {
    report.AddMessage("The scene file could not be opened; nothing was imported.");
    return false;
  }
  // A negative size counts as zero, so such a file is reported as empty by Import.
  std::vector<uint8_t> bytes(size_t(std::max<int32_t>(file->GetSize(), 0)));
  const bool read =
      bytes.empty() || file->Read(bytes.data(), int(bytes.size())) == int(bytes.size());
  // Closed before the result is tested, so a short read releases the file too.
  files.Close(file);
  if (!read) {
    report.AddMessage("The scene file could not be read whole; nothing was imported.");
    return false;
  }
  return Import(bytes, world, report);
}
