local t = {a = {1, 2}, s = 'x'} table.setconstant(t)
print(table.isconstant(t), table.isconstant(t.a), table.isconstant(1))
local ok, e = pcall(function() t.b = 1 end)
