-- VexMenu: the main menu's table. The engine sets host, playerName, passwd,
-- speed and port from its command line as it reads each option, before any
-- state begins.

VexMenu = VexMenu or {}
VexMenu.host = VexMenu.host or ""
VexMenu.playerName = VexMenu.playerName or ""
VexMenu.passwd = VexMenu.passwd or ""
VexMenu.speed = VexMenu.speed or 255
VexMenu.port = VexMenu.port or 3455
VexMenu.showStartMovies = true

-- The connection-speed preset a client starts with, 1 (slowest) to 4.
function VexMenu_ConnectionSpeedPreset(preset)
	VexMenu.connectionSpeed = preset
end

-- The level: its name is "NoName" while none is loaded.
Lev = Lev or { _Name = "NoName" }
