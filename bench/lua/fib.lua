package.path = (arg[0]:match("(.*/)") or "./") .. "?.lua;" .. package.path
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
require("harness")(function(n) return fib(n) end, tonumber(arg[1]), tonumber(arg[2]))
