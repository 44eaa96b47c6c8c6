package.path = (arg[0]:match("(.*/)") or "./") .. "?.lua;" .. package.path
-- n lines of 64 characters, each built one character at a time.
require("harness")(function(n)
  local s, j = "", 0
  while j < n do
    s = ""
    local k = 0
    while k < 64 do s = s .. "x"; k = k + 1 end
    j = j + 1
  end
  return #s
end, tonumber(arg[1]), tonumber(arg[2]))
