#pragma once
// A small jointed figure made by the model tool: "models/fig.zjmdl" with
// three shapes (a, b, c) over the joints ROOOT, leg and arm, and the clips
// "walk", "run" and "idle" beside it. Its root joint bears the name
// movement curves are made again from when a record is read. Tests, fuzz
// targets and their seeds write it into a data folder of their own.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tools/modeltool/ModelDescription.h"

inline constexpr const char* kTestFigureName = "fig";

// Writes <dataFolder>/models/fig.zjmdl and its clips; false with a message
// when the model tool refuses the description.
inline bool WriteTestFigure(const std::string& dataFolder, std::string& message) {
  const char* description =
      "joint ROOOT - 0 1 0\n"
      "joint leg ROOOT 0.1 -0.5 0\n"
      "joint arm ROOOT -0.2 0.4 0\n"
      "shape a skin\n"
      "box ROOOT -0.1 0.9 -0.1 0.1 1.2 0.1\n"
      "shape b skin\n"
      "box leg 0 0 -0.05 0.2 0.5 0.05\n"
      "shape c skin\n"
      "box arm -0.3 1.0 -0.05 -0.1 1.4 0.05\n"
      "clip walk 1.0 4\n"
      "move ROOOT 0 0 0  0 0 0.1  0 0 0.2  0 0 0.3\n"
      "turn leg x 0 20 0 -20\n"
      "clip run 0.5 4\n"
      "turn leg x 0 40 0 -40\n"
      "turn arm x 0 -30 0 30\n"
      "clip idle 2.0 2\n"
      "turn arm z 0 5\n";
  modeltool::ModelFiles files;
  if (!modeltool::BuildModel(kTestFigureName, description, files, message)) return false;
  const std::string models = dataFolder + "/models/";
  mkdir(dataFolder.c_str(), 0777);
  mkdir(models.c_str(), 0777);
  auto write = [](const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return bool(out);
  };
  bool ok = write(models + kTestFigureName + ".zjmdl", files.package);
  for (const auto& [clip, bytes] : files.clips)
    ok = ok && write(models + kTestFigureName + "." + clip + ".ani", bytes);
  if (!ok) message = "cannot write into " + models;
  return ok;
}

// Removes what WriteTestFigure wrote and the folders it made (they are
// left when something else is in them).
inline void RemoveTestFigure(const std::string& dataFolder) {
  const std::string models = dataFolder + "/models/";
  for (const char* file : {".zjmdl", ".walk.ani", ".run.ani", ".idle.ani"})
    std::remove((models + kTestFigureName + file).c_str());
  rmdir(models.c_str());
  rmdir(dataFolder.c_str());
}
