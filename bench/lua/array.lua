package.path = (arg[0]:match("(.*/)") or "./") .. "?.lua;" .. package.path
require("harness")(function(n)
  local a = {}
  for i = 0, n - 1 do a[i] = i end
  local s = 0
  for i = 0, n - 1 do s = s + a[i] end
  return s
end, tonumber(arg[1]), tonumber(arg[2]))
