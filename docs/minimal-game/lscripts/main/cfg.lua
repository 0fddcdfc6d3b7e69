-- The game's settings. The host sets CfgFile to the configuration file
-- (-cfg <file>.ini, else config.ini in Bin/) and calls Cfg:Load() at
-- start-up; the engine calls Cfg:Save() when it shuts down.
Cfg = {
	-- The engine reads these by name.
	Resolution = "640X480",
	FullScreen = false,
	KeyPrimaryMoveForward = "W",
	KeyPrimaryMoveBackward = "S",
	KeyPrimaryStrafeLeft = "A",
	KeyPrimaryStrafeRight = "D",
	KeyPrimaryJump = "Space",
	-- This game's own: close after this many ticks (0: run until closed).
	QuitAfterTicks = 0,
}

-- Reads "Name = value" lines: a number, true or false, or "text". The
-- file's text is read as values, never run.
function Cfg:Load()
	local file = CfgFile and io.open(CfgFile, "r")
	if not file then return false end
	for line in file:lines() do
		local name, value = string.match(line, "^%s*([%w_]+)%s*=%s*(.-)%s*$")
		if name then
			if tonumber(value) then self[name] = tonumber(value)
			elseif value == "true" or value == "false" then self[name] = value == "true"
			else
				local text = string.match(value, '^"(.*)"$')
				if text then self[name] = text end
			end
		end
	end
	file:close()
	return true
end

-- This game keeps nothing between runs.
function Cfg:Save() return true end
