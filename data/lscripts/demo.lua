-- Demos: recording a run and playing it back through the console's demo
-- functions (CONSOLE.DemoRecord, DemoPlay, DemoStop, DemoIsPlaying,
-- DemoRecordPlayer, DemoGetLastFPS), and every hook the engine's demo
-- recorder calls on the scripts.
--
-- Cfg.RecordDemo = "name" records the run into Recordings/name.zjd from
-- its first tick until the game closes.
-- Cfg.PlayDemo = "name" plays that recording back as a time demo from the
-- first tick instead of playing: the game's own ticks stand still, the
-- recording moves the camera and the entities, and when it ends the game
-- prints the frames per second it measured (and closes when
-- Cfg.QuitAfterDemo is 1). A recording that does not play (missing,
-- damaged) ends the run with status 1.

Demo = {}
Hud = Hud or {}

local function Setting(key)
	local value = Cfg and Cfg[key]
	if type(value) == "string" and value ~= "" then return value end
	return nil
end

function Demo.Playing() return CONSOLE and CONSOLE.DemoIsPlaying() end

-- Starts what the configuration asks for, once, at the first tick.
function Demo.Start()
	if Demo.Started or not CONSOLE then return end
	Demo.Started = true
	local play, record = Setting("PlayDemo"), Setting("RecordDemo")
	if play then
		print(string.format("Sample game: playing the recording %s as a time demo", play))
		CONSOLE.DemoPlay(play, true)
		if not CONSOLE.DemoIsPlaying() then
			-- The engine's log has said why; a time demo that never played
			-- measured nothing, and the run ends as a failure.
			print(string.format("Sample game: the recording %s did not play (Recordings/%s.zjd "
				.. "is missing or damaged); no time demo, closing", play, play))
			Exit(1)
			return
		end
		Demo.Played = play
	elseif record then
		print(string.format("Sample game: recording the run into %s", record))
		CONSOLE.DemoRecord(record)
	end
end

-- The recorder asks for the frame's view record here, once per recorded
-- frame: the camera of the view (the four numbers are the player's and
-- are not used).
function Game:RecordPlayers()
	CONSOLE.DemoRecordPlayer(Player and Player.Id or 0, 0, 0, 0)
end

-- The map the frames are in: the level's file name, "" before one loaded.
function Game_DemoGetMapName()
	return WORLD and WORLD.GetFileName() or ""
end

-- A recording's map: the sample game's levels are map packs in
-- Data/maps/, loaded again only when another one stands.
function Game_DemoLoadLevel(name)
	if not WORLD or WORLD.GetFileName() == name then return end
	if not string.find(name, "^[%w_]+%.mpk$") then
		print(string.format("Sample game: the recording's level %q is none of ours", name))
		return
	end
	Game:PlayLevel("../Data/maps/" .. name)
end

-- Playback switches the game's own thinking off...
function GlobalAIDisable() Game.AIDisabled = true end

-- ...and once it ends the engine asks for a new level; after a demo the
-- sample game says what the time demo measured instead, and otherwise ends
-- its level as the game's own NewLevel does.
local GameNewLevel = Game.NewLevel

function Game:NewLevel(name, a, b, fade)
	Game.AIDisabled = false
	if Demo.Played then
		print(string.format("Sample game: time demo %s: %.2f frames per second", Demo.Played,
			CONSOLE.DemoGetLastFPS() or 0))
		Demo.Played = nil
		if Cfg and tonumber(Cfg.QuitAfterDemo) == 1 then Exit() end
	elseif GameNewLevel then
		GameNewLevel(self, name, a, b, fade)
	end
end

-- The game's ticks: the configured demo starts first, and while one plays
-- the game's own per-frame work (player, walker, figure, camera) waits.
local GameTick, GameTick2, GameClose = Game_Tick, Game_Tick2, Game.Close

function Game_Tick(seconds)
	Demo.Start()
	if Demo.Playing() then return end
	GameTick(seconds)
end

function Game_Tick2(seconds)
	if Demo.Playing() then return end
	GameTick2(seconds)
end

function Game:Close()
	if CONSOLE then CONSOLE.DemoStop() end
	GameClose(self)
end
