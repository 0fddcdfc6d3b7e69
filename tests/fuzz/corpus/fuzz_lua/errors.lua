local function f() error({code = 1}) end
print(pcall(f), xpcall(f, function(e) return GetCallStackInfo(1) end))
local co = coroutine.wrap(function(a) local b = coroutine.yield(a + 1) return b end)
co(1) co(2) DoString('x = 1') setmetatable({}, {__index = function() end})
