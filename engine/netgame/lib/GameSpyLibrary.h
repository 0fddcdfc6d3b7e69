#pragma once
// The GAMESPY library: the scripts describe a running server to server
// browsers by filling the network device's ServerInfo, from which the
// query responder (and the online services, were they reachable) answer.
// Every function works on the NET library's device (NetLibraryDevice) and
// does nothing without one; none returns a value.
//
// Numbers absent are 0. A text argument that is absent or not a text (or
// number) leaves its field as it was, so a script that passes only some
// fields changes only those. Every argument is read before anything is
// stored: a call that raises an argument error changes nothing.

#include <lua.hpp>

extern const luaL_Reg kGameSpyLibrary[];
