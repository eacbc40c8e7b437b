-- Sieve of Eratosthenes: an array of booleans struck out by nested for loops, for several limits.
local function sieve(n)
  local prime = {}
  for i = 1, n do prime[i] = true end
  prime[1] = false
  for i = 2, math.floor(math.sqrt(n)) do
    if prime[i] then
      for j = i * i, n, i do prime[j] = false end
    end
  end
  local count = 0
  for k = 1, n do
    if prime[k] then count = count + 1 end
  end
  return count
end

local function run(rounds, n)
  local total = 0
  for r = 0, rounds - 1 do
    local found = sieve(n + r)
    total = total + found
  end
  print("primes up to " .. n .. ": " .. sieve(n))
  print("total over " .. rounds .. " limits: " .. total)
end

run(12, 1000000)
