package.path = (arg[0]:match("(.*/)") or "./") .. "?.lua;" .. package.path
-- The product of two variables compared with a third.
require("harness")(function(n)
  local c, k, m, i = 0, 3, n, 0
  while i < n do
    if i * k <= m then c = c + 1 end
    i = i + 1
  end
  return c
end, tonumber(arg[1]), tonumber(arg[2]))
