package.path = (arg[0]:match("(.*/)") or "./") .. "?.lua;" .. package.path
-- The loops as the bytecode runs them: compare, branch, body, increment (array_for.lua: Lua's numeric for).
require("harness")(function(n)
  local a = {}
  local i = 0
  while i < n do a[i] = i; i = i + 1 end
  local s = 0
  i = 0
  while i < n do s = s + a[i]; i = i + 1 end
  return s
end, tonumber(arg[1]), tonumber(arg[2]))
