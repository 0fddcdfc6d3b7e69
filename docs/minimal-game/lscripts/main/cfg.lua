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
	-- The sound output: the 3D provider the engine opens at the start. Left
	-- out (or naming no provider), the game runs silent and every
	-- SOUND.Play2D answers -1.
	SoundProvider3D = "OpenAL Soft",
	-- This game's own: close after this many ticks (0: run until closed),
	-- and save and load at these ticks as F5 and F9 do (0: never).
	QuitAfterTicks = 0,
	SaveAtTick = 0,
	LoadAtTick = 0,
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
