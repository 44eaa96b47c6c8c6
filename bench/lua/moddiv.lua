package.path = (arg[0]:match("(.*/)") or "./") .. "?.lua;" .. package.path
require("harness")(function(n)
  local s, i = 0.0, 0.0
  while i < n do s = s + i % 7 + i // 3; i = i + 1.0 end
  return s
end, tonumber(arg[1]), tonumber(arg[2]))
