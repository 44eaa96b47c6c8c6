package.path = (arg[0]:match("(.*/)") or "./") .. "?.lua;" .. package.path
-- Primes below n by trial division on integers, with the flag kept in a variable and tested after.
require("harness")(function(n)
  local c, i = 0, 2
  while i < n do
    local j, p = 2, true
    while j * j <= i do
      if i % j == 0 then p = false; break end
      j = j + 1
    end
    if p then c = c + 1 end
    i = i + 1
  end
  return c
end, tonumber(arg[1]), tonumber(arg[2]))
