package.path = (arg[0]:match("(.*/)") or "./") .. "?.lua;" .. package.path
require("harness")(function(n) local s = "" for _ = 1, n do s = s .. "x" end return #s end, tonumber(arg[1]), tonumber(arg[2]))
