// The engine's log and profiler objects (both empty by design; see their
// headers).
#include "core/system/LogBuffer.h"
#include "core/system/SimpleProfiler.h"

LogBuffer GLog;
SimpleProfiler GProfiler;
