/*
 * Defines the single link that Engine() asks on every call.
 */
#include "core/system/engine/EngineContext.h"

EngineLink<EngineContext> GEngineContext;
