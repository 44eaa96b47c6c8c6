package.path = (arg[0]:match("(.*/)") or "./") .. "?.lua;" .. package.path
-- A text against text constants, equal and ordered, and against another variable holding the same text.
require("harness")(function(n)
  local c, i = 0, 0
  local t, u = "kiwi", string.lower("KIWI")
  while i < n do
    if t == "apple" then c = c + 1 end
    if t < "melon" then c = c + 2 end
    if t == u then c = c + 3 end
    i = i + 1
  end
  return c
end, tonumber(arg[1]), tonumber(arg[2]))
