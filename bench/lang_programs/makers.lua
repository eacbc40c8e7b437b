-- Closures made in a loop: every pass makes a closure over locals of the pass (declared in the loop's
-- body, or made by a function that returns one) and calls it three times.
local function scaler(factor, offset)
  local function apply(x)
    return x * factor + offset
  end
  return apply
end

local function run(n)
  local total = 0
  for i = 0, n - 1 do
    local step = i % 7 + 1
    local count = i % 3
    local function tick(x)
      count = count + step
      return count * x
    end
    total = total + tick(1) + tick(2) + tick(3)

    local f = scaler(i % 5, i % 11)
    total = total + f(1) + f(2) + f(3)
  end
  print(total)
end

run(1300000)
