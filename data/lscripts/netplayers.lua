-- NetPlayers: the sample game's players in a multiplayer game.
--
-- On a server each client that joins gets a walking player of its own, a
-- synchronised entity beside the single-player start, and loses it when it
-- leaves. The engine asks GetPlayerEntityByClient(client) for a client's
-- player: on a server the one made for it, on a client its own copy.
--
-- A client learns which copies are players from the server's roll call (a
-- script message repeated every RollTicks, since a copy may not have come
-- yet when one arrives): "players", a count, then a client number and an
-- entity for each. The client's own player takes its commands from the keys
-- and the mouse (Player:FromInput) or a path (Player:Drive), turned through
-- PLAYER.ExecMultiPlayerAction; the engine runs the command.
--
-- Configuration for unattended runs: Cfg.NetWalkTicks makes a client walk
-- forward that long (Cfg.NetWalkYaw: which way, in degrees) once it has
-- its player, has the copies of Cfg.NetWaitPlayers players and has had
-- them for Cfg.NetWalkDelay ticks (so that a slower client sees the walk
-- from its start too); Cfg.NetQuitTicks closes
-- it that many ticks after it started (with Cfg.NetQuitMoved, only once it
-- has seen every player it knows that far from where it first saw it, or
-- at four times NetQuitTicks); Cfg.NetReportTicks prints where
-- every known player is at that interval; Cfg.QuitWhenEmpty closes a
-- server when its last player leaves.
--
-- Cfg.NetRoam keeps a client moving for the whole run (after its
-- NetWalkTicks walk, if any): 1 walks NetPlayers.Round, a fixed round of
-- both rooms, in its order, 2 the other way, from the point nearest the
-- player. The player turns towards each point (at most RoamTurn degrees a
-- tick, on the spot until it faces within RoamWalkWithin degrees of it) and
-- walks to it, and goes on to the next within RoamReach of it, after the
-- point's ticks, or once it has come no nearer the point by RoamHeld[2]
-- units in RoamHeld[1] ticks (held by a crate's face it cannot climb, a
-- wall or the other player: without it a player that failed to climb the
-- crates from the gap behind them pushed at their face for 420 ticks; it
-- walks back RoamBackOff ticks first). It walks round the wall between the
-- rooms and out of the gap behind the crates (RoamSteer); it jumps for
-- RoamJump[2] ticks every RoamJump[1] ticks (but not on its way through
-- the doorway), and at the points that say so. Each point it heads for is
-- printed ("Sample game: roaming to <name>"), so a run's log tells what
-- the player was doing. The round is the same every run: nothing in it is
-- drawn at random.

NetPlayers = NetPlayers or {}
NetPlayers.Ids = NetPlayers.Ids or {}  -- client number -> entity id (this side's)
NetPlayers.RollTicks = 20
NetPlayers.Spacing = 1.5
-- A client makes its copies' characters at size 1, so the server's are
-- made so too, or every prediction would disagree with the server.
NetPlayers.Size = 1.0
NetPlayers.Package = "../Data/items/players.dat"

local function Number(name)
	local value = Cfg and tonumber(Cfg[name])
	if value and value > 0 then return value end
	return nil
end

-- A setting where 0 is a value of its own (an angle).
local function Angle(name)
	return Cfg and tonumber(Cfg[name])
end

local function Serving()
	return Game.State == EngineState.DedicatedServer or Game.State == EngineState.MultiplayerServer
end

function NetPlayers:Join(client)
	if not Serving() or self.Ids[client] then return end
	local id = ENTITY.Create(1, self.Package, "player")
	if id == 0 then return end
	WORLD.AddEntity(id)
	-- The character stands where its entity is when it is made.
	local x, y, z = unpack(Player.Start)
	ENTITY.SetPosition(id, x + self.Spacing * (client % 8), y, z)
	ENTITY.PO_Create(id, 100, self.Size)
	if not ENTITY.PO_Exist(id) then
		ENTITY.Release(id)
		return
	end
	ENTITY.EnableNetworkSynchronization(id, true)
	self.Ids[client] = id
	print(string.format("Sample game: player %d for client %d", id, client))
end

function NetPlayers:Leave(client)
	local id = self.Ids[client]
	self.Ids[client] = nil
	if id and Serving() then ENTITY.Release(id) end
	if Serving() and next(self.Ids) == nil and Cfg and tonumber(Cfg.QuitWhenEmpty) == 1 then
		print("Sample game: the last player left; closing")
		Exit()
	end
end

-- The server's roll call to every client.
function NetPlayers:Roll()
	local players = {}
	for client, id in pairs(self.Ids) do
		if ENTITY.Exist(id) then table.insert(players, { client, id }) end
	end
	if #players == 0 then return end
	local m = NET.MsgCreate()
	NET.MsgWriteVar(m, "z", "players")
	NET.MsgWriteVar(m, "b", #players)
	for _, p in ipairs(players) do
		NET.MsgWriteVar(m, "b", p[1])
		NET.MsgWriteVar(m, "e", p[2])
	end
	NET.MsgSend(m, false)
end

-- A client reads the roll call; a copy that has not come yet stays unknown
-- until a later one.
function NetPlayers:Read(m)
	local count = NET.MsgReadVar(m, "b")
	if not count then return end
	for _ = 1, count do
		local client = NET.MsgReadVar(m, "b")
		if not client then return end
		local id = NET.MsgReadVar(m, "e")
		if id and self.Ids[client] ~= id then
			self.Ids[client] = id
			print(string.format("Sample game: client %d's player is %d here", client, id))
		end
	end
end

-- The round of Cfg.NetRoam in the sample level (x and z of a point on the
-- floor, or the synchronisation text of one of the server's boxes, whose
-- copy is where the player heads while it is the target; the ticks after
-- which the player gives up and goes on; whether it jumps on the way). It
-- passes the pillar, walks into a wall and slides along it, goes through
-- the doorway, into each of the boxes, over the breakable crate, across the
-- ice, onto and over the crates, and through the pool over its rim.
NetPlayers.Round = {
	{ name = "the hall's south side", 2, 6 },
	{ name = "the hall's west wall", -1, 4, ticks = 90 },
	{ name = "the hall's north-west corner", 1.5, 1.5 },
	{ name = "past the pillar", 6.5, 1.5 },
	{ name = "the doorway", 6.5, 4.2 },
	{ name = "the store", 9.3, 4.2 },
	{ name = "box1", box = "box1", ticks = 150 },
	{ name = "box2", box = "box2", ticks = 150 },
	{ name = "box3", box = "box3", ticks = 150 },
	{ name = "over the breakable crate", 12.25, 5.95 },
	{ name = "across the ice", 14.5, 6 },
	{ name = "before the crates", 14, 2.8 },
	{ name = "onto the crates", 14, 1.5, jump = true, ticks = 120 },
	{ name = "the store's north wall", 14, 0.5, ticks = 90 },
	{ name = "beside the pool", 12.6, 1.65 },
	{ name = "into the pool", 10.75, 1.65 },
	{ name = "out of the pool", 8.8, 1.65 },
	{ name = "back at the doorway", 9.3, 4.2 },
	{ name = "the hall", 6.5, 4.2 },
	{ name = "the hall's south-east", 6.5, 6.8 },
}
NetPlayers.RoamReach = 0.6
NetPlayers.RoamTurn = 10
NetPlayers.RoamWalkWithin = 45
NetPlayers.RoamTicks = 300
NetPlayers.RoamJump = { 150, 4 }
NetPlayers.RoamHeld = { 60, 0.5 }
-- Ticks a held player walks back before it heads for its next point: two
-- players held by each other on their way to one place (the doorway) would
-- otherwise stay pressed together for every point after it.
NetPlayers.RoamBackOff = 25

-- Where a point of the round is now (a box's copy moves; nil while this
-- side has no copy of it).
function NetPlayers:RoamPoint(point)
	if not point.box then return point[1], point[2] end
	local copy = self.Copies[point.box]
	if not copy or not ENTITY.Exist(copy) then return nil end
	local x, _, z = ENTITY.GetPosition(copy)
	return x, z
end

function NetPlayers:RoamTo(index)
	local point = self.Round[index]
	self.Roaming = { index = index, left = point.ticks or self.RoamTicks }
	print(string.format("Sample game: roaming to %s", point.name))
end

-- Whether the player has come no nearer its point (at tx, tz) by
-- RoamHeld[2] in RoamHeld[1] ticks. The nearest it came counts, not where
-- it stands: a player whose own prediction the server's frames keep
-- setting back moves to and fro without getting anywhere. A point that
-- moves (a box the player pushes along) is progress too. Turning on the
-- spot towards a point takes at most 18 ticks.
function NetPlayers:RoamHeldAt(x, z, tx, tz)
	local roaming = self.Roaming
	local ticks, within = self.RoamHeld[1], self.RoamHeld[2]
	local d = math.sqrt((tx - x) ^ 2 + (tz - z) ^ 2)
	local at = roaming.at
	if not at or d < roaming.nearest - within
			or (tx - at[1]) ^ 2 + (tz - at[2]) ^ 2 > within ^ 2 then
		roaming.nearest, roaming.at, roaming.held = d, { tx, tz }, 0
		return false
	end
	roaming.held = roaming.held + 1
	return roaming.held >= ticks
end

-- The doorway between the rooms: the wall's middle (x), the middle of the
-- way a player fits through beside the bar (z), how far from it a player
-- counts as lined up with it, the places before it on either side, and how
-- near the wall a player heads for it (the hall's pillar stands between
-- the hall's west side and the doorway).
NetPlayers.Doorway = { x = 8.1, z = 4.1, within = 0.4, before = 0.9, after = 1.2, near = 3.1 }

-- The gap between the crates and the store's north wall (its x between
-- x1 and x2, z below z), open to the west (out: the place outside it).
NetPlayers.Gap = { x1 = 12.55, x2 = 15.45, z = 0.8, out = { 12.1, 0.55 } }

function NetPlayers:InGap(x, z)
	local gap = self.Gap
	return x > gap.x1 and x < gap.x2 and z < gap.z
end

-- Where to walk to reach (tx, tz) from (x, z) (climb: the point is one to
-- jump at; airborne: the player is off the floor), and whether the way
-- leads through the doorway. From the gap behind the crates, to a point
-- beyond them, out of the gap's open end first, unless the point is the
-- one to climb the crates at. Straight to it in the same room or far from
-- the wall between the rooms; from near the wall, to a point in the other
-- room through the doorway, first to the place before it, then across
-- once lined up with it and standing. Without these a player walked into
-- the crates' face, or into the wall between the rooms, for every point
-- beyond them; one that went across in the air hit the wall above the
-- doorway (2.5 high) and slid along it.
function NetPlayers:RoamSteer(x, z, tx, tz, climb, airborne)
	if not climb and self:InGap(x, z) and not self:InGap(tx, tz) then
		return self.Gap.out[1], self.Gap.out[2], false
	end
	local door = self.Doorway
	if (x < door.x) == (tx < door.x) or math.abs(x - door.x) > door.near then return tx, tz, false end
	local side = x < door.x and -1 or 1
	if airborne or math.abs(z - door.z) > door.within
			or math.abs(x - door.x) > door.before + door.within then
		return door.x + side * door.before, door.z, true
	end
	return door.x - side * door.after, door.z, true
end

-- The yaw (degrees) that looks from (x, z) towards (tx, tz): yaw 0 looks
-- along -z, 90 along +x.
local function YawTowards(x, z, tx, tz)
	return math.deg(math.atan2(tx - x, z - tz))
end

-- The bits of one roaming tick; turns Player.Yaw towards the point.
function NetPlayers:Roam(id)
	local round, way = self.Round, Number("NetRoam") == 2 and -1 or 1
	local x, _, z = ENTITY.PO_GetPawnHeadPos(id)
	if not self.Roaming then
		local nearest, best = 1, math.huge
		for i, point in ipairs(round) do
			local px, pz = self:RoamPoint(point)
			if px then
				local d = (px - x) ^ 2 + (pz - z) ^ 2
				if d < best then nearest, best = i, d end
			end
		end
		self:RoamTo(nearest)
		self.RoamTick = 0
	end
	local roaming = self.Roaming
	local point = round[roaming.index]
	local tx, tz = self:RoamPoint(point)
	local airborne = not PLAYER.FloorCheck(id)
	roaming.left = roaming.left - 1
	local held = tx and self:RoamHeldAt(x, z, self:RoamSteer(x, z, tx, tz, point.jump, airborne))
	if held then
		print(string.format("Sample game: held at %.2f %.2f on the way to %s", x, z, point.name))
		self.BackingOff = self.RoamBackOff
	end
	if not tx or held or roaming.left <= 0 or (tx - x) ^ 2 + (tz - z) ^ 2 < self.RoamReach ^ 2 then
		self:RoamTo((roaming.index - 1 + way) % #round + 1)
		point = round[self.Roaming.index]
		tx, tz = self:RoamPoint(point)
	end
	local throughDoor = false
	if tx then tx, tz, throughDoor = self:RoamSteer(x, z, tx, tz, point.jump, airborne) end
	if self.BackingOff and self.BackingOff > 0 then
		self.BackingOff = self.BackingOff - 1
		self.RoamTick = self.RoamTick + 1
		return Player.Bits.Backward
	end
	-- A player facing far from its point turns on the spot first: walking
	-- while it turns would circle the point (a walker covers about 9 units
	-- a second).
	local bits = Player.Bits.Forward
	if tx then
		local turn = math.fmod(YawTowards(x, z, tx, tz) - Player.Yaw + 540, 360) - 180
		if math.abs(turn) > self.RoamWalkWithin then bits = 0 end
		if turn > self.RoamTurn then turn = self.RoamTurn end
		if turn < -self.RoamTurn then turn = -self.RoamTurn end
		Player.Yaw = math.fmod(Player.Yaw + turn + 360, 360)
	end
	Player.Pitch = 0
	self.RoamTick = self.RoamTick + 1
	-- No jump on the way through the doorway: a jump under its lintel kept
	-- the player off the floor, sliding along the wall on what it had
	-- walked, and a try at the doorway takes about as long as the time
	-- between jumps, so every next try met the next jump there too.
	if point.jump or (not throughDoor and self.RoamTick % self.RoamJump[1] < self.RoamJump[2]) then
		bits = bits + Player.Bits.Jump
	end
	return bits
end

function NetPlayers:Mine()
	local id = self.Ids[NET.GetClientID()]
	if id and ENTITY.Exist(id) and ENTITY.PO_Exist(id) then return id end
	return nil
end

-- The client's own command: its action bits and its facing.
function NetPlayers:Drive(id)
	-- The mouse turns the player (a client started with +connect never had
	-- a single-player game lock it; without it the player could only walk
	-- the way it first faced).
	if self.Driven ~= id then
		self.Driven = id
		-- The view looks from the player's eyes: its own post, drawn, would
		-- stand around the camera and hide the whole level.
		ENTITY.EnableDraw(id, false)
		if MOUSE then MOUSE.Lock(true) end
		print(string.format("Sample game: player %d takes the keys%s", id,
			MOUSE and MOUSE.IsLocked() and " and the mouse" or ""))
	end
	if not self.Since then
		local known, wanted = 0, Number("NetWaitPlayers") or 1
		for _, copy in pairs(self.Ids) do
			if ENTITY.Exist(copy) then known = known + 1 end
		end
		if known < wanted then
			self.Waited = 0
			return
		end
		self.Waited = (self.Waited or 0) + 1
		if self.Waited <= (Number("NetWalkDelay") or 0) then return end
		self.Since = 0
		Player.Yaw, Player.Pitch = Angle("NetWalkYaw") or Player.StartYaw, 0
		local walk = Number("NetWalkTicks")
		if walk then Player:Drive({ { walk, Player.Bits.Forward } }) end
	end
	self.Since = self.Since + 1
	local bits = Player.Path and Player:FromPath()
	if not bits then
		if Number("NetRoam") then
			bits = self:Roam(id)
		else
			bits = Player:FromInput()
		end
	end
	ENTITY.PO_SetAction(id, bits or 0)
	PLAYER.ExecMultiPlayerAction(id, 0, Player.Vectors(Player.Yaw, Player.Pitch))
	-- With a view the engine takes the command's facing from the camera:
	-- it looks from the player's eyes the way the player does.
	if CAM then
		CAM.SetPos(ENTITY.PO_GetPawnHeadPos(id))
		CAM.SetAng(Player.Yaw, Player.Pitch, 0)
	end
	local quit = Number("NetQuitTicks")
	local seen = self:SeenEveryoneMove()
	if quit and self.Since >= quit and (seen or self.Since >= 4 * quit) then
		-- Where everyone is as it closes (the last interval's report may
		-- be up to NetReportTicks old).
		if Number("NetReportTicks") then self:Report() end
		print("Sample game: done walking; closing")
		Exit()
	end
end

-- Whether this side has seen every player it knows Cfg.NetQuitMoved units
-- (across the floor) from where it first saw it; true without the key. A
-- client on a busy machine may start its walk well after the other one:
-- the other waits for it rather than closing before it has seen it.
function NetPlayers:SeenEveryoneMove()
	local wanted = Number("NetQuitMoved")
	if not wanted then return true end
	self.FirstSeen = self.FirstSeen or {}
	self.SeenMove = self.SeenMove or {}
	local all = true
	for client, id in pairs(self.Ids) do
		if not self.SeenMove[client] and ENTITY.Exist(id) and ENTITY.PO_Exist(id) then
			local x, _, z = ENTITY.PO_GetPawnHeadPos(id)
			local first = self.FirstSeen[client]
			if not first then
				self.FirstSeen[client] = { x, z }
			elseif (x - first[1]) ^ 2 + (z - first[2]) ^ 2 >= wanted * wanted then
				self.SeenMove[client] = true
			end
		end
		all = all and self.SeenMove[client] == true
	end
	return all
end

-- A client's copies of the server's synchronised entities, by their
-- synchronisation text (the server's boxes: "box1" ...).
NetPlayers.Copies = NetPlayers.Copies or {}

function NetPlayers:OnEntity(message, id, text)
	if Game.State ~= EngineState.MultiplayerClient or not text or text == "" then return end
	if message == "ENTITY_CREATE" then
		self.Copies[text] = id
		print(string.format("Sample game: the server's %s is %d here", text, id))
	elseif self.Copies[text] == id then
		self.Copies[text] = nil
		print(string.format("Sample game: the server's %s went", text))
	end
end

function NetPlayers:Report()
	for text, id in pairs(self.Copies) do
		if ENTITY.Exist(id) then
			local x, y, z = ENTITY.GetPosition(id)
			print(string.format("Sample game: %s at %.2f %.2f %.2f", text, x, y, z))
		end
	end
	for client, id in pairs(self.Ids) do
		if ENTITY.Exist(id) and ENTITY.PO_Exist(id) then
			local x, y, z = ENTITY.PO_GetPawnHeadPos(id)
			print(string.format("Sample game: client %d's player at %.2f %.2f %.2f", client, x, y, z))
		end
	end
end

function NetPlayers:Tick(ticks)
	if Serving() then
		if ticks % self.RollTicks == 0 then self:Roll() end
	elseif Game.State == EngineState.MultiplayerClient then
		local id = self:Mine()
		if id then self:Drive(id) end
	else
		return
	end
	local every = Number("NetReportTicks")
	if every and ticks % every == 0 then self:Report() end
end

function GetPlayerEntityByClient(client)
	return NetPlayers.Ids[client] or 0
end

-- What a client hears from its server: the roll call, and the board
-- (scoreboard.lua); what a server hears from a client: its name.
function GetNetEvent(m, client)
	local kind = NET.MsgReadVar(m, "z")
	if Game.State ~= EngineState.MultiplayerClient then
		if kind == "name" then Game:ClientNamed(client, NET.MsgReadVar(m, "z")) end
	elseif kind == "players" then
		NetPlayers:Read(m)
	elseif kind == "board" and Scoreboard then
		Scoreboard:FromServer(m)
	end
end
