#pragma once
// Shared by the datagram and message-file fuzz targets: every UdpMessage
// reader, picked by number, and a program of readers driven by the bytes.

#include <cstdint>

#include "net/UdpMessage.h"

namespace fuzzudp {

constexpr int kReaders = 30;

// One reader, chosen by op; the results only have to exist.
inline void ReadOne(UdpMessage& m, int op) {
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

// A reader program: each byte picks the next reader. Seeks may go back, so
// the number of steps is bounded.
inline void ReadProgram(UdpMessage& m, int steps) {
  for (int step = 0; step < steps && !m.ReadFinished() && !m.Overrun(); ++step)
    ReadOne(m, m.ReadByte() % kReaders);
}

}  // namespace fuzzudp
