-- Runs a workload `reps` times and prints the best time of one run in seconds.
return function(work, n, reps)
  local best = math.huge
  for _ = 1, reps do
    local t0 = os.clock()
    work(n)
    local t = os.clock() - t0
    if t < best then best = t end
  end
  print(string.format("%.9f", best))
end
