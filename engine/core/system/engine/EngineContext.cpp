#include "core/system/engine/EngineContext.h"

EngineHook<EngineContext> GEngineContext;
