package.path = (arg[0]:match("(.*/)") or "./") .. "?.lua;" .. package.path
-- x = x + 1 on each of 100 objects, n times.
require("harness")(function(n)
  local objects = {}
  for k = 1, 100 do objects[k] = {x = 0} end
  local i = 0
  while i < n do
    for _, o in ipairs(objects) do o.x = o.x + 1 end
    i = i + 1
  end
  return objects[1].x
end, tonumber(arg[1]), tonumber(arg[2]))
