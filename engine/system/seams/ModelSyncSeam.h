#pragma once
// The synchronisers' link to the models of a running engine: a model's
// animation state written to and read from world frames (SetModelSyncLink).
// The engine's wiring installs it (system/wiring/EngineWiring.cpp).

class ModelSyncLink;

ModelSyncLink* EngineModelSyncLink();
