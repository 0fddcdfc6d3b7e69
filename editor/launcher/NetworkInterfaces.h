#pragma once
// The computer's IPv4 addresses for the launcher's "Network Interface:"
// list, as "%d.%d.%d.%d": every address ("0.0.0.0") first, then those of
// the interfaces that are up (getifaddrs).
// The list is one for the life of the program: each fill adds only the
// addresses it does not hold yet.

#include <string>
#include <vector>

// The entry that binds the server to every address of the computer; the
// list's first.
inline constexpr const char* kEveryAddress = "0.0.0.0";

const std::vector<std::string>& ServerInterfaces();
void FillInterfaces();
// Adds the text unless an equal one is there.
void AddInterface(std::vector<std::string>& list, const std::string& address);
