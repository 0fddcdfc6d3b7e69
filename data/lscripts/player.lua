-- Player: the sample game's walking player, a plain entity with a player
-- physics object (kind 100) standing in the hall. Each game tick:
--   Player:Tick()          (from Game_Tick, before the physics step) reads
--                          the movement keys (the game actions MoveForward,
--                          MoveBackward, StrafeLeft, StrafeRight and Jump:
--                          W/A/S/D or the arrows, and Space, by default) and
--                          the mouse, turns the view, sets the object's
--                          action bits and runs one movement step through
--                          PLAYER.ExecAction;
--   Player:PlaceCamera()   (from Game_Tick2, after the physics step) puts
--                          the camera at the player's eyes with the view's
--                          yaw and pitch.
-- Player:Drive(path) replaces the keys and the mouse by a recorded path:
-- a list of { ticks, bits, yaw, pitch } held one after the other (bits as
-- in Player.Bits, angles in degrees); the keys come back when it ends.

Player = Player or {}

-- The action bits of the movement step.
Player.Bits = { Forward = 0x02, Backward = 0x04, StrafeLeft = 0x08, StrafeRight = 0x10, Jump = 0x20 }

-- The game action (its INP mask) behind each bit: action n is mask 2^n, and
-- the bits are the same masks.
local BitOrder = { "Forward", "Backward", "StrafeLeft", "StrafeRight", "Jump" }

-- A player of size 0.85 is 1.87 m tall with its eyes 1.7 m above its feet.
Player.Size = 0.85
-- Where it starts: its eyes where the game's camera stood, looking the way
-- the camera looked (yaw 0 looks along -z, a positive yaw turns towards
-- +x; a positive pitch looks down, as the camera's).
Player.Start = { 2, 1.75, 7.5 }
Player.StartYaw, Player.StartPitch = 60, -10
Player.MaxPitch = 89

local function Clamp(value, low, high)
	if value < low then return low end
	if value > high then return high end
	return value
end

-- The look vector of a yaw and pitch (degrees) and the side vector (the
-- view's right, level), as PLAYER.ExecAction takes them.
function Player.Vectors(yaw, pitch)
	local y, p = math.rad(yaw), math.rad(pitch)
	local cp = math.cos(p)
	return math.sin(y) * cp, -math.sin(p), -math.cos(y) * cp, math.cos(y), 0, math.sin(y)
end

function Player:Create()
	if self.Id or not (ENTITY and ENTITY.PO_Create and PLAYER) then return end
	local id = ENTITY.Create(0, "", "player")
	if id == 0 then return end
	ENTITY.PO_Create(id, 100, self.Size)
	if not ENTITY.PO_Exist(id) then
		ENTITY.Release(id)
		return
	end
	ENTITY.PO_SetPawnHeadPos(id, unpack(self.Start))
	self.Id = id
	self.Yaw, self.Pitch = self.StartYaw, self.StartPitch
	self.Path, self.Step, self.Left = nil, 0, 0
	-- The mouse turns the view while it is locked to the window (the menu
	-- frees it while it is up and locks it again when it closes).
	if MOUSE then MOUSE.Lock(true) end
	print(string.format("Sample game: player %d in the hall", id))
end

-- The level ends: its player goes with it, and a later game makes its own.
function Player:Forget()
	self.Id, self.Path = nil, nil
end

function Player:Exists()
	return self.Id ~= nil and ENTITY.Exist(self.Id) and ENTITY.PO_Exist(self.Id)
end

function Player:Drive(path)
	self.Path, self.Step, self.Left = path, 0, 0
end

-- The next entry of the path: its bits, and the view it sets.
function Player:FromPath()
	while self.Left <= 0 do
		self.Step = self.Step + 1
		local entry = self.Path[self.Step]
		if not entry then
			self.Path = nil
			return nil
		end
		self.Left = entry[1]
	end
	self.Left = self.Left - 1
	local entry = self.Path[self.Step]
	self.Yaw, self.Pitch = entry[3] or self.Yaw, entry[4] or self.Pitch
	return entry[2]
end

-- The bits of the movement actions held, and the view turned by the mouse
-- (a mouse moved right turns right, moved down looks down, or up with
-- Cfg.InvertMouse; its motion comes in degrees, scaled by
-- Cfg.MouseSensitivity).
function Player:FromInput()
	if not INP then return 0 end
	local bits = 0
	for _, name in ipairs(BitOrder) do
		local bit = self.Bits[name]
		if INP.Action(bit) then bits = bits + bit end
	end
	if MOUSE and MOUSE.IsLocked() then
		local dx, dy = MOUSE.GetDelta()
		-- The menu's "Invert mouse": the engine keeps the switch, the game
		-- applies it.
		if Cfg and Cfg.InvertMouse then dy = -(dy or 0) end
		self.Yaw = math.fmod(self.Yaw + (dx or 0), 360)
		self.Pitch = Clamp(self.Pitch + (dy or 0), -self.MaxPitch, self.MaxPitch)
	end
	return bits
end

function Player:Tick()
	if not self:Exists() then return end
	local bits = self.Path and self:FromPath() or self:FromInput()
	ENTITY.PO_SetAction(self.Id, bits)
	PLAYER.ExecAction(self.Id, 0, Player.Vectors(self.Yaw, self.Pitch))
end

function Player:PlaceCamera()
	if not CAM or not self:Exists() then return end
	CAM.SetPos(ENTITY.PO_GetPawnHeadPos(self.Id))
	CAM.SetAng(self.Yaw, self.Pitch, 0)
end
