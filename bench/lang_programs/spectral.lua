-- Spectral norm: the largest singular value of an infinite matrix, by power steps over arrays of numbers.
local function a(i, j)
  local ij = i + j
  return 1 / (ij * (ij + 1) / 2 + i + 1)
end

-- Square root by sixteen of Newton's steps from above (the same steps as the game's program).
local function sqrt(x)
  if x <= 0 then return 0 end
  local r = x
  if r < 1 then r = 1 end
  for _ = 1, 16 do r = (r + x / r) * 0.5 end
  return r
end

local function multiplyAv(n, v, av)
  for i = 0, n - 1 do
    local sum = 0
    for j = 0, n - 1 do sum = sum + a(i, j) * v[j + 1] end
    av[i + 1] = sum
  end
end

local function multiplyAtv(n, v, atv)
  for i = 0, n - 1 do
    local sum = 0
    for j = 0, n - 1 do sum = sum + a(j, i) * v[j + 1] end
    atv[i + 1] = sum
  end
end

local function multiplyAtAv(n, v, out, tmp)
  multiplyAv(n, v, tmp)
  multiplyAtv(n, tmp, out)
end

local function run(n)
  local u, v, tmp = {}, {}, {}
  for i = 1, n do u[i] = 1; v[i] = 0; tmp[i] = 0 end
  for _ = 1, 10 do
    multiplyAtAv(n, u, v, tmp)
    multiplyAtAv(n, v, u, tmp)
  end
  local vBv, vv = 0, 0
  for i = 1, n do
    local ui, vi = u[i], v[i]
    vBv = vBv + ui * vi
    vv = vv + vi * vi
  end
  print(math.floor(sqrt(vBv / vv) * 1000000000))
end

run(250)
