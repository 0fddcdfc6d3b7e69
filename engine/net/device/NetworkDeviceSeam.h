#pragma once
// The network device's seam for the engine's system object (core/system/
// EngineSeams.h): a NetworkDevice2 on the engine's clock for the
// multiplayer states, its two passes, its public flag, and the HTTP layer
// of the online services (net/services/GameSpyServices.h).
//
// Starting a server or a client (NetworkServer, NetworkClientAndConnect)
// and loading a level (LoadNewMap) are not in the device yet; until they
// are, the seam's base refuses them, so a "+dedicatedserver" or
// "+connect" start does not get past its first step.

class NetworkSeam;

NetworkSeam* NetworkDeviceSeam();
