package.path = (arg[0]:match("(.*/)") or "./") .. "?.lua;" .. package.path
local abs = math.abs
require("harness")(function(n) local s = 0 for i = 0, n - 1 do s = s + abs(-i) end return s end, tonumber(arg[1]), tonumber(arg[2]))
