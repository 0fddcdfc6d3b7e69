-- The game's entry point, run when the engine starts: it provides the
-- functions the engine calls on the game. The game's own scripts are loaded
-- from here as they come.

Game = Game or {}

function Game:Init() end
function Game:Close() end
function Game:OnSwitchToState(state) end
function Game:BeforeChangeGameType(state) end
function Game:AfterChangeGameType() end

function Game_Tick() end
function Game_Tick2() end
function Game_Tick3() end
function Game_GC() end
function Game_Render() end
function Game_PostRender() end
function Game_GetMsg(message, ...) end
