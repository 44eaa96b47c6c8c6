package.path = (arg[0]:match("(.*/)") or "./") .. "?.lua;" .. package.path
-- A comparison kept as a bool and tested later, and the remainder of the counter by 8.
require("harness")(function(n)
  local s, i, half = 0, 0, n // 2
  while i < n do
    local b = i < half
    if b then s = s + 1 end
    s = s + i % 8
    i = i + 1
  end
  return s
end, tonumber(arg[1]), tonumber(arg[2]))
