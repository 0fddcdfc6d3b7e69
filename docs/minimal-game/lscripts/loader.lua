-- A minimal game: the two-room sample level, a player walked by the keys
-- (W/A/S/D, Space; the mouse turns the view), three crates dropped into
-- the store, a chime at the start, F5 to save and F9 to load. Every name
-- the engine calls is defined here (see docs/script-hooks.md for when each
-- is called); a game of more files loads them from here with
-- DoFile("../Data/LScripts/<file>.lua").

Game = { Ticks = 0 }
-- The host writes Editor.Enabled once the engine runs.
Editor = { Enabled = false }
-- The weapon keys write Game.SwitchFire[n].
Game.SwitchFire = {}

local Level = "../Data/maps/tworooms.mpk"
-- The crates' look: the mesh "box" of the object package leveltool --items
-- made from data/items/boxes.txt (its texture items/crate lies in
-- Data/textures/items/).
local Crates = "../Data/items/boxes.dat"
local SaveFile = "../Data/minimal.sav"
local Player = { Size = 0.85, Yaw = 60, Pitch = 0 }
local Boxes = {}

-- The engine's state switches (2 is single player).
function Game:OnSwitchToState(state) end
function Game:BeforeChangeGameType(state) end
function Game:AfterChangeGameType() end

-- Once the game object exists: the level, the player, the boxes.
function Game:Init()
	-- With "+map <pack>" the engine has loaded that level already.
	if not WORLD.GetFileName() then WORLD.LoadMap(Level) end
	WORLD.Init(0.02)
	VMENU.ActivateLoadingScreen(false)
	INP.LoadBindings()

	Player.Id = ENTITY.Create(0, "", "player")
	ENTITY.PO_Create(Player.Id, 100, Player.Size)     -- 100: a walking player
	ENTITY.PO_SetPawnHeadPos(Player.Id, 2, 1.75, 7.5)

	-- Kind 1, a mesh of an object package, draws; kind 0 draws nothing.
	for i = 1, 3 do
		local box = ENTITY.Create(1, Crates, "box")
		WORLD.AddEntity(box)
		ENTITY.SetPosition(box, 11 + 1.5 * i, 1.5 + 0.6 * i, 5)
		-- 1: a ball of radius 1.1 x 0.2 = 0.22, the crate's own half width.
		ENTITY.PO_Create(box, 1, 0.2)
		table.insert(Boxes, box)
	end
	print(string.format("Minimal game: level %s, player %d, %d boxes",
		tostring(WORLD.GetFileName()), Player.Id, table.getn(Boxes)))
	-- The sound engine is open when Cfg.SoundProvider3D names a provider
	-- (main/cfg.lua); without one Play2D answers -1. "start" is
	-- ../Data/Sounds/start.wav.
	print(string.format("Minimal game: the chime plays, handle %d", SOUND.Play2D("start")))
end

-- Save games: a save holds the crates (kind 1) and the level's changes,
-- never the player (kind 0), who stays where it stands. A load brings the
-- crates back under their ids and then calls SaveGame:AfterLoadEntities,
-- which every game must define.
SaveGame = {}
function SaveGame:AfterLoadEntities()
	local back = 0
	for _, box in ipairs(Boxes) do
		if ENTITY.PO_Exist(box) then back = back + 1 end
	end
	print(string.format("Minimal game: %d boxes back after the load", back))
end

-- The height of box 1, for the prints below.
local function BoxHeight()
	local _, y = ENTITY.GetPosition(Boxes[1])
	return y
end

local function Save()
	print(string.format("Minimal game: %s at tick %d, box 1 at height %.2f",
		WORLD.SaveGame(SaveFile) and "saved" or "not saved", Game.Ticks, BoxHeight()))
end

local function Load()
	-- The load brings the sounds it holds back paused: they play on from here.
	local loaded = WORLD.LoadGame(SaveFile)
	SOUND.SaveGame_ResumeSounds()
	print(string.format("Minimal game: %s at tick %d, box 1 at height %.2f",
		loaded and "loaded" or "not loaded", Game.Ticks, BoxHeight()))
end

-- Windows key codes: F5 and F9.
local KeySave, KeyLoad = 0x74, 0x78

-- The look and side vectors of a yaw and pitch in degrees.
local function Vectors(yaw, pitch)
	local y, p = math.rad(yaw), math.rad(pitch)
	return math.sin(y) * math.cos(p), -math.sin(p), -math.cos(y) * math.cos(p),
		math.cos(y), 0, math.sin(y)
end

-- Each tick, before the physics step: the player's move from the keys.
function Game_Tick(seconds)
	Game.Ticks = Game.Ticks + 1
	local bits = 0
	for _, bit in ipairs({ 0x02, 0x04, 0x08, 0x10, 0x20 }) do
		if INP.Action(bit) then bits = bits + bit end
	end
	if MOUSE.IsLocked() then
		local dx, dy = MOUSE.GetDelta()
		Player.Yaw = Player.Yaw + dx
		Player.Pitch = math.max(-89, math.min(89, Player.Pitch + dy))
	end
	ENTITY.PO_SetAction(Player.Id, bits)
	PLAYER.ExecAction(Player.Id, 0, Vectors(Player.Yaw, Player.Pitch))
	if INP.Key(KeySave) == 1 or Game.Ticks == Cfg.SaveAtTick then Save() end
	if INP.Key(KeyLoad) == 1 or Game.Ticks == Cfg.LoadAtTick then Load() end
end

-- After the physics step: the camera at the player's eyes.
function Game_Tick2(seconds)
	CAM.SetPos(ENTITY.PO_GetPawnHeadPos(Player.Id))
	CAM.SetAng(Player.Yaw, Player.Pitch, 0)
	if Cfg.QuitAfterTicks > 0 and Game.Ticks >= Cfg.QuitAfterTicks then
		local x, feet, z = ENTITY.PO_GetPawnFloorPos(Player.Id)
		print(string.format("Minimal game: %d ticks; box 1 at height %.2f, the player's feet at %.2f (%.2f, %.2f)",
			Game.Ticks, BoxHeight(), feet, x, z))
		Exit()
	end
end

-- A network game's third step (not called in single player).
function Game_Tick3(seconds) end
-- The end of every pass of the engine's loop.
function Game_GC() end
-- Each frame: after the world is drawn, and after the effects.
function Game_Render(seconds)
	HUD.PrintXY(10, 10, string.format("tick %d", Game.Ticks))
end
function Game_PostRender(seconds) end
-- The engine's events (collisions, explosions, ...) arrive here.
function Game_GetMsg(message, ...) end
-- Lines typed into the console (the ` key) and the chat keys.
function Hud_OnConsoleCommand(line) CONSOLE.AddMessage(line) end
function Hud_OnConsoleTab(line) end
function Hud_OnSayToAll(line) end
function Hud_OnSayToTeam(line, colour) end
function Hud_OnSayTo(slot) end
-- The key bindings are set (INP.LoadBindings).
function Cfg_BindKeyCommands() end
function Cfg_ClearKeyBinding(key) end
-- Each object a level loads behind the loading screen.
function Menu_RenderLoadingScreen(counter) end
-- The program ends.
function Game:Close() end

-- The main menu: the engine opens it at the start and on Escape, and the
-- game waits while it is up. This game has no pages: its first frame goes
-- back to the game.
MainMenu = {}
VexMenu = {}
function Game:ApplySettings() end
function VexMenu:ActivateScreen(page) end
function VexMenu:OpenMenu() end
function VexMenu:CloseMenu() MOUSE.Lock(true) end
function VexMenu:Draw() VMENU.ReturnToGame() end
