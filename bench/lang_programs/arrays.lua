-- Array natives: an array grown by push, read and written in place by get and set, emptied by pop.
local function run(n)
  local a = {}
  for i = 0, n - 1 do table.insert(a, i % 100) end
  for round = 0, 2 do
    for i = 2, n do a[i] = (a[i] + a[i - 1]) % 1000 end
  end
  local sum = 0
  while #a > 0 do sum = sum + table.remove(a) end
  print(sum)
end

run(1000000)
