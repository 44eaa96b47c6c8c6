package.path = (arg[0]:match("(.*/)") or "./") .. "?.lua;" .. package.path
-- Comparisons of the counter against an integer, a large integer and a real constant.
require("harness")(function(n)
  local s, i = 0, 0
  local a, b, c = n // 3, 2 * n // 3, n / 2 + 0.5
  while i < n do
    if i < a then s = s + 1 end
    if i >= b then s = s + 2 end
    if i > c then s = s + 3 end
    i = i + 1
  end
  return s
end, tonumber(arg[1]), tonumber(arg[2]))
