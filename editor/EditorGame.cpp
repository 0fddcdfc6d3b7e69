#include "editor/EditorGame.h"

// The hot keys (pause, console, demo speed, the HUD overlay) are read from
// the input system's key table; without an input system there is no key to
// handle.
void EditorGame::HandleInput() {}

EngineGame* CreateEditorGame() { return new EditorGame; }
