-- Cfg: the player's configuration. The defaults below are overridden by the
-- configuration file named by CfgFile (set by the host before Cfg:Load()).
--
-- The file holds one setting a line:
--   Name = 125            a number
--   Name = true           true or false
--   Name = "text"         a string; \\, \", \n and \r are escaped
--   Name = { "a", "b" }   a list of strings (the server's map lists)
-- Nothing in the file is run. A line that does not read this way, and a
-- value that is not of its setting's kind (a number, true or false, a
-- text) or not in its range, is said in the log and skipped: the default
-- stays, and Cfg:Save writes the line back as it was written, after the
-- settings, so a hand-written line is never lost.

Cfg = {
	PlayerName = "Player",
	Language = "english",
	Resolution = "640X480",
	-- The game's window: true covers the screen at its own size, false
	-- keeps a window of the Resolution's size (the sample's choice, so
	-- its runs show a 640 x 480 window).
	FullScreen = false,
	-- The video settings R3D.ApplyVideoSettings applies after the mode:
	-- the picture's gamma, brightness and contrast (neutral: 1, 0.5,
	-- 0.5); the texture quality of architecture, weapons, characters and
	-- skies (0 full size, each step halves the textures); shadows (1 on);
	-- particles (0 none, 1 half, 2 all); how long decals stay (a factor);
	-- bloom and warp effects; water (1 reflecting where the device can).
	Gamma = 1.0,
	Brightness = 0.5,
	Contrast = 0.5,
	TextureQualityArchitecture = 0,
	TextureQualityWeapons = 0,
	TextureQualityCharacters = 0,
	TextureQualitySkies = 0,
	Shadows = 1,
	ParticlesDetail = 2,
	DecalsStayTime = 1.0,
	Bloom = false,
	WarpEffects = false,
	WaterFX = 1,
	-- The movie the main menu page loops behind its buttons ("" for none).
	MenuMovie = "../Data/movies/menu.avi",
	-- Coronas shown (read when the graphics device starts).
	Coronas = true,
	MaxFpsMP = 125,
	SoundProvider3D = "OpenAL Soft",
	-- The master volume in percent (the options page's slider).
	SoundVolume = 80,
	-- The mouse: sensitivity (25 moves the view by 0.2 per count), wheel
	-- (3: one notch a step; 4 - value is how many notches make one),
	-- smoothing and inversion.
	MouseSensitivity = 25,
	WheelSensitivity = 3,
	SmoothMouse = false,
	InvertMouse = false,
	-- Keys by their English names (INP.LoadBindings reads them); a game
	-- action has a primary and an alternative key.
	KeyPrimaryMoveForward = "W",
	KeyPrimaryMoveBackward = "S",
	KeyPrimaryStrafeLeft = "A",
	KeyPrimaryStrafeRight = "D",
	KeyAlternativeMoveForward = "Cursor Up",
	KeyAlternativeMoveBackward = "Cursor Down",
	KeyAlternativeStrafeLeft = "Cursor Left",
	KeyAlternativeStrafeRight = "Cursor Right",
	KeyPrimaryJump = "Space",
	KeyPrimaryFire = "Left Mouse Button",
	KeyPrimaryAlternativeFire = "Right Mouse Button",
	KeyPrimaryNextWeapon = "Mouse Wheel Forward",
	KeyPrimaryPreviousWeapon = "Mouse Wheel Back",
	KeyPrimaryWeapon1 = "1",
	KeyPrimaryWeapon2 = "2",
	KeyPrimaryWeapon3 = "3",
	KeyPrimaryUseCards = "E",
	KeyPrimaryPause = "Pause",
	KeyPrimaryMenu = "Escape",
	KeyPrimaryScreenshot = "F12",
	KeyPrimaryScoreboard = "Tab",
	KeyPrimarySayToAll = "T",
	KeyPrimaryQuickSave = "F5",
	KeyPrimaryQuickLoad = "F9",
	KeyPrimaryFlashlight = "F",
	KeyPrimaryZoom = "Middle Mouse Button",
	-- Above 0: the sample game closes the engine after that many ticks.
	QuitAfterFrames = 0,
	-- Demos (Demo.lua; names of files in Recordings/, "" for none): the run
	-- recorded into RecordDemo, or PlayDemo played back as a time demo
	-- instead of playing; QuitAfterDemo = 1 closes once that playback ends.
	RecordDemo = "",
	PlayDemo = "",
	QuitAfterDemo = 0,
	-- The dedicated server's settings (the launcher's pages write them).
	ServerName = "Vexador Server",
	ServerPassword = "",
	ServerPort = 3455,
	MaxPlayers = 8,
	MaxSpectators = 2,
	PublicServer = false,
	ServerFPS = 45,
	LimitServerFPS = false,
	-- Whether a dedicated server runs: the game sets it as it changes state
	-- (the server query's cfg_dedicatedserver); the file's value is not used.
	DedicatedServer = false,
	GameMode = "Free For All",
	FragLimit = 20,
	TimeLimit = 15,
	CaptureLimit = 5,
	LMSLives = 3,
	WeaponRespawnTime = 30,
}

-- The chat keys, slots 1 to 18 (a table: the configuration file keeps
-- only plain values, so these stay as written here).
Cfg.MessagesKeys = { "F1", "F2", "F3", "F4" }

-- Called by the menu's key items when a key is given to an action: no other
-- action keeps it.
function Cfg_ClearKeyBinding(key)
	for name, value in pairs(Cfg) do
		if type(name) == "string" and string.find(name, "^Key") and value == key then
			Cfg[name] = "None"
		end
	end
end

-- Called by INP.LoadBindings after the keys above: the game's own command
-- keys, bound by short name (INP.BindKeyCommand("F6", "...")). The sample
-- game has none.
function Cfg_BindKeyCommands() end

local unescape = { ["\\"] = "\\", ['"'] = '"', n = "\n", r = "\r" }

local function ReadString(quoted)
	return (string.gsub(quoted, "\\(.)", function(c) return unescape[c] or c end))
end

-- A list: quoted strings between braces, separated by commas.
local function ReadList(text)
	local inner = string.match(text, "^{(.*)}$")
	if not inner then return nil end
	local list, at = {}, 1
	while true do
		at = string.find(inner, "%S", at)
		if not at then return list end
		if string.sub(inner, at, at) ~= '"' then return nil end
		local i, item = at + 1, {}
		while true do
			local c = string.sub(inner, i, i)
			if c == "" then return nil end
			if c == '"' then break end
			if c == "\\" then
				local e = string.sub(inner, i + 1, i + 1)
				if e == "" then return nil end
				table.insert(item, unescape[e] or e)
				i = i + 2
			else
				table.insert(item, c)
				i = i + 1
			end
		end
		table.insert(list, table.concat(item))
		at = string.find(inner, "%S", i + 1)
		if not at then return list end
		if string.sub(inner, at, at) ~= "," then return nil end
		at = at + 1
	end
end

local function ReadValue(text)
	if text == "true" then return true end
	if text == "false" then return false end
	local quoted = string.match(text, '^"(.*)"$')
	if quoted then return ReadString(quoted) end
	if string.sub(text, 1, 1) == "{" then return ReadList(text) end
	return tonumber(text)
end

local function WriteString(value)
	return '"' .. string.gsub(value, '[\\"\n\r]', { ["\\"] = "\\\\", ['"'] = '\\"', ["\n"] = "\\n", ["\r"] = "\\r" }) .. '"'
end

-- A table is kept when it is a list of strings only.
local function IsStringList(value)
	if type(value) ~= "table" then return false end
	local count = 0
	for k, v in pairs(value) do
		if type(k) ~= "number" or type(v) ~= "string" then return false end
		count = count + 1
	end
	return count == #value
end

local function WriteValue(value)
	if type(value) == "string" then return WriteString(value) end
	if type(value) == "table" then
		local items = {}
		for i, item in ipairs(value) do items[i] = WriteString(item) end
		return "{ " .. table.concat(items, ", ") .. " }"
	end
	return tostring(value)
end

-- The ranges of settings whose kind alone does not say enough: each answers
-- nil for a good value, or what a good one is.
local function WholeIn(low, high)
	return function(value)
		if value ~= math.floor(value) or value < low or value > high then
			return string.format("out of range (a whole number from %d to %d)", low, high)
		end
	end
end

local checks = {
	ServerPort = WholeIn(1, 65535),
	SoundVolume = WholeIn(0, 100),
	Resolution = function(value)
		local w, h = string.match(value, "^(%d+)[xX](%d+)$")
		w, h = tonumber(w), tonumber(h)
		if not (w and h and w >= 1 and h >= 1 and w <= 100000 and h <= 100000) then
			return 'no resolution (width X height, such as "800X600")'
		end
	end,
}

local kinds = { number = "a number", boolean = "true or false", string = "a text",
	table = "a list" }

-- The value to take for the setting, or nil and why it is not taken. A
-- number is taken as its text where a text is asked for, and 0 and 1 as
-- false and true.
local function Checked(default, name, value)
	local kind, wanted = type(value), type(default)
	if wanted == "function" then return nil, "the name of a function of the game" end
	if kind == "number" and (value ~= value or value == math.huge or value == -math.huge) then
		return nil, "no number"
	end
	if wanted == "string" and kind == "number" then value, kind = tostring(value), "string" end
	if wanted == "boolean" and (value == 0 or value == 1) then value, kind = value == 1, "boolean" end
	if wanted ~= "nil" and kind ~= wanted then
		return nil, string.format("%s, not %s", kinds[kind], kinds[wanted] or wanted)
	end
	local why = checks[name] and checks[name](value)
	if why then return nil, why end
	return value
end

-- A line as the log shows it: control characters as "?", a long line cut.
local function Shown(line)
	line = string.gsub(line, "%c", "?")
	if #line > 80 then line = string.sub(line, 1, 77) .. "..." end
	return line
end

-- The lines the last Load did not take, in order, for Save to write back.
-- Those said already, by file and text: the host loads the file twice as it
-- starts, and the server launcher's Start writes it anew (such a line then
-- stands at another place) and loads it again in a fresh Lua state, which
-- the launcher hands CfgLinesSaid of the state before.
local unread = {}
CfgLinesSaid = CfgLinesSaid or {}

function Cfg:Load()
	local fileName = CfgFile or "config.ini"
	local file = io.open(fileName, "r")
	if not file then return false end
	unread = {}
	local number = 0
	local function Skip(line, why)
		table.insert(unread, line)
		local key = fileName .. "\0" .. line
		if CfgLinesSaid[key] then return end
		CfgLinesSaid[key] = true
		print(string.format("configuration: %s:%d: %s %s (the line is kept in the file)", fileName,
			number, Shown(line), why))
	end
	for line in file:lines() do
		number = number + 1
		-- Trim first, then match, so each line is read in linear time: a lazy
		-- capture before "%s*$" would rescan a run of blanks from each of its
		-- positions. Below, every "%s*" can start at one place only.
		local first = string.find(line, "%S")
		local trimmed = first and string.match(line, "^.*%S", first)
		local name, text
		if trimmed then name, text = string.match(trimmed, "^([%a_][%w_]*)%s*=%s*(.*)$") end
		if name then
			local read = ReadValue(text)
			local value, why = nil, 'no value (a number, true, false, "text" or { "a", "b" })'
			if read ~= nil then value, why = Checked(self[name], name, read) end
			if value ~= nil then
				self[name] = value
			else
				local kept = self[name]
				if type(kept) ~= "nil" and type(kept) ~= "function" and type(kept) ~= "table" then
					why = why .. "; it stays " .. WriteValue(kept)
				end
				Skip(line, "is " .. why)
			end
		elseif trimmed then
			Skip(line, "is no setting (Name = value)")
		end
	end
	file:close()
	return true
end

function Cfg:Save()
	local names = {}
	for name, value in pairs(self) do
		local kind = type(value)
		if type(name) == "string" and (kind == "string" or kind == "number" or kind == "boolean" or
				(name ~= "MessagesKeys" and IsStringList(value))) then
			table.insert(names, name)
		end
	end
	table.sort(names)
	local file = io.open(CfgFile or "config.ini", "w")
	if not file then return false end
	for _, name in ipairs(names) do
		file:write(name, " = ", WriteValue(self[name]), "\n")
	end
	for _, line in ipairs(unread) do file:write(line, "\n") end
	file:close()
	return true
end
