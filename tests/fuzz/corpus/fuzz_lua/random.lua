math.randomseed(7) local n = math.random(1, 6) + math.random(3) + math.random()
local ok = pcall(math.random, 5, 1)
