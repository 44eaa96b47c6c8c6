-- The map workloads of bench/vm_process.py as the game runs them, once: n keys made into an array and
-- added to a table, then `passes` passes of finds over them. Keys are reals that are not whole numbers, or
-- (third argument "string") strings; finds go in the order the keys were added, or (fourth argument
-- "shuffled") key number i * 618031 mod n at step i, which visits every key once in a scattered order.
local n, passes, kind, order = tonumber(arg[1]), tonumber(arg[2]), arg[3], arg[4]
local keys, t = {}, {}
local i = 0
while i < n do
  local k
  if kind == "string" then k = "key_" .. (i * 7919) else k = i * 1.5 + 0.25 end
  keys[i + 1] = k
  t[k] = 1
  i = i + 1
end
local s = 0
for _ = 1, passes do
  i = 0
  if order == "shuffled" then
    while i < n do s = s + t[keys[(i * 618031) % n + 1]]; i = i + 1 end
  else
    while i < n do s = s + t[keys[i + 1]]; i = i + 1 end
  end
end
io.write(s, "\n")
