#pragma once
// The profiler window's text: the engine profiler's text, then, while the
// engine has a network device, its byte counters, each with a bar of one
// 'O' per whole thousand bytes. A bar stops at kMaxBarLetters, so a server
// that has sent gigabytes does not fill the window with millions of
// letters.

#include <cstdint>
#include <string>

constexpr uint64_t kMaxBarLetters = 1000;

// The bar of a count: count / 1000 letters 'O', at most kMaxBarLetters.
std::string ByteBar(uint64_t count);
// "Bytes sent: %d %s\n" and "Bytes received: %d %s\n" with their bars.
std::string NetworkByteLines(uint64_t sent, uint64_t received);
// The whole text from the engine as it is now (GProfiler, GEngine).
std::string ProfilerWindowText();
