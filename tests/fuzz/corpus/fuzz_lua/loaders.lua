local f = loadstring(string.dump(function() end)) local g = loadstring('return 1')
local i = 0 local h = load(function() i = i + 1 if i == 1 then return 'return 2' end end)
MsgBox('shown') Log('x') print(AddBitFlag(1, 4), IsBitFlag(5, 4), VectorAngle)
