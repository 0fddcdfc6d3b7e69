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

-- The main menu's page. The engine opens the menu when the game starts (the
-- game waits behind it) and calls these as the menu opens, changes page,
-- draws and closes; VMENU builds the page.
MainMenu = "MainMenu"

function Game:ApplySettings() end

function VexMenu:ActivateScreen(screen)
	VMENU.ClearScreen()
	VMENU.SetMenuWidth(400)
	VMENU.SetWaitTime(0.2)
	self.screen = screen
	self.frames = 0
end

function VexMenu:OpenMenu()
	print("Sample game: menu open")
end

function VexMenu:CloseMenu()
	print("Sample game: menu closed")
end

function VexMenu:Draw() end

function VexMenu:EnableApplyButton() end

-- Called in every frame of the menu. A run that closes itself after a
-- number of ticks (Cfg.QuitAfterFrames) shows the menu for two seconds and
-- then goes into the game.
function VexMenu_PrintGameVersion()
	VexMenu.frames = (VexMenu.frames or 0) + 1
	local frames = Cfg and tonumber(Cfg.QuitAfterFrames)
	if frames and frames > 0 and VexMenu.frames == 120 then
		print("Sample game: into the game")
		VMENU.ReturnToGame()
	end
end
