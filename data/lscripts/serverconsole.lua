-- The dedicated-server launcher's Console page. The launcher calls
-- Game_BackupServerSettings once its server runs; from then until the game
-- closes, what the game prints goes to the page through the host's
-- DSConsole_AddMessage (a launcher without a window writes the page's
-- lines to stdout), and the page's commands reach Hud_OnConsoleCommand,
-- which the launcher calls only while the global Console exists.

ServerConsole = ServerConsole or {}

-- print's own way of joining its arguments.
local function Joined(...)
	local parts = {}
	for i = 1, select("#", ...) do parts[i] = tostring((select(i, ...))) end
	return table.concat(parts, "\t")
end

function ServerConsole.Print(...)
	DSConsole_AddMessage(Joined(...))
end

-- Opens the page's side: nothing when it is open already or the host has
-- no page (a game run outside the launcher).
function ServerConsole:Open()
	if Console or type(DSConsole_AddMessage) ~= "function" then return end
	self.Terminal = print
	print = ServerConsole.Print
	Console = { Print = ServerConsole.Print }
end

-- The page's commands are refused again ("Server is not started!") and
-- print writes to the terminal.
function ServerConsole:Close()
	if not Console then return end
	print = self.Terminal or print
	self.Terminal = nil
	Console = nil
end
