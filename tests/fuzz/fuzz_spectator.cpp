// Arbitrary bytes as the spectator proxy's outside data. The first byte
// chooses the reader:
//   0  a feed file, played by a node (each snapshot decoded on the one
//      before, blended into a recording watcher) and read record by record;
//   1  what a peer sends a relay's link after a good handshake, arriving in
//      pieces (frames split over reads, any kind, any length);
//   2  two snapshot messages, the second decoded on the first; what decodes
//      must encode and decode again to the same items.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/UdpMessage.h"
#include "net/proxy/SpectatorLinks.h"
#include "net/proxy/SpectatorProxy.h"
#include "net/proxy/SpectatorSnapshot.h"
#include "core/system/diagnostics/EngineLog.h"
#include "tests/fuzz/FuzzScratch.h"

namespace {

// The feed file, in the process's scratch folder.
struct Scratch {
  std::string path = fuzzscratch::Path("spectator.feed");
};

struct Watcher : SpectatorWatcher {
  int present = 0;
  bool Exists(const SnapshotItem& item) override { return (item.key & 1) != 0 && present > 0; }
  void Create(const SnapshotItem&) override { ++present; }
  void Remove(const SnapshotItem&) override { --present; }
  void Move(const SnapshotItem& older, const SnapshotItem& newer, float fraction) override {
    if (older.key != newer.key || !(fraction >= 0.0f && fraction <= 1.0f)) std::abort();
  }
};

void PlayFeed(const uint8_t* bytes, size_t size) {
  static const Scratch scratch;
  std::FILE* file = std::fopen(scratch.path.c_str(), "wb");
  if (!file) return;
  if (size) std::fwrite(bytes, 1, size, file);
  std::fclose(file);

  SpectatorSettings settings;
  settings.snapshotRate = 1000;
  Watcher watcher;
  SpectatorProxy player(false, 0, settings);
  player.SetWatcher(&watcher);
  if (player.StartPlayback(scratch.path)) {
    player.SetPaused(false);
    for (int i = 0; i < 400 && player.GetMode() == SpectatorProxy::kPlayback; ++i) player.Tick(0.002f);
  }

  SpectatorFeedFile feed(scratch.path, true);
  uint8_t kind;
  std::unique_ptr<UdpMessage> m;
  SpectatorSnapshot tail;
  bool haveTail = false;
  while (feed.Receive(kind, m)) {
    if (kind != spectator::kSnapshot) continue;
    SpectatorSnapshot s;
    if (DecodeSnapshot(m->GetBuffer(), size_t(m->GetSize()), haveTail ? &tail : nullptr, s)) {
      tail = std::move(s);
      haveTail = true;
    }
  }
}

void FeedLink(const uint8_t* bytes, size_t size) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends) != 0) return;
  SpectatorTransport link(3, ends[0], 0, 0, "k");
  const std::string request = std::string("\2\x04\0\0\0\0k\0\2", 9);
  (void)!write(ends[1], request.data(), request.size());
  uint64_t clock = 0;
  size_t at = 0;
  SpectatorSnapshot tail;
  bool haveTail = false;
  // Pieces of 1 to 64 bytes, their sizes taken from the input itself.
  while (link.GetState() != SpectatorTransport::kFailed && clock < 4000) {
    if (at < size) {
      const size_t piece = std::min<size_t>(size - at, 1 + bytes[at] % 64);
      const ssize_t sent = write(ends[1], bytes + at, piece);
      if (sent > 0) at += size_t(sent);
    }
    link.Update(clock++);
    uint8_t kind;
    std::unique_ptr<UdpMessage> m;
    while (link.Receive(kind, m)) {
      if (kind > spectator::kLastKind || m->GetSize() <= 0 ||
          uint32_t(m->GetSize()) > spectator::kMostMessageBytes)
        std::abort();
      SpectatorSnapshot s;
      if (kind == spectator::kSnapshot &&
          DecodeSnapshot(m->GetBuffer(), size_t(m->GetSize()), haveTail ? &tail : nullptr, s)) {
        tail = std::move(s);
        haveTail = true;
      }
    }
    if (at >= size && clock > 64) break;
  }
  // The link's own end is closed by the link.
  close(ends[1]);
}

void Decode(const uint8_t* bytes, size_t size) {
  if (size < 2) return;
  const size_t first = std::min<size_t>(size - 2, size_t(bytes[0]) | (size_t(bytes[1]) << 8));
  const char* older = reinterpret_cast<const char*>(bytes + 2);
  SpectatorSnapshot a;
  if (!DecodeSnapshot(older, first, nullptr, a)) return;
  SpectatorSnapshot b;
  if (!DecodeSnapshot(older + first, size - 2 - first, &a, b)) return;
  const std::string again = EncodeOn(b, &a);
  SpectatorSnapshot c;
  if (!DecodeSnapshot(again.data(), again.size(), &a, c) || c.items != b.items) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const bool quiet = [] {
    GEngineLog.SetTerminal(false);
    return true;
  }();
  (void)quiet;
  if (size == 0) return 0;
  switch (bytes[0] % 3) {
    case 0:
      PlayFeed(bytes + 1, size - 1);
      break;
    case 1:
      FeedLink(bytes + 1, size - 1);
      break;
    case 2:
      Decode(bytes + 1, size - 1);
      break;
  }
  return 0;
}
