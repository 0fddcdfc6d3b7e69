// The engine's log and profiler objects (both empty by design; see their
// headers).
#include "core/system/diagnostics/LogBuffer.h"
#include "core/system/diagnostics/SimpleProfiler.h"

LogBuffer GLog;
SimpleProfiler GProfiler;
