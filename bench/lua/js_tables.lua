package.path = (arg[0]:match("(.*/)") or "./") .. "?.lua;" .. package.path
-- The object layer's benchmark operations on Lua tables, n of each: a field read, a field write, a
-- method looked up and called, and 16 pushes then 16 pops. Prints the best time per operation in ns.
local n = tonumber(arg[1]) or 1000000
local function best(work)
  local b = math.huge
  for _ = 1, 5 do
    local t0 = os.clock()
    work()
    local t = os.clock() - t0
    if t < b then b = t end
  end
  return b
end
local o = {f0 = 0, f1 = 1, f2 = 2, f3 = 3, f4 = 4, f5 = 5, f6 = 6, f7 = 7}
function o.inc(self, x) return x + 1 end
local get = best(function() local s = 0 for _ = 1, n do s = s + o.f5 end return s end)
local put = best(function() for i = 1, n do o.f5 = i end end)
local call = best(function() local x = 1 for _ = 1, n do x = o:inc(x) end return x end)
local a = {}
local pushpop = best(function()
  for _ = 1, n // 32 do
    for _ = 1, 16 do a[#a + 1] = 1 end
    for _ = 1, 16 do local v = a[#a]; a[#a] = nil end
  end
end)
print(string.format("get %.1f ns, put %.1f ns, method call %.1f ns, push/pop %.1f ns per element",
  get / n * 1e9, put / n * 1e9, call / n * 1e9, pushpop / (n // 32 * 32) * 1e9))
