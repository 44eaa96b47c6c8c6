package.path = (arg[0]:match("(.*/)") or "./") .. "?.lua;" .. package.path
require("harness")(function(n)
  local self = {hp = 0}
  for _ = 1, n do self.hp = self.hp + 1 end
  return self.hp
end, tonumber(arg[1]), tonumber(arg[2]))
