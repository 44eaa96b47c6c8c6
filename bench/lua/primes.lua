package.path = (arg[0]:match("(.*/)") or "./") .. "?.lua;" .. package.path
require("harness")(function(n)
  local count, i = 0.0, 2.0
  while i < n do
    local j, prime = 2.0, true
    while j * j <= i do
      if i % j == 0 then prime = false; break end
      j = j + 1.0
    end
    if prime then count = count + 1.0 end
    i = i + 1.0
  end
  return count
end, tonumber(arg[1]), tonumber(arg[2]))
