package.path = (arg[0]:match("(.*/)") or "./") .. "?.lua;" .. package.path
require("harness")(function(n)
  local s, i, half = 0.0, 0.0, n // 2 + 0.5
  while i < n do
    if i < half then s = s + 2 else s = (s - 3) * 1.0 end
    i = i + 1.0
  end
  return s
end, tonumber(arg[1]), tonumber(arg[2]))
