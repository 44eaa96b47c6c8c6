package.path = (arg[0]:match("(.*/)") or "./") .. "?.lua;" .. package.path
-- Finds in a table of n keys, each key once: reals that are not whole numbers, or (third argument
-- "string") strings; in the order they were added, or (fourth argument "shuffled") in a shuffled order.
-- The table is filled before the timed runs.
local n, kind, order = tonumber(arg[1]), arg[3], arg[4]
local keys, t = {}, {}
for i = 0, n - 1 do
  local k = kind == "string" and ("key_" .. (i * 7919)) or (i * 1.5 + 0.25)
  keys[i + 1] = k
  t[k] = 1
end
if order == "shuffled" then
  math.randomseed(7)
  for i = n, 2, -1 do
    local j = math.random(i)
    keys[i], keys[j] = keys[j], keys[i]
  end
end
require("harness")(function(count)
  local s = 0
  for i = 1, count do s = s + t[keys[i]] end
  return s
end, n, tonumber(arg[2]))
