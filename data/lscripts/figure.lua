-- Figure: the sample game's walking figure, the biped model (Data/models/
-- biped.zjmdl) on its walk clip, going round the pillar in the hall for
-- ever at the pace of its stride and facing the way it goes. The game
-- calls:
--   Figure:Create()     once the level stands
--   Figure:Tick(s)      every game tick
--   Figure:AfterLoad()  once a saved game's entities are back
--   Figure:OnBlast(x, y, z)  when the store's blast goes off
-- Where the figure is on its loop is where its model stands: a saved game
-- puts the model (its place, turn, clip and the clip's time) back, and the
-- figure walks on from there.
--
-- The store's blast reaches the hall through the doorway: the figure goes
-- limp (its ragdoll takes over from the walk) and the blast throws it; it
-- falls and comes to rest on the floor, and lies there from then on, in a
-- saved game too.

Figure = Figure or {}

-- The loop: the corners of a rectangle round the pillar (x 3.5 .. 4.5,
-- z 3.5 .. 4.5), walked in this order, on the floor.
Figure.Loop = { { 2, 0, 2 }, { 6.5, 0, 2 }, { 6.5, 0, 6 }, { 2, 0, 6 } }
-- Metres a second: the walk clip takes two steps of 0.7 m a second.
Figure.Speed = 1.4
-- The blast as it reaches the figure: its push at the blast's centre, and
-- how far past the figure it still pushes (metres).
Figure.BlastStrength = 250
Figure.BlastReach = 3
-- The ragdoll's collision group: one of the groups 10 .. 19 that meet the
-- level's (the ragdoll's own group 6 passes through the floor).
Figure.RagdollGroup = 15
-- Tests that watch the walk for longer than the blast leaves it set it to
-- false: the blast leaves the figure walking.
Figure.FallsInBlasts = true

-- The loop's legs: start, unit direction, length and the distance along
-- the loop where each begins.
local function Legs()
	local legs, along = {}, 0
	local loop = Figure.Loop
	for i, from in ipairs(loop) do
		local to = loop[i % table.getn(loop) + 1]
		local dx, dz = to[1] - from[1], to[3] - from[3]
		local length = math.sqrt(dx * dx + dz * dz)
		table.insert(legs, { from = from, dx = dx / length, dz = dz / length, length = length, at = along })
		along = along + length
	end
	return legs, along
end

-- The place and the turn (radians about y; the model faces +z, and a turn
-- of a faces (sin a, 0, cos a)) at a distance along the loop.
function Figure.At(distance)
	local legs, total = Legs()
	distance = math.fmod(distance, total)
	if distance < 0 then distance = distance + total end
	for _, leg in ipairs(legs) do
		if distance <= leg.at + leg.length then
			local t = distance - leg.at
			return leg.from[1] + leg.dx * t, leg.from[2], leg.from[3] + leg.dz * t, math.atan2(leg.dx, leg.dz)
		end
	end
end

-- The distance along the loop of the loop's point nearest to x, z.
function Figure.Nearest(x, z)
	local legs = Legs()
	local best, bestSquared = 0, nil
	for _, leg in ipairs(legs) do
		local t = (x - leg.from[1]) * leg.dx + (z - leg.from[3]) * leg.dz
		t = math.max(0, math.min(leg.length, t))
		local ex, ez = leg.from[1] + leg.dx * t - x, leg.from[3] + leg.dz * t - z
		local squared = ex * ex + ez * ez
		if not bestSquared or squared < bestSquared then
			best, bestSquared = leg.at + t, squared
		end
	end
	return best
end

function Figure:Place()
	local x, y, z, turn = Figure.At(self.Distance)
	ENTITY.SetPosition(self.Id, x, y, z)
	ENTITY.SetOrientation(self.Id, turn)
end

-- The model, placed in the world at the loop's start on its walk clip;
-- nothing without a level, or when the model or its clip cannot be had.
function Figure:Create()
	if self.Id or not (MDL and ENTITY and WORLD and WORLD.GetFileName()) then return end
	-- SampleFigure = false in the configuration leaves the hall empty (where
	-- the figure stands at a tick depends on the machine's pace).
	if Cfg and Cfg.SampleFigure == false then return end
	local id = ENTITY.Create(4, "biped", "figure")
	if id == 0 then return end
	if MDL.SetAnim(id, "walk", true, 1, 0) < 0 then
		ENTITY.Release(id)
		return
	end
	WORLD.AddEntity(id)
	-- Its shadow on the level: a map from the level's pool, where the
	-- renderer draws shadows (Cfg.Shadows).
	MDL.CreateShadowMap(id, 1)
	self.Id, self.Distance = id, 0
	self:Place()
	print(string.format("Sample game: figure %d walks round the pillar", id))
end

-- A level loaded again (a network game's) releases the figure, and its id
-- may go to another entity (a player): only the figure itself is walked.
function Figure:Exists()
	return self.Id ~= nil and ENTITY.Exist(self.Id) and ENTITY.GetName(self.Id) == "figure"
end

function Figure:Tick(seconds)
	if not self:Exists() or self.Limp then return end
	local _, total = Legs()
	self.Distance = math.fmod(self.Distance + self.Speed * seconds, total)
	self:Place()
end

-- The figure walks on from where the saved game put its model, or lies
-- where it lay.
function Figure:AfterLoad()
	if not self:Exists() then return end
	self.Limp = MDL.IsRagdoll(self.Id) or nil
	if self.Limp then return end
	local x, _, z = ENTITY.GetPosition(self.Id)
	self.Distance = Figure.Nearest(x, z)
end

-- The blast at x, y, z throws the figure, limp, away from it.
function Figure:OnBlast(x, y, z)
	if not self:Exists() or self.Limp or not self.FallsInBlasts then return end
	MDL.EnableRagdoll(self.Id, true, self.RagdollGroup)
	-- The model takes ragdoll mode with or without a ragdoll (IsRagdoll
	-- answers the mode); the ragdoll's group is 0 when it has none, and
	-- then nothing throws it: it walks on.
	if MDL.GetRagdollCollisionGroup(self.Id) == 0 then
		MDL.EnableRagdoll(self.Id, false)
		return
	end
	self.Limp, self.BlastAt = true, { x, y, z }
	local fx, fy, fz = ENTITY.GetPosition(self.Id)
	local dx, dy, dz = fx - x, fy - y, fz - z
	local reach = math.sqrt(dx * dx + dy * dy + dz * dz) + self.BlastReach
	MDL.RagdollSelfExplosion(self.Id, x, y, z, self.BlastStrength, reach)
	print(string.format("Sample game: the blast throws figure %d", self.Id))
end
