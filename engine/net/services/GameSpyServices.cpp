/*
 * Forwards start, think and stop to one HTTP layer, built on first use, and gives the other
 * services fixed or empty answers.
 */
#include "net/services/GameSpyServices.h"

namespace gamespy {

bool IsAvailable() { return false; }

net::HttpLayer& Http() {
  static net::HttpLayer layer;
  return layer;
}

void StartHttp() { Http().Start(); }

void ThinkHttp() { Http().Think(); }

void StopHttp() { Http().Stop(); }

void ReportUsage(bool) {}

void ServerStateChanged() {}

void NatThink() {}

void NatHandleDatagram(const char*, int, const IpAddress&) {}

}  // namespace gamespy
