#pragma once
// The small figure of FigureFiles.h written into a scratch data folder,
// which becomes the engine's data folder while the object lives.

#include <gtest/gtest.h>

#include <string>

#include "core/files/DataPath.h"
#include "tests/support/FigureFiles.h"
#include "tests/support/TempFolder.h"

class TestFigure {
 public:
  static constexpr const char* kName = kTestFigureName;

  TestFigure() {
    std::string message;
    ok = WriteTestFigure(folder.Path(), message);
    EXPECT_TRUE(ok) << message;
    SetDataFolder((folder.Path() + "/").c_str());
  }
  ~TestFigure() { SetDataFolder(nullptr); }
  TestFigure(const TestFigure&) = delete;
  TestFigure& operator=(const TestFigure&) = delete;

  TempFolder folder;
  bool ok = false;
};
