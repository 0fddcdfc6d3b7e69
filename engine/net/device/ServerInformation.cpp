// The server's status text, kept in its ServerInfo for the query answers.
#include "net/device/NetworkDevice2.h"
#include "net/services/GameSpyServices.h"

// Derives the status text from gameStateIndex; states 1 and 2 turn on whether another player, not
// a spectator, would fit. An unknown index keeps the old text.
void NetworkDevice2::UpdateGameState() {
  const char* text = nullptr;
  switch (serverInfo.gameStateIndex) {
    case 0: text = "closedwaiting"; break;
    case 1: text = CanConnectNewClient(false) ? "openwaiting" : "closedwaiting"; break;
    case 2: text = CanConnectNewClient(false) ? "openplaying" : "closedplaying"; break;
    case 3: text = "exiting"; break;
    default: return;
  }
  // An unchanged text returns here, so gamespy hears of real changes only.
  if (serverInfo.statusText == String(text)) return;
  serverInfo.statusText = text;
  if (gameSpyReporting) gamespy::ServerStateChanged();
}
