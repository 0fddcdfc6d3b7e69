-- Campaign: the sample game's single-player levels on the level map, which
-- the main page's Levels button opens (VMENU.SwitchToMap) and the card
-- board's crystal leaves for. The engine calls:
--   Levels_FillMap()                 as the map opens: the levels, through
--                                    VMENU.AddLevelToMap
-- and the map's crystal starts the chosen level: it closes the map, names
-- the level in Lev._Name and asks the host to play it, which loads it
-- through Game:LoadLevel(name) (game.lua; a campaign level is the map pack
-- Data/maps/<name>.mpk) and then calls
--   Game:SwitchPlayerToPhysics(on)   the player anew at its start in the
--                                    level just loaded
--
-- Both levels lie in the first chapter: the sample level (its walker goes
-- on walking its rooms) and the cellar (data/maps/cellar.txt), each with
-- its picture (data/textures.txt, HUD/Map/levels/<name>).

Campaign = Campaign or {}
Campaign.Levels = {
	{ chapter = 0, name = "tworooms", title = "The Two Rooms", state = 1 },
	{ chapter = 0, name = "cellar", title = "The Cellar", state = 1 },
}

-- The map's card button is disabled on difficulty 0.
Game.Difficulty = Game.Difficulty or 1

function Levels_FillMap()
	for i, level in ipairs(Campaign.Levels) do
		VMENU.AddLevelToMap(level.chapter, level.name, level.title, "HUD/Map/levels/" .. level.name,
			"", i, level.state)
	end
end

-- The map pack of a campaign level; nil for any other name.
function Campaign.Pack(name)
	for _, level in ipairs(Campaign.Levels) do
		if level.name == name then return string.format("../Data/maps/%s.mpk", name) end
	end
	return nil
end

-- The level's world was released as it loaded, and the player with it: a
-- new one stands at the start (inside both levels). The walker walks only
-- the sample level's rooms. The host hid the world as it began the play:
-- it is shown again.
function Game:SwitchPlayerToPhysics(on)
	if not on then return end
	if WORLD and WORLD.SetGameVisible then WORLD.SetGameVisible(true) end
	if Player and not Player:Exists() then
		Player.Id = nil
		Player:Create()
	end
	if Game.Walker then
		Game.Walker:Release()
		Game.Walker = nil
	end
	if WORLD and WORLD.GetFileName() == "tworooms.mpk" then Game:StartWalker() end
end
