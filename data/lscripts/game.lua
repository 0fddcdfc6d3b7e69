-- Game: the sample game. It loads its level and has no rules yet; it
-- follows the engine's states, counts its ticks, saves and loads the game
-- and says what it does. The engine calls:
--   Game:OnSwitchToState(state)       on every state switch asked for
--   Game:BeforeChangeGameType(state)  before a real switch
--   Game:AfterChangeGameType()        after it
--   Game:Init()                       once the game object exists
--   Game_Tick(seconds), Game_Tick2(seconds), Game_Tick3(seconds)
--                                     in each game tick, in that order
--   Game_GC()                         at the end of every engine pass
--   Game_Render()                     when the view draws its frame
--   Hud_OnConsoleCommand(line) ...    for lines typed into the console
--   Hud_OnSayTo(slot)                 for a chat key (Cfg.MessagesKeys)
--   Game.SwitchFire[n] = ...          for a weapon key (written, not called)
-- and the host calls Game:Pause(on) for its pause key and Game:Close()
-- before the engine goes.
--
-- Physics: three boxes dropped into the store land on its floor (their
-- collisions counted), an explosion throws the first one up at tick 45
-- with sparks and smoke (and the walking figure in the hall, limp), a
-- line is traced from the hall through the doorway at tick 60, and what
-- happened is said at tick 90.
--
-- Light: a warm lamp with its corona in the hall, a cold one in the store,
-- the store's own ambient colour, a dim ambient colour and directional
-- light for the rest of the level, and the dusk sky (seen through the
-- skylight in the hall's ceiling). A region around the spot where the
-- first box lands says when a box enters or leaves it.
--
-- Cfg.ScreenshotAtTick saves the picture at that game tick as
-- Data/Screenshots/ShotNNNN.bmp.
-- Cfg.QuitAfterFrames > 0 closes the engine after that many game ticks;
-- such a run saves the game a third of the way and loads it again at two
-- thirds. In any run F5 saves the game and F9 loads it again (Cfg.SaveFile).

Game = Game or {}
-- The editor's table: the host clears Enabled when the game starts.
Editor = Editor or { Enabled = false }
-- The editor frame announces each editing mode it switches
-- (Editor:OnMsg('OnEnableAreas', true), 'OnEnableFloorsEdit' 1 or 0 ...);
-- the sample game has no editing of its own and keeps the last value of
-- each in Editor.Modes.
Editor.Modes = Editor.Modes or {}
function Editor:OnMsg(event, value)
  self.Modes[event] = value
end
Game.Paused = false
-- The weapon keys (Cfg.KeyPrimaryWeapon1 ...) write each weapon's fire mode
-- here as they choose one: false for weapons 1 to 7, then true for the one
-- chosen when it fires the other way round. The sample has no weapons yet:
-- the table only keeps what the keys chose.
Game.SwitchFire = Game.SwitchFire or {}
Game.State = EngineState.ShutDown
Game.Ticks = 0
Game.Seconds = 0

local StateNames = {
	[EngineState.ShutDown] = "shut down",
	[EngineState.SinglePlayer] = "single player",
	[EngineState.DedicatedServer] = "dedicated server",
	[EngineState.MultiplayerServer] = "multiplayer server",
	[EngineState.MultiplayerClient] = "multiplayer client",
}

local function QuitAfter()
	local frames = Cfg and tonumber(Cfg.QuitAfterFrames)
	if frames and frames > 0 then return frames end
	return nil
end

-- The sample scene: a crate with its lid, made, named, found, moved,
-- parented and hidden through ENTITY, read back and said; the crate goes
-- when the game closes, and the lid, which dies with its parent, with it.
local function BuildScene()
	local crate = ENTITY.Create(0, "crate.dat", "crate")
	local lid = ENTITY.Create(0, "lid.dat", "lid")
	if crate == 0 or lid == 0 then return end
	Game.Crate, Game.Lid = crate, lid
	ENTITY.RegisterChild(crate, lid)
	ENTITY.SetPosition(crate, 4, 0, 2)
	ENTITY.SetPosition(lid, 0, 1, 0)
	ENTITY.EnableDraw(lid, false)
	local found = ENTITY.GetChildByName(crate, "lid")
	local x, y, z = ENTITY.TransformLocalPointToWorld(found, 0, 0, 0)
	print(string.format("Sample game: %s %d with its %s %d at %g %g %g, %s",
		ENTITY.GetName(crate), crate, ENTITY.GetName(found), found, x, y, z,
		ENTITY.IsDrawEnabled(found) and "shown" or "hidden"))
end

-- The boxes: physics objects of kind 1 (a ball 0.44 across at size 0.4)
-- made for plain entities, reporting their contacts. A multiplayer server
-- makes them once it plays its level (Game:OnPlay), as meshes
-- (Data/items/boxes.dat) synchronised with the clients, which make none of
-- their own: theirs come from the server.
local Physics = { Boxes = {}, Collisions = 0, Thrown = {} }

-- A short streak behind the box as it falls (a trail exists only with a
-- graphics device).
local function TrailBehind(box)
	if not ENTITY.AttachTrailToBones then return end
	local trail = ENTITY.Create(10, "boxtrail", "box_trail")
	if trail == 0 then return end
	WORLD.AddEntity(trail)
	ENTITY.AttachTrailToBones(box, trail)
end

local function Serving()
	return Game.State == EngineState.DedicatedServer or Game.State == EngineState.MultiplayerServer
end

local function DropBoxes()
	if not ENTITY.PO_Create then return end
	local serving = Serving()
	Physics.Boxes = {}
	for i = 1, 3 do
		local box
		if serving then
			box = ENTITY.Create(1, "../Data/items/boxes.dat", "box")
			if box ~= 0 then WORLD.AddEntity(box) end
		else
			box = ENTITY.Create(0, "", "box" .. i)
		end
		if box ~= 0 then
			ENTITY.SetPosition(box, 11 + 1.5 * i, 1.5 + 0.6 * i, 5)
			ENTITY.PO_Create(box, 1, 0.4)
			if ENTITY.PO_Exist(box) then
				ENTITY.EnableCollisions(box, true, 0.25, 0.5)
				if serving then
					ENTITY.SetSynchroString(box, "box" .. i)
					ENTITY.EnableNetworkSynchronization(box, true)
				end
				table.insert(Physics.Boxes, box)
				if i == 1 then TrailBehind(box) end
			else
				ENTITY.Release(box)
			end
		end
	end
	if table.getn(Physics.Boxes) > 0 then
		print(string.format("Sample game: %d boxes dropped into the store", table.getn(Physics.Boxes)))
	end
end

function Physics:OnCollision(own, x, y, z)
	self.Collisions = self.Collisions + 1
	if not self.Landed and own == self.Boxes[1] then
		self.Landed = true
		print(string.format("Sample game: box %d hit the level at %.2f %.2f %.2f", own, x, y, z))
	end
end

function Physics:OnExplosion(id) table.insert(self.Thrown, id) end

-- The breakable crate in the store (the level's mesh group 2): set off by
-- the explosion, it breaks into its pieces and tells the game
-- ("EXPLODEMESH"); the pieces report no collisions (a chance of 0) and go
-- 6 to 8 s later. The level's movable meshes (the crate's pieces) weigh a
-- fiftieth of what their size gives, so the blast throws them about.
local CrateGroup = 2
local function InitLevel()
	WORLD.Init(0.02)
	if PHYSICS then
		PHYSICS.ActiveMeshGroupSetActivationParams(CrateGroup, true, 0.6, 8, 150, 5000, 0, 6, 2)
	end
end

-- WORLD.LoadMap shows the loading screen (its bar filled as the level
-- loads); it goes once the level stands.
local function HideLoadingScreen()
	if VMENU then VMENU.ActivateLoadingScreen(false) end
end

-- Every level the game plays is loaded here, whoever asks for it (the
-- game's start, a network game, a recording, a saved game): the level
-- before it goes, and the new one is set up for the game (InitLevel).
function Game:PlayLevel(path)
	WORLD.Release()
	WORLD.LoadMap(path)
	InitLevel()
	HideLoadingScreen()
	self.LevelPath = WORLD.GetFileName() and path or nil
end

function Physics:OnMeshExploded(group)
	if group == CrateGroup then
		print(string.format("Sample game: the crate broke at tick %d", Game.Ticks))
	end
end

-- The explosion's look: a particle effect at its centre throws sparks and
-- leaves smoke; it deletes itself once both have died out. Without a
-- graphics device (a dedicated server) no emitter is made and the empty
-- effect is released again.
local function ExplosionEffect(x, y, z)
	if not PARTICLE then return end
	local fx = ENTITY.Create(3, "", "explosion")
	if fx == 0 then return end
	WORLD.AddEntity(fx)
	ENTITY.SetPosition(fx, x, y, z)
	PARTICLE.AddEmitter(fx, "sparks")
	-- The second emitter takes slot 1; 0 means none was made.
	if PARTICLE.AddEmitter(fx, "smoke") ~= 1 then
		ENTITY.Release(fx)
		return
	end
	PARTICLE.Restart(fx)
end

function Physics:Tick(tick)
	local first = self.Boxes[1]
	if not first or not ENTITY.Exist(first) then return end
	-- The blast, the line and the report are the single-player run's: a
	-- server sets off none of them. A network game does not carry a broken
	-- level mesh to its clients, whose crate would stand where the server's
	-- is gone (their own players, as they predict their walk, met it; the
	-- server's walked on).
	if Serving() then return end
	if tick == 45 then
		local x, y, z = ENTITY.GetPosition(first)
		WORLD.Explosion2(x - 0.2, y - 0.4, z, 60, 2)
		if Figure then Figure:OnBlast(x - 0.2, y - 0.4, z) end
		ExplosionEffect(x - 0.2, y - 0.4, z)
		self.HeightBefore = y
	elseif tick > 45 and tick < 90 then
		local _, y = ENTITY.GetPosition(first)
		self.Highest = math.max(self.Highest or y, y)
	end
	if tick == 60 then
		local hit, distance, px, py, pz, nx, ny, nz, body, id = WORLD.LineTrace(5, 1.2, 4, 20, 1.2, 4)
		if hit then
			print(string.format("Sample game: a line from the hall through the doorway hits %s at %.2f %.2f %.2f (%.2f away)",
				id and ENTITY.GetName(id) or "?", px, py, pz, distance))
			-- It leaves a mark where it hits the wall (nothing without a
			-- graphics device, or on what is no level mesh).
			local mark = id and ENTITY.SpawnDecal and ENTITY.SpawnDecal(id, "scorch", px, py, pz, 1, 0, 0)
			if mark then print(string.format("Sample game: the line leaves mark %d on the wall", mark)) end
		else
			print("Sample game: a line from the hall through the doorway hits nothing")
		end
	elseif tick == 90 then
		print(string.format("Sample game: %d collisions; the explosion threw %d box(es); box %d rose from %.2f to %.2f",
			self.Collisions, table.getn(self.Thrown), first, self.HeightBefore or 0, self.Highest or 0))
	end
end

-- The lit scene: lights, an environment, a corona and the sky, made
-- through ENTITY and placed with WORLD.AddEntity. Lights and environments
-- exist only with a graphics device (not on a dedicated server), so each
-- piece is made only when its entity is.
local Scene = { Regions = {} }  -- region id -> its name

local function Place(kind, name)
	local id = ENTITY.Create(kind, "", name)
	if id ~= 0 then WORLD.AddEntity(id) end
	return id
end

-- A point light: position, colour 0xAARRGGBB, intensity, full strength up
-- to falloff and none past radius.
local function PointLight(name, x, y, z, colour, intensity, falloff, radius)
	if not LIGHT then return 0 end
	local id = Place(2, name)
	if id == 0 then return 0 end
	ENTITY.SetPosition(id, x, y, z)
	LIGHT.Setup(id, 2, colour, 0, 0, 0, intensity)
	LIGHT.SetFalloff(id, falloff, radius)
	return id
end

local function LightScene()
	if not WORLD.AmbientColor then return end
	WORLD.AmbientColor(48, 48, 56)
	WORLD.SetDirLight(0.3, 1, 0.2, 0xFF8090B0, 0.6)
	local lamp = PointLight("hall_lamp", 5, 3.2, 6, 0xFFFFC070, 1, 3, 9)
	local cold = PointLight("store_lamp", 12, 3.2, 2, 0xFF90B0FF, 0.8, 2, 7)
	-- The store (from the middle of the doorway on): its own ambient colour.
	local store = ENVIRONMENT and Place(9, "store") or 0
	if store ~= 0 then
		ENTITY.SetLocalBBox(store, 8.1, 0, 0, 16, 4, 8)
		ENVIRONMENT.SetAmbient(store, true, 0xFF603828)
		WORLD.UpdateAllEntities()
	end
	-- The hall's lamp blooms where the video settings switch bloom on:
	-- what is brighter than half white, added back in white.
	WORLD.BloomFXParams(0.5, 2.5, 0xFFFFFFFF)
	-- The store's pool reflects the room and shows its basin's floor (from
	-- class 5 on): blue-green colours, its colour map drifting slowly.
	WORLD.SetupWater(0, 1, 0.25, 0, 1, 60, 110, 140, 20, 40, 60, 1, 1, 1, 0,
		true, true, 0.05, 0.02, 1, 1)
	-- A corona on the hall's lamp: 0.7 opaque, fading in and out over a
	-- fifth of a second, 0.15 across, never past 40.
	local glow = BILLBOARD and Place(8, "lamp_glow") or 0
	if glow ~= 0 then
		ENTITY.SetPosition(glow, 5, 3.2, 6)
		BILLBOARD.SetupCorona(glow, 0.7, 0.2, 0.2, 0.15, 1, 0.15, 20, 40, 0.1, "", 0xFFD090, 2)
	end
	-- The simplest hardware class loads no sky of its own: it takes the
	-- same pack as its low-quality sky.
	local skyPack = "../Data/skies/dusk.mpk"
	local sky = WORLD.LoadSky(skyPack)
	if sky == 0 then sky = WORLD.LoadLowQualitySky(skyPack) end
	-- The layers' buffers and textures on the device: the sky then draws
	-- around the camera, seen through the hall's skylight.
	if sky > 0 then WORLD.InitSky() end
	print(string.format("Sample game: lit by lights %d and %d, environment %d, corona %d; sky of %d layer(s)",
		lamp, cold, store, glow, sky))
end

-- A region: the box's volume as its eight corners, built in the level's
-- physics world (none without one: it then reports nothing).
local function Region(name, x1, y1, z1, x2, y2, z2)
	if not REGION then return end
	local id = Place(5, name)
	if id == 0 then return end
	local corners = {}
	for _, x in ipairs({ x1, x2 }) do
		for _, y in ipairs({ y1, y2 }) do
			for _, z in ipairs({ z1, z2 }) do table.insert(corners, { X = x, Y = y, Z = z }) end
		end
	end
	REGION.BuildFromPoint(id, corners)
	Scene.Regions[id] = name
end

function Scene:OnRegion(message, region, entity)
	if not self.Regions[region] then return end
	print(string.format("Sample game: %s %s %s at tick %d", ENTITY.GetName(entity) or "?",
		message == "REGION_ENTERED" and "entered" or "left", self.Regions[region], Game.Ticks))
end

-- The level: the one the engine loaded ("+map"), or else Cfg.Level. The
-- engine's own load knows nothing of the game's set-up, so that level is
-- loaded again here.
local function LoadLevel()
	if not WORLD then return end
	-- WORLD.GetFileName() names the pack without its folder: a "+map" level
	-- is one of Data/maps.
	local loaded = WORLD.GetFileName()
	Game:PlayLevel(loaded and "../Data/maps/" .. loaded or Cfg.Level or "../Data/maps/tworooms.mpk")
	print(string.format("Sample game: level %s", tostring(WORLD.GetFileName())))
	-- Seen from a corner of the hall across the doorway into the store.
	if CAM then
		CAM.SetPos(1, 1.7, 6.5)
		CAM.SetAng(75, 5, 0)
	end
end

-- The level's walker (Walker.lua), a monster-to-be: it walks the level's
-- walk map (the ".wps" beside the map pack) from the hall's far corner to
-- the store's and back, for ever.
local WalkerEnds = { { 1.2, 0.5, 1.1 }, { 14.9, 0.5, 6.8 } }

function Game:StartWalker()
	local level = WORLD.GetFileName()
	if not (WPT and PATH and Walker and level) then return end
	-- The pack's folder is the one the game loaded it from (Data/maps for
	-- a level a network game or "+map" named).
	local walkMap = string.gsub(Game.LevelPath or "../Data/maps/" .. level, "%.mpk$", ".wps")
	WPT.Load(walkMap)
	if Game.Walker then Game.Walker:Release() end
	local from, to = WalkerEnds[1], WalkerEnds[2]
	Game.Walker = Walker.New(from[1], from[2], from[3], 2)
	Game.WalkerLeg = 2
	local cost = Game.Walker:GoTo(to[1], to[2], to[3])
	print(string.format("Sample game: the walker sets out on %s: %s", walkMap,
		cost > 0 and string.format("a route of %.1f", cost) or "no route, it goes straight"))
end

function Game:TickWalker(seconds)
	local walker = Game.Walker
	if not walker or not walker:Tick(seconds) then return end
	Game.WalkerLeg = 3 - Game.WalkerLeg
	local goal = WalkerEnds[Game.WalkerLeg]
	print(string.format("Sample game: the walker reached %.1f %.1f %.1f", walker.x, walker.y, walker.z))
	walker:GoTo(goal[1], goal[2], goal[3])
end

-- Save games: the engine restores the level's state into the level loaded
-- again, and tells the scripts once the entities are back.
SaveGame = SaveGame or {}
function SaveGame:AfterLoadEntities()
	if Figure then Figure:AfterLoad() end
end

local function SaveFile() return Cfg.SaveFile or "../Data/quicksave.sav" end

-- WORLD.SaveGame and WORLD.LoadGame answer whether they went through; the
-- engine's log says why one did not.
function Game:Save()
	if WORLD.SaveGame(SaveFile()) then
		print(string.format("Sample game: saved %s at tick %d", SaveFile(), self.Ticks))
	else
		print(string.format("Sample game: %s was not saved at tick %d (the last save stays)",
			SaveFile(), self.Ticks))
	end
end

-- A save holds how its level changed since it was loaded, by the ids of
-- its entities: it is read into that level loaded afresh, with what the
-- game put into it made again in the same order (so under the same ids).
function Game:Load()
	local file = SaveFile()
	if FS and not FS.File_Exist(file) then
		print(string.format("Sample game: there is no saved game %s", file))
		return
	end
	if self.LevelPath then
		self:PlayLevel(self.LevelPath)
		if self.Refill then self.Refill() end
	end
	local loaded = WORLD.LoadGame(file)
	-- The load brings the sounds back paused; they play on from here.
	if SOUND then SOUND.SaveGame_ResumeSounds() end
	if not loaded then
		print(string.format("Sample game: %s was not loaded at tick %d: the level starts again",
			SaveFile(), self.Ticks))
		return
	end
	print(string.format("Sample game: loaded %s at tick %d", SaveFile(), self.Ticks))
	if SOUND3D and Game.Hum then
		print(string.format("Sample game: the hum %s after the load",
			SOUND3D.IsPlaying(SND.GetSound3DPtr(Game.Hum)) and "plays" or "is silent"))
	end
end

-- Windows key codes of the quick save and load keys.
local KeySave, KeyLoad = 0x74, 0x78

local function ReleaseScene()
	if Game.Crate then ENTITY.Release(Game.Crate) end
end

function Game:OnSwitchToState(state) end

function Game:BeforeChangeGameType(state)
	-- "No change" and unknown numbers leave the engine where it was.
	if StateNames[state] then self.State = state end
	-- What the server query's rule cfg_dedicatedserver says: what runs,
	-- whatever the configuration file held.
	Cfg.DedicatedServer = self.State == EngineState.DedicatedServer
end

function Game:AfterChangeGameType() end

-- The engine ends the level being played through this before the menu
-- hands the game over to a network game (Join, Start) and when the editor
-- opens an empty level; it releases the world right after. The level's
-- own objects go with it.
function Game:NewLevel(name)
	print(string.format("Sample game: new level %s", tostring(name)))
	ReleaseScene()
	-- The world gives the released entities' ids out again (to a network
	-- game's players, its lights): the game keeps none of them, or it would
	-- drive another entity as its player or take it for a box.
	Physics.Boxes = {}
	if Player then Player:Forget() end
	Game.Map = tostring(name)
	Game.LevelPath, Game.Refill = nil, nil
end

-- What the game puts into the level it starts on. Everything of a level
-- before went with it.
local function FillLevel()
	Game:StartWalker()
	BuildScene()
	if not Serving() and Game.State ~= EngineState.MultiplayerClient then DropBoxes() end
	if Player and Game.State == EngineState.SinglePlayer then
		Player.Id = nil
		Player:Create()
	end
	Game:StartSounds()
	Scene.Regions = {}
	LightScene()
	-- Where the first box lands, up to knee height.
	Region("the landing", 11.5, 0, 4, 13.5, 0.8, 6)
	if Figure then
		Figure.Id, Figure.Limp = nil, nil
		Figure:Create()
	end
end

function Game:Init()
	self.Ticks, self.Seconds = 0, 0
	INP.LoadBindings()
	-- The message lines (chat, CONSOLE.Print) under the HUD's own lines.
	if CONSOLE and CONSOLE.SetMPMsgPosition then CONSOLE.SetMPMsgPosition(0, 100) end
	local frames = QuitAfter()
	print(string.format("Sample game: %s%s", StateNames[self.State] or "?",
		frames and string.format(", closing after %d ticks", frames) or ""))
	LoadLevel()
	self:PlaceCamera()
	FillLevel()
	self.Refill = FillLevel
	if VexMenu and VexMenu.playerName and VexMenu.playerName ~= "" then
		print(string.format("Sample game: player %q", VexMenu.playerName))
	end
end

-- The game's sounds (Data/sounds/, Data/music/): a chime, a hum from the
-- crate (a sound entity it holds, looping, gone with the crate) and the
-- music. Without a sound engine (a dedicated server, no sound output) the
-- sound entity is made all the same (so the game's things keep their ids,
-- which its saves name), the SOUND functions answer -1 and nothing sounds.
function Game:StartSounds()
	if not SOUND then return end
	SOUND.SetPlayerPos(0, 0, 0)
	SOUND.SetPlayerOrientation(0, 0, -1)
	local chime = SOUND.Play2D("start", 80)
	local hum = -1
	local emitter = Game.Crate and ENTITY.Create(11, "", "hum") or 0
	if emitter ~= 0 then
		ENTITY.RegisterChild(Game.Crate, emitter)
		ENTITY.SetPosition(emitter, 0, 0.5, 0)
		-- In the world it ticks, following the crate, and goes into saves.
		WORLD.AddEntity(emitter)
		SND.Setup3D(emitter, "hum", 2, 12, 0)
		SND.Play(emitter)
		hum = SND.GetSound3DPtr(emitter)
		Game.Hum = emitter
	end
	SOUND.StreamLoad(0, "theme")
	SOUND.StreamPlay(0)
	SOUND.StreamSetVolume(0, 60)
	if chime ~= -1 or hum ~= -1 then
		print(string.format("Sample game: sounds playing (2D %d, 3D %d from entity %d), music at %.0f %%",
			chime, hum, emitter, SOUND.StreamGetVolume(0) or 0))
	end
end

-- The host's pause key (Cfg.KeyPrimaryPause: Pause) calls Game:Pause(true),
-- and Game:Pause(false) when it is pressed again: the game's logic, physics
-- and sounds stand still in between, and the HUD says so.
function Game:Pause(on)
	if WORLD and WORLD.SetGamePaused then WORLD.SetGamePaused(on) end
	print(on and "Sample game: paused" or "Sample game: playing on")
end

function Game:Close()
	if SOUND then SOUND.StreamDelete(0) end
	-- The crate was released when the game closed; the engine's pass
	-- deleted it, and its lid with it, at its end.
	if Game.Crate and not Game.Said then
		Game.Said = true
		print(string.format("Sample game: crate %s, lid %s",
			ENTITY.Exist(Game.Crate) and "still there" or "deleted",
			ENTITY.Exist(Game.Lid) and "still there" or "deleted"))
	end
	ServerConsole:Close()
end

-- Multiplayer: the network code calls these as a server or a client loads
-- a level and as a client joins. Cfg.QuitWhenPlaying = 1 closes a client
-- once it plays and a server once a client joined it.
local function QuitWhenPlaying()
	local quit = Cfg and tonumber(Cfg.QuitWhenPlaying)
	return quit ~= nil and quit ~= 0
end

-- What a server tells server browsers (the query port, the game port +
-- 123, answers from it): its name and limits from the configuration, the
-- map it runs and its players as they join and leave, through GAMESPY.
local ServerPlayers = {}
-- The names the clients told (each client sends its own every second, the
-- script message "name"); a client that told none is "Player <n + 1>".
local ClientNames = {}

-- What a terminal would take for a command rather than text, each taken
-- out whole (dropping only the control byte left "[31mHost" of a name
-- sent as ESC "[31mHost"): CSI sequences (ESC [ or the 8-bit CSI, U+009B,
-- then parameters, intermediates and a final byte), the string commands
-- (ESC ], P, X, ^ or _ up to BEL or ESC, or to the end), other escapes
-- (ESC, intermediates, a final byte), then any control character left,
-- the C1 controls (U+0080 to U+009F) among them.
local ControlSequences = {
	"\27%[[\48-\63]*[\32-\47]*[\64-\126]",
	"\194\155[\48-\63]*[\32-\47]*[\64-\126]",
	"\27[%]PX%^_][^\7\27]*\7?",
	"\27[\32-\47]*[\48-\126]",
	"\194[\128-\159]",
	"%c",
}

-- A name as a client sent it: what it shows as text (control sequences
-- out whole), blanks trimmed, at most 24 characters (the options page's
-- field); nil when nothing is left. Only the first 256 bytes are looked
-- at, so a long message costs no more.
function PlayerNameFrom(text)
	if type(text) ~= "string" then return nil end
	local name = string.sub(text, 1, 256)
	for _, sequence in ipairs(ControlSequences) do name = string.gsub(name, sequence, "") end
	name = string.sub(name, 1, 24)
	name = string.match(name, "^%s*(.-)%s*$")
	if name == "" then return nil end
	return name
end

local function IsServing()
	return GAMESPY and Serving()
end

-- A level's name: its pack's or folder's name without the path (a
-- browser's map column shows that, not "../Data/maps/tworooms.mpk").
function LevelName(map)
	map = tostring(map or "")
	return string.match(map, "([^/\\]+)%.%w+$") or string.match(map, "([^/\\]+)/*$") or map
end

-- A listen server's host plays too: it is listed in the slot after the
-- clients' (the clients keep their numbers' slots).
local HostSlot = 15

-- The password the server asks for: the command line's (+password, which
-- the engine hands over as VexMenu.passwd) when it gave one, else the
-- configuration's (Cfg.ServerPassword, which the Host page and the
-- dedicated-server launcher write). The description carries it to the
-- network device, whose handshake checks it: describing the server with
-- the configuration's alone opened a server started with +password to
-- everyone.
local function ServerPasswordInForce()
	local given = VexMenu and VexMenu.passwd
	if type(given) == "string" and given ~= "" then return given end
	return tostring(Cfg.ServerPassword or "")
end

local function DescribeServer(map)
	if not IsServing() then return end
	local players = {}
	for client, name in pairs(ServerPlayers) do
		if client >= 0 and client < HostSlot then players[client] = { name, NET and NET.GetClientPing(client) or 0 } end
	end
	if Game.State == EngineState.MultiplayerServer then
		players[HostSlot] = { tostring(Cfg.PlayerName or "Host"), 0 }
	end
	local count = 0
	for _ in pairs(players) do count = count + 1 end
	GAMESPY.SetServerInfo(ZJ_VERSION, tostring(Cfg.ServerName or "Vexador Server"),
		ServerPasswordInForce(), LevelName(map), tostring(Cfg.GameMode or "Free For All"),
		tonumber(Cfg.MaxPlayers) or 8, tonumber(Cfg.MaxSpectators) or 0,
		tonumber(Cfg.FragLimit) or 0, tonumber(Cfg.TimeLimit) or 0, 0, "Playing", count, 0)
	GAMESPY.RemoveAllPlayers()
	local teams = Cfg.GameMode == "Team Deathmatch" or Cfg.GameMode == "Capture The Flag"
	for slot, p in pairs(players) do
		GAMESPY.SetPlayerInfo(slot, p[1], 0, p[2], 0, teams and slot % 2 or 0)
	end
	GAMESPY.SetGameMode(2)
end

-- The description again every second while serving, for the clients'
-- pings: a dedicated server too, which shows no scoreboard.
function Game:TickDescription(seconds)
	if not IsServing() or not self.Map then return end
	self.DescribeWait = (self.DescribeWait or 0) - seconds
	if self.DescribeWait > 0 then return end
	self.DescribeWait = 1
	DescribeServer(self.Map)
end

-- A level named by its folder alone (the dedicated-server launcher's map
-- lists name Data/Levels/<name>/) is the map pack <name>.mpk in it, a
-- level of the campaign (campaign.lua) its pack in Data/maps/, and a map
-- pack's or object package's path ("+map") that file.
function Game:LoadLevel(map)
	print(string.format("Sample game: loading level %s", tostring(map)))
	local path, campaign
	if type(map) == "string" and string.find(map, "^[%w_]+$") then
		campaign = Campaign and Campaign.Pack(map)
		path = campaign or string.format("../Data/Levels/%s/%s.mpk", map, map)
	elseif type(map) == "string" and (string.find(map, ".mpk", 1, true) or string.find(map, ".dat", 1, true)) then
		path = map
	end
	if WORLD and path then
		self:PlayLevel(path)
		if campaign then
			-- Its player is made by the host's call that follows
			-- (Game:SwitchPlayerToPhysics, campaign.lua), and again after a load.
			self.Refill = function()
				if Player then Player.Id = nil end
				if self.SwitchPlayerToPhysics then self:SwitchPlayerToPhysics(true) end
			end
		else
			-- The other levels hold the two rooms: lit as the game's own
			-- level (the release took the lights and the sky with it).
			LightScene()
			self.Refill = LightScene
		end
		print(string.format("Sample game: level %s", tostring(WORLD.GetFileName())))
	end
	Game.Map = tostring(map)
	DescribeServer(Game.Map)
end

function Game:AfterWorldSynchronization(file, level)
	print(string.format("Sample game: world synchronised: %s (%s)", tostring(file), tostring(level)))
end

function Game:OnPlay(on)
	print(string.format("Sample game: playing (%s)", StateNames[self.State] or "?"))
	if on and Serving() then
		local standing = false
		for _, box in ipairs(Physics.Boxes) do standing = standing or ENTITY.Exist(box) end
		if not standing then DropBoxes() end
	end
	if Scoreboard then Scoreboard:OnPlay() end
	-- A network game joined or hosted from the menu is played at once: the
	-- menu that started it goes.
	if on and VMENU and (self.State == EngineState.MultiplayerClient or
		self.State == EngineState.MultiplayerServer) then
		VMENU.ReturnToGame()
	end
	if self.State == EngineState.MultiplayerClient and QuitWhenPlaying() then Exit() end
end

function Game:AfterNewClientConnected(client)
	print(string.format("Sample game: client %d joined", client))
	ServerPlayers[client] = ClientNames[client] or string.format("Player %d", client + 1)
	if Scoreboard then Scoreboard:Joined(client, ServerPlayers[client]) end
	DescribeServer(Game.Map or "")
	if NetPlayers then NetPlayers:Join(client) end
	if QuitWhenPlaying() then Exit() end
end

function Game:AfterClientDisconnected(client)
	print(string.format("Sample game: client %d left", client))
	ServerPlayers[client] = nil
	ClientNames[client] = nil
	if Scoreboard then Scoreboard:Left(client) end
	DescribeServer(Game.Map or "")
	if NetPlayers then NetPlayers:Leave(client) end
end

-- A client told its name: its player is listed under it on the board and
-- in the server's description (one that comes before the client joined is
-- kept for its join).
function Game:ClientNamed(client, text)
	local name = PlayerNameFrom(text)
	if not Serving() or not name or type(client) ~= "number" or ClientNames[client] == name then return end
	print(string.format("Sample game: client %d is %s", client, name))
	ClientNames[client] = name
	if not ServerPlayers[client] then return end
	ServerPlayers[client] = name
	if Scoreboard then Scoreboard:Joined(client, name) end
	DescribeServer(Game.Map or "")
end

-- The dedicated-server launcher calls this once its server runs: its
-- Console page shows what the game says from now on.
function Game_BackupServerSettings()
	ServerConsole:Open()
	print(string.format("Sample game: serving %s on port %d", tostring(Cfg.ServerName), Cfg.ServerPort or 0))
end

-- The screenshot key (Cfg.KeyPrimaryScreenshot, F12, or its alternative):
-- one picture a press, saved as Data/Screenshots/ShotNNNN.bmp.
local function CheckScreenshotKey()
	if not (INP and INP.UIAction(4)) then return end
	INP.RemoveUIAction(4)
	INP.TakeScreenshot()
	print("Sample game: screenshot taken")
end

function Game_Tick(seconds)
	Game.Ticks = Game.Ticks + 1
	Game.Seconds = Game.Seconds + seconds
	Game:TickWalker(seconds)
	if Figure then Figure:Tick(seconds) end
	Physics:Tick(Game.Ticks)
	if Player then Player:Tick() end
	if Scoreboard then Scoreboard:Tick(seconds) end
	Game:TickDescription(seconds)
	if NetPlayers then NetPlayers:Tick(Game.Ticks) end
	local frames = QuitAfter()
	VexMenu_CheckMenuKey()
	CheckScreenshotKey()
	if INP and INP.Key(KeySave) == 1 then Game:Save() end
	if INP and INP.Key(KeyLoad) == 1 then Game:Load() end
	if Cfg.ScreenshotAtTick == Game.Ticks and INP then
		local width, height = R3D.ScreenSize()
		print(string.format("Sample game: screen %d x %d, full screen %s", width, height,
			tostring(R3D.IsFullscreen())))
		INP.TakeScreenshot()
	end
	if frames and frames >= 3 and Game.Ticks == math.floor(frames / 3) then Game:Save() end
	if frames and frames >= 3 and Game.Ticks == math.floor(frames * 2 / 3) then Game:Load() end
	if frames and Game.Ticks == frames then
		print(string.format("Sample game: %d ticks, %.2f s of game time; closing", Game.Ticks, Game.Seconds))
		ReleaseScene()
		Exit()
	end
end

function Game_Tick2(seconds)
	if Player then Player:PlaceCamera() end
end
function Game_Tick3(seconds) end

function Game_GC()
	-- Nothing runs in the shut-down state (a dedicated server without a
	-- network device, a recording with nothing here to play it): say so
	-- and close. A spectator relay (SpectatorRelay set) works there.
	if Game.State == EngineState.ShutDown and not Game.Closing and not SpectatorRelay then
		Game.Closing = true
		print("Sample game: nothing to run in the shut-down state; closing")
		Exit()
	end
end

-- Lines in the world: the edges of the two rooms, the doorway between them
-- and the crates, drawn through R3D over the level every frame (no depth
-- test, so they show through the walls).
local Outlines = {
	{ 0, 0, 0, 8, 4, 8, 0xFF60A0FF },       -- the hall
	{ 8.2, 0, 0, 16, 4, 8, 0xFFFFA040 },    -- the store
	{ 8, 0, 3, 8.2, 2.5, 5, 0xFFFFFF40 },   -- the doorway through the wall
	{ 13, 0, 1, 15, 1, 2, 0xFF40FF60 },     -- the crates
}

local function DrawEdges(x1, y1, z1, x2, y2, z2, colour)
	local line = R3D.RenderLine
	for _, y in ipairs({ y1, y2 }) do
		line(x1, y, z1, x2, y, z1, colour, false)
		line(x2, y, z1, x2, y, z2, colour, false)
		line(x2, y, z2, x1, y, z2, colour, false)
		line(x1, y, z2, x1, y, z1, colour, false)
	end
	for _, corner in ipairs({ { x1, z1 }, { x2, z1 }, { x2, z2 }, { x1, z2 } }) do
		line(corner[1], y1, corner[2], corner[1], y2, corner[2], colour, false)
	end
end

-- The camera stands in the hall and looks through the doorway.
function Game:PlaceCamera()
	if not CAM then return end
	CAM.SetPos(2, 1.7, 7.5)
	CAM.SetAng(60, -10, 0)
end

-- The lines, then the HUD over the view: the tick count and a line in the
-- colour codes.
function Game_Render()
	if R3D then
		for _, box in ipairs(Outlines) do DrawEdges(unpack(box)) end
	end
	if not HUD then return end
	HUD.PrintXY(10, 10, string.format("Tick %d", Game.Ticks), nil, 255, 255, 255)
	HUD.PrintXY(10, 30, "#0Vexador #8sample #4game #bon #dthe #9HUD", nil, 255, 255, 255)
	if WORLD and WORLD.IsGamePaused and WORLD.IsGamePaused() then
		HUD.PrintXY(10, 50, "Paused (Pause plays on)", nil, 255, 220, 120)
	end
end

-- The console: a line typed into it runs as Lua; what it says or gets
-- wrong is printed back (on the launcher's Console page while it is open,
-- after the line itself).
function Hud_OnConsoleCommand(line)
	local answer = Console and Console.Print or CONSOLE.Print
	if Console then answer("> " .. line) end
	local chunk, problem = loadstring(line, "=console")
	if not chunk then
		answer(problem)
		return
	end
	local ok, result = pcall(chunk)
	if not ok then
		answer(tostring(result))
	elseif result ~= nil then
		answer(tostring(result))
	end
end

-- Tab: the global names that begin with the line's last word.
function Hud_OnConsoleTab(line)
	local head, word = string.match(line, "^(.-)([%w_]*)$")
	if word == "" then return end
	local matches = {}
	for name in pairs(_G) do
		if type(name) == "string" and string.sub(name, 1, string.len(word)) == word then
			table.insert(matches, name)
		end
	end
	table.sort(matches)
	if table.getn(matches) == 1 then
		CONSOLE.SetCurrentText(head .. matches[1])
	elseif table.getn(matches) > 1 then
		CONSOLE.Print(table.concat(matches, " "))
	end
end

function Hud_OnSayToAll(line) CONSOLE.AddMessage(line) end
-- The chat keys (Cfg.MessagesKeys: F1 to F4) say these lines to everyone.
Hud = Hud or {}
Hud.ChatLines = Hud.ChatLines or { "Hello!", "Follow me.", "Well played.", "Back in a moment." }
function Hud_OnSayTo(slot)
	local line = Hud.ChatLines[slot]
	if line then Hud_OnSayToAll(line) end
end
function Hud_OnSayToTeam(line, colour) CONSOLE.AddMessage(line, colour) end
function Game_PostRender() end
function Game_GetMsg(message, ...)
	if message == "COLLISION_WITH_OTHER_ENTITY" then
		Physics:OnCollision(...)
	elseif message == "EXPLOSION" then
		Physics:OnExplosion(...)
	elseif message == "EXPLODEMESH" then
		Physics:OnMeshExploded(...)
	elseif message == "REGION_ENTERED" or message == "REGION_LEFT" then
		Scene:OnRegion(message, ...)
	elseif message == "ENTITY_CREATE" or message == "ENTITY_DELETE" then
		if NetPlayers then NetPlayers:OnEntity(message, ...) end
	end
end
