-- The sample game's multiplayer scoreboard and network statistics. While
-- the engine runs a server or a client, the board lists the sides of the
-- game (a listen server's host as client 255, and the clients that joined)
-- with the pings and packet loss the server's network device measures,
-- refreshed every second, and the server's mode and limits: a server
-- shares its board with its clients every second (the script message
-- "board"; a client shows itself alone until the first one comes), and a
-- client tells its server the name it plays under. The scoreboard key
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

local function Serving()
	return Game.State == EngineState.MultiplayerServer or
		Game.State == EngineState.DedicatedServer
end

-- A team game's two teams take the clients by turns (the host, 255, the
-- second team).
local function TeamOf(client)
	if not MPCfg.Teams then return 0 end
	return client % 2
end

-- The game's mode and limits: the board shows the teams of a team game,
-- and its footer the frag limit and the time left of the time limit
-- (minutes).
function Scoreboard:SetRules(mode, fragLimit, timeLimit)
	MPCfg.GameMode = tostring(mode or "Free For All")
	MPCfg.Teams = MPCfg.GameMode == "Team Deathmatch" or MPCfg.GameMode == "Capture The Flag"
	MPCfg.FragLimit = tonumber(fragLimit) or 0
	MPCfg.TimeLimit = tonumber(timeLimit) or 0
	if not MPSTATS then return end
	MPSTATS.SetFragLimit(tostring(MPCfg.FragLimit))
	MPSTATS.SetTimeLimit(tostring(MPCfg.TimeLimit))
end

-- As the configuration sets them (a client's hold until its server says).
function Scoreboard:Rules()
	self:SetRules(Cfg and Cfg.GameMode, Cfg and Cfg.FragLimit, Cfg and Cfg.TimeLimit)
end

function Scoreboard:TimeLeft()
	if not MPSTATS or MPCfg.TimeLimit == nil then return end
	local left = math.max(0, MPCfg.TimeLimit * 60 - math.floor(self.Played or 0))
	MPSTATS.SetTimeLeft(string.format("%d:%02d", math.floor(left / 60), left % 60))
end

-- The rows this side knows, each { client, name, ping, loss, team }: a
-- server's own, a client's as its server last shared them.
function Scoreboard:Rows()
	local own = tostring(Cfg and Cfg.PlayerName or "Player")
	if Game.State == EngineState.MultiplayerClient then
		return self.Shared or { { 255, own, self.Ping(255), self.Loss(255), 0 } }
	end
	local rows = {}
	-- A dedicated server plays no player of its own.
	if Game.State == EngineState.MultiplayerServer then
		table.insert(rows, { 255, own, self.Ping(255), self.Loss(255), TeamOf(255) })
	end
	for client, name in pairs(self.Clients) do
		table.insert(rows, { client, name, self.Ping(client), self.Loss(client), TeamOf(client) })
	end
	table.sort(rows, function(a, b) return a[1] < b[1] end)
	return rows
end

function Scoreboard:Refresh()
	if not MPSTATS then return end
	local rows, listed = self:Rows(), {}
	for _, row in ipairs(rows) do listed[row[1]] = true end
	for client in pairs(self.Shown or {}) do
		if not listed[client] then MPSTATS.RemovePlayer(client) end
	end
	self.Shown = listed
	for _, row in ipairs(rows) do
		MPSTATS.Update(row[1], row[2], 0, 0, 0, row[3], row[4], row[5], 1, 0)
	end
	self:TimeLeft()
end

-- The server's board to its clients: "board", the mode, the frag limit,
-- the time limit, the seconds played, the row count and each row's client
-- (a byte), name, ping, loss (a byte) and team (a byte).
Scoreboard.MostRows = 32

function Scoreboard:Share()
	if not (NET and NET.MsgCreate) then return end
	local rows = self:Rows()
	local m = NET.MsgCreate()
	NET.MsgWriteVar(m, "z", "board")
	NET.MsgWriteVar(m, "z", MPCfg.GameMode)
	NET.MsgWriteVar(m, "i", MPCfg.FragLimit)
	NET.MsgWriteVar(m, "i", MPCfg.TimeLimit)
	NET.MsgWriteVar(m, "i", math.floor(self.Played or 0))
	local count = math.min(table.getn(rows), self.MostRows)
	NET.MsgWriteVar(m, "b", count)
	for i = 1, count do
		local row = rows[i]
		NET.MsgWriteVar(m, "b", row[1])
		NET.MsgWriteVar(m, "z", row[2])
		NET.MsgWriteVar(m, "i", row[3])
		NET.MsgWriteVar(m, "b", math.max(0, math.min(255, row[4])))
		NET.MsgWriteVar(m, "b", row[5])
	end
	NET.MsgSend(m, false)
end

-- A client takes its server's board (after the message's "board"); one
-- that does not read whole changes nothing.
function Scoreboard:FromServer(m)
	local function Read(kind) return NET.MsgReadVar(m, kind) end
	local mode, fragLimit, timeLimit, played, count = Read("z"), Read("i"), Read("i"), Read("i"), Read("b")
	if not (mode and fragLimit and timeLimit and played and count) or count > self.MostRows then return end
	local rows = {}
	for _ = 1, count do
		local client, name, ping, loss, team = Read("b"), Read("z"), Read("i"), Read("b"), Read("b")
		if not (client and name and ping and loss and team) then return end
		table.insert(rows, { client, name, ping, loss, team == 1 and 1 or 0 })
	end
	-- The board takes a game's mode as its first row comes: another mode
	-- starts it afresh.
	if tostring(mode) ~= MPCfg.GameMode then
		MPSTATS.ClearAll()
		self.Shown = {}
	end
	self:SetRules(mode, fragLimit, timeLimit)
	self.Played = played
	self.Shared = rows
	self:Refresh()
end

-- A client's name to its server ("name" and the configuration's player
-- name), every second: a message sent before the server plays the client
-- is not kept.
function Scoreboard:TellName()
	if not (NET and NET.MsgCreate) then return end
	local m = NET.MsgCreate()
	NET.MsgWriteVar(m, "z", "name")
	NET.MsgWriteVar(m, "z", tostring(Cfg and Cfg.PlayerName or "Player"))
	NET.MsgSend(m, false)
end

function Scoreboard:Joined(client, name)
	self.Clients[client] = name
	self:Refresh()
end

function Scoreboard:Left(client)
	self.Clients[client] = nil
	if self.Shown then self.Shown[client] = nil end
	if MPSTATS then MPSTATS.RemovePlayer(client) end
end

-- Each game tick once the game plays (before, a client has no ping to
-- show): the pings every second, which a server shares with its clients,
-- the board while the key is held (nothing shows on a dedicated server).
function Scoreboard:Tick(seconds)
	local serving = Serving()
	if not MPSTATS or not self.Playing then return end
	if not serving and Game.State ~= EngineState.MultiplayerClient then return end
	self.Wait = self.Wait - seconds
	self.Played = (self.Played or 0) + seconds
	if self.Wait <= 0 then
		self.Wait = 1
		self:Refresh()
		if serving then self:Share() else self:TellName() end
	end
	if Game.State == EngineState.DedicatedServer then return end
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
	self.Shown, self.Shared = {}, nil
	self:Rules()
	self.Wait = 0
	self.Played = 0
	self.Playing = true
	if NET and Cfg and tonumber(Cfg.ShowNetStats) == 1 then NET.SetStatsShow(true) end
end
