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

-- The main menu's pages, built by these scripts through VMENU. The engine
-- opens the menu when the game starts (the game waits behind it) and calls
-- these as the menu opens, changes page, draws and closes:
--   the main page: Play (into the game; Escape too, and Escape in the
--   game opens the menu again), Levels (the level map with the
--   campaign's levels, campaign.lua), Cards (the card
--   board, board.lua), Options, Quit;
--   the options page: the sound volume on a slider, mouse inversion on a
--   checkbox, the jump key, the player name in a text field, and Back,
--   which keeps what was set in Cfg, saves the configuration (read again on
--   the next start) and applies it. Escape is Back.
MainMenu = "MainMenu"
OptionsMenu = "Options"

-- The settings the menus change, applied when the menu opens and after the
-- options page: the master volume (percent) and the bindings.
function Game:ApplySettings()
	if SOUND then SOUND.SetMasterVolume(tonumber(Cfg.SoundVolume) or 100) end
end

local White, Grey, Gold, Help = -1, -8355712, -10176, -3355444

-- A caption at a place of the 1024 x 768 layout screen (x -1: centred), in
-- the menu's colours and fonts.
local function Place(name, y, size)
	VMENU.SetItemPosition(name, -1, y)
	VMENU.SetItemColors(name, White, Grey, Gold, Help)
	VMENU.SetItemFonts(name, "arial", size or 34, "arial", 20)
end

local function Button(name, text, desc, y, action)
	VMENU.AddTextButton(name, text, desc)
	Place(name, y)
	VMENU.SetItemAction(name, action)
end

local function BuildMainPage()
	VMENU.SetMenuWidth(400)
	VMENU.AddStaticText("Title", "Vexador")
	Place("Title", 150, 56)
	-- Play is the page's back button: Escape goes into the game too.
	Button("BackButton", "Play", "Into the sample level", 300, "VMENU.ReturnToGame()")
	Button("Levels", "Levels", "Choose a level of the campaign on the map", 370,
		"VMENU.SwitchToMap()")
	Button("Cards", "Cards", "Buy and sell cards for the next level", 440,
		"VMENU.SwitchToBoard()")
	Button("Options", "Options", "Sound, mouse, keys and your name", 510,
		"VexMenu:ActivateScreen(OptionsMenu)")
	Button("Quit", "Quit", "Close the game", 580, "Exit()")
	Button("Multiplayer", "Multiplayer", "Find a server here or on the network, or start one",
		650, "VexMenu:ActivateScreen(MultiplayerMenu)")
end

local function BuildOptionsPage()
	-- Wide enough for the key table's three columns.
	VMENU.SetMenuWidth(900)
	VMENU.AddStaticText("Title", "Options")
	Place("Title", 90, 48)
	VMENU.AddSlider("SoundVolume", "Sound volume", "The volume of every sound, in percent",
		0, 100, false, tonumber(Cfg.SoundVolume) or 100, 300, 700)
	Place("SoundVolume", 180)
	VMENU.AddCheckbox("InvertMouse", "Invert mouse", "Moving the mouse forward looks down",
		Cfg.InvertMouse == true)
	Place("InvertMouse", 265)
	VMENU.AddTextEdit("PlayerName", "Name", "Your name in the game", 24, Cfg.PlayerName or "")
	Place("PlayerName", 340)
	-- The key table: its header (row 0) and the jump key's row under it.
	VMENU.SetTopPosition(430)
	VMENU.AddKeyControl("KeyHeader", "Action", "", "", "Key", "Alternative")
	VMENU.SetKeyItemIndex("KeyHeader", 0)
	VMENU.AddKeyControl("KeyJump", "Jump", "", "", Cfg.KeyPrimaryJump or "None",
		Cfg.KeyAlternativeJump or "None")
	VMENU.SetKeyItemIndex("KeyJump", 1)
	for _, name in ipairs({ "KeyHeader", "KeyJump" }) do
		VMENU.SetItemColors(name, White, Gold, Gold, Help)
		VMENU.SetItemFonts(name, "arial", 30, "arial", 20)
	end
	Button("BackButton", "Back", "Keep these settings", 640,
		"VexMenu:AcceptOptions() VexMenu:ActivateScreen(MainMenu)")
end

-- The options page's values into Cfg, saved and applied.
function VexMenu:AcceptOptions()
	Cfg.SoundVolume = VMENU.GetSliderValue("SoundVolume") or Cfg.SoundVolume
	local invert = VMENU.IsItemChecked("InvertMouse")
	if invert ~= nil then Cfg.InvertMouse = invert end
	local name = VMENU.GetTextEditValue("PlayerName")
	if name ~= "" then Cfg.PlayerName = name end
	local primary, alternate = VMENU.GetPrimaryKey("KeyJump"), VMENU.GetAlternateKey("KeyJump")
	if primary then
		Cfg.KeyPrimaryJump = primary
		Cfg.KeyAlternativeJump = alternate ~= "None" and alternate or nil
	end
	Cfg:Save()
	Game:ApplySettings()
	if INP then INP.LoadBindings() end
end

function VexMenu:ActivateScreen(screen)
	VMENU.ClearScreen()
	VMENU.SetWaitTime(0.2)
	self.screen = screen
	local main = false
	if screen == OptionsMenu then
		BuildOptionsPage()
	elseif VexMenu.Pages and VexMenu.Pages[screen] then
		VexMenu.Pages[screen]()
	else
		BuildMainPage()
		main = true
	end
	-- The main page loops the movie the configuration names (MenuMovie, e.g.
	-- "../Data/movies/menu.avi", written at build time from data/movies.txt)
	-- behind the buttons; the other pages are plain.
	VMENU.SetBackground(main and Cfg.MenuMovie or "", 2)
end

-- Called in every game tick: the menu key (Cfg.KeyPrimaryMenu, Escape, or
-- its alternative) brings the main menu back over the running game.
function VexMenu_CheckMenuKey()
	if INP and INP.UIAction(8) then
		INP.RemoveUIAction(8)
		VMENU.ShowMenu()
	end
end

function VexMenu:OpenMenu()
	print("Sample game: menu open")
end

function VexMenu:CloseMenu()
	print("Sample game: menu closed")
end

function VexMenu:Draw() end

function VexMenu:EnableApplyButton() end
function VexMenu:AfterControlChange(name) end

-- Called in every frame of the menu. A run that closes itself after a
-- number of ticks (Cfg.QuitAfterFrames) shows the main page for one second
-- and the options page (as read from the configuration) for one more, then
-- goes into the game; Cfg.ScreenshotAtMenuFrame saves the picture of that
-- menu frame as Data/Screenshots/ShotNNNN.bmp.
function VexMenu_PrintGameVersion()
	VexMenu.frames = (VexMenu.frames or 0) + 1
	local frame = VexMenu.frames
	if Cfg and Cfg.ScreenshotAtMenuFrame == frame and INP then INP.TakeScreenshot() end
	local frames = Cfg and tonumber(Cfg.QuitAfterFrames)
	if not frames or frames <= 0 then return end
	if frame == 60 then
		VexMenu:ActivateScreen(OptionsMenu)
		print(string.format("Sample game: options: sound volume %s, invert mouse %s, jump %s, name %s",
			tostring(VMENU.GetSliderValue("SoundVolume")), tostring(VMENU.IsItemChecked("InvertMouse")),
			tostring(VMENU.GetPrimaryKey("KeyJump")), tostring(VMENU.GetTextEditValue("PlayerName"))))
	elseif frame == 120 then
		print("Sample game: into the game")
		VMENU.ReturnToGame()
	end
end
