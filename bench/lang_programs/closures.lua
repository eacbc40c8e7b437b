-- Closures: 100,000 counters, each closing over two variables, made and kept, then each called ten times.
local function counter(start, step)
  local n = start
  local function next()
    n = n + step
    return n
  end
  return next
end

local function run(count)
  local counters = {}
  for i = 0, count - 1 do table.insert(counters, counter(i, i % 3 + 1)) end
  local total = 0
  for round = 0, 9 do
    for i = 1, count do
      local next = counters[i]
      total = total + next()
    end
  end
  print(total)
end

run(100000)
