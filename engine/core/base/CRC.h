#pragma once
// The engine's CRC-32: the POSIX cksum checksum (polynomial 0x04C11DB7,
// most-significant bit first, the length fed in after the data, result
// complemented). It is both the file checksum and the hash of every HashMap
// key. GetStringCRC("abc") is 1219131554, as `printf abc | cksum` prints.

#include <cstddef>
#include <cstdint>

extern const uint32_t GCRCTable[256];

// Running form for data that arrives in pieces: start with crc = 0, feed every
// piece through CRCUpdate, then finish with the total length.
uint32_t CRCUpdate(uint32_t crc, const void* data, size_t size);
uint32_t CRCFinish(uint32_t crc, uint64_t length);

uint32_t GetCRC(const void* data, size_t size);
uint32_t GetStringCRC(const char* text);
