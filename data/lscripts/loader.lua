-- The game's entry point, run by the host before the engine starts: it
-- loads the scripts that provide what the engine calls on the game (the
-- texts, the Game table, the per-frame functions, the menu's table, the card board's,
-- the campaign's levels on the level map, the multiplayer scoreboard, the
-- dedicated-server launcher's console page).

DoFile("../Data/LScripts/Text.lua")
DoFile("../Data/LScripts/Game.lua")
DoFile("../Data/LScripts/Player.lua")
DoFile("../Data/LScripts/Walker.lua")
DoFile("../Data/LScripts/Menu.lua")
DoFile("../Data/LScripts/Multiplayer.lua")
DoFile("../Data/LScripts/Board.lua")
DoFile("../Data/LScripts/Figure.lua")
DoFile("../Data/LScripts/Campaign.lua")
DoFile("../Data/LScripts/Scoreboard.lua")
DoFile("../Data/LScripts/NetPlayers.lua")
DoFile("../Data/LScripts/Demo.lua")
DoFile("../Data/LScripts/ServerConsole.lua")
