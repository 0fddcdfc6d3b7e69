-- The sample game's multiplayer scoreboard and network statistics. While
-- the engine runs a server or a client, the board lists the sides this
-- one knows (a server: itself, as client 255, and the clients that joined;
-- a client: itself), with the pings and packet loss the network device
-- measures, refreshed every second. The scoreboard key
-- (Cfg.KeyPrimaryScoreboard, Tab) shows the board while it is held; the
-- view then runs Hud._mpStatsDrawFunc() every frame, which draws it.
-- Cfg.ShowNetStats = 1 switches the network statistics text on as the
-- game starts playing.

TXT = TXT or {}
TXT.Menu = TXT.Menu or {}
TXT.Menu.TeamName = TXT.Menu.TeamName or "Team"
TXT.MPStats = TXT.MPStats or {}
for key, text in pairs({
	Player = "Player", Frags = "Frags", Score = "Score", Kills = "Kills", Deaths = "Deaths",
	Ping = "Ping", Time = "Time", PacketLoss = "Loss", Ready = "Ready", Break = "Break",
	SpecShort = "Spec", FragLimit = "Frag limit", TimeLimit = "Time limit",
	TimeLeft = "Time left", CaptureLimit = "Capture limit", LMSLives = "Lives",
}) do TXT.MPStats[key] = TXT.MPStats[key] or text end

MPCfg = MPCfg or {}

Hud = Hud or {}
function Hud._mpStatsDrawFunc()
	if MPSTATS then MPSTATS.Draw() end
end

Scoreboard = { Clients = {}, Wait = 0, Playing = false }
-- The menu action of the scoreboard key.
Scoreboard.KeyAction = 0x10

-- What the board reads of the engine (the tests give their own).
function Scoreboard.Held() return INP and INP.UIAction(Scoreboard.KeyAction) end
function Scoreboard.Ping(client) return NET and NET.GetClientPing(client) or 0 end
function Scoreboard.Loss(client) return NET and NET.GetClientPacketLoss(client) or 0 end

local function InGame()
	return Game.State == EngineState.MultiplayerServer or
		Game.State == EngineState.MultiplayerClient
end

-- A team game's two teams take the clients by turns (the host, 255, the
-- second team).
local function TeamOf(client)
	if not MPCfg.Teams then return 0 end
	return client % 2
end

local function Show(client, name)
	MPSTATS.Update(client, name, 0, 0, 0, Scoreboard.Ping(client), Scoreboard.Loss(client),
		TeamOf(client), 1, 0)
end

-- The game's mode and limits as the configuration sets them: the board
-- shows the teams of a team game, and its footer the frag limit and the
-- time left of the time limit (minutes).
function Scoreboard:Rules()
	MPCfg.GameMode = tostring(Cfg and Cfg.GameMode or "Free For All")
	MPCfg.Teams = MPCfg.GameMode == "Team Deathmatch" or MPCfg.GameMode == "Capture The Flag"
	MPCfg.FragLimit = tonumber(Cfg and Cfg.FragLimit) or 0
	MPCfg.TimeLimit = tonumber(Cfg and Cfg.TimeLimit) or 0
	if not MPSTATS then return end
	MPSTATS.SetFragLimit(tostring(MPCfg.FragLimit))
	MPSTATS.SetTimeLimit(tostring(MPCfg.TimeLimit))
end

function Scoreboard:TimeLeft()
	if not MPSTATS or MPCfg.TimeLimit == nil then return end
	local left = math.max(0, MPCfg.TimeLimit * 60 - math.floor(self.Played or 0))
	MPSTATS.SetTimeLeft(string.format("%d:%02d", math.floor(left / 60), left % 60))
end

-- The board's rows as this side knows them.
function Scoreboard:Refresh()
	if not MPSTATS then return end
	Show(255, tostring(Cfg and Cfg.PlayerName or "Player"))
	for client, name in pairs(self.Clients) do Show(client, name) end
	self:TimeLeft()
	-- The server's description for server browsers carries the pings too.
	if Game and Game.DescribeServer then Game:DescribeServer() end
end

function Scoreboard:Joined(client, name)
	self.Clients[client] = name
	self:Refresh()
end

function Scoreboard:Left(client)
	self.Clients[client] = nil
	if MPSTATS then MPSTATS.RemovePlayer(client) end
end

-- Each game tick once the game plays (before, a client has no ping to
-- show): the pings every second, the board while the key is held.
function Scoreboard:Tick(seconds)
	if not MPSTATS or not InGame() or not self.Playing then return end
	self.Wait = self.Wait - seconds
	self.Played = (self.Played or 0) + seconds
	if self.Wait <= 0 then
		self.Wait = 1
		self:Refresh()
	end
	local held = self.Held()
	if held and not MPSTATS.IsActive() then
		MPSTATS.Show()
	elseif not held and MPSTATS.IsActive() then
		MPSTATS.Hide()
	end
end

-- As the game starts playing: a fresh board, the statistics text when the
-- configuration asks for it.
function Scoreboard:OnPlay()
	if not MPSTATS then return end
	MPSTATS.ClearAll()
	self:Rules()
	self.Wait = 0
	self.Played = 0
	self.Playing = true
	if NET and Cfg and tonumber(Cfg.ShowNetStats) == 1 then NET.SetStatsShow(true) end
end
