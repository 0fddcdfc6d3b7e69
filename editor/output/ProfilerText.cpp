/*
 * Joins the profiler's report with two counter lines, which are added only when the engine, its
 * network device and the byte counts are all there.
 */
#include "editor/output/ProfilerText.h"

#include <algorithm>

#include "core/system/diagnostics/SimpleProfiler.h"
#include "system/ORVSystem.h"
#include "system/seams/EngineSeams.h"

std::string ByteBar(uint64_t count) {
  // Whole thousands count: 999 gives no letter, 2999 gives two, and 5000000 stops at 1000.
  return std::string(size_t(std::min(count / 1000, kMaxBarLetters)), 'O');
}

std::string NetworkByteLines(uint64_t sent, uint64_t received) {
  return "Bytes sent: " + std::to_string(sent) + " " + ByteBar(sent) +
         "\nBytes received: " + std::to_string(received) + " " + ByteBar(received) + "\n";
}

std::string ProfilerWindowText() {
  const String profile = GProfiler.GetTextInfo();
  std::string text = profile.AsChar() ? profile.AsChar() : "";
  uint64_t sent = 0, received = 0;
  if (GEngine && GEngine->network &&
      GetEngineSeams().network->GetByteCounts(GEngine->network, sent, received))
    text += NetworkByteLines(sent, received);
  return text;
}
