package.path = (arg[0]:match("(.*/)") or "./") .. "?.lua;" .. package.path
-- The loop as the bytecode runs it: compare, branch, body, increment (field_for.lua: Lua's numeric for).
require("harness")(function(n)
  local self = {hp = 0}
  local i = 0
  while i < n do self.hp = self.hp + 1; i = i + 1 end
  return self.hp
end, tonumber(arg[1]), tonumber(arg[2]))
