-- Walkers: the sample game's monsters-to-be. A walker follows a PATH route
-- across the level at a steady speed, from where it stands to its goal:
-- point by point along the route, then the last short step from the route's
-- end (the waypoint nearest the goal) onto the goal itself.

Walker = {}
Walker.__index = Walker

function Walker.New(x, y, z, speed)
	return setmetatable({ x = x, y = y, z = z, speed = speed or 2, path = PATH.Create() }, Walker)
end

-- Sets out for the goal; the route's cost (0 when there is none: the
-- walker then goes straight).
function Walker:GoTo(x, y, z)
	self.goal = { x, y, z }
	self.target = nil
	return PATH.GetShortest(self.path, self.x, self.y, self.z, x, y, z)
end

-- The point to head for: the route's next one, then the goal; nil once the
-- walker stands there.
function Walker:NextTarget()
	if PATH.IsFinished(self.path) == 0 then
		local x, y, z = PATH.GetNextPoint(self.path)
		return { x, y, z }
	end
	local g = self.goal
	if g and (g[1] ~= self.x or g[2] ~= self.y or g[3] ~= self.z) then return g end
	return nil
end

-- Walks for the seconds given; true once the walker stands at its goal.
function Walker:Tick(seconds)
	local step = self.speed * seconds
	while step > 0 do
		self.target = self.target or self:NextTarget()
		local t = self.target
		if not t then return true end
		local dx, dy, dz = t[1] - self.x, t[2] - self.y, t[3] - self.z
		local d = math.sqrt(dx * dx + dy * dy + dz * dz)
		if d <= step then
			self.x, self.y, self.z = t[1], t[2], t[3]
			self.target = nil
			step = step - d
		else
			local f = step / d
			self.x, self.y, self.z = self.x + dx * f, self.y + dy * f, self.z + dz * f
			step = 0
		end
	end
	self.target = self.target or self:NextTarget()
	return self.target == nil
end

function Walker:Release()
	if self.path then PATH.Release(self.path) end
	self.path = nil
end
