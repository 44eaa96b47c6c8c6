package.path = (arg[0]:match("(.*/)") or "./") .. "?.lua;" .. package.path
-- n arrays of 100 elements, each filled from empty.
require("harness")(function(n)
  local s, j = 0, 0
  while j < n do
    local a = {}
    local k = 0
    while k < 100 do a[k + 1] = k; k = k + 1 end
    s = s + a[100]
    j = j + 1
  end
  return s
end, tonumber(arg[1]), tonumber(arg[2]))
