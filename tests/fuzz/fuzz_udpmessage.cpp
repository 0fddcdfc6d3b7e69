// Arbitrary datagrams through every UdpMessage reader and through the string
// table: nothing may read outside the bytes, and every value must come back
// without undefined behaviour, whatever the peer sent.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/StringHashSystem2.h"
#include "net/UdpMessage.h"

namespace {

constexpr int kReaders = 30;

// One reader, chosen by op; the results only have to exist.
void ReadOne(UdpMessage& m, int op) {
  char scratch[64];
  switch (op) {
    case 0:
      m.ReadBool();
      break;
    case 1:
      m.ReadChar();
      break;
    case 2:
      m.ReadShort();
      break;
    case 3:
      m.ReadUShort();
      break;
    case 4:
      m.ReadLong();
      break;
    case 5:
      m.ReadFloat();
      break;
    case 6:
      m.ReadDouble();
      break;
    case 7:
      m.ReadVector();
      break;
    case 8:
      m.ReadQuaternion();
      break;
    case 9:
      m.ReadString();
      break;
    case 10:
      m.ReadStringNL();
      break;
    case 11:
      m.ReadData(scratch, m.PeekByte() % 64);
      break;
    case 12:
      m.PeekDouble();
      break;
    case 13:
      m.ReadPositionOptimized();
      break;
    case 14:
      m.ReadQuaternionOptimized();
      break;
    case 15:
      m.ReadQuaternionOptimized2();
      break;
    case 16:
      m.ReadNormalOptimized();
      break;
    case 17:
      m.ReadLinearVelocityOptimized();
      break;
    case 18:
      m.ReadAngularVelocityOptimized();
      break;
    case 19:
      m.ReadFloatSignedOptimized(0.01f);
      break;
    case 20:
      m.ReadFloatUnsignedOptimized(0.01f);
      break;
    case 21:
      m.ReadUpTo32767Optimized();
      break;
    case 22:
      m.ReadULongOptimized();
      break;
    case 23:
      m.ReadStateOptimized();
      break;
    case 24:
      m.ReadEntityRef();
      break;
    case 25:
      m.ReadBits(uint8_t(1 + m.PeekByte() % 8));
      break;
    case 26:
      m.ResetBitPos();
      break;
    case 27:
      m.ScrapData(m.PeekByte() - 16);
      break;
    case 28:
      m.Seek(m.GetPos() + m.PeekByte() - 128);
      break;
    default:
      m.ReadULong();
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 65536) return 0;
  // An exact-size heap copy, so the address sanitizer sees any byte beyond.
  std::vector<char> bytes(data, data + size);
  const int n = int(size);

  // Every reader from the start of the datagram.
  for (int op = 0; op < kReaders; ++op) {
    UdpMessage m(bytes.data(), n);
    ReadOne(m, op);
  }

  // A reader program: each byte picks the next reader. Seeks may go back,
  // so the number of steps is bounded.
  {
    UdpMessage m(bytes.data(), n);
    for (int step = 0; step < 4 * n && !m.ReadFinished() && !m.Overrun(); ++step)
      ReadOne(m, m.ReadByte() % kReaders);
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
