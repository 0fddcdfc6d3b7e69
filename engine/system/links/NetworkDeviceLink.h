#pragma once
// The network device's link for the engine's system object (system/
// EngineLinks.h): a NetworkDevice2 on the engine's clock for the
// multiplayer states, its two passes, its public flag, starting a server
// or a client, a new level, the local player, and the HTTP layer of the
// online services (net/services/GameSpyServices.h).

class NetworkLink;

NetworkLink* NetworkDeviceLink();
