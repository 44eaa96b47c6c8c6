package.path = (arg[0]:match("(.*/)") or "./") .. "?.lua;" .. package.path
-- The loop as the bytecode runs it: compare, branch, body, increment (strings_for.lua: Lua's numeric for).
require("harness")(function(n)
  local s, i = "", 0
  while i < n do s = s .. "x"; i = i + 1 end
  return #s
end, tonumber(arg[1]), tonumber(arg[2]))
