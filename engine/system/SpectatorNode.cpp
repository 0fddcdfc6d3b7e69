/*
 * Turns the command line's spectator words into settings, and the settings into one running proxy
 * node. Take handles one option per call and fills a SpectatorOptions; the SpectatorRun
 * constructor copies that into the proxy's settings and starts it as the player of a feed, a relay
 * or a source. Only a source is given the world capture, which writes each entity with a positive
 * id as one snapshot item. After that Tick drives the node until the run is destroyed.
 */
#include "system/SpectatorNode.h"

#include <cstdlib>
#include <cstring>

#include "core/system/diagnostics/EngineLog.h"
#include "platform/net/UdpSocket.h"
#include "world/World.h"

namespace {

// A decimal number within [0, most]; false for anything else.
bool Number(const char* text, unsigned long most, unsigned long& out) {
  // The digit test refuses the signs and blanks that strtoul would accept, and nine digits reach
  // at most 999,999,999, which fits even a 32-bit unsigned long, so the conversion cannot
  // overflow.
  if (!text || !*text || std::strspn(text, "0123456789") != std::strlen(text) || std::strlen(text) > 9)
    return false;
  out = std::strtoul(text, nullptr, 10);
  return out <= most;
}

void PutFloat(std::string& out, float v) { out.append(reinterpret_cast<const char*>(&v), 4); }

// The options that take the next word, by index (Take's cases); -1 for
// any other word.
int WithArgument(const char* option) {
  // Take switches on these positions: a name put in the middle would shift every later case, so a
  // new one goes at the end with its own case.
  static const char* const kWithArgument[] = {
      "+spectatorrelay",  "+spectatorsecret", "+spectatorsourcesecret", "+spectatorport",
      "+spectatordelay",  "+spectatorbuffer", "+spectatorrate",         "+spectatorrecord",
      "+spectatorregistry", "+spectatorplay"};
  for (int i = 0; i < int(std::size(kWithArgument)); ++i)
    if (std::strcmp(option, kWithArgument[i]) == 0) return i;
  return -1;
}

}  // namespace

int SpectatorOptions::Arguments(const char* option) {
  // A flag is named both here and in Take, and the two must agree on how many words it uses.
  if (std::strcmp(option, "+spectatorsource") == 0 || std::strcmp(option, "+spectatorpublic") == 0)
    return 0;
  return WithArgument(option) >= 0 ? 1 : -1;
}

int SpectatorOptions::Take(const char* option, const char* next) {
  if (std::strcmp(option, "+spectatorsource") == 0) {
    source = true;
    return 1;
  }
  if (std::strcmp(option, "+spectatorpublic") == 0) {
    listenPublic = true;
    return 1;
  }
  const int which = WithArgument(option);
  if (which < 0) return 0;
  if (!next) return 1;
  unsigned long n = 0;
  switch (which) {
    case 0:
      relayTarget = next;
      break;
    case 1:
      secret = next;
      break;
    case 2:
      sourceSecret = next;
      // Recorded apart from the text, so that the run can tell a source secret given as an empty
      // word from none given.
      sourceSecretGiven = true;
      break;
    case 3:
      if (Number(next, 65535, n)) port = uint16_t(n);
      else GEngineLog.Print("+spectatorport %s is no port; keeping %d", PrintableText(next).c_str(), port);
      break;
    case 4:
      if (Number(next, 3'600'000, n)) delayMs = uint32_t(n);
      break;
    case 5:
      if (Number(next, 3'600'000, n)) bufferMs = uint32_t(n);
      break;
    case 6:
      if (Number(next, 1000, n)) rate = uint16_t(n);
      break;
    case 7:
      recordFile = next;
      break;
    case 8:
      registry = next;
      break;
    case 9:
      playFile = next;
      break;
  }
  // A refused number still uses up its word: "+spectatorrate 5000" leaves rate as it was and
  // returns 2, so 5000 is not taken for the next option.
  return 2;
}

void WorldSpectatorCapture::Capture(std::vector<SnapshotItem>& items) {
  World* w = world ? world : EngineWorld();
  if (!w) return;
  for (Entity* e = w->FirstEntity(); e; e = e->NextInWorld()) {
    // The key is unsigned: an id of -1 would turn into 4294967295, so ids below 1 stay out.
    if (e->id <= 0) continue;
    SnapshotItem item;
    item.key = uint32_t(e->id);
    item.kind = uint8_t(e->kind);
    const Vector& p = e->GetPosition();
    const Quaternion& q = e->GetRotation();
    PutFloat(item.record, p.x);
    PutFloat(item.record, p.y);
    PutFloat(item.record, p.z);
    PutFloat(item.record, q.x);
    PutFloat(item.record, q.y);
    PutFloat(item.record, q.z);
    PutFloat(item.record, q.w);
    items.push_back(std::move(item));
  }
}

SpectatorRun::SpectatorRun(const SpectatorOptions& options, const std::string& interfaceText) {
  SpectatorSettings settings;
  settings.listenPort = options.port;
  settings.secret = options.secret;
  settings.upstreamSecret = options.sourceSecretGiven ? options.sourceSecret : options.secret;
  settings.snapshotRate = options.rate;
  settings.spectatorBufferMs = options.bufferMs;
  settings.listenPublic = options.listenPublic;
  settings.listenInterface = interfaceText;
  node = std::make_unique<SpectatorProxy>(!options.RunsAlone(), options.delayMs, settings);
  if (options.Playback()) {
    if (node->StartPlayback(options.playFile)) {
      node->SetPaused(false);
      GEngineLog.Print("RUVE playback: %d snapshots a second, serving spectators %u ms behind", options.rate,
                       options.bufferMs);
    }
  } else if (options.Relay() && options.relayTarget.empty()) {
    // The greeting names the game, as the query port does.
    node->Configure(options.registry, "vexador", interfaceText);
    if (node->GetStep() == SpectatorProxy::kGreet)
      GEngineLog.Print("RUVE relay: asking registry %s for a source, serving spectators %u ms behind",
                       PrintableText(options.registry).c_str(), options.bufferMs);
  } else if (options.Relay()) {
    const std::string& target = options.relayTarget;
    const size_t colon = target.rfind(':');
    uint32_t address = 0;
    unsigned long port = 0;
    const std::string host = colon == std::string::npos ? target : target.substr(0, colon);
    // "host:3500" gives 3500 and a bare "host" falls back to 3459, but "host:", "host:0" and
    // "host:70000" have a colon without a usable port and are refused below.
    const bool portGiven = colon != std::string::npos && Number(target.c_str() + colon + 1, 65535, port) && port;
    if (!portGiven) port = 3459;
    if ((colon != std::string::npos && !portGiven) ||
        !(net::ParseDottedQuad(host.c_str(), address) || net::LookupIPv4(host.c_str(), address))) {
      GEngineLog.Print("RUVE relay: cannot reach source '%s'", PrintableText(target).c_str());
    } else {
      GEngineLog.Print("RUVE relay: source %s, serving spectators %u ms behind", PrintableText(target).c_str(),
                       options.bufferMs);
      node->ConnectToSource(address, uint16_t(port));
    }
  } else {
    node->SetCaptureSource(&capture);
    node->SetCapture(true);
    GEngineLog.Print("RUVE source: %d snapshots a second, held %u ms", options.rate, options.delayMs);
  }
  // Reached from every branch, even when the playback did not start or the source could not be
  // resolved.
  if (!options.recordFile.empty()) node->StartRecording(options.recordFile);
}

// A source's node was given the address of capture, so the node must go while capture still
// exists.
SpectatorRun::~SpectatorRun() { node.reset(); }

void SpectatorRun::Tick(double seconds) { node->Tick(float(seconds)); }
