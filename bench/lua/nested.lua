package.path = (arg[0]:match("(.*/)") or "./") .. "?.lua;" .. package.path
-- Two nested loops on integer counters adding to a real sum: s = s + j + h.
require("harness")(function(n)
  local s, h, i = 0, 0.5, 0
  while i < n do
    local j = 0
    while j < 100 do s = s + j + h; j = j + 1 end
    i = i + 1
  end
  return s
end, tonumber(arg[1]), tonumber(arg[2]))
