// Arbitrary datagrams through every UdpMessage reader and through the string
// table: nothing may read outside the bytes, and every value must come back
// without undefined behaviour, whatever the peer sent.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/StringHashSystem2.h"
#include "net/UdpMessage.h"
#include "tests/fuzz/FuzzUdpReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 65536) return 0;
  // An exact-size heap copy, so the address sanitizer sees any byte beyond.
  std::vector<char> bytes(data, data + size);
  const int n = int(size);

  // Every reader from the start of the datagram.
  for (int op = 0; op < fuzzudp::kReaders; ++op) {
    UdpMessage m(bytes.data(), n);
    fuzzudp::ReadOne(m, op);
  }

  {
    UdpMessage m(bytes.data(), n);
    fuzzudp::ReadProgram(m, 4 * n);
  }

  // The string table: the first two bytes set the receive boundary, then
  // records until the message ends or is refused.
  {
    UdpMessage m(bytes.data(), n);
    StringHashSystem2 table;
    table.SetFirstUnsureStringNumberToReceive(m.ReadUShort());
    while (!m.ReadFinished() && !m.Overrun()) table.ReadString(&m);
    StringHashSystem2 copy(table);
    copy.Clear();
  }

  // The stamp check, on its own copy (it shortens the size).
  {
    UdpMessage m(bytes.data(), n);
    if (m.CheckRemoveCRCStamp())
      while (!m.ReadFinished() && !m.Overrun()) m.ReadULongOptimized();
  }
  return 0;
}
