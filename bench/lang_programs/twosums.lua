-- A counting loop with two accumulators: the sum of the numbers below n, and how many of them are
-- multiples of three.
local function run(n)
  local sum = 0
  local threes = 0
  for i = 0, n - 1 do
    sum = sum + i
    if i % 3 == 0 then threes = threes + 1 end
  end
  print("sum " .. sum .. ", multiples of three " .. threes)
end

run(50000000)
