-- Definitions shared by every script: the engine's state numbers and the
-- messages the engine sends to Game_GetMsg.

EngineState = {
	ShutDown = 0,
	NoChange = 1,
	SinglePlayer = 2,
	DedicatedServer = 3,
	MultiplayerServer = 4,
	MultiplayerClient = 5,
}

Messages = {
	PlayerHitGround = "PLAYER_HIT_GROUND",
}

-- The game's version, as the dedicated-server launcher's title shows it.
ZJ_VERSION = "1.00"
