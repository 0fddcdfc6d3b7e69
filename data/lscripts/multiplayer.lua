-- The multiplayer pages of the sample game's main menu (menu.lua opens them
-- through VexMenu.Pages):
--   the server page lists the servers running on this machine and on the
--   local network (the engine asks the query ports of the game ports 3455
--   to 3465), and the address typed into its field; Join (or a double
--   click on a server) connects to the chosen one, Spectate joins as a
--   spectator, Favourite keeps its address in Cfg.Favorites, Refresh
--   searches again, Host opens the host page;
--   the host page chooses the maps the new server plays, in order, from
--   the level folders of Data/Levels/ ("DM_" levels), and Start serves the
--   first of them on Cfg.ServerPort (3455 when unset), keeping the
--   rotation in Cfg.ServerMapsFFA.

MultiplayerMenu = "Multiplayer"
HostMenu = "Host"

TXT = TXT or {}
TXT.Menu = TXT.Menu or {}
TXT.MenuDesc = TXT.MenuDesc or {}
for key, text in pairs({
	ServerName = "Server", Map = "Map", Players = "Players", Game = "Game", Ping = "Ping",
	Servers = "Servers", NoName = "(no name)", NoMap = "(no map)", Unknown = "unknown",
	ClickToSelect = "Click to choose this server, twice to join it",
	UpdateFinished = "Search finished", CouldntFindAnyServer = "No server found",
	Refresh = "Refresh", Stop = "Stop", EnterIP = "Address",
	AvailableMaps = "Maps", ServerMaps = "Rotation",
	Add = "Add", Remove = "Remove", Up = "Up", Down = "Down",
	AddAll = "Add all", RemoveAll = "Remove all",
}) do TXT.Menu[key] = TXT.Menu[key] or text end
for key, text in pairs({
	EnterIP = "Type an address (a.b.c.d or a.b.c.d:port) and join it",
	Refresh = "Search for servers again",
	Add = "Add the chosen map to the rotation", Remove = "Take the chosen map out",
	Up = "Play the chosen map sooner", Down = "Play the chosen map later",
	AddAll = "Every map into the rotation", RemoveAll = "Empty the rotation",
}) do TXT.MenuDesc[key] = TXT.MenuDesc[key] or text end

VexMenu = VexMenu or {}
VexMenu.Pages = VexMenu.Pages or {}

local White, Grey, Gold, Help = -1, -8355712, -10176, -3355444

local function Style(name, size)
	VMENU.SetItemColors(name, White, Grey, Gold, Help)
	VMENU.SetItemFonts(name, "arial", size or 30, "arial", 20)
end

local function Button(name, text, desc, x, y, action)
	VMENU.AddTextButton(name, text, desc)
	Style(name)
	VMENU.SetItemPosition(name, x, y)
	VMENU.SetItemAction(name, action)
end

local function Title(text)
	VMENU.AddStaticText("Title", text)
	Style("Title", 48)
	VMENU.SetItemPosition("Title", -1, 60)
end

VexMenu.Pages[MultiplayerMenu] = function()
	VMENU.SetMenuWidth(880)
	VMENU.SetTopPosition(170)
	Title("Multiplayer")
	VMENU.AddServerList("ServerList", "", "", true, false)
	Style("ServerList", 20)
	VMENU.SetListMaxHeight("ServerList", 300)
	Button("RefreshStop", TXT.Menu.Stop, "Stop the search", 100, 640, "VexMenu:StopServerList()")
	Button("Join", "Join", "Play on the chosen server", 300, 640, "VexMenu:Join(false)")
	Button("Spectate", "Spectate", "Watch the chosen server", 440, 640, "VexMenu:Join(true)")
	Button("AddToFavorites", "Favourite", "Keep the chosen server's address", 620, 640,
		"VexMenu:AddToFavorites()")
	Button("Host", "Host", "Start a server on this machine", 820, 640,
		"VexMenu:ActivateScreen(HostMenu)")
	Button("BackButton", "Back", "Back to the main menu", 100, 700,
		"VMENU.StopServerList('ServerList') VexMenu:ActivateScreen(MainMenu)")
	VMENU.DisableItem("Join")
	VMENU.DisableItem("Spectate")
	VMENU.SetItemVisibility("AddToFavorites", false)
	-- What became of the last Join (VexMenu_MultiplayerErrorCallback).
	VMENU.AddStaticText("Status", VexMenu.joinStatus or "")
	Style("Status", 24)
	VMENU.SetItemPosition("Status", -1, 600)
	VexMenu:RefreshServerList()
end

function VexMenu:RefreshServerList()
	VMENU.RefreshServerList("ServerList")
	VMENU.SetItemText("RefreshStop", TXT.Menu.Stop)
	VMENU.SetItemAction("RefreshStop", "VexMenu:StopServerList()")
end

function VexMenu:StopServerList() VMENU.StopServerList("ServerList") end

-- The favourites: the addresses kept, each asked directly.
function VexMenu:AddFavorites()
	for _, address in ipairs(Cfg.Favorites or {}) do
		local host, port = string.match(address, "^([^:]+):?(%d*)$")
		if host then VMENU.AddServerToList(host, tonumber(port) or 3455) end
	end
end

function VexMenu:AddToFavorites()
	local address = VMENU.GetSelectedServerIP()
	if address == "" then return end
	address = address .. ":" .. VMENU.GetSelectedServerPort()
	Cfg.Favorites = Cfg.Favorites or {}
	for _, kept in ipairs(Cfg.Favorites) do if kept == address then return end end
	table.insert(Cfg.Favorites, address)
	Cfg:Save()
end

function VexMenu:Join(spectator)
	local host, port = VMENU.GetSelectedServerIP(), VMENU.GetSelectedServerPort()
	print(string.format("Sample game: joining %s:%d%s", host, port, spectator and " as a spectator" or ""))
	VexMenu:ShowJoinStatus(string.format("Joining %s:%d ...", host, port))
	if not VMENU.JoinServer("", Cfg.JoinPassword or "", nil, host, port, false, spectator) then
		print("Sample game: the connection could not start")
		VexMenu:ShowJoinStatus("The connection could not start")
	end
end

-- A text under the server list while the page is up.
function VexMenu:ShowJoinStatus(text)
	VexMenu.joinStatus = text
	if VMENU.Active() and VexMenu.screen == MultiplayerMenu then VMENU.SetItemText("Status", text) end
end

-- The network code's notices (code 0), errors that end or prevent a
-- connection (1: no reply, refused, the wrong map, a timeout ...) and the
-- server's request for a password (2), each with its text: said on the
-- server page (the loading screen of a failed Join taken down), and in the
-- console and the log wherever the player is.
function VexMenu_MultiplayerErrorCallback(code, text)
	text = string.gsub(tostring(text or ""), "%s+$", "")
	if code == 2 then text = text .. " (the sample joins with Cfg.JoinPassword)" end
	print(string.format("Sample game: network %d: %s", code, text))
	if code ~= 0 then
		if VMENU.ActivateLoadingScreen then VMENU.ActivateLoadingScreen(false) end
		VexMenu:ShowJoinStatus(text)
	end
	if CONSOLE then CONSOLE.AddMessage(text) end
end

VexMenu.Pages[HostMenu] = function()
	VMENU.SetMenuWidth(700)
	Title("Host a game")
	VMENU.AddMapTable("MapSelect")
	Style("MapSelect", 26)
	VMENU.SetListMaxHeight("MapSelect", 260)
	VMENU.SetItemPosition("MapSelect", -1, 200)
	VMENU.UpdateMapTable("MapSelect", Cfg.GameMode or "Free For All")
	for _, map in ipairs(Cfg.ServerMapsFFA or {}) do VMENU.AddMapToServer("MapSelect", map) end
	Button("Start", "Start", "Serve the rotation's first map on this machine", 600, 640,
		"VexMenu:StartServer()")
	Button("BackButton", "Back", "Back to the server list", 300, 640,
		"VexMenu:ActivateScreen(MultiplayerMenu)")
end

function VexMenu:StartServer()
	local maps = VMENU.GetMapsOnServer() or {}
	local first = VMENU.GetSelectedMap("MapSelect")
	if first == "" then return end
	Cfg.ServerMapsFFA = maps
	Cfg:Save()
	local port = tonumber(Cfg.ServerPort) or 3455
	print(string.format("Sample game: starting a server on %s, port %d, %d map(s)", first, port, table.getn(maps)))
	if VMENU.StartServer("", Cfg.ServerPassword or "", first, nil, port, "", false) then
		-- The engine serves, its level ended: the game loads the rotation's
		-- first map (Game:LoadLevel, through the network device, which tells
		-- the clients that join) and the host plays it at once.
		NET.LoadMapOnServer(first)
		VMENU.ReturnToGame()
	else
		print("Sample game: the server could not start")
	end
end
