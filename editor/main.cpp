// VexEditor: the host of the engine. Its start-up lives in CVexEditorApp; the
// program ends when the start-up says so (there is no message loop yet).
#include "editor/VexEditorApp.h"

namespace {
CVexEditorApp theApp;
}

int main(int argc, char** argv) {
  theApp.InitInstance(argc, argv);
  return theApp.ExitInstance();
}
