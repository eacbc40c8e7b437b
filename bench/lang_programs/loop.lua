-- A counting loop of three statements on local variables.
local function run(n)
  local sum = 0
  local x = 0
  for i = 0, n - 1 do
    x = x + i % 7
    if x > 1000 then x = x - 1000 end
    sum = sum + x
  end
  return sum
end

print(run(10000000))
